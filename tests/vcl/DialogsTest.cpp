/*
 * Runs the find dialog through its own widgets, by keys, clicks and closing, and checks the
 * message functions by what the application was asked to show. TFindDialog is a component apart
 * from the window it shows: Execute creates that window, while options and find text live in the
 * component and outlast it. The fixture therefore makes a visible owner window first and hangs the
 * component on it. Errors from a find handler and the texts of ShowMessage and MessageDlg all
 * arrive in the Messages recorder, whose Answer is what MessageDlg returns.
 */
#include "support/ApplicationTest.hpp"

#include <rtl/SysUtils.hpp>
#include <vcl/Dialogs.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <functional>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Gives each test an exposed owner window and a find component that has not been executed yet, so
// no dialog exists at the start.
class DialogsTest : public ApplicationTest {
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        Owner = std::make_unique<QWidget>();
        Owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Owner.get()));
        Find = new TFindDialog(Owner.get());
    }
    void TearDown() override
    {
        // Deleting the owner deletes Find with it. This comes before the base class tears down, so
        // that no widget outlives what that fixture set up.
        Owner.reset();
        ApplicationTest::TearDown();
    }

    std::unique_ptr<QWidget> Owner;
    TFindDialog *Find = nullptr; // owned by Owner
};

// The three flags say what must still be visible, so a hide option in Options goes with a false
// here.
struct HideCase {
    const char *Name;
    TFindOptions Options;
    bool MatchCase, WholeWord, Direction; // visible
};

class FindOptionsTest : public DialogsTest, public ::testing::WithParamInterface<HideCase> {};

