// The viewer window as designed, its modal life and its remembered geometry.

#include "support/ChildProcess.hpp"
#include "support/ProductTest.hpp"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTimer>

#include <limits>

namespace {

// Checks the viewer's fixed design, how it resizes, and how its place and size travel through the
// stored settings. Store replaces the settings with the given values under Setup, and
// StoredGeometry reads back what a closing window left there. Where only the reading of settings
// matters, a test creates the form and looks at it without showing it; where saving matters, it
// runs the modal window through ExecuteAndThen and closes it. The fixture empties the settings
// before each test, so a test that does not call Store begins as a first use.
void Store(const QMap<QString, QVariant> &values)
{
    QSettings s = StoredSettings();
    s.clear();
    for (auto it = values.begin(); it != values.end(); ++it)
        s.setValue(u"Setup/"_s + it.key(), it.value());
    s.sync();
}

// A key that is missing reads as -1, a size no window has, so a test can tell a value that was
// saved from one that was never written.
QRect StoredGeometry()
{
    QSettings s = StoredSettings();
    return QRect(s.value(u"Setup/Left"_s, -1).toInt(), s.value(u"Setup/Top"_s, -1).toInt(),
                 s.value(u"Setup/Width"_s, -1).toInt(), s.value(u"Setup/Height"_s, -1).toInt());
}

class ViewerWindowTest : public ProductTest {
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        StoredSettings().clear();
    }
};

