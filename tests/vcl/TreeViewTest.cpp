/*
 * Drives a TTreeView in a real window with simulated clicks, keys and tooltip events, and renders
 * its viewport to an image to check the colours that were painted. The fixture gives the tree a
 * palette of well separated colours and a small tree whose branches start collapsed; the tests
 * then attach OnChange or OnAdvancedCustomDrawItem handlers and compare what these saw with the
 * state of the node, the view and the selection model. The last part paints rows in many states
 * twice, once with the tree's own drawing and once through a QStyledItemDelegate, and requires
 * equal pixels.
 */
#include <vcl/Contrast.hpp>
#include "support/ApplicationTest.hpp"

#include <rtl/SysUtils.hpp>
#include <vcl/ComCtrls.hpp>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTest>
#include <QToolTip>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Any two of these colours differ by more than 40 in at least one channel, so a comparison with
// RowHas's default tolerance cannot take one for another.
const QColor Ink(0, 0, 0);
const QColor Grey(128, 128, 128);
const QColor ActiveHighlight(0, 0, 200);
const QColor InactiveHighlight(170, 200, 255);
const QColor White(255, 255, 255);

// Tree, Other, Window and Messages are used here but come from the base fixtures. Setting the
// colours here keeps the pixel checks independent of the desktop's theme.
class TreeViewTest : public TreeWindowTest {
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        MakeWindow(300, 400);
        QPalette p = Tree->palette();
        // Both groups are set because rows are painted with either, depending on whether the
        // window is active.
        for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
            p.setColor(g, QPalette::Text, Ink);
            p.setColor(g, QPalette::Base, White);
            p.setColor(g, QPalette::HighlightedText, White);
        }
        p.setColor(QPalette::Active, QPalette::Highlight, ActiveHighlight);
        p.setColor(QPalette::Inactive, QPalette::Highlight, InactiveHighlight);
        // clGrayText resolves to this colour, which is how a handler's grey can be found in the
        // image.
        p.setColor(QPalette::Disabled, QPalette::Text, Grey);
        Tree->setPalette(p);
        // Antialiased glyphs would blend the text colour with the background, and thin strokes
        // might then contain no pixel of the pure colour.
        UseAliasedFont();
        // Among the nodes with numbers only beta's is odd, so it is the one GreyOddPackages paints
        // grey.
        BuildTree(Tree->Items(),
                  u"alpha *0\n  Properties\n    Name: alpha\n  Components\n    TAlpha\nbeta "
                  u"*1\n  Properties\ngamma *2\n"_s);
        ASSERT_TRUE(ShowWindow());
    }

    // Finds the first match in pre-order, or null. "Properties" occurs twice and gives the one
    // under alpha.
    TTreeNode *Node(const QString &text) const
    {
        for (TTreeNode *n = Tree->Items()->GetFirstNode(); n; n = n->GetNext())
            if (n->Text() == text) return n;
        return nullptr;
    }
    // Needs a row that can be seen: inside a collapsed branch visualRect is invalid and its centre
    // is no use for a click.
    QPoint Centre(TTreeNode *n) const { return Tree->visualRect(Tree->IndexOf(n)).center(); }
    // Replaces any handler set before. Null entries are kept, as they stand for a selection that
    // was cleared.
    void RecordChanges()
    {
        Tree->OnChange = [this](TObject *sender, TTreeNode *node) {
            EXPECT_EQ(sender, Tree);
            Changes.append(node);
        };
    }
    // Paints at once, without waiting for the event loop, so a test sees the effect of the change
    // just made.
    QImage Render() const
    {
        QImage image(Tree->viewport()->size(), QImage::Format_RGB32);
        Tree->viewport()->render(&image);
        return image;
    }
    // Whether some pixel of node's row has colour c, give or take tolerance per channel: the
    // style shades selections and lays a tint over the current item.
    bool RowHas(const QImage &image, TTreeNode *node, const QColor &c, int tolerance = 40) const
    {
        const QRect r = Tree->visualRect(Tree->IndexOf(node));
        // Covers the full width of the image, so the indentation and the space behind the text
        // count as part of the row.
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (Near(image.pixelColor(x, y), c, tolerance)) return true;
        return false;
    }
    // Each channel must be close by itself. With tolerance 40, a grey of 128 matches channels from
    // 88 to 168.
    static bool Near(const QColor &a, const QColor &b, int tolerance)
    {
        return std::abs(a.red() - b.red()) <= tolerance &&
               std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }
    // Unloaded packages (odd data) grey, as the product paints them.
    void GreyOddPackages()
    {
        Tree->OnAdvancedCustomDrawItem = [this](TCustomTreeView *sender, TTreeNode *node,
                                                TCustomDrawState, TCustomDrawStage stage, bool &,
                                                bool &defaultDraw) {
            EXPECT_EQ(sender, Tree);
            EXPECT_EQ(stage, cdPrePaint);
            // Taken before the colour is changed below, so it shows what each item starts with and
            // would reveal a colour left over from the item before.
            EntryColours.append(sender->Canvas()->Font()->Color());
            defaultDraw = true;
            // Child nodes carry no number, so the optional is tested before it is read.
            if (node->Data() && *node->Data() % 2) sender->Canvas()->Font()->SetColor(clGrayText);
        };
    }

    // In the order of the events; null means that no node is selected.
    QList<TTreeNode *> Changes;
    QList<TColor> EntryColours;
};

