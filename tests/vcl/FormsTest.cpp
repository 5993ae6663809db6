/*
 * Checks how a TForm behaves as a live Qt window: its events, modal loop, geometry, flags, colour
 * and font, and the single application object behind it. Forms are built through TForm::Create and
 * held by a TFormPtr, so creation and release are themselves part of what is checked. ShowModal
 * and MessageBox block, so a test queues a zero-delay timer first and acts on the window from
 * inside the loop. Handlers write to a log or counters that the test reads afterwards, while
 * Messages holds the failures reported to the user instead of thrown to the caller.
 */
#include "FormPrivate.hpp"
#include "support/ApplicationTest.hpp"

#include <rtl/SysUtils.hpp>
#include <vcl/Forms.hpp>

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// A form as the product writes one: controls laid out in the constructor (as setupUi does),
// events bound to methods that use the derived object.
class TTestForm : public TForm {
public:
    // The anchors travel as text in a dynamic property, so a test can pass a name that does not
    // parse and make the build fail.
    TTestForm(QWidget *owner, QStringList *log, QString anchors = u"akRight,akBottom"_s)
        : TForm(owner), Log(log)
    {
        // With this client size the button keeps 10 pixels to the right edge (400 - 300 - 90) and
        // 10 to the bottom (300 - 260 - 30). Later expectations of client width - 100 and client
        // height - 40 come from these numbers.
        resize(400, 300);
        Button = new QPushButton(this);
        Button->setGeometry(300, 260, 90, 30);
        Button->setProperty(AnchorsPropertyName, anchors);
        // Both handlers read Marker, a member of the derived class. They may therefore run only
        // after this constructor has finished and before the derived destructor starts.
        OnCreate = [this](TObject *) { Log->append(u"create "_s + Marker); };
        OnDestroy = [this](TObject *) { Log->append(u"destroy "_s + Marker); };
    }

    // Not owned. It must outlive the form, because OnDestroy still appends to it while the form is
    // being released.
    QStringList *Log;
    QString Marker = u"whole"_s;
    QPushButton *Button;
};

class FormsTest : public ApplicationTest {
protected:
    // The caller owns the result; owner becomes the Qt parent and may be null for a form that
    // stands alone.
    TFormPtr<TTestForm> NewForm(QWidget *owner = nullptr)
    {
        return TForm::Create<TTestForm>(owner, &Log);
    }
    // Runs f inside the next modal loop.
    static void InsideTheLoop(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }

    QStringList Log;
};

TEST_F(FormsTest, CreateAndDestroyRunWhileTheDerivedFormIsWhole)
{
    {
        auto form = NewForm();
        EXPECT_EQ(Log, QStringList{u"create whole"_s});
    }
    // The inner scope has released the form by now. The extra parentheses keep the comma in the
    // braces from splitting the macro's arguments.
    EXPECT_EQ(Log, (QStringList{u"create whole"_s, u"destroy whole"_s}));
}

TEST_F(FormsTest, AFormThatCannotBeBuiltRaisesNoEvents)
{
    // akUp is not an anchor name, so Create throws to its caller. The log must stay empty: a form
    // that was never whole gets neither a create nor a destroy event.
    EXPECT_THROW(TForm::Create<TTestForm>(nullptr, &Log, u"akUp"_s), EConvertError);
    EXPECT_TRUE(Log.isEmpty());
}

TEST_F(FormsTest, AFailingCreateHandlerIsReportedAndTheFormLives)
{
    auto form = NewForm();
    Log.clear();
    // The handler is bound in the constructor but throws only when Create raises OnCreate, by
    // which time the object is complete and can be kept.
    struct TFailing : TForm {
        explicit TFailing(QWidget *owner) : TForm(owner)
        {
            OnCreate = [](TObject *) { throw EOSError(u"settings unreadable"_s); };
        }
    };
    auto failing = TForm::Create<TFailing>(nullptr);
    ASSERT_NE(failing, nullptr);
    // Create swallowed the exception and reported it as one message. This is an ASSERT because the
    // next line indexes the list.
    ASSERT_EQ(Messages->Requests().size(), 1);
    EXPECT_EQ(Messages->Requests()[0].Text, u"settings unreadable");
}

// One way to end a modal loop, with the result ShowModal should then return.
struct EndCase {
    const char *Name;
    // Called from inside the running loop with the form that is being shown.
    std::function<void(TForm *)> End;
    int Expected;
    bool Closes; // raises OnClose
};