TEST_F(ViewerWindowTest, LooksAsDesigned)
{
    Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(nullptr);
    TfrmQVRVorizevUzuvid *v = Viewer.get();
    EXPECT_EQ(v->windowTitle(), u"Vorizev Uzuvid");
    EXPECT_EQ(v->ClientWidth(), 502);
    EXPECT_EQ(v->ClientHeight(), 373);
    EXPECT_FALSE(v->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(v->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(v->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_EQ(v->font().pixelSize(), 13);
    EXPECT_EQ(v->palette().color(QPalette::Window), ColorToQColor(clBtnFace, v->palette()));

    // One row per control, with the geometry in client coordinates at the designed size of 502 by
    // 373.
    struct Control {
        QWidget *Widget;
        const char16_t *Name;
        const char16_t *AccessibleName; // what a screen reader reads: what the user sees
        QRect Geometry;
    };
    const Control controls[] = {
        {v->Packages(), u"tvPackages", u"Packages", QRect(8, 8, 486, 326)},
        {v->LoadButton(), u"btnLoad", u"Load", QRect(8, 340, 75, 25)},
        {v->FindButton(), u"btnFind", u"Find", QRect(419, 340, 75, 25)},
    };
    for (const Control &c : controls) {
        SCOPED_TRACE(QString::fromUtf16(c.Name).toStdString());
        EXPECT_EQ(c.Widget->objectName(), QString::fromUtf16(c.Name));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(c.Widget)->text(QAccessible::Name),
                  QString::fromUtf16(c.AccessibleName));
        EXPECT_EQ(c.Widget->geometry(), c.Geometry);
    }
    // Tab order: the three controls in the order the focus chain visits them.
    QList<QWidget *> tabOrder;
    // The focus chain is a ring, so the walk ends when it comes back to the window. It also passes
    // through inner widgets, which are left out so that only the order of the three controls
    // counts.
    for (QWidget *w = v->nextInFocusChain(); w != v; w = w->nextInFocusChain())
        if (w == v->Packages() || w == v->LoadButton() || w == v->FindButton()) tabOrder.append(w);
    EXPECT_EQ(tabOrder, (QList<QWidget *>{v->Packages(), v->LoadButton(), v->FindButton()}));

    EXPECT_FALSE(v->LoadButton()->isEnabled());
    EXPECT_EQ(v->LoadButton()->Caption(), u"&Load");
    EXPECT_EQ(v->FindButton()->Caption(), u"&Find");
    // value(0) gives an invalid size when the icon is empty, so a missing picture fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(v->FindButton()->icon().availableSizes().value(0), QSize(16, 16));
    EXPECT_EQ(v->Packages()->indentation(), 19);
    EXPECT_EQ(v->Packages()->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(v->Packages()->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(v->Packages()->SortType(), stText);
}

// The distances come from the design: 39 pixels stay free below the tree, because 373 - 8 - 326 =
// 39. At 802 by 573 the tree must become 786 by 526, Load must stand at (8, 540) and Find at (719,
// 540).
TEST_F(ViewerWindowTest, AnchorsKeepTheirDistancesWhenResized)
{
    Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(nullptr);
    TfrmQVRVorizevUzuvid *v = Viewer.get();
    v->show();
    // Larger, then smaller, then back to the designed size. The last round shows that no rounding
    // or clipping from the earlier ones has stuck.
    for (QSize client : {QSize(802, 573), QSize(300, 200), QSize(502, 373)}) {
        SCOPED_TRACE(client.width());
        v->SetClientWidth(client.width());
        v->SetClientHeight(client.height());
        // Lets pending resize and layout events run, so that the geometries below are the settled
        // ones.
        QCoreApplication::processEvents();
        const int w = client.width(), h = client.height();
        EXPECT_EQ(v->Packages()->geometry(), QRect(8, 8, w - 16, h - 8 - 39));
        EXPECT_EQ(v->LoadButton()->geometry(), QRect(8, h - 8 - 25, 75, 25));
        EXPECT_EQ(v->FindButton()->geometry(), QRect(w - 8 - 75, h - 8 - 25, 75, 25));
    }
}

// With nothing stored the window opens at (100, 100) with the designed client area, and closing it
// stores that place for the next time.
TEST_F(ViewerWindowTest, FirstUseOpensAtTheDefaultPlaceInTheDesignedSize)
{
    QRect seen;
    ExecuteAndThen([&](TfrmQVRVorizevUzuvid *v) {
        seen = QRect(v->Left(), v->Top(), v->ClientWidth(), v->ClientHeight());
        EXPECT_TRUE(v->isModal() || v->windowModality() != Qt::NonModal);
        EXPECT_GT(v->Packages()->Items()->Count(), 0); // filled when shown
        v->close();
    });
    EXPECT_EQ(seen, QRect(100, 100, 502, 373));
    EXPECT_EQ(OpenViewerWindow(), nullptr);
    const QRect stored = StoredGeometry();
    EXPECT_EQ(stored.topLeft(), QPoint(100, 100));
    // The stored size is that of the whole window while the design gives the client area, so a
    // frame may make it larger but never smaller.
    EXPECT_GE(stored.width(), 502);
    EXPECT_GE(stored.height(), 373);
}

// Uses a place and size unlike the defaults, so a value that was not saved or not read would show.
// The second opening changes nothing before it closes.
TEST_F(ViewerWindowTest, ReopensWhereAndAsLargeAsItWasClosed)
{
    ExecuteAndThen([](TfrmQVRVorizevUzuvid *v) {
        v->SetLeft(130);
        v->SetTop(90);
        v->SetWidth(600);
        v->SetHeight(420);
        v->close();
    });
    EXPECT_EQ(StoredGeometry(), QRect(130, 90, 600, 420));
    QRect seen;
    ExecuteAndThen([&](TfrmQVRVorizevUzuvid *v) {
        seen = QRect(v->Left(), v->Top(), v->Width(), v->Height());
        v->close();
    });
    EXPECT_EQ(seen, QRect(130, 90, 600, 420));
    // Opening and closing must be neutral. If the frame were counted in one direction only, the
    // window would grow or wander a little each time.
    EXPECT_EQ(StoredGeometry(), QRect(130, 90, 600, 420));
}

TEST_F(ViewerWindowTest, StoredValuesThatAreNotIntegersReadAsDefaults)
{
    // 2147483648 is one more than the largest int, so it must be refused and not wrap to a
    // negative number. 12.7 must not be cut to 12 either.
    const QVariant bad[] = {u"2147483648"_s, u"99999999999"_s, u"12.7"_s, u""_s, u"abc"_s};
    for (const QVariant &value : bad) {
        SCOPED_TRACE(value.toString().toStdString());
        Store({{u"Top"_s, value}, {u"Left"_s, value}, {u"Width"_s, value}, {u"Height"_s, value}});
        Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(nullptr);
        EXPECT_EQ(Viewer->Left(), 100);
        EXPECT_EQ(Viewer->Top(), 100);
        EXPECT_EQ(Viewer->ClientWidth(), 502);
        EXPECT_EQ(Viewer->ClientHeight(), 373);
        Viewer.reset();
    }
}

// The place is decided when the form is created, so nothing is shown here. Only the position falls
// back to the default; the stored size is kept.
TEST_F(ViewerWindowTest, WindowNoScreenShowsComesBackToTheDefaultPlace)
{
    struct Case {
        QRect Stored; // left, top, width, height
        QRect Expected;
    };
    // At left -5000 a window 640 wide ends at -4360, off every screen, and moves to (100, 100). At
    // left -500 it ends at 140, so a strip of it can still be seen and it stays.
    const Case cases[] = {
        {QRect(20000, 20000, 640, 480), QRect(100, 100, 640, 480)},
        {QRect(-5000, 50, 640, 480), QRect(100, 100, 640, 480)},
        // Partly visible windows stay where they were put.
        {QRect(-500, 40, 640, 480), QRect(-500, 40, 640, 480)},
        {QRect(40, 30, 700, 500), QRect(40, 30, 700, 500)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Stored.x());
        Store({{u"Left"_s, c.Stored.x()},
               {u"Top"_s, c.Stored.y()},
               {u"Width"_s, c.Stored.width()},
               {u"Height"_s, c.Stored.height()}});
        Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(nullptr);
        EXPECT_EQ(QRect(Viewer->Left(), Viewer->Top(), Viewer->Width(), Viewer->Height()),
                  c.Expected);
        Viewer.reset();
        // What was stored stays as it was until the window saves its own place.
    }
}

// Whatever is stored, the window opens at least at its minimum size, at most as large as the
// screen, with its title bar on the screen, and is shown without asking for a huge backing
// store. What it saves then opens a usable window again.
TEST_F(ViewerWindowTest, StoredGeometryAtItsExtremesGivesAUsableWindow)
{
    // The limits of int are used because sums such as left + width would overflow on them if they
    // were computed in int.
    constexpr int Max = std::numeric_limits<int>::max();
    constexpr int Min = std::numeric_limits<int>::min();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const int stored[][4] = {
        // left, top, width, height
        {100, 100, 0, 0},
        {100, 100, 1, 1},
        {100, 100, -640, -480},
        {0, 0, 100000, 100000},
        {Max, Max, 640, 480},
        {Min, Min, 640, 480},
        {Max, 30, Max, Max},
        {Min, 30, Max, 480},
        {-600, -400, 640, 480},
        {40, Max - 10, 640, Max},
        {Max - 10, Max - 10, 100000, 100000},
    };
    // States the rule as bounds and not as exact places: at least 200 by 120, no larger than the
    // available screen, the top edge on it, and at least 100 pixels of the width within reach. On
    // a screen beginning at 0, the entry at left -600 with width 640 leaves only 40 pixels and so
    // has to move.
    const auto expectUsable = [&](const QRect &seen) {
        EXPECT_GE(seen.width(), 200);
        EXPECT_GE(seen.height(), 120);
        EXPECT_LE(seen.width(), screen.width());
        EXPECT_LE(seen.height(), screen.height());
        EXPECT_GE(seen.top(), screen.top());
        EXPECT_LT(seen.top(), screen.bottom());
        EXPECT_GE(seen.left() + seen.width(), screen.left() + 100);
        EXPECT_LE(seen.left(), screen.right() - 100);
    };
    for (const auto &g : stored) {
        SCOPED_TRACE(testing::Message() << g[0] << ", " << g[1] << ", " << g[2] << ", " << g[3]);
        Store({{u"Left"_s, g[0]}, {u"Top"_s, g[1]}, {u"Width"_s, g[2]}, {u"Height"_s, g[3]}});
        // The first opening reads the extreme values. The second reads what the first one saved
        // when it closed, since Store is not called again in between.
        for (int iOpening = 0; iOpening < 2; ++iOpening) {
            QRect seen;
            ExecuteAndThen([&](TfrmQVRVorizevUzuvid *v) {
                seen = QRect(v->Left(), v->Top(), v->Width(), v->Height());
                v->close();
            });
            expectUsable(seen);
        }
    }
}

// The error leaves Execute itself, so there is no window to look at, and the proof that it was
// cleaned up lies in the settings and in the missing window.
TEST_F(ViewerWindowTest, FailureWhileFillingStillDestroysTheWindowAndSavesItsPlace)
{
    Host->FailOperation(u"GetImplicitList"_s);
    Store({{u"Left"_s, 140}, {u"Top"_s, 110}});
    EXPECT_THROW(TfrmQVRVorizevUzuvid::Execute(), Exception);
    EXPECT_EQ(OpenViewerWindow(), nullptr);
    EXPECT_EQ(StoredGeometry().topLeft(), QPoint(140, 110));
    // Store wrote only Left and Top, and a missing width reads as -1. A positive width can
    // therefore only come from the window's own saving, which the position alone would not prove.
    EXPECT_GT(StoredGeometry().width(), 0);
}

// Saves a geometry in a process of its own, for the test below.
CHILD_TEST_F(ViewerWindowTest, SavesGeometry)
{
    ExecuteAndThen([](TfrmQVRVorizevUzuvid *v) {
        v->SetLeft(210);
        v->SetTop(160);
        v->SetWidth(555);
        v->SetHeight(444);
        v->close();
    });
}

// Reading back in the same process could succeed from memory alone. Here a child process saves the
// geometry and ends before this one opens its window.
TEST_F(ViewerWindowTest, GeometryOutlivesTheProcess)
{
    TChildOptions options;
    // The child gets this process's configuration folder, so both work on the same settings file.
    options.ConfigHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_TRUE(ChildTestPassed(RunChildTest(u"ViewerWindowTest.SavesGeometry"_s, {}, options)));
    QRect seen;
    ExecuteAndThen([&](TfrmQVRVorizevUzuvid *v) {
        seen = QRect(v->Left(), v->Top(), v->Width(), v->Height());
        v->close();
    });
    // These are the child's numbers. This process has never set them, so they can only have come
    // from the stored file.
    EXPECT_EQ(seen, QRect(210, 160, 555, 444));
}

} // namespace
