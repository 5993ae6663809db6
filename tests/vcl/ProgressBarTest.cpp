#include <vcl/ComCtrls.hpp>

#include <gtest/gtest.h>

#include <QEvent>
#include <QTest>
#include <QTimer>

#include <vector>

namespace {

// The position the bar showed at each paint it received while this lives: what the user saw.
class TPaintedPositions final : public QObject {
public:
    explicit TPaintedPositions(TProgressBar *bar) : FBar(bar) { bar->installEventFilter(this); }
    std::vector<int> Positions;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) Positions.push_back(FBar->Position());
        return false;
    }

private:
    TProgressBar *FBar; // Not owned.
};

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

// The first step paints at once, while the caller is still busy; later ones only when the
// interval has passed since.
TEST_F(ProgressBarTest, RepaintsAreThrottled)
{
    TPaintedPositions painted(Bar);
    Bar->SetRepaintInterval(24 * 60 * 60 * 1000);
    for (int i = 1; i <= 100000; ++i)
        Bar->SetPosition(i);
    EXPECT_EQ(Bar->Position(), 100000);
    EXPECT_EQ(painted.Positions, std::vector<int>{1});
}

// Each step is on the screen before SetPosition returns, without an event loop.
TEST_F(ProgressBarTest, EveryStepPaintsWhenNoIntervalIsSet)
{
    TPaintedPositions painted(Bar);
    Bar->SetRepaintInterval(0);
    for (int i = 1; i <= 50; ++i) {
        Bar->SetPosition(i * 1000);
        ASSERT_FALSE(painted.Positions.empty()) << "step " << i << " was not painted";
        EXPECT_EQ(painted.Positions.back(), i * 1000);
    }
    const std::size_t paints = painted.Positions.size();
    Bar->SetPosition(50000); // no change, no paint
    EXPECT_EQ(painted.Positions.size(), paints);
}

TEST_F(ProgressBarTest, AHiddenBarDoesNotPaint)
{
    Window.hide();
    TPaintedPositions painted(Bar);
    Bar->SetRepaintInterval(0);
    for (int i = 1; i <= 10; ++i)
        Bar->SetPosition(i);
    EXPECT_TRUE(painted.Positions.empty());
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