class ShowModalEndTest : public FormsTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ShowModalEndTest, ReturnsWhenTheWindowCloses)
{
    auto form = NewForm();
    int shows = 0;
    int closes = 0;
    form->OnShow = [&](TObject *) { ++shows; };
    form->OnClose = [&](TObject *) { ++closes; };
    TForm *f = form.get();
    // Queued before ShowModal, which does not return until something ends its loop. The checks
    // inside see the state that only exists while the form is modal.
    InsideTheLoop([f] {
        EXPECT_TRUE(f->isVisible());
        EXPECT_TRUE(f->Modal());
        EXPECT_EQ(QApplication::activeModalWidget(), f);
        GetParam().End(f);
    });
    EXPECT_EQ(form->ShowModal(), GetParam().Expected);
    EXPECT_EQ(shows, 1);
    // Hiding ends the loop as well, but it is not a close, so OnClose stays silent for that case.
    EXPECT_EQ(closes, GetParam().Closes ? 1 : 0);
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Modal());
    // The modality is put back, so a later plain Show does not block the other windows.
    EXPECT_EQ(form->windowModality(), Qt::NonModal);
}

// Close and close differ only in case: the first is the form's own method, the second is
// QWidget's, standing in for the close box. Without a modal result set, each way of leaving gives
// mrCancel.
INSTANTIATE_TEST_SUITE_P(
    Ways, ShowModalEndTest,
    ::testing::Values(EndCase{"Close", [](TForm *f) { f->Close(); }, mrCancel, true},
                      EndCase{"CloseBox", [](TForm *f) { f->close(); }, mrCancel, true},
                      EndCase{"ModalResult", [](TForm *f) { f->SetModalResult(mrOk); }, mrOk, true},
                      EndCase{"Hide", [](TForm *f) { f->Hide(); }, mrCancel, false}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(FormsTest, EscapeDoesNotCloseAForm)
{
    auto form = NewForm();
    TForm *f = form.get();
    bool stillOpen = false;
    InsideTheLoop([f, &stillOpen] {
        QTest::keyClick(f, Qt::Key_Escape);
        // Recorded before the explicit Close, which is needed in any case because Escape does not
        // end the loop.
        stillOpen = f->isVisible();
        f->Close();
    });
    form->ShowModal();
    EXPECT_TRUE(stillOpen);
}

TEST_F(FormsTest, AFailureInShowLeavesShowModal)
{
    auto form = NewForm();
    int closes = 0;
    form->OnClose = [&](TObject *) { ++closes; };
    // Thrown while ShowModal is still showing the window, so the error has to reach its caller
    // with the form hidden and no longer modal.
    form->OnShow = [](TObject *) { throw EOSError(u"The IDE refused the package list"_s); };
    bool loopRan = false;
    InsideTheLoop([&] { loopRan = true; });
    try {
        form->ShowModal();
        FAIL() << "ShowModal returned normally";
    } catch (const EOSError &e) {
        EXPECT_EQ(e.Message(), u"The IDE refused the package list");
    }
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->Modal());
    EXPECT_TRUE(Messages->Requests().isEmpty()); // the caller decides, not the error display
    // Delivers the timer that is still pending. It holds a reference to loopRan, so it must fire
    // before this test returns.
    QCoreApplication::processEvents();
    EXPECT_TRUE(loopRan); // the timer ran outside, there was no loop to end
    // The same form can be shown again.
    form->OnShow = {};
    // A failed showing must leave nothing behind: the second run enters a loop and returns the
    // result set in it.
    InsideTheLoop([f = form.get()] { f->SetModalResult(mrYes); });
    EXPECT_EQ(form->ShowModal(), mrYes);
}

TEST_F(FormsTest, AFailureInShowLeavesShowAndIsReportedWhenQtShows)
{
    auto form = NewForm();
    form->OnShow = [](TObject *) { throw std::bad_alloc(); };
    // Show is the form's own method and passes the error on. The form must be hidden again
    // afterwards, or the show call below would have nothing to do and would not raise OnShow a
    // second time.
    EXPECT_THROW(form->Show(), std::bad_alloc);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(Messages->Requests().isEmpty());
    form->show(); // shown by Qt, not by a caller who could take the error
    ASSERT_EQ(Messages->Requests().size(), 1);
    EXPECT_EQ(Messages->Requests()[0].Text, u"std::bad_alloc");
}

TEST_F(FormsTest, ShowModalRefusesAVisibleForm)
{
    auto form = NewForm();
    // The refusal quotes the window title, so the form needs one that the check can recognise.
    form->setWindowTitle(u"Viewer"_s);
    form->Show();
    try {
        form->ShowModal();
        FAIL() << "a visible form was made modal";
    } catch (const EInvalidOperation &e) {
        EXPECT_TRUE(e.Message().contains(u"\"Viewer\"")) << e.Message().toStdString();
    }
    EXPECT_TRUE(form->isVisible());
}

TEST_F(FormsTest, GeometryIsTheOuterFrameAndCanBeSetBeforeShowing)
{
    auto form = NewForm();
    form->SetLeft(100);
    form->SetTop(120);
    form->SetWidth(600);
    form->SetHeight(450);
    // Read back before any window is on the screen, so the values must be remembered as outer
    // sizes without a known frame.
    EXPECT_EQ(form->Left(), 100);
    EXPECT_EQ(form->Top(), 120);
    EXPECT_EQ(form->Width(), 600);
    EXPECT_EQ(form->Height(), 450);
    // Anchored controls follow at once, before the window is shown.
    EXPECT_EQ(form->Button->geometry(),
              QRect(form->ClientWidth() - 100, form->ClientHeight() - 40, 90, 30));
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // The frame's thickness on each side, measured from the real window. QRect's right and bottom
    // lie one pixel inside the edge, but that cancels out in a difference of two rectangles.
    const QMargins frame(form->geometry().left() - form->frameGeometry().left(),
                         form->geometry().top() - form->frameGeometry().top(),
                         form->frameGeometry().right() - form->geometry().right(),
                         form->frameGeometry().bottom() - form->geometry().bottom());
    EXPECT_EQ(form->Left(), 100);
    EXPECT_EQ(form->Top(), 120);
    EXPECT_EQ(form->Width(), 600);
    EXPECT_EQ(form->Height(), 450);
    EXPECT_EQ(form->ClientWidth(), 600 - frame.left() - frame.right());
    form->SetClientWidth(502);
    form->SetClientHeight(373);
    EXPECT_EQ(form->ClientWidth(), 502);
    EXPECT_EQ(form->ClientHeight(), 373);
    EXPECT_EQ(form->Width(), 502 + frame.left() + frame.right());
    // The button keeps its distances: 502 - 100 = 402 and 373 - 40 = 333.
    EXPECT_EQ(form->Button->geometry(), QRect(402, 333, 90, 30));
}

// Stored geometry at its extremes: the window is never smaller than its minimum, never larger
// than its screen, its title bar is reachable; what is usable already stays as asked.
TEST(FitWindowToScreensTest, MendsOnlyWhatIsNotUsable)
{
    constexpr int Max = std::numeric_limits<int>::max();
    constexpr int Min = std::numeric_limits<int>::min();
    // Two screens side by side: the second covers x from 1920 to 3199 and is 16 pixels shorter
    // than the first.
    const QList<QRect> screens{QRect(0, 0, 1920, 1040), QRect(1920, 0, 1280, 1024)};
    const QSize minimum(200, 120);
    const QPoint fallback(100, 100);
    struct Row {
        const char *Name;
        int L, T, W, H;
        QRect Expected;
    };
    // A window pushed off sideways is pulled back until 100 pixels show: at -600 a width of 640
    // leaves 40, so left becomes -540; on the right 3200 - 100 gives 3100. Too low a top becomes
    // 1040 - 30 = 1010. A window that touches no screen goes to the fallback point, with its size
    // still limited. The rows near the int limits would overflow if left + width were added as
    // int; Min + Max is -1, just short of the first screen.
    const Row rows[] = {
        {"usable", 40, 30, 700, 500, QRect(40, 30, 700, 500)},
        {"usable on the second screen", 2000, 100, 800, 600, QRect(2000, 100, 800, 600)},
        {"across both screens", 1800, 100, 800, 600, QRect(1800, 100, 800, 600)},
        {"partly off the left, title reachable", -500, 40, 640, 480, QRect(-500, 40, 640, 480)},
        {"size zero", 40, 30, 0, 0, QRect(40, 30, 200, 120)},
        {"size one", 40, 30, 1, 1, QRect(40, 30, 200, 120)},
        {"size negative", 40, 30, -500, -1, QRect(40, 30, 200, 120)},
        {"size int min", 40, 30, Min, Min, QRect(40, 30, 200, 120)},
        {"size 100000", 0, 0, 100000, 100000, QRect(0, 0, 1920, 1040)},
        {"size int max", 0, 0, Max, Max, QRect(0, 0, 1920, 1040)},
        {"size 100000 on the second screen", 2000, 0, 100000, 100000, QRect(2000, 0, 1280, 1024)},
        {"title bar above the screen", -600, -400, 640, 480, QRect(-540, 0, 640, 480)},
        {"title bar below the screen", 300, 1030, 640, 480, QRect(300, 1010, 640, 480)},
        {"nearly all off the left", -600, 40, 640, 480, QRect(-540, 40, 640, 480)},
        {"nearly all off the right", 3150, 40, 640, 480, QRect(3100, 40, 640, 480)},
        {"far off", 20000, 20000, 640, 480, QRect(100, 100, 640, 480)},
        {"left int max", Max, 30, 640, 480, QRect(100, 100, 640, 480)},
        {"left int min", Min, 30, 640, 480, QRect(100, 100, 640, 480)},
        {"top int max", 40, Max, 640, 480, QRect(100, 100, 640, 480)},
        {"top int min", 40, Min, 640, 480, QRect(100, 100, 640, 480)},
        {"all int max", Max, Max, Max, Max, QRect(100, 100, 1920, 1040)},
        {"all int min", Min, Min, Min, Min, QRect(100, 100, 200, 120)},
        {"right edge overflows", Max - 10, 30, 100000, 480, QRect(100, 100, 1920, 480)},
        {"bottom edge overflows", 40, Max - 10, 640, Max, QRect(100, 100, 640, 1040)},
        {"left int min, ending short of the screen", Min, 30, Max, 480, QRect(100, 100, 1920, 480)},
    };
    for (const Row &r : rows) {
        // Names the row in a failure message, since all rows share one expectation.
        SCOPED_TRACE(r.Name);
        EXPECT_EQ(FitWindowToScreens(r.L, r.T, r.W, r.H, minimum, screens, 30, fallback),
                  r.Expected);
    }
    // A screen smaller than the minimum: the screen wins.
    EXPECT_EQ(FitWindowToScreens(0, 0, 0, 0, minimum, {QRect(0, 0, 150, 100)}, 30, fallback),
              QRect(0, 0, 150, 100));
}

// As a form restores its stored place: the designed client size on first use, the same outer
// size after that.
TEST_F(FormsTest, OuterSizeReadBackRestoresTheSameWindow)
{
    auto first = NewForm();
    first->SetClientWidth(502);
    first->SetClientHeight(373);
    // Writing the outer size back before the frame is known must not alter the client size, which
    // is checked once the window is exposed.
    first->SetWidth(first->Width());
    first->SetHeight(first->Height());
    first->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(first.get()));
    EXPECT_EQ(first->ClientWidth(), 502);
    EXPECT_EQ(first->ClientHeight(), 373);
    // Taken while the form is still shown, since the next step destroys it.
    const QSize stored(first->Width(), first->Height());
    first.reset();

    auto second = NewForm();
    second->SetClientWidth(502);
    second->SetClientHeight(373);
    // Set after the client size, so the stored outer size has the last word, as on a second start.
    second->SetHeight(stored.height());
    second->SetWidth(stored.width());
    second->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
    EXPECT_EQ(QSize(second->Width(), second->Height()), stored);
    EXPECT_EQ(second->ClientWidth(), 502);
}

