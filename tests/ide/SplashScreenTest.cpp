#include "SplashScreen.hpp"

#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "support/PackageFolder.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QLabel>

namespace {

QStringList EntryTexts(const QWidget &splash)
{
    QStringList texts;
    for (const QLabel *label : splash.findChildren<QLabel *>(QStringLiteral("splashEntry")))
        texts.append(label->text());
    return texts;
}

// The names of the windows shown, in order.
class TShowRecorder final : public QObject {
public:
    TShowRecorder() { qApp->installEventFilter(this); }
    ~TShowRecorder() override { qApp->removeEventFilter(this); }
    QStringList Windows;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget *>(watched)->isWindow())
            Windows.append(watched->objectName());
        return false;
    }
};

TEST(SplashScreen, ShowsEachEntryWithItsLicenceStatus)
{
    TSplashScreen splash(QStringLiteral("Hearth IDE"));
    splash.show();
    splash.AddEntry(
        {QStringLiteral("Tool One"), nullptr, {}, false, QStringLiteral("Freeware"), {}});
    splash.AddEntry({QStringLiteral("Tool Two"), nullptr, {}, true, QString(), {}});
    EXPECT_EQ(splash.EntryCount(), 2);
    EXPECT_EQ(EntryTexts(splash), (QStringList{QStringLiteral("Tool One \u2014 Freeware"),
                                               QStringLiteral("Tool Two (unregistered)")}));
    EXPECT_EQ(splash.findChild<QLabel *>(QStringLiteral("splashTitle"))->text(),
              QStringLiteral("Hearth IDE"));
}

TEST(SplashScreen, TheIDEShowsWhatPackagesAddWhileTheyLoadBeforeItsMainWindow)
{
    TPackageFolder folder;
    folder.Copy(QStringLiteral("CwbDataRtl250"));
    folder.Copy(QStringLiteral("CwbDataDcl250"));
    TShowRecorder shows;
    THostIDE ide({{folder.Path()}, true});
    ide.Start();
    EXPECT_EQ(shows.Windows,
              (QStringList{QStringLiteral("splashScreen"), QStringLiteral("mainWindow")}));
    TSplashScreen *splash = ide.SplashWindow();
    // It stays up a moment after the main window shows, then goes by itself.
    ASSERT_NE(splash, nullptr);
    EXPECT_TRUE(splash->isVisible());
    EXPECT_EQ(
        EntryTexts(*splash),
        QStringList{QStringLiteral("Cobbleworth Data Access Components 2.4 \u2014 Registered")});
    EXPECT_TRUE(ide.MainWindow()->isVisible());
    ide.Shutdown();
    EXPECT_EQ(ide.SplashWindow(), nullptr);
}

} // namespace
