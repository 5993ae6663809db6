// The Package Insight window over the viewer: what it reports, its graph, and its exports.

#include "support/Palettes.hpp"
#include "support/ProductTest.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsView>
#include <QImage>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <cgraph.h>

namespace {

// Checks the Package Insight window against a fake host whose package list each test controls. The
// fixture fills that list, opens the viewer and reaches the insight through the tree's context
// menu, as a user would; the tests then compare the report lines, graph nodes, exported files and
// stored settings with what follows from the list. Many expectations rest on positions:
// ShowPackage and CurrentPackage use indexes into Host->Packages, and the node functions use
// indexes into the graph's node list. Adding or moving a package in the fixture therefore shifts
// numbers in several tests.
FakePackage Pkg(const QString &name, bool loaded, QStringList required, QStringList contains = {},
                QStringList components = {})
{
    FakePackage p;
    p.Name = name;
    p.Loaded = loaded;
    p.Requires = std::move(required);
    p.Contains = std::move(contains);
    p.Components = std::move(components);
    return p;
}

// Indexes 0 to 5 run from dclCwbGrid250 to dclCwbChart250. The grid packages are not loaded and
// their chain ends in CwbBaseRtl250, which is deliberately no entry of the list, so it stands for
// a name the IDE does not know. The chart packages and rtl250 are loaded. CwbUtils and cwbutils
// differ only in case, which gives the one unit that two packages own.
class InsightWindowTest : public ProductTest {
protected:
    void SetUp() override
    {
        ProductTest::SetUp();
        // Geometry left by an earlier test would otherwise place the windows of this one.
        StoredSettings().clear();
        Host->Packages = {
            Pkg(u"dclCwbGrid250"_s, false, {u"CwbGridRtl250"_s, u"rtl250"_s}, {u"CwbGridReg"_s}),
            Pkg(u"CwbGridRtl250"_s, false, {u"CwbCoreRtl250"_s}, {u"CwbGrid"_s, u"CwbUtils"_s}),
            Pkg(u"CwbCoreRtl250"_s, false, {u"CwbBaseRtl250"_s}, {u"CwbCore"_s}),
            Pkg(u"rtl250"_s, true, {}, {u"System"_s}),
            Pkg(u"CwbChartRtl250"_s, true, {u"rtl250"_s}, {u"CwbChart"_s, u"cwbutils"_s}),
            Pkg(u"dclCwbChart250"_s, true, {u"CwbChartRtl250"_s}, {u"CwbChartReg"_s},
                {u"TCwbChart"_s, u"TCwbPie"_s}),
        };
    }
    // Works through the real menu, so the command's text and its action are tested on the way. The
    // checks in here are EXPECTs because a function that returns a value cannot use ASSERT; a
    // caller has to test the pointer itself before using it.
    TfrmQVRVorizevUzuvidInsight *OpenInsight(const QString &package)
    {
        OpenViewer();
        TTreeNode *node = FindNode(Viewer->Packages(), package);
        EXPECT_TRUE(node);
        auto menu = Viewer->CreateContextMenu(node);
        // The ampersand that marks the access key is taken out before comparing, so a different
        // access key does not break the lookup.
        for (QAction *a : menu->actions())
            if (QString(a->text()).remove(u'&') == u"Insight...") a->trigger();
        TfrmQVRVorizevUzuvidInsight *insight = Viewer->InsightWindow();
        EXPECT_TRUE(insight && insight->isVisible());
        return insight;
    }
    // Every line of the report, two blanks of indent for a section's lines.
    static QStringList Report(TfrmQVRVorizevUzuvidInsight *insight)
    {
        // The lines are flat, so tests pick sections by position. A section with a single line
        // fills two entries: when the first section has one line, the second starts at index 2,
        // and when that has one line too, the third starts at index 4.
        QStringList lines;
        QTreeWidget *tree = insight->Report();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem *section = tree->topLevelItem(i);
            lines.append(section->text(0));
            for (int k = 0; k < section->childCount(); ++k)
                lines.append(u"  "_s + section->child(k)->text(0));
        }
        return lines;
    }
    // The order is that of Graph().Nodes, the same order that NodePosition and SelectedNode count
    // in.
    static QStringList GraphNames(TfrmQVRVorizevUzuvidInsight *insight)
    {
        QStringList names;
        for (const TGraphNode &n : insight->Graph().Nodes)
            names.append(n.Name);
        return names;
    }
};

