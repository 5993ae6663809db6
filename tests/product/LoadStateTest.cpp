// The load state of packages: the button's caption and state, the colour of package nodes,
// and loading or unloading the selected package.

#include "support/ProductTest.hpp"

#include <QImage>

namespace {

// Works on the sample packages the base SetUp installs. zlibDcl250 and rtl250 start loaded,
// dbxDcl250 does not, and a test may change Host->Packages directly to play the IDE.
class LoadStateTest : public ProductTest {
protected:
    // A path that is not found fails the test but still returns null, so the test goes on.
    TTreeNode *Node(const QString &path)
    {
        TTreeNode *n = FindNode(Viewer->Packages(), path);
        EXPECT_TRUE(n) << path.toStdString();
        return n;
    }
    void Select(TTreeNode *n) { Viewer->Packages()->SetSelected(n); }
    QString Caption() const { return Viewer->LoadButton()->Caption(); }
    bool Enabled() const { return Viewer->LoadButton()->isEnabled(); }
    // Calls the handler directly: it runs even when the button is disabled, and an exception from
    // the host reaches the test instead of the message display.
    void Click() { Viewer->btnLoadClick(Viewer->LoadButton()); }
};

TEST_F(LoadStateTest, CaptionFollowsTheSelectedPackage)
{
    OpenViewer();
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(Caption(), u"&Load");
    struct Case {
        const char16_t *Path;
        bool Enabled;
        const char16_t *Caption;
    };
    // Each row keeps the caption the row before left when its node is not a package.
    const Case cases[] = {
        {u"zlibDcl250", true, u"&Unload"}, {u"zlibDcl250/Components", false, u"&Unload"},
        {u"dbxDcl250", true, u"&Load"},    {u"zlibDcl250/Components/TZCompressor", false, u"&Load"},
        {u"rtl250", true, u"&Unload"},     {u"rtl250/Properties", false, u"&Unload"},
        {u"dbxDcl250", true, u"&Load"},    {u"rtl250/Properties/Loaded: True", false, u"&Load"},
        {u"zlibDcl250", true, u"&Unload"}, {u"rtl250/Properties/Contains", false, u"&Unload"},
        {u"dbxDcl250", true, u"&Load"},    {u"rtl250/Properties/Contains/System", false, u"&Load"},
    };
    // One viewer serves the rows in turn, so their order matters. After dbxDcl250 leaves "&Load",
    // the TZCompressor row disables the button and still expects "&Load", although zlibDcl250
    // itself is loaded.
    for (const Case &c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.Path).toStdString());
        Select(Node(QString::fromUtf16(c.Path)));
        EXPECT_EQ(Enabled(), c.Enabled);
        EXPECT_EQ(Caption(), QString::fromUtf16(c.Caption));
    }
}

TEST_F(LoadStateTest, ClearedSelectionDisablesAndAsksNothing)
{
    OpenViewer();
    Select(Node(u"zlibDcl250"_s));
    ASSERT_TRUE(Enabled());
    // Selecting a package asks the host, so the log is emptied before the selection is cleared.
    Host->ClearCalls();
    Select(nullptr);
    EXPECT_FALSE(Enabled());
    EXPECT_EQ(Caption(), u"&Unload");
    EXPECT_TRUE(Host->Calls().isEmpty());
    Click(); // nothing selected: nothing happens
    EXPECT_TRUE(Host->Calls().isEmpty());
}

TEST_F(LoadStateTest, StateIsReadLiveFromTheIDE)
{
    OpenViewer();
    Host->Packages[0].Loaded = false; // the IDE changed it behind our back
    Select(Node(u"zlibDcl250"_s));
    EXPECT_EQ(Caption(), u"&Load");
    // Caption and colour must both come from a question to the host, since nothing told the viewer
    // of the change.
    EXPECT_EQ(Viewer->Packages()->ItemTextColor(Node(u"zlibDcl250"_s)),
              ColorToQColor(clGrayText, Viewer->Packages()->palette()));
}

TEST_F(LoadStateTest, PackageNodesPaintByStateOthersKeepTheDefault)
{
    OpenViewer();
    TTreeView *tv = Viewer->Packages();
    const QColor text = ColorToQColor(clWindowText, tv->palette());
    const QColor grey = ColorToQColor(clGrayText, tv->palette());
    // If the palette gave both the same colour, the comparisons below would prove nothing.
    ASSERT_NE(text, grey);
    EXPECT_EQ(tv->ItemTextColor(Node(u"zlibDcl250"_s)), text); // index 0, loaded
    EXPECT_EQ(tv->ItemTextColor(Node(u"rtl250"_s)), text);
    EXPECT_EQ(tv->ItemTextColor(Node(u"dbxDcl250"_s)), grey);
    // After a grey package the next item starts from the control's default again.
    EXPECT_EQ(tv->ItemTextColor(Node(u"dbxDcl250/Properties"_s)), text);
}