// isVisible() is true only when the ancestors are shown too, so the dialog has to be executed
// before the controls are asked. The edit and both buttons have no option and must show in every
// case.
TEST_P(FindOptionsTest, EachHideOptionHidesItsControl)
{
    Find->SetOptions(GetParam().Options);
    ASSERT_TRUE(Find->Execute(Owner.get()));
    EXPECT_EQ(Find->MatchCaseCheck()->isVisible(), GetParam().MatchCase);
    EXPECT_EQ(Find->WholeWordCheck()->isVisible(), GetParam().WholeWord);
    EXPECT_EQ(Find->DirectionGroup()->isVisible(), GetParam().Direction);
    EXPECT_TRUE(Find->FindEdit()->isVisible());
    EXPECT_TRUE(Find->FindNextButton()->isVisible());
    EXPECT_TRUE(Find->CancelButton()->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Options, FindOptionsTest,
    ::testing::Values(HideCase{"None", {}, true, true, true},
                      HideCase{"MatchCase", {frHideMatchCase}, false, true, true},
                      HideCase{"WholeWord", {frHideWholeWord}, true, false, true},
                      HideCase{"UpDown", {frHideUpDown}, true, true, false},
                      HideCase{"AllAsTheViewer",
                               {frFindNext, frHideMatchCase, frHideWholeWord, frHideUpDown},
                               false,
                               false,
                               false}),
    [](const auto &info) { return std::string(info.param.Name); });

TEST_F(DialogsTest, FindIsModelessOverItsWindowAndKeepsItsText)
{
    // Until the first Execute there is no dialog, and the accessors to its parts return null.
    EXPECT_EQ(Find->Dialog(), nullptr);
    EXPECT_EQ(Find->FindEdit(), nullptr);
    Find->Execute(Owner.get());
    QDialog *dialog = Find->Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->parentWidget(), Owner.get());
    EXPECT_TRUE(dialog->isWindow());
    // Typed text is readable through FindText at once, without a search being started.
    QTest::keyClicks(Find->FindEdit(), u"rtl.*250"_s);
    EXPECT_EQ(Find->FindText(), u"rtl.*250");
    Find->Execute(Owner.get()); // again while open: the same dialog, to the front
    EXPECT_EQ(Find->Dialog(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(Find->FindEdit()->text(), u"rtl.*250");
    Find->CloseDialog();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(Find->Visible());
    Find->Execute(Owner.get());
    EXPECT_EQ(Find->FindText(), u"rtl.*250");
    // Setting the text while the dialog is open also has to reach the edit, or the two would
    // disagree.
    Find->SetFindText(u"vcl"_s);
    EXPECT_EQ(Find->FindEdit()->text(), u"vcl");
}

// Options changed while the dialog is open must shrink it, not just blank out the controls.
TEST_F(DialogsTest, FindIsLaidOutTightAroundWhatItShows)
{
    Find->Execute(Owner.get());
    QDialog *dialog = Find->Dialog();
    // The layout settles in the event loop, so events are processed before each height is read;
    // otherwise a stale size could be compared.
    QApplication::processEvents();
    const int full = dialog->height();
    Find->SetOptions({frHideMatchCase, frHideWholeWord, frHideUpDown});
    QApplication::processEvents();
    // Only the find row and the two buttons are left: no room kept for the hidden options.
    EXPECT_LT(dialog->height(), full);
    EXPECT_EQ(dialog->size(), dialog->sizeHint());
    // An upper bound, not an exact height: two button heights, four spacings and the margins. It
    // leaves some slack for the style, but a group box still taking up room would exceed it.
    const int content = Find->FindNextButton()->height() + Find->CancelButton()->height();
    EXPECT_LE(dialog->height(), content + 4 * dialog->layout()->spacing() +
                                    dialog->layout()->contentsMargins().top() +
                                    dialog->layout()->contentsMargins().bottom());
}

// Focus returns to the widget that had it, except when that was the button that opened the dialog:
// then it goes to the list, where the user can go on working with what was found. Each way of
// closing is taken at least once, since they enter the dialog by different paths.
TEST_F(DialogsTest, ClosingFindGivesTheFocusBackWhereTheUserWorked)
{
    auto *layout = new QVBoxLayout(Owner.get());
    auto *list = new QTreeView;
    auto *edit = new QLineEdit;
    auto *button = new QPushButton(u"Find"_s);
    // The list comes first in the layout and the button last.
    for (QWidget *w : std::initializer_list<QWidget *>{list, edit, button})
        layout->addWidget(w);
    QApplication::processEvents();
    const struct {
        const char *Name;
        QWidget *FocusedBefore;
        std::function<void()> Close;
        QWidget *FocusedAfter;
    } cases[] = {
        {"the button that opened it, Cancel", button, [&] { Find->CancelButton()->click(); }, list},
        {"the button, Escape", button, [&] { QTest::keyClick(Find->FindEdit(), Qt::Key_Escape); },
         list},
        {"a field, the close box", edit, [&] { Find->Dialog()->close(); }, edit},
        {"the list, CloseDialog", list, [&] { Find->CloseDialog(); }, list},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each round leaves the focus where its case ended, so the starting point is set up anew
        // and asserted. Without that, a case could pass on the focus left by the one before.
        Owner->activateWindow();
        c.FocusedBefore->setFocus();
        QApplication::processEvents();
        ASSERT_EQ(QApplication::focusWidget(), c.FocusedBefore);
        Find->Execute(Owner.get());
        QApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), Find->FindEdit());
        c.Close();
        QApplication::processEvents();
        EXPECT_FALSE(Find->Visible());
        EXPECT_EQ(QApplication::activeWindow(), Owner.get());
        EXPECT_EQ(QApplication::focusWidget(), c.FocusedAfter);
    }
}

TEST_F(DialogsTest, FindNextRaisesOnFindWithTheText)
{
    QStringList found;
    // frFindNext is left out here on purpose of the check below: the dialog itself has to add it
    // by the time OnFind runs.
    Find->SetOptions({frHideMatchCase, frHideWholeWord, frHideUpDown});
    Find->OnFind = [&](TObject *sender) {
        EXPECT_EQ(sender, Find);
        EXPECT_TRUE(Find->Options().Contains(frFindNext));
        found.append(Find->FindText());
    };
    Find->Execute(Owner.get());
    EXPECT_FALSE(Find->FindNextButton()->isEnabled()); // nothing to find yet
    QTest::keyClicks(Find->FindEdit(), u"Name"_s);
    ASSERT_TRUE(Find->FindNextButton()->isEnabled());
    Find->FindNextButton()->click();
    Find->FindNextButton()->click();
    // Two clicks with the same text give two entries; a repeated search is not swallowed as a
    // duplicate.
    EXPECT_EQ(found, (QStringList{u"Name"_s, u"Name"_s}));
    EXPECT_TRUE(Find->Visible()); // stays open across searches
    Find->CancelButton()->click();
    EXPECT_FALSE(Find->Visible());
}