TEST_F(InsightWindowTest, ReportsWhyNotLoadedWhatGoesAlongAndUnitsOwnedTwice)
{
    TfrmQVRVorizevUzuvidInsight *insight = OpenInsight(u"dclCwbGrid250"_s);
    ASSERT_TRUE(insight);
    EXPECT_EQ(insight->Caption(), u"Package Insight");
    // The walk from dclCwbGrid250 meets three names that are not loaded, each shown with its path;
    // rtl250 is required too but loaded, so it is left out. The missing section names three
    // packages because dclCwbGrid250, CwbGridRtl250 and CwbCoreRtl250 all reach CwbBaseRtl250. The
    // doubly owned unit is matched without regard to case and printed as its first owner spells
    // it.
    EXPECT_EQ(Report(insight),
              (QStringList{
                  u"Requirements not loaded (3)"_s,
                  u"  dclCwbGrid250 -> CwbGridRtl250: not loaded"_s,
                  u"  dclCwbGrid250 -> CwbGridRtl250 -> CwbCoreRtl250: not loaded"_s,
                  u"  dclCwbGrid250 -> CwbGridRtl250 -> CwbCoreRtl250 -> CwbBaseRtl250: not "
                  "known to the IDE"_s,
                  u"Unloading it takes along (0)"_s,
                  u"  No loaded package requires it."_s,
                  u"Its units in other packages (0)"_s,
                  u"  No other package contains its units."_s,
                  u"Packages with a missing requirement (3)"_s,
                  u"  dclCwbGrid250 -> CwbGridRtl250 -> CwbCoreRtl250 -> CwbBaseRtl250: not "
                  "known to the IDE"_s,
                  u"  CwbGridRtl250 -> CwbCoreRtl250 -> CwbBaseRtl250: not known to the IDE"_s,
                  u"  CwbCoreRtl250 -> CwbBaseRtl250: not known to the IDE"_s,
                  u"Units in more than one package (1)"_s,
                  u"  CwbUtils: CwbGridRtl250, CwbChartRtl250"_s,
              }));

    // The same window, now for another package, asked by Ctrl+I on the tree.
    Viewer->Packages()->SetSelected(FindNode(Viewer->Packages(), u"rtl250"_s));
    Viewer->activateWindow();
    Viewer->show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Viewer.get()));
    QTest::keyClick(Viewer->Packages(), Qt::Key_I, Qt::ControlModifier);
    // The same pointer shows that the command gave the existing window a new package instead of
    // opening a second one.
    ASSERT_EQ(Viewer->InsightWindow(), insight);
    // rtl250 requires nothing, so its first section is empty. For unloading, CwbChartRtl250
    // requires it directly and dclCwbChart250 through that one; dclCwbGrid250 also requires it but
    // is not loaded and does not count.
    const QStringList rtl = Report(insight);
    EXPECT_EQ(rtl.mid(0, 2),
              (QStringList{u"Requirements not loaded (0)"_s, u"  Every requirement is loaded."_s}));
    // Only the loaded ones go along, each before what it requires.
    EXPECT_EQ(rtl.mid(2, 3),
              (QStringList{u"Unloading it takes along (2)"_s, u"  dclCwbChart250 (2 components)"_s,
                           u"  CwbChartRtl250 (0 components)"_s}));

    Viewer->Packages()->SetSelected(FindNode(Viewer->Packages(), u"CwbChartRtl250"_s));
    QTest::keyClick(Viewer->Packages(), Qt::Key_I, Qt::ControlModifier);
    // Index 4 is the third section, since each of the first two has one line here. The package
    // itself spells the unit cwbutils, yet the line shows CwbUtils, the spelling of the other
    // owner.
    EXPECT_EQ(Report(insight).mid(4, 2),
              (QStringList{u"Its units in other packages (1)"_s, u"  CwbUtils: CwbGridRtl250"_s}));
}

