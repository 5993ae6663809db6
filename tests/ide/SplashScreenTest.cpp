#include "SplashScreen.hpp"

#include "HostIDE.hpp"
#include "MainWindow.hpp"
#include "support/PackageFolder.hpp"
#include "support/PaintCounter.hpp"

#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QScreen>
#include <QTest>

namespace {

QStringList EntryTexts(const TSplashScreen &splash)
{
    return splash.EntryTexts();
}

TSplashScreenEntry Entry(int i)
{
    return {Format(QStringLiteral("Tool %d"), {i}), nullptr, {}, false, QString(), {}};
}

// The lowest row holding a pixel other than the background (the bottom-left one); -1 for none.
int LowestPaintedRow(const QImage &image)
{
    const QRgb background = image.pixel(0, image.height() - 1);
    for (int y = image.height() - 1; y >= 0; --y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background) return y;
    return -1;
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

// However few or many entries come, the window holds what it shows and no blank band below.
TEST(SplashScreen, FitsItsEntriesAndNeverOutgrowsTheScreen)
{
    TSplashScreen splash(QStringLiteral("Hearth IDE"));
    splash.ShowNow();
    const int screenHeight = splash.screen()->availableGeometry().height();
    const auto *list = splash.findChild<QListWidget *>(QStringLiteral("splashEntries"));
    ASSERT_NE(list, nullptr);
    int previousHeight = splash.height();
    for (const int entries : {0, 1, 3, splash.VisibleRows(), 5 * splash.VisibleRows()}) {
        while (splash.EntryCount() < entries)
            splash.AddEntry(Entry(splash.EntryCount() + 1));
        SCOPED_TRACE(entries);
        EXPECT_GE(splash.height(), previousHeight);
        previousHeight = splash.height();
        EXPECT_LE(splash.height(), int(screenHeight * 0.6) + 1);
        // What is painted reaches down to the bottom margin: no empty lower half.
        const QImage image = splash.grab().toImage();
        EXPECT_GE(LowestPaintedRow(image), image.height() - 40) << image.height();
        if (entries == 0) continue;
        // The newest entry is in view.
        const QRect newest = list->visualItemRect(list->item(entries - 1));
        EXPECT_TRUE(list->viewport()->rect().contains(newest)) << entries;
    }
    // Past the rows it shows, the window keeps its size and scrolls.
    const int full = splash.height();
    splash.AddEntry(Entry(0));
    EXPECT_EQ(splash.height(), full);
    EXPECT_EQ(splash.EntryCount(), 5 * splash.VisibleRows() + 1);
}

// The IDE is busy while packages load: the window paints itself as entries come, but no more
// often than the eye can follow.
TEST(SplashScreen, PaintsEntriesAsTheyComeWithoutAnEventLoop)
{
    TSplashScreen splash(QStringLiteral("Hearth IDE"));
    splash.ShowNow();
    splash.AddEntry(Entry(1));
    const auto *list = splash.findChild<QListWidget *>(QStringLiteral("splashEntries"));
    TPaintCounter paints(list->viewport());
    for (int i = 2; i <= 4; ++i) {
        QTest::qSleep(TSplashScreen::PaintInterval + 5);
        const int before = paints.Paints;
        splash.AddEntry(Entry(i));
        EXPECT_GT(paints.Paints, before) << i;
    }
    QTest::qSleep(TSplashScreen::PaintInterval + 5);
    const int before = paints.Paints;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 2000; ++i)
        splash.AddEntry(Entry(100 + i));
    const qint64 elapsed = clock.elapsed();
    EXPECT_LE(paints.Paints - before, 1 + elapsed / TSplashScreen::PaintInterval);

    splash.ShowLoading(QStringLiteral("CwbDataDcl250"), 2, 7);
    EXPECT_EQ(splash.StatusText(), QStringLiteral("Loading CwbDataDcl250 (3 of 7)..."));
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
    // Both design packages' own and the run-time ones they require.
    EXPECT_TRUE(splash->StatusText().endsWith(QStringLiteral("packages loaded")))
        << splash->StatusText().toStdString();
    ide.Shutdown();
    EXPECT_EQ(ide.SplashWindow(), nullptr);
}

} // namespace