TEST_F(FormsTest, MainFormCenterPlacesTheFormOverTheMainForm)
{
    // Declared before the forms so that it is destroyed after them; a Qt parent deletes the
    // children it still has.
    QWidget main;
    main.setGeometry(200, 150, 800, 600);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    FApplication->SetMainForm(&main);
    EXPECT_EQ(FApplication->MainForm(), &main);
    auto form = NewForm(&main);
    form->SetPosition(poMainFormCenter);
    form->SetClientWidth(200);
    form->SetClientHeight(100);
    form->Show();
    // Within the rounding of odd sizes.
    EXPECT_LE((form->frameGeometry().center() - main.frameGeometry().center()).manhattanLength(),
              2);
    EXPECT_EQ(form->parentWidget(), &main); // owned by it, transient for it
    EXPECT_TRUE(form->isWindow());

    // No position is set here, so the form stays where it was put, even though it has the same
    // owner.
    auto designed = NewForm(&main);
    designed->SetLeft(10);
    designed->SetTop(20);
    designed->Show();
    EXPECT_EQ(designed->Left(), 10);
    EXPECT_EQ(designed->Top(), 20);
}

TEST_F(FormsTest, BorderIconsAndStyleBecomeWindowFlags)
{
    auto form = NewForm();
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    // The set replaces the earlier icons, so minimise and maximise disappear while close and the
    // system menu remain.
    form->SetBorderIcons({biSystemMenu});
    EXPECT_TRUE(form->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(form->windowType(), Qt::Window);

    form->SetBorderStyle(bsToolWindow);
    EXPECT_EQ(form->windowType(), Qt::Tool);
    form->SetClientWidth(477);
    form->SetClientHeight(37);
    // A tool window cannot be resized by the user: minimum and maximum both follow the client size
    // set in code. Going back to a sizeable border lifts the limits.
    EXPECT_EQ(form->minimumSize(), QSize(477, 37));
    EXPECT_EQ(form->maximumSize(), QSize(477, 37));
    form->SetBorderStyle(bsSizeable);
    EXPECT_EQ(form->windowType(), Qt::Window);
    EXPECT_EQ(form->minimumSize(), QSize(0, 0));
}

TEST_F(FormsTest, ColourFollowsThePalette)
{
    auto form = NewForm();
    // A system colour is kept as a palette role, not as a fixed value, so the form follows when
    // the palette changes below. clRed has no role to follow and must appear as exact red.
    form->SetColor(clBtnFace);
    EXPECT_TRUE(form->autoFillBackground());
    EXPECT_EQ(form->backgroundRole(), QPalette::Button);
    QPalette dark = form->palette();
    dark.setColor(QPalette::Button, QColor(40, 40, 40));
    form->setPalette(dark);
    EXPECT_EQ(form->palette().color(form->backgroundRole()), QColor(40, 40, 40));
    form->SetColor(clRed);
    EXPECT_EQ(form->Color(), clRed);
    EXPECT_EQ(form->palette().color(form->backgroundRole()), QColor(255, 0, 0));
}

TEST_F(FormsTest, FontHeightIsInPixelsAndAMissingFamilyFallsBack)
{
    auto form = NewForm();
    form->Font()->SetName(u"No Such Family 9z"_s);
    // A negative height gives the character size in pixels, here 13. At 96 pixels per inch that is
    // 13 * 72 / 96 = 9.75 points, which Size gives as 10.
    form->Font()->SetHeight(-13);
    EXPECT_EQ(form->font().pixelSize(), 13);
    EXPECT_EQ(form->font().family(),
              QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    EXPECT_EQ(form->Font()->Size(), 10);
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    form->Font()->SetName(families.first());
    EXPECT_EQ(form->font().family(), families.first());
    form->SetDoubleBuffered(true);
    EXPECT_TRUE(form->DoubleBuffered());
}

TEST_F(FormsTest, ThereIsOneApplicationObject)
{
    EXPECT_EQ(Application, FApplication.get());
    // A second object is refused while the first lives; the global pointer is cleared when that
    // one goes, and Create works again below.
    EXPECT_THROW(TApplication::Create(), EInvalidOperation);
    Messages.reset();
    FApplication.reset();
    EXPECT_EQ(Application, nullptr);
    // Without one, a failure goes to the log rather than nowhere.
    Guarded([] { throw EOSError(u"logged"_s); });
    FApplication = TApplication::Create();
    EXPECT_EQ(Application, FApplication.get());
}

TEST_F(FormsTest, WithoutAHookAPersonAnswersARealMessageBox)
{
    // With an empty hook the application opens a real QMessageBox, so the test has to press the
    // button itself.
    FApplication->SetMessageBoxHook({});
    QString seenTitle, seenText;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        // Copied inside the loop, because the box is only there to be read until the click ends
        // it.
        seenTitle = box->windowTitle();
        seenText = box->text();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(FApplication->MessageBox(
                  {u"Confirm"_s, u"Unload rtl250?"_s, mtConfirmation, {mbYes, mbNo}}),
              mrNo);
    EXPECT_EQ(seenTitle, u"Confirm");
    EXPECT_EQ(seenText, u"Unload rtl250?");
}

} // namespace