// The same event has to come from the mouse, the keyboard and code, once per real change.
TEST_F(TreeViewTest, ChangeIsRaisedForTheUserAndForCode)
{
    RecordChanges();
    TTreeNode *beta = Node(u"beta"_s);
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Centre(beta));
    EXPECT_EQ(Changes, QList<TTreeNode *>{beta});
    EXPECT_EQ(Tree->Selected(), beta);
    EXPECT_TRUE(beta->Selected());

    Tree->setFocus();
    // beta is collapsed, so the next visible row is gamma and not beta's child.
    QTest::keyClick(Tree, Qt::Key_Down);
    TTreeNode *gamma = Node(u"gamma"_s);
    EXPECT_EQ(Changes.last(), gamma);

    Changes.clear();
    TTreeNode *alpha = Node(u"alpha"_s);
    Tree->SetSelected(alpha);
    Tree->SetSelected(alpha); // no change, no event
    alpha->SetSelected(true);
    // Three calls, the last through the node itself, give one event because only the first changed
    // anything.
    EXPECT_EQ(Changes, QList<TTreeNode *>{alpha});
    // The view's own selection has to agree with Selected, since painting and keyboard handling go
    // by it.
    EXPECT_TRUE(Tree->selectionModel()->isSelected(Tree->IndexOf(alpha)));

    Tree->SetSelected(nullptr);
    EXPECT_EQ(Changes.last(), nullptr);
    EXPECT_EQ(Tree->Selected(), nullptr);
    EXPECT_TRUE(Tree->selectionModel()->selectedIndexes().isEmpty());

    // The user clearing the selection (Ctrl+Space on the selected row) reports no node.
    QTest::mouseClick(Tree->viewport(), Qt::LeftButton, {}, Centre(beta));
    // The shortcut below toggles the current row, so it clears the selection only if beta is
    // selected at this point.
    ASSERT_EQ(Tree->Selected(), beta);
    Changes.clear();
    QTest::keyClick(Tree, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_EQ(Changes, QList<TTreeNode *>{nullptr});
    EXPECT_FALSE(beta->Selected());
}

