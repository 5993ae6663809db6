#include "support/PaintCounter.hpp"

#include <vcl/ComCtrls.hpp>

#include <gtest/gtest.h>

#include <QEvent>
#include <QTest>
#include <QTimer>

namespace {

class ProgressBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Window.resize(477, 37);
        Bar = new TProgressBar(&Window);
        Bar->setGeometry(8, 8, 461, 17);
        Bar->SetMax(100000);
        Window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
        QCoreApplication::processEvents();
    }

    QWidget Window;
    TProgressBar *Bar = nullptr; // owned by Window
};

TEST_F(ProgressBarTest, StartsAtZeroOfAHundredAndEndsFull)
{
    TProgressBar fresh;
    EXPECT_EQ(fresh.Min(), 0);
    EXPECT_EQ(fresh.Max(), 100);
    EXPECT_EQ(fresh.Position(), 0);
    fresh.SetMax(7);
    for (int i = 1; i <= 7; ++i)
        fresh.SetPosition(i);
    EXPECT_EQ(fresh.Position(), fresh.Max());
}

// The first step paints at once; later ones only when the interval has passed since.
TEST_F(ProgressBarTest, RepaintsAreThrottled)
{
    TPaintCounter counter(Bar);
    Bar->SetRepaintInterval(24 * 60 * 60 * 1000);
    for (int i = 1; i <= 100000; ++i)
        Bar->SetPosition(i);
    EXPECT_EQ(Bar->Position(), 100000);
    EXPECT_EQ(Bar->SynchronousRepaints(), 1);
    EXPECT_EQ(counter.Paints, 1);
}

TEST_F(ProgressBarTest, EveryStepPaintsWhenNoIntervalIsSet)
{
    TPaintCounter counter(Bar);
    Bar->SetRepaintInterval(0);
    for (int i = 1; i <= 50; ++i)
        Bar->SetPosition(i * 1000);
    EXPECT_EQ(Bar->SynchronousRepaints(), 50);
    EXPECT_GE(counter.Paints, 50);
    Bar->SetPosition(50000); // no change, no paint
    EXPECT_EQ(Bar->SynchronousRepaints(), 50);
}

TEST_F(ProgressBarTest, AHiddenBarDoesNotPaint)
{
    Window.hide();
    TPaintCounter counter(Bar);
    Bar->SetRepaintInterval(0);
    for (int i = 1; i <= 10; ++i)
        Bar->SetPosition(i);
    EXPECT_EQ(Bar->SynchronousRepaints(), 0);
    EXPECT_EQ(counter.Paints, 0);
    EXPECT_EQ(Bar->Position(), 10);
}

// Only the window system's own work is done while the caller is busy: no timer fires.
TEST_F(ProgressBarTest, PaintingRunsNoTimers)
{
    bool fired = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] { fired = true; });
    timer.start(1);
    QTest::qSleep(20); // due, waiting for an event loop
    Bar->SetRepaintInterval(0);
    for (int i = 1; i <= 20; ++i)
        Bar->SetPosition(i);
    EXPECT_FALSE(fired);
    QTest::qWait(20);
    EXPECT_TRUE(fired);
}

} // namespace