TEST_F(LoadStateTest, RenderedTreeShowsUnloadedPackagesGrey)
{
    OpenViewer();
    TTreeView *tv = Viewer->Packages();
    // Fixed sizes bring the rows examined below into the rendered viewport.
    Viewer->resize(502, 373);
    tv->resize(486, 326);
    QImage image(tv->viewport()->size(), QImage::Format_RGB32);
    tv->viewport()->render(&image);
    const QColor grey = ColorToQColor(clGrayText, tv->palette());
    const QColor text = ColorToQColor(clWindowText, tv->palette());
    // Looks for an exact match. Smoothed glyph edges blend with the background, so it takes a
    // fully covered pixel to find the colour.
    auto rowHas = [&](TTreeNode *n, const QColor &c) {
        const QRect r = tv->visualRect(tv->IndexOf(n));
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (image.pixelColor(x, y) == c) return true;
        return false;
    };
    // Starts at 255, the lightest value, so a row with no visible area fails the check against the
    // grey instead of passing.
    auto darkest = [&](TTreeNode *n) {
        const QRect r = tv->visualRect(tv->IndexOf(n));
        int lightness = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                lightness = std::min(lightness, image.pixelColor(x, y).lightness());
        return lightness;
    };
    // The palette's grey, darkened as far as it must be to read on the base, is still grey.
    const int unloaded = darkest(Node(u"dbxDcl250"_s));
    // The drawn grey may be darker than the palette's, so a range is checked. With black text,
    // lightness 0, the darkest pixel must lie between 80 and the lightness of the palette's grey.
    EXPECT_LE(unloaded, grey.lightness());
    EXPECT_GE(unloaded, text.lightness() + 80);
    EXPECT_FALSE(rowHas(Node(u"dbxDcl250"_s), text));
    EXPECT_TRUE(rowHas(Node(u"rtl250"_s), text));
}

TEST_F(LoadStateTest, UnloadKeepsComponentsAndReloadAddsNoSecondBranch)
{
    OpenViewer();
    TTreeNode *zlib = Node(u"zlibDcl250"_s);
    // The dump holds the whole branch, so a second Components node or a lost component would show
    // in the comparisons below.
    const QString before = DumpBranch(zlib);
    Select(zlib);
    Click();
    EXPECT_FALSE(Host->Packages[0].Loaded);
    EXPECT_EQ(Caption(), u"&Load");
    EXPECT_EQ(DumpBranch(zlib), before);
    EXPECT_EQ(Viewer->Packages()->ItemTextColor(zlib),
              ColorToQColor(clGrayText, Viewer->Packages()->palette()));
    Click();
    EXPECT_TRUE(Host->Packages[0].Loaded);
    EXPECT_EQ(Caption(), u"&Unload");
    EXPECT_EQ(DumpBranch(zlib), before);
    // The property line keeps what it read when the tree was filled.
    EXPECT_TRUE(FindNode(Viewer->Packages(), u"zlibDcl250/Properties/Loaded: True"_s));
}

TEST_F(LoadStateTest, LoadingAPackageWithoutBranchExpandsItAndAddsComponentsSorted)
{
    OpenViewer();
    TTreeNode *dbx = Node(u"dbxDcl250"_s);
    // The expansion checked after the click means something only if the node starts collapsed.
    ASSERT_FALSE(dbx->Expanded());
    Select(dbx);
    Host->ClearCalls();
    Click();
    EXPECT_TRUE(dbx->Expanded());
    EXPECT_EQ(Caption(), u"&Unload");
    EXPECT_TRUE(Host->Calls().contains(u"SetLoaded"_s));
    // The new branch takes its sorted place among the package's children.
    EXPECT_EQ(DumpBranch(dbx).section(u'\n', 0, 2),
              u"dbxDcl250 *2\n  Components\n    TSQLConnection"_s);
    // Components sorts before Properties, although it was added later. The click expands the
    // package but leaves the new branch closed.
    EXPECT_EQ(dbx->getFirstChild()->getNextSibling()->Text(), u"Properties");
    EXPECT_FALSE(dbx->getFirstChild()->getFirstChild()->Expanded());
}

TEST_F(LoadStateTest, UnloadingAPackageWithoutBranchStillAsksForComponents)
{
    OpenViewer();
    TTreeNode *rtl = Node(u"rtl250"_s);
    const QString before = DumpBranch(rtl);
    Select(rtl);
    Host->ClearCalls();
    Click();
    EXPECT_TRUE(rtl->Expanded());
    // rtl250 has no Components node, so the click asks the host once, even when it unloads.
    EXPECT_EQ(Host->Calls().count(u"GetComponentCount"_s), 1);
    EXPECT_EQ(DumpBranch(rtl), before); // unloaded: it has none now
    EXPECT_EQ(Caption(), u"&Load");
}

TEST_F(LoadStateTest, HostErrorDuringSetLoadedReachesTheDisplayAndChangesNothing)
{
    OpenViewer();
    TTreeNode *zlib = Node(u"zlibDcl250"_s);
    Select(zlib);
    const QString tree = DumpTree(Viewer->Packages());
    // Armed after the viewer is filled and the node selected, so the click is what meets the
    // fault.
    Host->FailOperation(u"SetLoaded"_s);
    // The button's click goes through the layer's guard, as a user's click does.
    Viewer->LoadButton()->click();
    ASSERT_EQ(Messages->Texts().size(), 1);
    EXPECT_TRUE(Messages->Texts()[0].contains(u"SetLoaded"_s));
    // The failure must come before the caption, the tree and the expansion are touched, so they
    // show the state from before the click.
    EXPECT_EQ(DumpTree(Viewer->Packages()), tree);
    EXPECT_EQ(Caption(), u"&Unload");
    EXPECT_TRUE(Enabled());
    EXPECT_TRUE(Host->Packages[0].Loaded);
    EXPECT_FALSE(zlib->Expanded());
}

} // namespace