// A selected node must be visible, so the branches above it are opened and the view scrolls to it.
TEST_F(TreeViewTest, SelectingANodeInACollapsedBranchOpensIt)
{
    TTreeNode *name = Node(u"Name: alpha"_s);
    ASSERT_FALSE(Node(u"alpha"_s)->Expanded());
    name->SetSelected(true);
    name->SetFocused(true);
    EXPECT_TRUE(Node(u"alpha"_s)->Expanded());
    // Two levels have to open: alpha, and the Properties node directly above.
    EXPECT_TRUE(name->Parent()->Expanded());
    EXPECT_TRUE(Tree->isExpanded(Tree->IndexOf(name->Parent())));
    EXPECT_TRUE(name->Focused());
    EXPECT_EQ(Tree->currentIndex(), Tree->IndexOf(name));
    EXPECT_TRUE(Tree->viewport()->rect().intersects(Tree->visualRect(Tree->IndexOf(name))));
}

TEST_F(TreeViewTest, DeletingTheSelectionReportsNoNode)
{
    RecordChanges();
    // The selected node lies inside the branch deleted below, so it goes without being named in
    // the call.
    Tree->SetSelected(Node(u"TAlpha"_s));
    // Selecting raised an event of its own, which is dropped so that only the deletion's is
    // counted.
    Changes.clear();
    Tree->Items()->Delete(Node(u"alpha"_s));
    EXPECT_EQ(Changes, QList<TTreeNode *>{nullptr});
    EXPECT_EQ(Tree->Selected(), nullptr);
    Tree->SetSelected(Node(u"beta"_s));
    Changes.clear();
    // Clearing must report the lost selection just as deleting does, and once.
    Tree->Items()->Clear();
    EXPECT_EQ(Changes, QList<TTreeNode *>{nullptr});
}

// The reset at the end of a lock empties Qt's selection model. The tree has to select the node
// again without raising OnChange, since for the user nothing changed.
TEST_F(TreeViewTest, SelectionSurvivesALockedFill)
{
    RecordChanges();
    TTreeNode *beta = Node(u"beta"_s);
    Tree->SetSelected(beta);
    Changes.clear();
    {
        TTreeNodes::TUpdateLock lock(Tree->Items());
        // A real change is needed, because a lock without one ends without a reset.
        Tree->Items()->AddChild(nullptr, u"delta");
        Tree->AlphaSort(true);
    }
    EXPECT_TRUE(Changes.isEmpty());
    EXPECT_EQ(Tree->Selected(), beta);
    EXPECT_TRUE(Tree->selectionModel()->isSelected(Tree->IndexOf(beta)));
}

TEST_F(TreeViewTest, AFailingChangeHandlerIsReportedAndTheTreeGoesOn)
{
    Tree->OnChange = [](TObject *, TTreeNode *node) {
        // Throws only when a node is selected, so an event for a cleared selection would pass
        // quietly.
        if (node) throw EOSError(Format(u"cannot read %s"_s, {node->Text().toString()}));
    };
    Tree->SetSelected(Node(u"beta"_s));
    // SetSelected returned normally, so the exception went to a message box request and not to the
    // caller.
    ASSERT_EQ(Messages->Requests().size(), 1);
    EXPECT_EQ(Messages->Requests()[0].Text, u"cannot read beta");
    EXPECT_EQ(Messages->Requests()[0].Caption, u"Test Application");
    EXPECT_EQ(Messages->Requests()[0].Kind, mtError);
    // A failing handler does not undo the selection it was told about.
    EXPECT_EQ(Tree->Selected(), Node(u"beta"_s));
}

TEST_F(TreeViewTest, CustomDrawStartsEachItemFromTheDefaultColour)
{
    GreyOddPackages();
    const QPalette &p = Tree->palette();
    // The order matters: "Properties" follows beta, so a font colour carried over from the
    // handler's last call would turn it grey.
    const struct {
        const char16_t *Text;
        QColor Expected;
    } cases[] = {{u"alpha", ColorToQColor(clWindowText, p)},
                 {u"beta", ColorToQColor(clGrayText, p)},
                 {u"Properties", ColorToQColor(clWindowText, p)}, // right after a grey one
                 {u"gamma", ColorToQColor(clWindowText, p)}};
    // ItemTextColor runs the handler without painting, so the colours can be compared exactly.
    for (const auto &c : cases)
        EXPECT_EQ(Tree->ItemTextColor(Node(QString::fromUtf16(c.Text))), c.Expected)
            << QString::fromUtf16(c.Text).toStdString();
    for (TColor entry : EntryColours)
        EXPECT_EQ(entry, clWindowText);
    EXPECT_EQ(ColorToQColor(clGrayText, p), Grey);
}

