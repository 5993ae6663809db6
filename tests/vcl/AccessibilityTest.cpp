// What assistive technology reads of the widget layer: buttons named by their captions, forms
// as windows or (modal) dialogs transient for their owner, the find dialog's controls, and the
// tree's rows nested as the tree shows them, without the header it hides.

#include "support/AccessibleDump.hpp"
#include "support/ApplicationTest.hpp"
#include "support/ModalPlayer.hpp"

#include <vcl/Buttons.hpp>
#include <vcl/ComCtrls.hpp>
#include <vcl/Dialogs.hpp>
#include <vcl/Forms.hpp>

#include <QAccessible>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using AccessibilityTest = ApplicationTest;

// Texts compared as standard strings, so that a failure shows them.
std::string S(const QString &s)
{
    return s.toStdString();
}

// The interface is fetched once and read after each caption change, so a name kept from the first
// caption would fail.
TEST_F(AccessibilityTest, AButtonIsNamedByItsCaptionWithoutTheAccessKeyAndFollowsIt)
{
    QWidget window;
    auto *button = new TBitBtn(&window);
    // Unlike each caption in the table, so a name taken from the object name would show up as a
    // failure.
    button->setObjectName(u"btnLoad"_s);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Button);
    // A single ampersand marks the access key and disappears, while a doubled one stands for a
    // real ampersand: "Save && &Close" reads as "Save & Close".
    const struct {
        const char16_t *Caption;
        const char16_t *Name;
    } cases[] = {{u"&Load", u"Load"},
                 {u"&Unload", u"Unload"},
                 {u"&Find", u"Find"},
                 {u"Save && &Close", u"Save & Close"},
                 {u"Plain", u"Plain"}};
    for (const auto &c : cases) {
        button->SetCaption(QString::fromUtf16(c.Caption));
        EXPECT_EQ(iface->text(QAccessible::Name), QString::fromUtf16(c.Name));
    }
    // The hint is its description; a disabled button says so.
    button->setToolTip(u"Loads the package (Alt+L)"_s);
    EXPECT_EQ(iface->text(QAccessible::Description), u"Loads the package (Alt+L)");
    button->SetEnabled(false);
    EXPECT_TRUE(iface->state().disabled);
    button->SetEnabled(true);
    EXPECT_FALSE(iface->state().disabled);
}

// A form with a fixed caption, place and size, which the modal tests compare against. Its one
// button belongs to the form and is deleted with it.
class TOwnedForm : public TForm {
public:
    explicit TOwnedForm(QWidget *owner) : TForm(owner)
    {
        SetCaption(u"Owned"_s);
        SetClientWidth(200);
        SetClientHeight(100);
        SetLeft(120);
        SetTop(140);
        auto *button = new TBitBtn(this);
        button->SetCaption(u"&OK"_s);
        button->setGeometry(8, 8, 75, 25);
    }
};

TEST_F(AccessibilityTest, AFormIsAWindowUntilShownModallyThenADialogTransientForItsOwner)
{
    QWidget owner;
    owner.setWindowTitle(u"Owner"_s);
    owner.show();
    // The owner needs a window on the platform before the form is shown, or there would be no
    // handle to be transient for.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const auto form = TForm::Create<TOwnedForm>(&owner);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(form.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Window);
    EXPECT_EQ(iface->text(QAccessible::Name), u"Owned");

    // Filled in from inside the modal loop and checked after it. The defaults differ from the
    // expected values, so a callback that never ran fails the test.
    struct {
        QAccessible::Role Role = QAccessible::NoRole;
        Qt::WindowType Type = Qt::Widget;
        QWindow *TransientParent = nullptr;
        QRect Frame;
        QString Dump;
    } seen;
    // Queued before ShowModal, which does not return until the form closes, so the callback runs
    // inside the modal loop. With the form as context, it is dropped if the form goes first.
    QTimer::singleShot(0, form.get(), [&] {
        seen.Role = iface->role();
        seen.Type = form->windowType();
        seen.TransientParent = form->windowHandle()->transientParent();
        seen.Frame = QRect(form->Left(), form->Top(), form->ClientWidth(), form->ClientHeight());
        seen.Dump = DumpAccessible(form.get());
        // Ends the modal loop; without it ShowModal would not return and the test would hang.
        form->Close();
    });
    form->ShowModal();
    EXPECT_EQ(seen.Role, QAccessible::Dialog);
    EXPECT_EQ(seen.Type, Qt::Dialog);
    EXPECT_EQ(seen.TransientParent, owner.windowHandle());
    // Still where and as large as it was asked to be.
    EXPECT_EQ(seen.Frame, QRect(120, 140, 200, 100));
    EXPECT_EQ(seen.Dump, u"Dialog \"Owned\"\n"
                         u"  Button \"OK\"\n");
}

