// The viewer and the progress window as a screen reader reads them, the modal viewer as a
// dialog of the IDE's window, and the contrast of every row the viewer paints.

#include "support/AccessibleDump.hpp"
#include "support/Palettes.hpp"
#include "support/ProductTest.hpp"

#include <QVRVorizevUzuvidInsightForm.h>
#include <QVRVorizevUzuvidProgressForm.h>

#include <QAccessible>
#include <QAction>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWindow>

#include <memory>

namespace {

// Checks what a screen reader is told about the viewer, the progress window and the insight
// window, and how readable the viewer's rows are. The first fixture's tests query a window's
// QAccessibleInterface tree and compare roles, names, hints and parents with literal text; the
// second fixture reads colours back from painted rows and measures their contrast. Tests of the
// viewer must first fill the shared Viewer, by OpenViewer or by creating and showing it, because
// node and button lookups go through it. S converts Qt strings so that a failed comparison prints
// readable text.
std::string S(const QString &s)
{
    return s.toStdString();
}

// WCAG 2.1 relative luminance and contrast, computed here from the definition.
class AccessibilityTest : public ProductTest {
protected:
    // A path that leads nowhere is recorded as a failure but does not stop the test, so the caller
    // still receives the null pointer.
    TTreeNode *Node(const QString &path) const
    {
        TTreeNode *n = FindNode(Viewer->Packages(), path);
        EXPECT_TRUE(n) << path.toStdString();
        return n;
    }
    // Asks Qt again on each call instead of keeping the pointer. Qt owns the interface, so callers
    // must not delete it.
    QAccessibleInterface *LoadButton() const
    {
        return QAccessible::queryAccessibleInterface(Viewer->LoadButton());
    }
};

TEST_F(AccessibilityTest, TheViewerReadsAsTheUserSeesIt)
{
    Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(nullptr);
    Viewer->show(); // fills it
    // The expected text includes the focus, which a window that is not yet on screen may not have.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Viewer.get()));
    EXPECT_EQ(S(AccessibilityProblems(Viewer.get())), "");
    // The 1 stops the dump one level below its root. Here that gives the tree and both buttons but
    // no rows; in the second dump, rooted at the tree, it gives the three packages but not their
    // branches.
    EXPECT_EQ(
        S(DumpAccessible(Viewer.get(), 1)),
        "Window \"Vorizev Uzuvid\"\n"
        "  Tree \"Packages\" [focused] -- Every package the IDE knows; a package drawn grey is not "
        "loaded\n"
        "  Button \"Load\" [disabled] -- Load or unload the selected package (Alt+L)\n"
        "  Button \"Find\" -- Find the next node matching a regular expression (Ctrl+F; F3 "
        "finds again)\n");
    EXPECT_EQ(S(DumpAccessible(Viewer->Packages(), 1)),
              "Tree \"Packages\" [focused] -- Every package the IDE knows; a package drawn grey "
              "is not loaded\n"
              "  TreeItem \"dbxDcl250\" [focused]\n"
              "  TreeItem \"rtl250\"\n"
              "  TreeItem \"zlibDcl250\"\n");
}

TEST_F(AccessibilityTest, TheLoadButtonsNameAndHintFollowItsCaption)
{
    OpenViewer();
    // The steps share one viewer and build on each other, so their order matters: the fourth
    // unloads zlibDcl250, and the fifth finds it unloaded and loads it again.
    const struct {
        const char16_t *Path;
        bool Click;
        const char *Name;
        const char *Key;
    } steps[] = {
        {u"zlibDcl250", false, "Unload", "Alt+U"},
        {u"zlibDcl250/Properties", false, "Unload", "Alt+U"}, // caption kept
        {u"dbxDcl250", false, "Load", "Alt+L"},
        {u"zlibDcl250", true, "Load", "Alt+L"}, // unloaded by the click
        {u"zlibDcl250", true, "Unload", "Alt+U"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(S(QString::fromUtf16(step.Path)));
        // The selection comes before the click because the button works on the selected package.
        // In the last step the row is selected already, so the click alone has to turn Load into
        // Unload.
        Viewer->Packages()->SetSelected(Node(QString::fromUtf16(step.Path)));
        if (step.Click) Viewer->btnLoadClick(Viewer->LoadButton());
        EXPECT_EQ(S(LoadButton()->text(QAccessible::Name)), step.Name);
        const std::string hint =
            std::string("Load or unload the selected package (") + step.Key + ")";
        // The tooltip and the accessible description are held to the same string, so neither may
        // lag behind the caption.
        EXPECT_EQ(S(Viewer->LoadButton()->toolTip()), hint);
        EXPECT_EQ(S(LoadButton()->text(QAccessible::Description)), hint);
        // The key the hint names is the one the caption gives.
        EXPECT_EQ(QKeySequence::mnemonic(Viewer->LoadButton()->Caption()).toString(),
                  QString::fromLatin1(step.Key));
    }
}

TEST_F(AccessibilityTest, TheModalViewerIsADialogOfTheIdesWindowAndTheFindDialogOfTheViewer)
{
    QWidget ide;
    ide.setWindowTitle(u"IDE"_s);
    ide.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ide));
    // Must precede the opening of the viewer, whose window is expected to take the main form's
    // window as its transient parent.
    Application->SetMainForm(&ide);
    // Filled while the windows are open and checked after they have closed. The window pointers
    // are by then good for comparison only and must not be dereferenced.
    struct {
        QAccessible::Role Role = QAccessible::NoRole;
        QWindow *ViewerParent = nullptr, *FindParent = nullptr;
        QWindow *ViewerWindow = nullptr;
        QString FindProblems;
        QString FindName;
    } seen;
    ExecuteAndThen([&](TfrmQVRVorizevUzuvid *v) {
        seen.Role = QAccessible::queryAccessibleInterface(v)->role();
        seen.ViewerParent = v->windowHandle()->transientParent();
        seen.ViewerWindow = v->windowHandle();
        // The find dialog has to be open before its window handle and accessible name are read
        // below.
        v->btnFindClick(v->FindButton());
        QDialog *find = v->FindDialog()->Dialog();
        seen.FindParent = find->windowHandle()->transientParent();
        seen.FindProblems = AccessibilityProblems(find);
        seen.FindName = QAccessible::queryAccessibleInterface(find)->text(QAccessible::Name);
        v->FindDialog()->CloseDialog();
        v->close();
    });
    // ide lives on the stack, so the application has to let go of it before the test returns. The
    // checks come after this line and cannot skip it.
    Application->SetMainForm(nullptr);
    EXPECT_EQ(seen.Role, QAccessible::Dialog);
    EXPECT_EQ(seen.ViewerParent, ide.windowHandle());
    EXPECT_NE(seen.ViewerWindow, nullptr);
    EXPECT_EQ(seen.FindParent, seen.ViewerWindow);
    EXPECT_EQ(S(seen.FindProblems), "");
    EXPECT_EQ(S(seen.FindName), "Find");
}