TEST_F(TreeViewTest, PaintedTextTakesTheHandlersColour)
{
    GreyOddPackages();
    // The whole tree is painted before the checks, which then look at separate rows of this one
    // image.
    const QImage image = Render();
    EXPECT_TRUE(RowHas(image, Node(u"beta"_s), Grey));
    // No black may remain, so the grey must replace the default text and not be drawn over it.
    EXPECT_FALSE(RowHas(image, Node(u"beta"_s), Ink));
    EXPECT_TRUE(RowHas(image, Node(u"alpha"_s), Ink));
    EXPECT_TRUE(RowHas(image, Node(u"gamma"_s), Ink));
    EXPECT_FALSE(RowHas(image, Node(u"gamma"_s), Grey));
    // Only the visible rows were drawn, each once per paint, each from the default colour.
    EXPECT_EQ(EntryColours.size(), 3);
    for (TColor entry : EntryColours)
        EXPECT_EQ(entry, clWindowText);
}

TEST_F(TreeViewTest, SelectedRowsDrawInTheHighlightTextUnlessTheHandlerSaysOtherwise)
{
    GreyOddPackages();
    Tree->SetRowSelect(true);
    Tree->setFocus();
    // The palette's active colours apply only in an active window, and activation comes from the
    // window system after a delay.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Tree->SetSelected(Node(u"gamma"_s));
    // gamma's number is even, so the handler leaves the colour alone and the highlighted text
    // colour holds.
    EXPECT_EQ(Tree->ItemTextColor(Node(u"gamma"_s)), White);
    Tree->SetSelected(Node(u"beta"_s));
    EXPECT_EQ(Tree->ItemTextColor(Node(u"beta"_s)), Grey);
    const QImage image = Render();
    // The handler's grey, lightened as far as it must be to read on the highlight (under the
    // style's bluish tint of the focused item).
    EXPECT_FALSE(RowHas(image, Node(u"beta"_s), White, 10));
    const QRect row = Tree->visualRect(Tree->IndexOf(Node(u"beta"_s)));
    bool lighterGrey = false;
    for (int y = row.top(); y <= row.bottom(); ++y)
        for (int x = row.left(); x <= row.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Accepts a pixel with equal red and green, blue at least as high for the tint, and a
            // brightness above the handler's 128 but below 230, which keeps white out.
            lighterGrey = lighterGrey || (c.red() == c.green() && c.blue() >= c.green() &&
                                          c.red() > Grey.red() && c.red() < 230);
        }
    EXPECT_TRUE(lighterGrey);
    // The whole row is highlighted, the indentation too.
    const QRect r = Tree->visualRect(Tree->IndexOf(Node(u"beta"_s)));
    // Column 1 lies in the indentation, left of the text, where only a highlight of the whole row
    // reaches.
    EXPECT_TRUE(Near(image.pixelColor(1, r.center().y()), ActiveHighlight, 40));
    Tree->SetRowSelect(false);
    EXPECT_FALSE(Near(Render().pixelColor(1, r.center().y()), ActiveHighlight, 40));
}

