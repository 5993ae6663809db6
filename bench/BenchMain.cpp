// The benchmark program: a QApplication on the offscreen platform at 96 dpi, the locale the
// tests pin, settings in a private folder, and the application object the product runs under.

#include "BenchSupport.hpp"
#include "Summary.hpp"

#include <vcl/Forms.hpp>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

#include <unistd.h>

#include <iostream>

namespace {

QtMessageHandler QtDefaultHandler = nullptr;

// The offscreen platform warns each time a window is raised, which the progress window is once
// per fill: thousands of lines that would bury the results.
void QuietMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message == QStringLiteral("This plugin does not support raise()")) return;
    QtDefaultHandler(type, context, message);
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_FONT_DPI", "96");
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("LC_ALL", "en_US.UTF-8");
    // The viewer stores its geometry when it closes; never in the user's real settings.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());

    QtDefaultHandler = qInstallMessageHandler(QuietMessages);
    QApplication app(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    std::unique_ptr<TApplication> application = TApplication::Create();

    RegisterProductBenchmarks();
    RegisterTreeWidgetBenchmarks();
    RegisterFloorBenchmarks();
    RegisterPlatformBenchmarks();
    RegisterInsightBenchmarks();

    std::cout << ComparePeerTrees(PackageCounts[0]) << std::endl;

    TResultCapture reporter(isatty(STDOUT_FILENO) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                  : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintSummary(std::cout, reporter);
    PrintInsightSummary(std::cout, reporter);

    ReleaseShared();
    benchmark::Shutdown();
    return 0;
}