// The first line says why, as far as the IDE tells: what the package services answer every
// IDE has, being switched off or having failed only an IDE with IHearthPackageStates.
TEST_F(InsightWindowTest, TheFirstLineSaysWhyThePackageIsNotLoaded)
{
    const QString strFailure = u"the registration of its unit FailRegister.Reg failed: The "
                               u"licence of the Fail components has expired"_s;
    // Each entry sets up one reason, by index: 1 is run-time only, 2 switched off, 3 failed with
    // an error, 4 lacks something further down its chain, 6 is required by the loaded package at
    // 7. CwbPdfEngineRtl250 is not listed, which makes it the missing requirement of 4 and 5.
    Host->Packages = {
        Pkg(u"rtl250"_s, true, {}),
        Pkg(u"CwbChartRtl250"_s, false, {u"rtl250"_s}),
        Pkg(u"CwbLegacyDcl250"_s, false, {u"rtl250"_s}),
        Pkg(u"FailRegisterDcl250"_s, false, {u"rtl250"_s}),
        Pkg(u"CwbPdfDcl250"_s, false, {u"CwbPdfRtl250"_s}),
        Pkg(u"CwbPdfRtl250"_s, false, {u"CwbPdfEngineRtl250"_s}),
        Pkg(u"CwbDataRtl250"_s, false, {u"rtl250"_s}),
        Pkg(u"CwbDataDcl250"_s, true, {u"CwbDataRtl250"_s}),
    };
    Host->Packages[1].RuntimeOnly = true;
    Host->Packages[2].SwitchedOff = true;
    Host->Packages[3].LoadError = strFailure;
    // The expected line for this package shows the missing chain and not this error, so a missing
    // requirement goes before a reported failure.
    Host->Packages[4].LoadError = u"its required package CwbPdfRtl250 could not be loaded"_s;
    Host->Packages[5].RuntimeOnly = true;
    // A run-time package that a loaded one requires and yet is not loaded says no more.
    Host->Packages[6].RuntimeOnly = true;
    // WithStates is the line expected when the host offers package states. Without is the line for
    // a host that does not; a null there means that the text is the same for both, because the
    // reason can be worked out from the package list alone.
    const struct {
        const char16_t *Package;
        const char16_t *WithStates;
        const char16_t *Without;
    } cases[] = {
        {u"rtl250", u"rtl250: loaded", nullptr},
        {u"CwbChartRtl250",
         u"CwbChartRtl250: not loaded, a run-time package no loaded package "
         u"requires",
         nullptr},
        {u"CwbLegacyDcl250", u"CwbLegacyDcl250: not loaded, switched off in the installed list",
         u"CwbLegacyDcl250: not loaded"},
        {u"FailRegisterDcl250",
         u"FailRegisterDcl250: not loaded, it failed: the registration of "
         u"its unit FailRegister.Reg failed: The licence of the Fail "
         u"components has expired",
         u"FailRegisterDcl250: not loaded"},
        {u"CwbPdfDcl250",
         u"CwbPdfDcl250: not loaded, a requirement is missing: CwbPdfDcl250 -> "
         u"CwbPdfRtl250 -> CwbPdfEngineRtl250, which the IDE does not know",
         nullptr},
        {u"CwbDataRtl250", u"CwbDataRtl250: not loaded", nullptr},
    };
    for (const bool bOffers : {true, false}) {
        SCOPED_TRACE(bOffers ? "with IHearthPackageStates" : "without");
        Host->OffersPackageStates = bOffers;
        for (const auto &c : cases) {
            TfrmQVRVorizevUzuvidInsight *insight = OpenInsight(QString::fromUtf16(c.Package));
            ASSERT_TRUE(insight);
            const QString strExpected =
                QString::fromUtf16(!bOffers && c.Without ? c.Without : c.WithStates);
            EXPECT_EQ(insight->StateLine()->text(), strExpected);
            // Wrapped, not cut, and its whole text in the tooltip too.
            EXPECT_TRUE(insight->StateLine()->wordWrap());
            EXPECT_EQ(insight->StateLine()->toolTip(), strExpected);
        }
        // The host may be asked for the switched-off state only when it offers the interface.
        // Clearing the calls after each pass matters: the pass with states comes first, and its
        // GetSwitchedOff would otherwise still be in the record when the second pass expects none.
        EXPECT_EQ(Host->Calls().contains(u"GetSwitchedOff"_s), bOffers);
        Host->ClearCalls();
    }
}