TEST_F(TreeViewTest, HideSelectionDecidesWhetherAnUnfocusedTreeShowsTheSelection)
{
    Tree->SetSelected(Node(u"beta"_s));
    // Focus moves to another widget of the same window, so it is the tree's focus that decides.
    Other->setFocus();
    ASSERT_FALSE(Tree->hasFocus());
    Tree->SetRowSelect(true);
    Tree->SetHideSelection(false);
    // Kept in the palette's inactive highlight.
    EXPECT_TRUE(RowHas(Render(), Node(u"beta"_s), InactiveHighlight));
    Tree->SetHideSelection(true);
    // Neither highlight may be left on the row, although beta is still selected.
    QImage image = Render();
    EXPECT_FALSE(RowHas(image, Node(u"beta"_s), InactiveHighlight));
    EXPECT_FALSE(RowHas(image, Node(u"beta"_s), ActiveHighlight));
    // With the focus back, the selection shows again.
    Tree->setFocus();
    ASSERT_TRUE(Tree->hasFocus());
    image = Render();
    // Either colour will do, because this test does not wait for the window to become active.
    EXPECT_TRUE(RowHas(image, Node(u"beta"_s), ActiveHighlight) ||
                RowHas(image, Node(u"beta"_s), InactiveHighlight));
}

TEST_F(TreeViewTest, AHandlerThatDrawsItselfReplacesTheItem)
{
    Tree->OnAdvancedCustomDrawItem = [](TCustomTreeView *sender, TTreeNode *node, TCustomDrawState,
                                        TCustomDrawStage, bool &, bool &defaultDraw) {
        // Other nodes leave defaultDraw as it came in, so they are drawn as usual.
        if (node->Text() != u"beta") return;
        defaultDraw = false;
        ASSERT_NE(sender->Canvas()->Painter(), nullptr);
        // Far larger than the 300 by 400 window, so it covers beta's row wherever that lies.
        sender->Canvas()->Painter()->fillRect(0, 0, 4000, 4000, Qt::red);
    };
    const QImage image = Render();
    EXPECT_FALSE(RowHas(image, Node(u"beta"_s), Ink));
    EXPECT_TRUE(RowHas(image, Node(u"beta"_s), QColor(Qt::red)));
    EXPECT_EQ(Tree->Canvas()->Painter(), nullptr); // only while painting
}

// A message box runs its own event loop and could start another paint inside this one, so a
// failure is kept and reported once painting is over.
TEST_F(TreeViewTest, AFailureWhilePaintingIsReportedOnceAfterThePaint)
{
    Tree->OnAdvancedCustomDrawItem = [this](TCustomTreeView *sender, TTreeNode *, TCustomDrawState,
                                            TCustomDrawStage, bool &, bool &) {
        // A painter on the canvas means a paint is running. The later call outside a paint skips
        // this check, as a report has already been made by then.
        if (sender->Canvas()->Painter()) {
            EXPECT_TRUE(Messages->Requests().isEmpty()) << "a message box opened inside a paint";
        }
        throw EOSError(u"the IDE went away"_s);
    };
    const QImage image = Render();
    EXPECT_TRUE(RowHas(image, Node(u"alpha"_s), Ink)); // drawn the default way
    EXPECT_TRUE(Messages->Requests().isEmpty());
    // Runs the event loop, which delivers the report that was put off.
    QCoreApplication::processEvents();
    // The handler failed for each of the three visible rows, yet one paint gives one message.
    ASSERT_EQ(Messages->Requests().size(), 1);
    EXPECT_EQ(Messages->Requests()[0].Text, u"the IDE went away");
    // Outside a paint the report is immediate.
    Tree->ItemTextColor(Node(u"beta"_s));
    EXPECT_EQ(Messages->Requests().size(), 2);
}