// Two modal loops are nested here: the form's, started by ShowModal, and within it the message
// box's, started from the timer callback.
TEST_F(AccessibilityTest, AMessageBoxIsADialogOfTheModalWindowItInterrupts)
{
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    const auto form = TForm::Create<TOwnedForm>(&owner);
    Messages.reset(); // a real message box, not the recorder's answer
    struct {
        QAccessible::Role Role = QAccessible::NoRole;
        QWindow *TransientParent = nullptr;
        QString Problems;
        bool Shown = false;
    } seen;
    QTimer::singleShot(0, form.get(), [&] {
        // Armed before ShowMessage, which blocks while the box is open, so the box has to be
        // examined from inside its own loop.
        const auto cancel = WhenModalShown([&](QWidget *box) {
            seen.Shown = true;
            seen.Role = QAccessible::queryAccessibleInterface(box)->role();
            seen.TransientParent = box->windowHandle()->transientParent();
            seen.Problems = AccessibilityProblems(box);
        });
        ShowMessage(u"Find text \"x\" not found!"_s);
        *cancel = true;
        form->Close();
    });
    form->ShowModal();
    // Tells a box that never came apart from one with the wrong role or parent.
    EXPECT_TRUE(seen.Shown);
    EXPECT_EQ(seen.Role, QAccessible::AlertMessage);
    // The parent is the modal form, the innermost window, and not the owner behind it.
    EXPECT_EQ(seen.TransientParent, form->windowHandle());
    EXPECT_EQ(S(seen.Problems), "");
}

TEST_F(AccessibilityTest, TheFindDialogIsADialogOfItsWindowWithEveryControlNamed)
{
    QWidget owner;
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    TFindDialog find(&owner);
    // With these options the controls for case, whole words and direction are hidden but not
    // removed, so the dump below still lists them, marked as invisible.
    find.SetOptions({frFindNext, frHideMatchCase, frHideWholeWord, frHideUpDown});
    find.Execute(&owner);
    QDialog *dialog = find.Dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowHandle()->transientParent(), owner.windowHandle());
    EXPECT_EQ(S(AccessibilityProblems(dialog)), "");
    // The edit field has no caption of its own and is read by the text of the label before it, so
    // both lines carry the same name. Find Next is disabled as long as no text to find has been
    // given.
    EXPECT_EQ(S(DumpAccessible(dialog)), "Dialog \"Find\"\n"
                                         "  StaticText \"Find what:\"\n"
                                         "  EditableText \"Find what:\"\n"
                                         "  CheckBox \"Match whole word only\" [invisible]\n"
                                         "  CheckBox \"Match case\" [invisible]\n"
                                         "  Grouping \"Direction\" [invisible]\n"
                                         "    RadioButton \"Up\" [invisible]\n"
                                         "    RadioButton \"Down\" [invisible]\n"
                                         "  Button \"Find Next\" [disabled]\n"
                                         "  Button \"Cancel\"\n");
    // The options change while the dialog is open and the same dialog pointer is used afterwards,
    // so the change has to reach the existing dialog.
    find.SetOptions({frFindNext});
    EXPECT_EQ(S(AccessibilityProblems(dialog)), "");
    EXPECT_NE(FindAccessible(dialog, QAccessible::CheckBox, u"Match case"_s), nullptr);
    EXPECT_NE(FindAccessible(dialog, QAccessible::CheckBox, u"Match whole word only"_s), nullptr);
    EXPECT_NE(FindAccessible(dialog, QAccessible::RadioButton, u"Up"_s), nullptr);
    EXPECT_NE(FindAccessible(dialog, QAccessible::RadioButton, u"Down"_s), nullptr);
}