// With the IDE's start-up profile the report has the package's cost and the slowest starts;
// an IDE without one gets the report it had before, and nothing else changes.
TEST_F(InsightWindowTest, ShowsStartupCostsOnlyWhereTheIDEMeasuresThem)
{
    // The four numbers in braces are the times for check, loader, initialization and registration;
    // their sum is the exclusive time, and the number after them is the inclusive one. The last
    // flag tells whether the load belonged to the start-up.
    FakeStartup chart{true, {0.5, 2.25, 310, 0}, 312.75, u"required by dclCwbChart250"_s, true};
    FakeStartup dcl{true, {0.2, 1.1, 2, 4.5}, 320.5, u"installed design package"_s, true};
    FakeStartup later{true, {1, 1, 900, 1}, 903, u"loaded from the viewer"_s, false};
    // Entries go by package index: later belongs to dclCwbGrid250, chart to CwbChartRtl250 and dcl
    // to dclCwbChart250. The three empty ones are packages without a measurement.
    Host->Startup = std::vector<FakeStartup>{later, {}, {}, {}, chart, dcl};
    Host->ReadyMs = 1234;
    TfrmQVRVorizevUzuvidInsight *insight = OpenInsight(u"dclCwbChart250"_s);
    const QStringList with = Report(insight);
    const qsizetype cost = with.indexOf(u"Start-up cost"_s);
    ASSERT_GE(cost, 0) << with.join(u'\n').toStdString();
    // Heading and seven lines. Exclusive is 0.2 + 1.1 + 2 + 4.5 = 7.8 ms, while the inclusive
    // 320.5 ms is taken as the host gives it.
    EXPECT_EQ(with.mid(cost, 8),
              (QStringList{u"Start-up cost"_s, u"  Reason: installed design package"_s,
                           u"  Exclusive: 7.8 ms"_s, u"  Inclusive: 320.5 ms"_s,
                           u"  Check: 0.20 ms"_s, u"  Loader: 1.1 ms"_s,
                           u"  Initialization: 2.0 ms"_s, u"  Registration: 4.5 ms"_s}));
    // Ranked by their own time; the package loaded later is not part of the start.
    EXPECT_EQ(with.mid(with.size() - 3),
              (QStringList{u"Slowest to start (2)"_s,
                           u"  1. CwbChartRtl250: 312.8 ms (inclusive 312.8 ms)"_s,
                           u"  2. dclCwbChart250: 7.8 ms (inclusive 320.5 ms)"_s}));
    // The ranking is the last section, and its tooltip gives the host's ReadyMs in seconds: 1234
    // ms reads as 1.23 s.
    EXPECT_TRUE(insight->Report()
                    ->topLevelItem(insight->Report()->topLevelItemCount() - 1)
                    ->toolTip(0)
                    .contains(u"ready in 1.23 s"_s));

    // A package the IDE did not measure says so.
    insight->ShowPackage(3);
    const QStringList rtl = Report(insight);
    EXPECT_EQ(rtl.mid(rtl.indexOf(u"Start-up cost"_s), 2),
              (QStringList{u"Start-up cost"_s, u"  Not measured: it was not loaded by the IDE's "
                                               "package loading."_s}));

    // A reset optional means a host with no profile at all, unlike an empty entry, which means one
    // package that was not measured. Showing package 5 again rebuilds the report in the same
    // window.
    Host->Startup.reset();
    insight->ShowPackage(5);
    QStringList without = Report(insight);
    for (const QString &line : without)
        EXPECT_FALSE(line.contains(u"Start-up"_s) || line.contains(u"Slowest"_s))
            << line.toStdString();
    // The expected report is the earlier one minus the eight cost lines and the three ranking
    // lines. Comparing whole lists proves that the other sections keep their text and order.
    QStringList expected = with;
    expected.remove(cost, 8);
    expected.remove(expected.size() - 3, 3);
    EXPECT_EQ(without, expected);
}