TEST_F(TreeViewTest, HintsShowOnlyTextsThatDoNotFit)
{
    // Two hundred wide letters cannot fit in a window 300 pixels wide.
    TTreeNode *longNode = Tree->Items()->AddChild(nullptr, QString(200, u'w'));
    Tree->SetShowHint(true);
    // A hidden tip keeps its text for a moment, so each ask starts from a marker tip.
    const QString marker = u"no hint"_s;
    // Puts up the marker tip, sends the tree a tooltip event at the node's row and returns the
    // tip's text then. The marker coming back means that the tree showed no hint of its own.
    auto hintFor = [&](TTreeNode *n) {
        const QPoint at = Centre(n);
        QToolTip::showText(Tree->viewport()->mapToGlobal(at), marker, Tree->viewport());
        QHelpEvent e(QEvent::ToolTip, at, Tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(Tree->viewport(), &e);
        return QToolTip::text();
    };
    EXPECT_EQ(hintFor(longNode), longNode->Text());
    EXPECT_EQ(hintFor(Node(u"beta"_s)), marker);
    Tree->SetShowHint(false);
    EXPECT_EQ(hintFor(longNode), marker);
}

// The names are looked up at run time. A misspelt one would only create a dynamic property and
// leave the setter uncalled, so each value is read back through the getter.
TEST_F(TreeViewTest, DesignerPropertiesReachTheSetters)
{
    Tree->setProperty("ReadOnly", true);
    Tree->setProperty("RowSelect", true);
    Tree->setProperty("HideSelection", false);
    Tree->setProperty("Indent", 19);
    Tree->setProperty("ShowHint", true);
    Tree->setProperty("SortText", true);
    EXPECT_TRUE(Tree->ReadOnly());
    // Read-only also has to switch off Qt's own ways of starting an edit.
    EXPECT_EQ(Tree->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_TRUE(Tree->RowSelect());
    EXPECT_FALSE(Tree->HideSelection());
    EXPECT_EQ(Tree->Indent(), 19);
    // The value must reach QTreeView itself, not just the getter.
    EXPECT_EQ(Tree->indentation(), 19);
    EXPECT_TRUE(Tree->ShowHint());
    // The designer has a yes or no property where the code has a sort type; true stands for
    // stText.
    EXPECT_EQ(Tree->SortType(), stText);
}

// The tree draws its rows itself where it can (texts laid out once); every row must look
// exactly as the style draws it through QStyledItemDelegate, in every state a row can be in.
struct RowLookCase {
    const char *Name;
    // Puts the tree in the state to test before the first paint. The line edit is there to take
    // the focus away.
    std::function<void(TTreeView *, QLineEdit *)> Arrange;
    // A change after a first paint, whose laid-out texts must not show through.
    std::function<void(TTreeView *)> Change = nullptr;
};

// What the style draws: QStyledItemDelegate, with the item texts made readable as the tree
// makes them.
class ReadableStyledDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The option is const, so the palette is changed in a copy.
        QStyleOptionViewItem opt(option);
        // Has to come before the base paint, which takes its text colour from this palette.
        MakeItemTextReadable(opt.palette, opt.state);
        QStyledItemDelegate::paint(painter, opt, index);
    }
};

class RowLookTest : public TreeViewTest, public ::testing::WithParamInterface<RowLookCase> {};

TEST_P(RowLookTest, RowsLookAsTheStyleDrawsThem)
{
    // Replaces the fixture's aliased font. Whole images are compared here, so blended pixels do no
    // harm and differences in glyph edges count.
    Tree->setFont(QApplication::font()); // antialiased, as users see it
    // These three texts cover what a layout of its own could get wrong: eliding, a line break
    // inside an item, and several scripts with a right-to-left one among them.
    Tree->Items()->AddChild(nullptr, u"A text far too long for the width of this tree, which the "
                                     u"style elides at its end with an ellipsis"_s);
    Tree->Items()->AddChild(nullptr, u"line\nbreak"_s);
    Tree->Items()->AddChild(nullptr, u"\u00c4pfel \u0416 \u05e9\u05dc\u05d5\u05dd"_s);
    Tree->Items()->GetFirstNode()->Expand(true);
    GetParam().Arrange(Tree, Other);
    // Lets pending resizes, layouts and focus changes take effect, so that both paintings show the
    // same state.
    QApplication::processEvents();
    if (GetParam().Change) {
        // This paint fills the laid-out texts with the old state, which Change must then make
        // invalid.
        Render();
        GetParam().Change(Tree);
        QApplication::processEvents();
    }
    const QImage own = Render();
    // Twice: the second paint comes from the laid-out texts.
    EXPECT_EQ(Render(), own);
    // A view does not own its delegate, so the tree is passed as parent to delete it.
    Tree->setItemDelegate(new ReadableStyledDelegate(Tree));
    const QImage style = Render();
    // The loop reads both images at the same positions, so it must not run when their sizes
    // differ.
    ASSERT_EQ(own.size(), style.size());
    // Counts the pixels that differ instead of stopping at the first, so a failure tells a stray
    // dot from a wrong row.
    int differing = 0;
    for (int y = 0; y < own.height(); ++y)
        for (int x = 0; x < own.width(); ++x)
            differing += own.pixel(x, y) != style.pixel(x, y);
    EXPECT_EQ(differing, 0);
}