// Sets up a window with a named, filled tree and a second control that can take the focus away
// from it. The steps are in order: the tree is filled before the window is shown, and the
// interface is fetched last. A fatal failure in SetUp makes GoogleTest skip the test body, so the
// tests can rely on Iface.
class TreeAccessibilityTest : public TreeWindowTest {
protected:
    void SetUp() override
    {
        ApplicationTest::SetUp();
        MakeWindow(300, 400);
        Tree->setAccessibleName(u"Packages"_s);
        Other->setAccessibleName(u"Other"_s);
        // The three top rows differ on purpose: alpha has two children with rows below them, beta
        // has a single child, and gamma has none and so cannot be expanded.
        BuildTree(Tree->Items(), u"alpha *0\n"
                                 u"  Properties\n"
                                 u"    Name: alpha\n"
                                 u"  Components\n"
                                 u"    TAlpha\n"
                                 u"beta *1\n"
                                 u"  Properties\n"
                                 u"gamma *2\n"_s);
        ASSERT_TRUE(ShowWindow());
        Iface = QAccessible::queryAccessibleInterface(Tree);
        ASSERT_NE(Iface, nullptr);
    }
    // Gives null for a path that does not exist.
    TTreeNode *Node(const QString &path) const { return FindNode(Tree, path); }
    // The row's level: how many rows stand above it, up to the tree.
    static int Level(QAccessibleInterface *row)
    {
        // The count stops at the first parent that is not a row: "Name: alpha" has Properties and
        // alpha above it and gets 2, while a top row gets 0.
        int level = 0;
        for (QAccessibleInterface *p = row->parent(); p && p->role() == QAccessible::TreeItem;
             p = p->parent())
            ++level;
        return level;
    }

    // Qt's accessibility cache owns the interface, so the fixture does not delete it.
    QAccessibleInterface *Iface = nullptr;
};