TEST_F(InsightWindowTest, GraphFollowsTheDepthAndAClickSelectsInTheTree)
{
    TfrmQVRVorizevUzuvidInsight *insight = OpenInsight(u"CwbGridRtl250"_s);
    ASSERT_TRUE(insight);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(insight));
    EXPECT_EQ(insight->DepthBox()->value(), 2);
    // The focus comes first, then its requirements by distance, then what requires it. rtl250 is
    // missing although dclCwbGrid250 requires it: the walk goes down from the focus and up from
    // the focus, but does not turn round at a package on the way.
    EXPECT_EQ(GraphNames(insight), (QStringList{u"CwbGridRtl250"_s, u"CwbCoreRtl250"_s,
                                                u"CwbBaseRtl250"_s, u"dclCwbGrid250"_s}));
    // CwbBaseRtl250 is two steps away and drops out. CwbCoreRtl250 keeps index 1, which the click
    // below relies on; its position has to be asked for after this change, as the graph is laid
    // out anew.
    insight->DepthBox()->setValue(1);
    EXPECT_EQ(GraphNames(insight),
              (QStringList{u"CwbGridRtl250"_s, u"CwbCoreRtl250"_s, u"dclCwbGrid250"_s}));

    // A click on a package of the graph selects its node in the viewer's tree.
    const QPoint core = insight->NodePosition(1);
    QTest::mouseClick(insight->GraphView()->viewport(), Qt::LeftButton, {}, core);
    ASSERT_TRUE(Viewer->Packages()->Selected());
    EXPECT_EQ(Viewer->Packages()->Selected()->Text(), u"CwbCoreRtl250");
    // A double click makes it the package of the insight.
    QTest::mouseDClick(insight->GraphView()->viewport(), Qt::LeftButton, {}, core);
    // The focus stands at the front of the node list, so a new front node means that the graph was
    // rebuilt around the package clicked.
    EXPECT_EQ(insight->Graph().Nodes.front().Name, u"CwbCoreRtl250");
    EXPECT_TRUE(insight->Graph().Nodes.front().Focus);

    // The wheel and Ctrl+plus/minus zoom, Ctrl+0 fits again.
    insight->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(insight));
    // Fitting first gives a known scale to measure the zoom steps from, whatever the clicks before
    // have done to the view.
    QTest::keyClick(insight, Qt::Key_0, Qt::ControlModifier);
    const double fitted = insight->GraphView()->transform().m11();
    QTest::keyClick(insight, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(insight->GraphView()->transform().m11(), fitted * 1.25, 1e-9);
    QTest::keyClick(insight, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(insight, Qt::Key_Minus, Qt::ControlModifier);
    // One step in multiplies by 1.25 and one step out by 0.8, its inverse. One in and two out
    // leave the fitted scale times 0.8, which is what the wheel check below starts from.
    EXPECT_NEAR(insight->GraphView()->transform().m11(), fitted * 1.25 * 0.8 * 0.8, 1e-9);
    // Qt reports 120 units for one notch of a common wheel, so 240 is two notches away from the
    // user, which must enlarge the graph.
    QWheelEvent wheel(QPointF(20, 20),
                      insight->GraphView()->viewport()->mapToGlobal(QPointF(20, 20)), {},
                      QPoint(0, 240), Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(insight->GraphView()->viewport(), &wheel);
    EXPECT_GT(insight->GraphView()->transform().m11(), fitted * 0.8);
    QTest::keyClick(insight, Qt::Key_0, Qt::ControlModifier);
    EXPECT_NEAR(insight->GraphView()->transform().m11(), fitted, 1e-9);
}

// The graph as the window draws it: each label against the fill of its box.
TEST_F(InsightWindowTest, GraphLabelsAreReadableInTheLightAndTheDarkPalette)
{
    for (const bool bDark : {false, true}) {
        SCOPED_TRACE(bDark ? "dark" : "light");
        TfrmQVRVorizevUzuvidInsight *insight = OpenInsight(u"CwbGridRtl250"_s);
        ASSERT_TRUE(insight);
        insight->setPalette(bDark ? DarkPalette() : LightPalette());
        // The colours are taken when the graph is drawn, so it is drawn again after the palette
        // has changed.
        insight->Refresh();
        int iLabels = 0;
        for (QGraphicsItem *item : insight->GraphView()->scene()->items()) {
            auto *label = dynamic_cast<QGraphicsSimpleTextItem *>(item);
            // Only text whose parent is a box counts as a label; other items of the scene are
            // passed over.
            auto *box = label ? dynamic_cast<QGraphicsPathItem *>(label->parentItem()) : nullptr;
            if (!box) continue;
            ++iLabels;
            // 4.5 to 1 is the least contrast WCAG asks of normal text at level AA.
            EXPECT_GE(WcagContrast(label->brush().color(), box->brush().color()), 4.5)
                << label->text().toStdString() << ": "
                << label->brush().color().name().toStdString() << " on "
                << box->brush().color().name().toStdString();
        }
        // The package itself (the focus), a requirement not loaded, one the IDE does not know,
        // and the package that requires it.
        EXPECT_EQ(iLabels, 4);
        // The next pass then starts with a new viewer and a new insight, with nothing left of this
        // palette.
        Viewer.reset();
    }
}

// Tab reaches every control in the order shown; the graph is worked by the arrow keys, Space
// and Enter, and the node chosen is read as text: its name, state and edges.
TEST_F(InsightWindowTest, TheKeyboardReachesEveryControlAndTheGraphReadsAsText)
{
    TfrmQVRVorizevUzuvidInsight *insight = OpenInsight(u"CwbGridRtl250"_s);
    ASSERT_TRUE(insight);
    insight->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(insight));
    insight->StateLine()->setFocus();
    QStringList visited;
    // The name is noted before Tab is pressed, so nine rounds record nine controls and the ninth
    // Tab must lead back to the first. This also shows that the graph view lets Tab pass on
    // instead of keeping it.
    for (int i = 0; i < 9; ++i) {
        visited.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, (QStringList{u"lblPackage"_s, u"tvReport"_s, u"spnDepth"_s, u"btnZoomIn"_s,
                                    u"btnZoomOut"_s, u"btnFit"_s, u"btnExport"_s, u"gvGraph"_s,
                                    u"btnClose"_s}));
    EXPECT_EQ(QApplication::focusWidget()->objectName(), u"lblPackage"_s);

    QGraphicsView *graph = insight->GraphView();
    graph->setFocus();
    EXPECT_EQ(insight->SelectedNode(), 0);
    // The text follows the edges drawn in the graph, not the whole package list. That is why
    // dclCwbGrid250 is later said to require CwbGridRtl250 only, although its package also
    // requires rtl250.
    EXPECT_EQ(graph->accessibleDescription(),
              u"CwbGridRtl250, not loaded; requires CwbCoreRtl250; required by dclCwbGrid250"_s);
    QTest::keyClick(graph, Qt::Key_Right);
    EXPECT_EQ(insight->SelectedNode(), 1);
    EXPECT_EQ(graph->accessibleDescription(),
              u"CwbCoreRtl250, not loaded; requires CwbBaseRtl250; required by CwbGridRtl250"_s);
    QTest::keyClick(graph, Qt::Key_End);
    EXPECT_EQ(graph->accessibleDescription(),
              u"dclCwbGrid250, not loaded; requires CwbGridRtl250; required by none"_s);
    QTest::keyClick(graph, Qt::Key_Right); // round to the first again
    EXPECT_EQ(insight->SelectedNode(), 0);
    // From node 0 the first Left wraps to node 3 and the second reaches node 2, the name that is
    // in no package entry.
    QTest::keyClick(graph, Qt::Key_Left);
    QTest::keyClick(graph, Qt::Key_Left);
    EXPECT_EQ(graph->accessibleDescription(),
              u"CwbBaseRtl250, not known to the IDE; requires none; required by CwbCoreRtl250"_s);
    // A name the IDE does not know has no package to select or show.
    QTest::keyClick(graph, Qt::Key_Return);
    // Still CwbGridRtl250, index 1 in the package list.
    EXPECT_EQ(insight->CurrentPackage(), 1);

    // Space selects the package in the viewer's tree, Enter shows its insight.
    QTest::keyClick(graph, Qt::Key_Home);
    // Down steps through the nodes just as Right does, here from node 0 to node 1.
    QTest::keyClick(graph, Qt::Key_Down);
    QTest::keyClick(graph, Qt::Key_Space);
    ASSERT_TRUE(Viewer->Packages()->Selected());
    EXPECT_EQ(Viewer->Packages()->Selected()->Text(), u"CwbCoreRtl250");
    QTest::keyClick(graph, Qt::Key_Enter);
    // Node 1 of the graph is package 2 of the host; the two numberings are separate.
    EXPECT_EQ(insight->CurrentPackage(), 2);
    EXPECT_TRUE(insight->StateLine()->text().startsWith(u"CwbCoreRtl250: "_s));
}

TEST_F(InsightWindowTest, LoadingInTheViewerRefreshesTheInsight)
{
    TfrmQVRVorizevUzuvidInsight *insight = OpenInsight(u"CwbCoreRtl250"_s);
    ASSERT_TRUE(insight);
    EXPECT_EQ(Report(insight).mid(2, 2), (QStringList{u"Unloading it takes along (0)"_s,
                                                      u"  No loaded package requires it."_s}));
    Viewer->Packages()->SetSelected(FindNode(Viewer->Packages(), u"dclCwbGrid250"_s));
    // The fake host marks only dclCwbGrid250 as loaded. CwbGridRtl250, which lies between it and
    // CwbCoreRtl250, stays unloaded, so the report below counts one package and not two: the
    // search for dependents passes through packages that are not loaded.
    Viewer->btnLoadClick(Viewer->LoadButton());
    EXPECT_TRUE(Host->Packages[0].Loaded);
    // Still the package it showed, with what the IDE answers now.
    EXPECT_EQ(insight->CurrentPackage(), 2);
    EXPECT_EQ(Report(insight).mid(2, 2), (QStringList{u"Unloading it takes along (1)"_s,
                                                      u"  dclCwbGrid250 (0 components)"_s}));
}

TEST_F(InsightWindowTest, ExportsByTheFileEndingAndNothingHalfWritten)
{
    TfrmQVRVorizevUzuvidInsight *insight = OpenInsight(u"dclCwbGrid250"_s);
    ASSERT_TRUE(insight);
    QTemporaryDir dir;
    insight->ExportGraph(dir.filePath(u"g.dot"_s));
    QFile dotFile(dir.filePath(u"g.dot"_s));
    ASSERT_TRUE(dotFile.open(QIODevice::ReadOnly));
    const QByteArray dot = dotFile.readAll();
    // Graphviz itself reads the exported text back and returns null when the syntax is wrong.
    // Comparing the node and edge counts then shows that nothing was lost in the writing.
    Agraph_t *g = agmemread(dot.constData());
    ASSERT_TRUE(g) << dot.toStdString();
    EXPECT_EQ(agnnodes(g), int(insight->Graph().Nodes.size()));
    EXPECT_EQ(agnedges(g), int(insight->Graph().Edges.size()));
    agclose(g);

    // The ending in capitals checks that the format is chosen without regard to case.
    insight->ExportGraph(dir.filePath(u"g.SVG"_s));
    QFile svg(dir.filePath(u"g.SVG"_s));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    EXPECT_TRUE(svg.readAll().contains("<svg"));

    insight->ExportGraph(dir.filePath(u"g.png"_s));
    const QImage png(dir.filePath(u"g.png"_s));
    EXPECT_FALSE(png.isNull());
    EXPECT_GT(png.width(), 50);

    // Both failures must leave the folder as it was: first an ending with no export format, then a
    // path below g.dot, which is a file and cannot hold another.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_THROW(insight->ExportGraph(dir.filePath(u"g.pdf"_s)), EFCreateError);
    EXPECT_THROW(insight->ExportGraph(dir.filePath(u"g.dot/inside.dot"_s)), EFCreateError);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}

// Without its graph library the window is not opened: the error box names the file and the
// loader's reason. Once the library is found again, the same command opens it.
TEST_F(InsightWindowTest, WithoutTheGraphLibraryTheErrorNamesTheFileAndWhy)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(u"libhearthgraphviz.so"_s);
    qputenv("HEARTH_GRAPHVIZ_LIBRARY", QFile::encodeName(missing));
    // The destructor runs on every way out, also when an ASSERT returns early, so later tests do
    // not inherit the wrong library path.
    struct TRestore {
        ~TRestore() { qunsetenv("HEARTH_GRAPHVIZ_LIBRARY"); }
    } restore;
    OpenViewer();
    TTreeNode *node = FindNode(Viewer->Packages(), u"CwbGridRtl250"_s);
    ASSERT_TRUE(node);
    // OpenInsight cannot serve here because it expects a visible window. The menu is made anew for
    // each call.
    const auto insightItem = [&] {
        auto menu = Viewer->CreateContextMenu(node);
        for (QAction *a : menu->actions())
            if (QString(a->text()).remove(u'&') == u"Insight...") a->trigger();
    };
    insightItem();
    ASSERT_EQ(Messages->Texts().size(), 1);
    EXPECT_TRUE(Messages->Texts()[0].startsWith(u"Cannot load the graph library \""_s + missing +
                                                u"\": "_s))
        << Messages->Texts()[0].toStdString();
    EXPECT_TRUE(Messages->Texts()[0].contains(u"No such file or directory"_s))
        << Messages->Texts()[0].toStdString();
    TfrmQVRVorizevUzuvidInsight *insight = Viewer->InsightWindow();
    // Either no window exists or it exists unseen; both count as not opened.
    EXPECT_FALSE(insight && insight->isVisible());

    // The viewer stays open across the change, so this also shows that a failed load is not
    // remembered.
    qunsetenv("HEARTH_GRAPHVIZ_LIBRARY");
    Messages->Clear();
    insightItem();
    EXPECT_TRUE(Messages->Texts().isEmpty()) << Messages->Texts().join(u'|').toStdString();
    insight = Viewer->InsightWindow();
    ASSERT_TRUE(insight && insight->isVisible());
    EXPECT_EQ(GraphNames(insight), (QStringList{u"CwbGridRtl250"_s, u"CwbCoreRtl250"_s,
                                                u"CwbBaseRtl250"_s, u"dclCwbGrid250"_s}));
    int names = 0; // drawn in the packages' boxes
    for (QGraphicsItem *item : insight->GraphView()->scene()->items())
        if (item->type() == QGraphicsSimpleTextItem::Type && item->parentItem()) ++names;
    EXPECT_EQ(names, 4);
}