// For cases that need no arranging, or whose point is the change after the first paint.
const auto NoChange = [](TTreeView *, QLineEdit *) {};

// Cases with one function are painted in a fixed state; those with a second one change the tree
// after it has been painted once.
const RowLookCase RowLookCases[] = {
    {"Plain", NoChange},
    {"SelectedWithFocus",
     [](TTreeView *tree, QLineEdit *) {
         tree->setFocus();
         tree->SetSelected(tree->Items()->GetFirstNode()->Item(0));
     }},
    {"SelectedWithoutFocus",
     [](TTreeView *tree, QLineEdit *other) {
         // Without this the selection would vanish with the focus and the case would look like an
         // unselected row.
         tree->SetHideSelection(false);
         tree->SetSelected(tree->Items()->TopLevelItem(1));
         // Comes last, so the tree is unfocused when it is painted.
         other->setFocus();
     }},
    {"RowSelect",
     [](TTreeView *tree, QLineEdit *) {
         tree->SetRowSelect(true);
         tree->setFocus();
         tree->SetSelected(tree->Items()->TopLevelItem(2));
     }},
    {"Disabled", [](TTreeView *tree, QLineEdit *) { tree->setEnabled(false); }},
    {"RightToLeft",
     [](TTreeView *tree, QLineEdit *) { tree->setLayoutDirection(Qt::RightToLeft); }},
    {"Narrow", [](TTreeView *tree, QLineEdit *) { tree->resize(90, 300); }},
    {"TextChanged", NoChange,
     [](TTreeView *tree) { tree->Items()->TopLevelItem(1)->SetText(u"beta, renamed"_s); }},
    {"FontChanged", NoChange,
     [](TTreeView *tree) {
         QFont f = tree->font();
         f.setBold(true);
         // Bold and larger, so both the widths and the row heights from the first paint are out of
         // date.
         f.setPointSize(f.pointSize() + 2);
         tree->setFont(f);
     }},
    // New nodes in the slots of the old ones.
    {"ClearedAndFilledAgain", NoChange,
     [](TTreeView *tree) {
         // The new nodes may get the old ones' addresses, so a text kept from the first paint must
         // not be taken for theirs.
         tree->Items()->Clear();
         BuildTree(tree->Items(), u"omega\n  psi\nchi\n"_s);
     }},
    {"Resized", NoChange, [](TTreeView *tree) { tree->resize(120, 300); }},
    // The custom draw runs, leaving the colour as it is.
    {"CustomDrawDefault",
     [](TTreeView *tree, QLineEdit *) {
         tree->OnAdvancedCustomDrawItem = [](TCustomTreeView *, TTreeNode *, TCustomDrawState,
                                             TCustomDrawStage, bool &,
                                             bool &defaultDraw) { defaultDraw = true; };
     }},
};

INSTANTIATE_TEST_SUITE_P(States, RowLookTest, ::testing::ValuesIn(RowLookCases),
                         [](const auto &info) { return std::string(info.param.Name); });

} // namespace