TEST_F(TreeAccessibilityTest, RowsNestAsTheTreeShowsThemWithoutTheHiddenHeader)
{
    EXPECT_EQ(Iface->role(), QAccessible::Tree);
    EXPECT_EQ(Iface->text(QAccessible::Name), u"Packages");
    EXPECT_EQ(S(AccessibilityProblems(Window.get())), "");
    // Nothing is expanded yet, so only the top rows are listed. The focus is on the first row
    // although the test has selected none.
    EXPECT_EQ(S(DumpAccessible(Tree)), "Tree \"Packages\" [focused]\n"
                                       "  TreeItem \"alpha\" [focused]\n"
                                       "  TreeItem \"beta\"\n"
                                       "  TreeItem \"gamma\"\n");
    // Passing true opens the whole branch, which brings up "Name: alpha" and "TAlpha" as well;
    // passing false opens just the one node.
    Node(u"alpha"_s)->Expand(true);
    Node(u"beta"_s)->Expand(false);
    EXPECT_EQ(S(DumpAccessible(Tree)), "Tree \"Packages\" [focused]\n"
                                       "  TreeItem \"alpha\" [focused]\n"
                                       "    TreeItem \"Properties\"\n"
                                       "      TreeItem \"Name: alpha\"\n"
                                       "    TreeItem \"Components\"\n"
                                       "      TreeItem \"TAlpha\"\n"
                                       "  TreeItem \"beta\"\n"
                                       "    TreeItem \"Properties\"\n"
                                       "  TreeItem \"gamma\"\n");

    // Each row knows its parent, its place under it and so its level.
    const struct {
        const char16_t *Path;
        const char16_t *Parent; // nullptr: the tree
        // Counted from 0 among the siblings: Components is the second child of alpha, so its index
        // is 1.
        int Index;
        int Level;
    } cases[] = {{u"alpha", nullptr, 0, 0},
                 {u"gamma", nullptr, 2, 0},
                 {u"alpha/Components", u"alpha", 1, 1},
                 {u"alpha/Properties/Name: alpha", u"alpha/Properties", 0, 2},
                 {u"beta/Properties", u"beta", 0, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Path).toStdString());
        QAccessibleInterface *row = nullptr;
        // Finds the row through the interfaces alone, by joining the names up its chain of
        // parents: "Name: alpha" grows to "Properties/Name: alpha" and then to
        // "alpha/Properties/Name: alpha". A row with a wrong parent would therefore not be found
        // at all.
        ForEachAccessible(Iface, [&](QAccessibleInterface *i, int) {
            if (i->role() != QAccessible::TreeItem) return;
            QString path = i->text(QAccessible::Name);
            for (QAccessibleInterface *p = i->parent(); p && p->role() == QAccessible::TreeItem;
                 p = p->parent())
                path = p->text(QAccessible::Name) + u'/' + path;
            if (path == QString::fromUtf16(c.Path)) row = i;
        });
        ASSERT_NE(row, nullptr);
        QAccessibleInterface *parent = row->parent();
        ASSERT_NE(parent, nullptr);
        if (c.Parent) {
            // The parent is known by its own text only, so the last part of the path is compared:
            // "Properties" for "alpha/Properties".
            EXPECT_EQ(parent->text(QAccessible::Name),
                      QString::fromUtf16(c.Parent).section(u'/', -1));
        } else {
            // A top row hangs directly under the tree, with no hidden root in between.
            EXPECT_EQ(parent->object(), Tree);
        }
        // Looking up the index of a row and the row at an index have to agree, as a reader walks
        // the tree with both.
        EXPECT_EQ(parent->indexOfChild(row), c.Index);
        EXPECT_EQ(parent->child(c.Index), row);
        EXPECT_EQ(Level(row), c.Level);
        EXPECT_EQ(row->window(), Window->windowHandle());
        // The row is where the tree paints it, and found there.
        const QRect r = Tree->visualRect(Tree->IndexOf(Node(QString::fromUtf16(c.Path))));
        // Accessible rectangles are in screen coordinates, while visualRect is relative to the
        // viewport, hence the mapping.
        EXPECT_EQ(row->rect(), QRect(Tree->viewport()->mapToGlobal(r.topLeft()), r.size()));
        const QPoint centre = row->rect().center();
        QAccessibleInterface *hit = Iface;
        // childAt may answer with a direct child only, so the search goes down until nothing
        // deeper is hit. For an expanded row it has to stop at the row itself and not at one of
        // its children.
        for (QAccessibleInterface *next; (next = hit->childAt(centre.x(), centre.y()));)
            hit = next;
        EXPECT_EQ(hit, row);
    }
    // Asked twice, a row is the same object.
    EXPECT_EQ(Iface->child(0), Iface->child(0));
}

