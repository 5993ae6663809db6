/*
 * Checks two things that controls rely on: anchors, which place a child again when its parent
 * changes size, and Guarded, which turns exceptions into message boxes. The anchor tests fix a
 * geometry at design size, set the anchors, show and resize the parent, then compare exact
 * rectangles. Anchors come either from SetAnchors or from a text property that
 * ApplyDesignedAnchors reads for the children. The Guarded tests read what was shown from the
 * fixture's Messages recorder.
 */
#include "support/ApplicationTest.hpp"
#include "support/LogRecorder.hpp"

#include <rtl/SysUtils.hpp>
#include <vcl/Controls.hpp>

#include <QPushButton>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// One row of the anchor table. The parent grows by 100 across and 60 down, so each expected
// rectangle is the designed one with those amounts added to its position, to its size, or split.
struct AnchorCase {
    const char *Name;
    TAnchors Anchors;
    QRect After; // designed at (10, 20, 100, 30) in 400 x 300, parent grown to 500 x 360
};

class AnchorsTest : public ::testing::TestWithParam<AnchorCase> {};

// An edge pair anchored on both sides stretches: width 100 + 100 = 200, height 30 + 60 = 90.
// Anchored only to the far side, the control moves by the full growth: x 10 + 100 = 110, y 20 + 60
// = 80. With neither side anchored it moves by half: x 10 + 50 = 60, y 20 + 30 = 50.
TEST_P(AnchorsTest, KeepDistancesToTheAnchoredEdges)
{
    QWidget parent;
    parent.resize(400, 300);
    auto *control = new QPushButton(&parent);
    control->setGeometry(10, 20, 100, 30);
    SetAnchors(control, GetParam().Anchors);
    EXPECT_EQ(Anchors(control), GetParam().Anchors);
    // A hidden widget hears of its new size when shown; it is laid out then.
    parent.resize(500, 360);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    EXPECT_EQ(control->geometry(), GetParam().After);
    parent.resize(400, 300); // and back
    EXPECT_EQ(control->geometry(), QRect(10, 20, 100, 30));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnchorsTest,
    ::testing::Values(
        AnchorCase{"LeftTopPins", {akLeft, akTop}, QRect(10, 20, 100, 30)},
        AnchorCase{"LeftRightStretches", {akLeft, akTop, akRight}, QRect(10, 20, 200, 30)},
        AnchorCase{
            "AllFourStretchBoth", {akLeft, akTop, akRight, akBottom}, QRect(10, 20, 200, 90)},
        AnchorCase{"RightBottomMoves", {akRight, akBottom}, QRect(110, 80, 100, 30)},
        AnchorCase{"LeftBottom", {akLeft, akBottom}, QRect(10, 80, 100, 30)},
        AnchorCase{"NoneKeepsItsRelativePlace", {}, QRect(60, 50, 100, 30)}),
    [](const auto &info) { return std::string(info.param.Name); });

// The distances to keep are those of the latest move, not those at the time of SetAnchors. After
// the move the right edge is at 300 of 400, so in a width of 500 the left edge belongs at 500 -
// 100 - 100 = 300. Had the designed distance of 290 been kept, it would land at 110.
TEST(ControlsTest, AControlMovedByCodeKeepsItsNewPlace)
{
    QWidget parent;
    parent.resize(400, 300);
    auto *control = new QPushButton(&parent);
    control->setGeometry(10, 20, 100, 30);
    SetAnchors(control, {akRight, akTop});
    parent.show();
    control->move(200, 20); // 100 from the right edge now
    parent.resize(500, 300);
    EXPECT_EQ(control->geometry(), QRect(300, 20, 100, 30));
}

