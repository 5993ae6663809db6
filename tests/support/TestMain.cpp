// Test entry point: a QApplication on the offscreen platform at 96 dpi, a pinned locale so
// sorting and formatting are the same on every machine, and settings in a private folder.
// This is the one place that puts the tests (and the processes they start) on the offscreen
// platform; a platform named in QT_QPA_PLATFORM is kept, to watch a test on a real display.
// Started as a child test (support/ChildProcess), it runs that test alone.

#include "ChildProcess.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says so each time a window is raised; that is not news in a test.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QStringLiteral("This plugin does not support")))
        return;
    defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    const QString childTest = TakeChildTest(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("LC_ALL", "en_US.UTF-8");

    // No test may touch the user's real settings; a child test is given its folder
    // (TChildOptions::ConfigHome).
    // Qt wants a private runtime folder and complains on every start without one.
    QTemporaryDir runtimeDir;
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", runtimeDir.path().toLocal8Bit());

    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", qEnvironmentVariableIsSet("VU_CONFIG_HOME")
                                   ? qgetenv("VU_CONFIG_HOME")
                                   : configHome.path().toLocal8Bit());

    defaultHandler = qInstallMessageHandler(messageHandler);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (!childTest.isEmpty() && !SelectChildTest(childTest)) {
        qCritical("This program has no child test %s", qPrintable(childTest));
        return 2;
    }
    return RUN_ALL_TESTS();
}