TEST_F(TreeAccessibilityTest, ARowsStateIsTheTreesSelectionFocusAndExpansion)
{
    // The window has to be active as well, since a widget in an inactive window does not have the
    // keyboard focus.
    Tree->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    Tree->SetSelected(Node(u"beta"_s));
    QAccessibleInterface *alpha = Iface->child(0);
    QAccessibleInterface *beta = Iface->child(1);
    QAccessibleInterface *gamma = Iface->child(2);
    ASSERT_TRUE(alpha && beta && gamma);
    EXPECT_TRUE(beta->state().selected);
    EXPECT_TRUE(beta->state().focused);
    EXPECT_TRUE(beta->state().expandable);
    EXPECT_FALSE(alpha->state().selected);
    EXPECT_FALSE(alpha->state().focused);
    EXPECT_TRUE(alpha->state().collapsed);
    EXPECT_FALSE(alpha->state().expanded);
    // With no children gamma is neither expandable nor collapsed, unlike alpha, which has
    // something to open.
    EXPECT_FALSE(gamma->state().expandable);
    EXPECT_FALSE(gamma->state().collapsed);
    EXPECT_TRUE(gamma->state().selectable);
    EXPECT_EQ(Iface->focusChild(), beta);
    // Moving the focus to the other control takes it from the row but leaves the selection, so the
    // two states have to be kept apart.
    Other->setFocus();
    EXPECT_FALSE(beta->state().focused);
    EXPECT_TRUE(beta->state().selected);
    EXPECT_EQ(Iface->focusChild(), nullptr);

    // The row's actions expand, collapse and select it.
    QAccessibleActionInterface *actions = alpha->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Read while alpha is collapsed, so expanding (increase) is offered and collapsing (decrease)
    // is not.
    EXPECT_EQ(actions->actionNames(), (QStringList{QAccessibleActionInterface::setFocusAction(),
                                                   QAccessibleActionInterface::increaseAction()}));
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_TRUE(Node(u"alpha"_s)->Expanded());
    EXPECT_TRUE(alpha->state().expanded);
    // Only rows that are shown count as children: 2 when expanded and 0 once collapsed, although
    // the nodes are still there.
    EXPECT_EQ(alpha->childCount(), 2);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_FALSE(Node(u"alpha"_s)->Expanded());
    EXPECT_EQ(alpha->childCount(), 0);
    // Setting the focus on a row also makes it the selected node of the tree.
    actions->doAction(QAccessibleActionInterface::setFocusAction());
    EXPECT_EQ(Tree->Selected(), Node(u"alpha"_s));
    EXPECT_TRUE(alpha->state().selected);
    EXPECT_TRUE(alpha->state().focused);
}

TEST_F(TreeAccessibilityTest, ARowThatGoesTakesItsInterfaceAlong)
{
    Node(u"alpha"_s)->Expand(false);
    QAccessibleInterface *components = Iface->child(0)->child(1);
    ASSERT_NE(components, nullptr);
    ASSERT_EQ(components->text(QAccessible::Name), u"Components");
    // The id is kept because the interface may be freed along with the row; after the deletion the
    // lookup goes by id and the old pointer is not used.
    const QAccessible::Id id = QAccessible::uniqueId(components);
    Tree->Items()->Delete(Node(u"alpha/Components"_s));
    // Gone from the tree and no longer valid; asking for it again does not reach freed memory.
    EXPECT_EQ(Iface->child(0)->childCount(), 1);
    QAccessibleInterface *again = QAccessible::accessibleInterface(id);
    // Both outcomes are accepted: the interface is gone from the cache, or it is still there but
    // reports itself invalid.
    EXPECT_TRUE(again == nullptr || !again->isValid());
    EXPECT_EQ(S(DumpAccessible(Iface->child(0), 1)), "TreeItem \"alpha\" [focused]\n"
                                                     "  TreeItem \"Properties\"\n");
    // A new filling (a reset of the model) drops every row made before.
    QAccessibleInterface *gamma = Iface->child(2);
    const QAccessible::Id gammaId = QAccessible::uniqueId(gamma);
    Tree->Items()->Clear();
    EXPECT_EQ(Iface->childCount(), 0);
    // Stricter than after the single deletion: once the tree is cleared, the id must not lead to
    // any interface.
    EXPECT_EQ(QAccessible::accessibleInterface(gammaId), nullptr);
}

} // namespace