// One resize has to travel down two levels: the window stretches the panel, and the panel's new
// size moves the button. The button ends 10 short of the panel's right and bottom edges, so it
// goes to 600 - 10 - 90 = 500 and 400 - 10 - 30 = 360.
TEST(ControlsTest, AnchoredContainersLayOutTheirOwnChildren)
{
    QWidget parent;
    parent.resize(400, 300);
    auto *panel = new QWidget(&parent);
    panel->setGeometry(0, 0, 400, 300);
    auto *button = new QPushButton(panel);
    button->setGeometry(300, 260, 90, 30);
    SetAnchors(panel, {akLeft, akTop, akRight, akBottom});
    SetAnchors(button, {akRight, akBottom});
    parent.show();
    parent.resize(600, 400);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 600, 400));
    EXPECT_EQ(button->geometry(), QRect(500, 360, 90, 30));
}

struct ParseCase {
    const char16_t *Text;
    TAnchors Expected;
};

TEST(ControlsTest, AnchorsReadFromText)
{
    // Brackets and surrounding spaces are optional on reading, and both an empty text and an empty
    // pair of brackets give the empty set. Writing uses the plain form without brackets or spaces.
    const ParseCase cases[] = {
        {u"akLeft,akTop,akRight,akBottom", {akLeft, akTop, akRight, akBottom}},
        {u"[akRight, akBottom]", {akRight, akBottom}},
        {u" akTop ", {akTop}},
        {u"", {}},
        {u"[]", {}},
    };
    for (const ParseCase &c : cases) {
        const QString text = QString::fromUtf16(c.Text);
        EXPECT_EQ(AnchorsFromString(text), c.Expected) << text.toStdString();
    }
    EXPECT_EQ(AnchorsToString({akLeft, akBottom}), u"akLeft,akBottom");
    EXPECT_EQ(AnchorsFromString(AnchorsToString({akTop, akRight})), TAnchors({akTop, akRight}));
}

// The error for a bad text quotes both the unknown name and the whole text, so that it can be
// found in a long list.
TEST(ControlsTest, BadAnchorsSayWhatIsWrong)
{
    try {
        AnchorsFromString(u"akLeft,akMiddle"_s);
        FAIL() << "an unknown anchor was accepted";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().contains(u"\"akMiddle\"")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(u"akLeft,akMiddle")) << e.Message().toStdString();
    }
    QWidget parent;
    auto *control = new QPushButton(&parent);
    control->setObjectName(u"btnLoad"_s);
    // Anchor names are case sensitive: the small l makes this one unknown. The error must carry
    // the object name, since the text alone would not tell which control of a form is meant.
    control->setProperty(AnchorsPropertyName, u"akleft"_s);
    try {
        ApplyDesignedAnchors(&parent);
        FAIL() << "a bad designed anchor was accepted";
    } catch (const EConvertError &e) {
        EXPECT_TRUE(e.Message().contains(u"\"btnLoad\"")) << e.Message().toStdString();
    }
    // Anchors are distances to a parent's edges, so a control without a parent is refused, and a
    // null control is refused with a different exception type.
    QPushButton orphan;
    EXPECT_THROW(SetAnchors(&orphan, {akRight}), EInvalidOperation);
    EXPECT_THROW(SetAnchors(nullptr, {akRight}), EArgumentException);
}

// The tree keeps 8 on the right and 373 - 334 = 39 below, giving 700 - 8 - 8 = 684 by 500 - 8 - 39
// = 453. The find button keeps 8 on both sides, giving x 700 - 8 - 75 = 617 and y 500 - 8 - 25 =
// 467. A child without the property counts as anchored left and top and stays put.
TEST(ControlsTest, DesignedAnchorsComeFromTheDynamicProperty)
{
    QWidget parent;
    parent.resize(502, 373);
    auto *tree = new QWidget(&parent);
    tree->setGeometry(8, 8, 486, 326);
    tree->setProperty(AnchorsPropertyName, u"akLeft,akTop,akRight,akBottom"_s);
    auto *find = new QPushButton(&parent);
    find->setGeometry(419, 340, 75, 25);
    find->setProperty(AnchorsPropertyName, u"akRight,akBottom"_s);
    auto *plain = new QPushButton(&parent);
    plain->setGeometry(8, 340, 75, 25);
    ApplyDesignedAnchors(&parent);
    EXPECT_EQ(Anchors(plain), TAnchors({akLeft, akTop}));
    parent.show();
    parent.resize(700, 500);
    EXPECT_EQ(tree->geometry(), QRect(8, 8, 684, 453));
    EXPECT_EQ(find->geometry(), QRect(617, 467, 75, 25));
    EXPECT_EQ(plain->geometry(), QRect(8, 340, 75, 25));
}