TEST_F(AccessibilityTest, TheProgressWindowNamesItsBar)
{
    QWidget ide;
    Application->SetMainForm(&ide);
    auto progress = TForm::Create<TfrmQVRVorizevUzuvidProgress>(&ide);
    Application->SetMainForm(nullptr);
    progress->ShowProgress(3);
    progress->UpdateProgress(2);
    EXPECT_EQ(S(AccessibilityProblems(progress.get())), "");
    EXPECT_EQ(S(DumpAccessible(progress.get())), "Window \"Vorizev Uzuvid Progress\"\n"
                                                 "  ProgressBar \"Reading packages\"\n");
    // The value interface is how a screen reader learns the position of the bar. It is null for a
    // widget that exposes no value, hence the assertion before it is used.
    QAccessibleValueInterface *value =
        QAccessible::queryAccessibleInterface(progress->ProgressBar())->valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 2);
    EXPECT_EQ(value->maximumValue().toInt(), 3);
    progress->HideProgress();
}

TEST_F(AccessibilityTest, EachRowKnowsItsParentAndLevel)
{
    OpenViewer();
    // The row looked up next lies two levels below the package, so the whole branch is opened, not
    // just its first level.
    Node(u"zlibDcl250"_s)->Expand(true);
    QAccessibleInterface *loaded =
        FindAccessible(Viewer.get(), QAccessible::TreeItem, u"Loaded: True"_s);
    ASSERT_NE(loaded, nullptr);
    QStringList ancestors;
    // Climbs until there is no parent. The last stop is the application object, so the expected
    // text also depends on the name the test program runs under.
    for (QAccessibleInterface *p = loaded->parent(); p; p = p->parent())
        ancestors.append(
            Format(u"%s \"%s\""_s, {AccessibleRoleName(p->role()), p->text(QAccessible::Name)}));
    EXPECT_EQ(S(ancestors.join(u", "_s)), "TreeItem \"Properties\", TreeItem \"zlibDcl250\", "
                                          "Tree \"Packages\", Window \"Vorizev Uzuvid\", "
                                          "Application \"product_tests\"");
}