TEST_F(InsightWindowTest, KeepsItsGeometryInItsOwnSection)
{
    TfrmQVRVorizevUzuvidInsight *insight = OpenInsight(u"rtl250"_s);
    ASSERT_TRUE(insight);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(insight));
    insight->SetLeft(210);
    insight->SetTop(160);
    insight->SetWidth(700);
    insight->SetHeight(450);
    // Lets the event loop deliver the pending move and resize events before the window closes and
    // its geometry is stored.
    QTest::qWait(20);
    CloseViewer(); // frees the insight with the viewer
    QSettings s = StoredSettings();
    EXPECT_EQ(s.value(u"Insight/Left"_s).toInt(), 210);
    EXPECT_EQ(s.value(u"Insight/Top"_s).toInt(), 160);
    EXPECT_EQ(s.value(u"Insight/Width"_s).toInt(), 700);
    EXPECT_EQ(s.value(u"Insight/Height"_s).toInt(), 450);
    // The insight's values must not end up inside the viewer's own Setup section.
    EXPECT_FALSE(s.contains(u"Setup/Insight"_s));

    insight = OpenInsight(u"rtl250"_s);
    ASSERT_TRUE(insight);
    EXPECT_EQ(insight->Left(), 210);
    EXPECT_EQ(insight->Width(), 700);
}

} // namespace