TEST_F(DialogsTest, AFailingFindHandlerIsReported)
{
    Find->OnFind = [](TObject *) { throw ERegularExpressionError(u"missing )"_s); };
    // Set before Execute, so the new dialog must take the text over. With an empty edit the find
    // button would be disabled and click() would do nothing.
    Find->SetFindText(u"(unclosed"_s);
    Find->Execute(Owner.get());
    Find->FindNextButton()->click();
    ASSERT_EQ(Messages->Requests().size(), 1);
    EXPECT_EQ(Messages->Requests()[0].Text, u"missing )");
    // After a bad expression the dialog stays open, so the text can be corrected and tried again.
    EXPECT_TRUE(Find->Visible());
}

TEST_F(DialogsTest, TheDialogMayDieWithItsWindow)
{
    // A second window, not Owner, is used so that only the dialog dies and the component lives on.
    // The component must notice: its accessors go back to null instead of dangling, and the text
    // can still be set and read.
    auto window = std::make_unique<QWidget>();
    Find->Execute(window.get());
    ASSERT_NE(Find->Dialog(), nullptr);
    window.reset();
    EXPECT_EQ(Find->Dialog(), nullptr);
    EXPECT_EQ(Find->FindEdit(), nullptr);
    Find->SetFindText(u"kept"_s);
    EXPECT_EQ(Find->FindText(), u"kept");
}

// A plain message has the kind mtCustom, which has no title of its own, so the application's title
// is used.
TEST_F(DialogsTest, ShowMessageGoesThroughTheApplication)
{
    ShowMessage(u"Find text \"x\" not found!"_s);
    ASSERT_EQ(Messages->Requests().size(), 1);
    EXPECT_EQ(Messages->Requests()[0].Caption, u"Test Application");
    EXPECT_EQ(Messages->Requests()[0].Text, u"Find text \"x\" not found!");
    EXPECT_EQ(Messages->Requests()[0].Kind, mtCustom);
    EXPECT_EQ(Messages->Requests()[0].Buttons, TMsgDlgButtons({mbOK}));
}

TEST_F(DialogsTest, MessageDlgIsTitledByItsKindAndAnswered)
{
    const struct {
        TMsgDlgType Kind;
        const char16_t *Caption;
    } cases[] = {{mtWarning, u"Warning"},
                 {mtError, u"Error"},
                 {mtInformation, u"Information"},
                 {mtConfirmation, u"Confirm"},
                 {mtCustom, u"Test Application"}};
    // The recorder gives this answer in place of a user, so MessageDlg returns it without waiting
    // for a click.
    Messages->Answer = mrYes;
    for (const auto &c : cases) {
        EXPECT_EQ(MessageDlg(u"Sure?"_s, c.Kind, {mbYes, mbNo}), mrYes);
        EXPECT_EQ(Messages->Requests().last().Caption, QString::fromUtf16(c.Caption));
        EXPECT_EQ(Messages->Requests().last().Kind, c.Kind);
        EXPECT_EQ(Messages->Requests().last().Buttons, TMsgDlgButtons({mbYes, mbNo}));
    }
}

// Uses no fixture, because the fixture would create the application object whose absence is
// tested. The assertion also catches an object left behind by an earlier test. The refusal quotes
// the message, so its text is not lost when it cannot be shown.
TEST(MessagesWithoutApplicationTest, AreRefusedClearly)
{
    ASSERT_EQ(Application, nullptr);
    try {
        ShowMessage(u"hello"_s);
        FAIL() << "a message box without the application object";
    } catch (const EInvalidOperation &e) {
        EXPECT_TRUE(e.Message().contains(u"\"hello\"")) << e.Message().toStdString();
    }
    EXPECT_THROW(MessageDlg(u"x"_s, mtError, {mbOK}), EInvalidOperation);
}

} // namespace