TEST_F(AccessibilityTest, TheInsightWindowNamesItsControlsByWhatTheyShow)
{
    OpenViewer();
    auto menu = Viewer->CreateContextMenu(Node(u"dbxDcl250"_s));
    // The ampersand marking the shortcut letter is removed before comparing, so moving it to
    // another letter does not break the lookup. If no entry matches, nothing is triggered and the
    // assertion on the window below fails.
    for (QAction *a : menu->actions())
        if (QString(a->text()).remove(u'&') == u"Insight...") a->trigger();
    TfrmQVRVorizevUzuvidInsight *insight = Viewer->InsightWindow();
    ASSERT_TRUE(insight && insight->isVisible());
    // Without SkipEmptyParts an empty report would split into one empty string instead of an empty
    // list.
    QStringList problems = AccessibilityProblems(insight).split(u'\n', Qt::SkipEmptyParts);
    // Its report is a QTreeWidget, whose accessible header Qt exposes even when hidden.
    problems.removeIf([](const QString &p) { return p.startsWith(u"a hidden header"_s); });
    EXPECT_EQ(S(problems.join(u'\n')), "");
    const struct {
        QAccessible::Role Role;
        const char16_t *Name;
    } controls[] = {
        {QAccessible::Tree, u"Insight report"}, {QAccessible::SpinBox, u"Depth:"},
        {QAccessible::Button, u"Zoom In"},      {QAccessible::Button, u"Zoom Out"},
        {QAccessible::Button, u"Fit"},          {QAccessible::Button, u"Export Graph..."},
        {QAccessible::Button, u"Close"}};
    for (const auto &c : controls)
        EXPECT_NE(FindAccessible(insight, c.Role, QString::fromUtf16(c.Name)), nullptr)
            << S(QString::fromUtf16(c.Name));
}

// The viewer's rows as they are painted, in a light and a dark palette.
class ViewerContrastTest : public ProductTest, public ::testing::WithParamInterface<bool> {
protected:
    using TPainted = TPaintedRow;
    TPainted Painted(TTreeNode *node) const { return PaintedRow(Viewer->Packages(), node); }
};

TEST_P(ViewerContrastTest, EveryRowReachesFourAndAHalfToOneAndGreyStillReadsAsNotLoaded)
{
    Viewer = TForm::Create<TfrmQVRVorizevUzuvid>(nullptr);
    // Set before the window is shown, so the rows are filled and painted under the palette being
    // tested.
    Viewer->setPalette(GetParam() ? DarkPalette() : LightPalette());
    Viewer->show(); // fills it
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Viewer.get()));
    TTreeView *tv = Viewer->Packages();
    // The viewer is its parent and deletes it.
    auto *other = new QLineEdit(Viewer.get()); // somewhere for the focus to go
    other->setGeometry(0, 0, 1, 1);
    other->show();
    TTreeNode *grey = FindNode(tv, u"dbxDcl250"_s);
    TTreeNode *loaded = FindNode(tv, u"rtl250"_s);
    // 4.5 to 1 is the WCAG AA minimum for text of normal size.
    const auto expectReadable = [](const TPainted &p, const char *what) {
        EXPECT_GE(WcagContrast(p.Text, p.Background), 4.5)
            << what << ": " << p.Text.name().toStdString() << " on "
            << p.Background.name().toStdString();
    };
    // Selection colours can differ between a focused and an unfocused tree, so both states are
    // measured.
    for (bool focused : {true, false}) {
        SCOPED_TRACE(focused ? "focused" : "unfocused");
        (focused ? static_cast<QWidget *>(tv) : other)->setFocus();
        // Moves the selection to a third row, so that the grey and the loaded row are both sampled
        // unselected.
        tv->SetSelected(FindNode(tv, u"zlibDcl250"_s));
        const TPainted plainGrey = Painted(grey);
        const TPainted plainLoaded = Painted(loaded);
        expectReadable(plainGrey, "grey");
        expectReadable(plainLoaded, "loaded");
        // Grey is nearer to the background than a loaded row's text, and clearly apart from it.
        EXPECT_LT(WcagContrast(plainGrey.Text, plainGrey.Background),
                  WcagContrast(plainLoaded.Text, plainLoaded.Background));
        EXPECT_GE(WcagContrast(plainGrey.Text, plainLoaded.Text), 1.5)
            << plainGrey.Text.name().toStdString() << " next to "
            << plainLoaded.Text.name().toStdString();
        for (TTreeNode *node : {grey, loaded}) {
            tv->SetSelected(node);
            const TPainted selected = Painted(node);
            // Shows that the sample really is of a selected row; otherwise the contrast check
            // would only repeat the plain one.
            EXPECT_NE(selected.Background, plainGrey.Background);
            expectReadable(selected, node == grey ? "selected grey" : "selected loaded");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, ViewerContrastTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Becomes the end of the test's name, so a failure tells which
                             // palette was in use.
                             return info.param ? "Dark" : "Light";
                         });

} // namespace