class GuardedTest : public ApplicationTest {};

TEST_F(GuardedTest, SendsEveryKindOfExceptionToTheErrorDisplay)
{
    Guarded([] { throw EOSError(u"The package \"rtl250\" cannot be loaded"_s); });
    Guarded([] { throw std::bad_alloc(); });
    // A thrown int has no message to show, so a fixed text stands in for it.
    Guarded([] { throw 42; });
    Guarded([] { throw std::runtime_error("plain standard error"); });
    int ran = 0;
    Guarded([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    ASSERT_EQ(Messages->Requests().size(), 4);
    EXPECT_EQ(Messages->Requests()[0].Text, u"The package \"rtl250\" cannot be loaded");
    EXPECT_EQ(Messages->Requests()[1].Text, u"std::bad_alloc");
    EXPECT_EQ(Messages->Requests()[2].Text, u"An unknown error occurred.");
    EXPECT_EQ(Messages->Requests()[3].Text, u"plain standard error");
    for (const TMessageBoxRequest &box : Messages->Requests()) {
        EXPECT_EQ(box.Caption, u"Test Application");
        EXPECT_EQ(box.Kind, mtError);
        EXPECT_EQ(box.Buttons, TMsgDlgButtons({mbOK}));
    }
}

TEST_F(GuardedTest, AFailingErrorDisplayIsContained)
{
    QStringList asked;
    // This hook takes the place of the recorder's, so the failure happens inside the display of
    // the first error.
    FApplication->SetMessageBoxHook([&asked](const TMessageBoxRequest &request) -> int {
        asked.append(request.Text);
        throw std::runtime_error("the display failed too");
    });
    QStringList logged;
    {
        const TLogRecorder log;
        Guarded([] { throw EOSError(u"first"_s); }); // must return, not terminate
        // The messages are copied out while the recorder is still alive; it ends with this block.
        logged = log.Messages();
    }
    // One entry means that the failed display was not tried again for its own error, which would
    // fail in the same way; the log gets a line instead.
    EXPECT_EQ(asked, QStringList{u"first"_s});
    EXPECT_EQ(logged, QStringList{u"An error could not be shown"_s});

    // Once the display works again, the next error reaches it.
    Messages.reset(); // it clears the hook as it goes
    // The old recorder has to be gone before this one is made. Assigning in one step would build
    // the new recorder first and then destroy the old one, which would clear the hook just set.
    Messages = std::make_unique<TMessageBoxRecorder>(*FApplication);
    Guarded([] { throw EOSError(u"second"_s); });
    EXPECT_EQ(Messages->Texts(), QStringList{u"second"_s});
}

TEST_F(GuardedTest, NotifyEventsRunGuarded)
{
    QObject sender;
    TObject *seen = nullptr;
    TNotifyEvent event = [&](TObject *s) {
        // Stored before the throw, so the sender can be checked although the handler fails.
        seen = s;
        throw EOSError(u"handler failed"_s);
    };
    RaiseNotify(event, &sender);
    RaiseNotify({}, &sender); // no handler: nothing happens
    EXPECT_EQ(seen, &sender);
    ASSERT_EQ(Messages->Requests().size(), 1);
    EXPECT_EQ(Messages->Requests()[0].Text, u"handler failed");
}

} // namespace
