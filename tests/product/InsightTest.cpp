// The package insight's analysis, read through the package services from small IDEs.

#include "support/Palettes.hpp"
#include "support/ProductTest.hpp"

#include <QVRVorizevUzuvidInsight.h>

#include <graph/GraphColours.hpp>
#include <graph/GraphDrawing.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLineF>
#include <QMap>
#include <QTemporaryDir>

#include <cgraph.h>

namespace {

// Builds one package for the fake IDE. The components get distinct names from their number, so
// Pkg(u"App"_s, true, {...}, {}, 2) holds App.TComp0 and App.TComp1. The cases rely on how many
// there are, since that is the figure expected after the colon in "App:2".
FakePackage Pkg(const QString &name, bool loaded, QStringList required, QStringList contains = {},
                int components = 0)
{
    FakePackage p;
    p.Name = name;
    p.Loaded = loaded;
    p.Requires = std::move(required);
    p.Contains = std::move(contains);
    for (int i = 0; i < components; ++i)
        p.Components.append(name + u".TComp"_s + QString::number(i));
    return p;
}

// Keeps the order of the list, so a comparison with an expected QStringList checks the order of
// the requirements as well as their texts.
QStringList Texts(const std::vector<TMissingRequirement> &list)
{
    QStringList texts;
    for (const auto &m : list)
        texts.append(m.Text());
    return texts;
}

// One text per chain, such as "Xa -> Yb -> Zc -> Xa". A cycle repeats its starting package at the
// end, and the expected texts include that repeat.
QStringList Joined(const std::vector<QStringList> &chains)
{
    QStringList texts;
    for (const auto &c : chains)
        texts.append(c.join(u" -> "_s));
    return texts;
}

// "name:components" for each package the unload takes along, in unload order.
QStringList TakenAlong(const TPackageInsight &insight, int iPackage)
{
    QStringList texts;
    // The indices come back in unload order and are looked up in the same insight they came from.
    // The package asked about is not among them: for the base of the diamond the result is Top,
    // Left and Right.
    for (int i : insight.UnloadTakesAlong(iPackage))
        texts.append(insight.Package(i).strName + u':' +
                     QString::number(insight.Package(i).iComponents));
    return texts;
}

// "unit: package, package"
QStringList SharedTexts(const std::vector<TUnitOwnership::TSharedUnit> &units,
                        const TPackageInsight &insight)
{
    // Owners are package numbers from the ownership index but are named through the insight. This
    // works because both number the packages in the order the IDE lists them, so the two arguments
    // must be read from the same package services.
    QStringList texts;
    for (const auto &u : units) {
        QStringList owners;
        for (int i : u.Packages)
            owners.append(insight.Package(i).strName);
        texts.append(u.strUnit + u": "_s + owners.join(u", "_s));
    }
    return texts;
}

// One small IDE and what the analysis must say about it. The expectations up to TakesAlong, and
// SharedOfFocus, concern the package named by Focus; WithMissingRequirement and OwnedTwice cover
// the whole IDE.
struct InsightCase {
    // Becomes the last part of the test's name, so it has to be unique and consist of letters and
    // digits, as GoogleTest demands.
    const char *Name;
    // The order counts: it decides the package indices, and with them the order of owners and of
    // packages with a missing requirement in the expected lists.
    std::vector<FakePackage> Packages;
    // Must name one of Packages, or the test stops before it checks anything.
    QString Focus;
    QStringList WhyNotLoaded;
    QStringList Cycles;
    QStringList TakesAlong;
    QStringList WithMissingRequirement;
    QStringList OwnedTwice;
    QStringList SharedOfFocus;
};

std::vector<InsightCase> Cases()
{
    // The values follow the field order of InsightCase, and an empty list means that nothing may
    // be reported. In MissingThreeLevelsDown the grid package requires "cwbcorertl250", yet the
    // chain reads CwbCoreRtl250: names are matched without regard to case and shown in the
    // package's own spelling. CwbBaseRtl250 has no package at all, so it is "not known to the IDE"
    // rather than "not loaded", and every package that reaches it gets its own chain.
    return {
        {"Chain",
         {Pkg(u"App"_s, true, {u"Mid"_s}, {}, 2), Pkg(u"Mid"_s, true, {u"Base"_s}, {}, 1),
          Pkg(u"Base"_s, true, {})},
         u"Base"_s,
         {},
         {},
         {u"App:2"_s, u"Mid:1"_s},
         {},
         {},
         {}},
        {"Diamond",
         {Pkg(u"Base"_s, true, {}), Pkg(u"Left"_s, true, {u"Base"_s}, {}, 3),
          Pkg(u"Right"_s, true, {u"Base"_s}), Pkg(u"Top"_s, true, {u"Left"_s, u"Right"_s}, {}, 5)},
         u"Base"_s,
         {},
         {},
         // Top first: it requires both sides; each side before the base.
         {u"Top:5"_s, u"Left:3"_s, u"Right:0"_s},
         {},
         {},
         {}},
        {"DiamondSeenFromTheTop",
         {Pkg(u"Base"_s, false, {}), Pkg(u"Left"_s, false, {u"Base"_s}),
          Pkg(u"Right"_s, true, {u"Base"_s}), Pkg(u"Top"_s, false, {u"Left"_s, u"Right"_s})},
         u"Top"_s,
         // The base is reached twice; it is listed once, by its shortest chain.
         {u"Top -> Left: not loaded"_s, u"Top -> Left -> Base: not loaded"_s},
         {},
         {},
         {},
         {},
         {}},
        {"Cycle",
         {Pkg(u"Xa"_s, false, {u"Yb"_s}), Pkg(u"Yb"_s, false, {u"Zc"_s}),
          Pkg(u"Zc"_s, false, {u"Xa"_s}), Pkg(u"Outside"_s, true, {u"Xa"_s})},
         u"Xa"_s,
         {u"Xa -> Yb: not loaded"_s, u"Xa -> Yb -> Zc: not loaded"_s},
         {u"Xa -> Yb -> Zc -> Xa"_s},
         {u"Outside:0"_s},
         {},
         {},
         {}},
        {"MissingThreeLevelsDown",
         {Pkg(u"dclCwbGrid250"_s, false, {u"CwbGridRtl250"_s, u"rtl250"_s}),
          Pkg(u"CwbGridRtl250"_s, false, {u"cwbcorertl250"_s}),
          Pkg(u"CwbCoreRtl250"_s, false, {u"CwbBaseRtl250"_s}), Pkg(u"rtl250"_s, true, {}),
          Pkg(u"dclOther250"_s, false, {u"CwbGridRtl250"_s})},
         u"dclCwbGrid250"_s,
         {u"dclCwbGrid250 -> CwbGridRtl250: not loaded"_s,
          u"dclCwbGrid250 -> CwbGridRtl250 -> CwbCoreRtl250: not loaded"_s,
          u"dclCwbGrid250 -> CwbGridRtl250 -> CwbCoreRtl250 -> CwbBaseRtl250: not known to the "
          "IDE"_s},
         {},
         {},
         {u"dclCwbGrid250 -> CwbGridRtl250 -> CwbCoreRtl250 -> CwbBaseRtl250: not known to the "
          "IDE"_s,
          u"CwbGridRtl250 -> CwbCoreRtl250 -> CwbBaseRtl250: not known to the IDE"_s,
          u"CwbCoreRtl250 -> CwbBaseRtl250: not known to the IDE"_s,
          u"dclOther250 -> CwbGridRtl250 -> CwbCoreRtl250 -> CwbBaseRtl250: not known to the "
          "IDE"_s},
         {},
         {}},
        {"UnitInTwoPackages",
         {Pkg(u"First"_s, true, {}, {u"First.Main"_s, u"Shared.Utils"_s, u"Both.Twice"_s}),
          Pkg(u"Second"_s, true, {}, {u"shared.utils"_s, u"Second.Main"_s}),
          Pkg(u"Third"_s, true, {}, {u"Both.Twice"_s, u"Shared.Utils"_s, u"Both.Twice"_s})},
         u"Second"_s,
         {},
         {},
         {},
         {},
         {u"Shared.Utils: First, Second, Third"_s, u"Both.Twice: First, Third"_s},
         {u"Shared.Utils: First, Second, Third"_s}},
        {"NobodyRequiresIt",
         {Pkg(u"Lone"_s, true, {}, {u"Lone.Main"_s}, 3), Pkg(u"Other"_s, true, {})},
         u"Lone"_s,
         {},
         {},
         {},
         {},
         {},
         {}},
    };
}

// Runs each case against a fake IDE that holds just the packages of that case. The analysis reads
// it through BorlandIDEServices, so the host has to be installed before the test body starts.
class InsightTableTest : public ::testing::TestWithParam<InsightCase> {
protected:
    void SetUp() override { Host = FakeHost::Install(GetParam().Packages); }
    void TearDown() override
    {
        // The fixture gives up its own pointer before the host is uninstalled, so that it holds
        // none to a host already taken down. The next case then installs its own packages.
        Host.reset();
        FakeHost::Uninstall();
    }
    InterfacePtr<FakeHost> Host;
};

TEST_P(InsightTableTest, ChainsDependentsAndDuplicates)
{
    const InsightCase &c = GetParam();
    const auto PS = interface_cast<IOTAPackageServices>(BorlandIDEServices);
    // The insight and the unit ownership are read from the same services with no change in
    // between, which lets one focus index serve both.
    const TPackageInsight insight = TPackageInsight::Read(PS);
    const TUnitOwnership units = TUnitOwnership::Read(PS);
    const int focus = insight.IndexOf(c.Focus);
    // A name that is not found must not go on as an index: the calls below would throw for it and
    // hide the real cause, a mistyped Focus.
    ASSERT_GE(focus, 0);

    EXPECT_EQ(Texts(insight.WhyNotLoaded(focus)), c.WhyNotLoaded);
    EXPECT_EQ(Joined(insight.Cycles(focus)), c.Cycles);
    EXPECT_EQ(TakenAlong(insight, focus), c.TakesAlong);
    // Takes no focus: one chain is expected for each package that cannot get all it requires,
    // directly or further down. In MissingThreeLevelsDown that is four of the five packages, all
    // but rtl250.
    EXPECT_EQ(Texts(insight.PackagesWithMissingRequirement()), c.WithMissingRequirement);
    EXPECT_EQ(SharedTexts(units.UnitsOwnedTwice(), insight), c.OwnedTwice);
    // In UnitInTwoPackages the focus is Second, which lists "shared.utils". The expected text says
    // Shared.Utils because the first package's spelling wins, and Both.Twice is absent because
    // Second does not contain it. Third lists Both.Twice twice but counts as one owner.
    EXPECT_EQ(SharedTexts(units.SharedUnitsOf(focus), insight), c.SharedOfFocus);
}

INSTANTIATE_TEST_SUITE_P(SmallIdes, InsightTableTest, ::testing::ValuesIn(Cases()),
                         [](const auto &info) { return std::string(info.param.Name); });

// Writes a node as its name, its state unless loaded, and a star for the focus, for example "Mid
// (not loaded) *". The order of the nodes is kept, so the tests fix that too.
QStringList NodeTexts(const TPackageGraph &graph)
{
    QStringList texts;
    for (const TGraphNode &n : graph.Nodes)
        texts.append(n.Name +
                     (n.Kind == TGraphNodeKind::Loaded      ? u""_s
                      : n.Kind == TGraphNodeKind::NotLoaded ? u" (not loaded)"_s
                                                            : u" (unknown)"_s) +
                     (n.Focus ? u" *"_s : u""_s));
    return texts;
}

QStringList EdgeTexts(const TPackageGraph &graph)
{
    QStringList texts;
    // From and To are positions in this graph's Nodes, not package indices. In the neighbourhood
    // of Mid below, Mid is node 0 although it is package 2.
    for (const TGraphEdge &e : graph.Edges)
        texts.append(graph.Nodes[std::size_t(e.From)].Name + u" -> "_s +
                     graph.Nodes[std::size_t(e.To)].Name);
    return texts;
}

TEST(InsightGraphTest, NeighbourhoodGrowsWithTheDepth)
{
    // The facts are given directly, with no host: name, loaded, number of components,
    // requirements. Gone is required but has no entry of its own, which makes it an unknown node.
    const TPackageInsight insight({{u"Top"_s, true, 0, {u"Upper"_s}},
                                   {u"Upper"_s, true, 0, {u"Mid"_s}},
                                   {u"Mid"_s, false, 0, {u"Low"_s, u"Low"_s}},
                                   {u"Low"_s, true, 0, {u"Gone"_s}}});
    // One step goes both ways, to what Mid requires (Low) and to what requires Mid (Upper). Gone
    // and Top are two steps away and stay out.
    const TPackageGraph one = insight.Neighbourhood(insight.IndexOf(u"Mid"_s), 1);
    EXPECT_EQ(NodeTexts(one), (QStringList{u"Mid (not loaded) *"_s, u"Low"_s, u"Upper"_s}));
    // A requirement listed twice is one edge.
    EXPECT_EQ(EdgeTexts(one), (QStringList{u"Mid -> Low"_s, u"Upper -> Mid"_s}));

    // The focus comes first, then the requirements followed downwards, then the packages that
    // require it followed upwards.
    const TPackageGraph two = insight.Neighbourhood(insight.IndexOf(u"Mid"_s), 2);
    EXPECT_EQ(NodeTexts(two), (QStringList{u"Mid (not loaded) *"_s, u"Low"_s, u"Gone (unknown)"_s,
                                           u"Upper"_s, u"Top"_s}));
    EXPECT_EQ(EdgeTexts(two), (QStringList{u"Mid -> Low"_s, u"Low -> Gone"_s, u"Upper -> Mid"_s,
                                           u"Top -> Upper"_s}));

    // The whole graph keeps the order of the packages, puts the unknown requirement after them and
    // marks no focus.
    const TPackageGraph whole = insight.Whole();
    EXPECT_EQ(NodeTexts(whole), (QStringList{u"Top"_s, u"Upper"_s, u"Mid (not loaded)"_s, u"Low"_s,
                                             u"Gone (unknown)"_s}));
    // Five requirements are listed, but Mid names Low twice, which leaves four edges.
    EXPECT_EQ(whole.Edges.size(), 4u);
}

TEST(InsightGraphTest, LongChainsEndTheWalk)
{
    // A ring deep enough that a recursive walk would run out of stack.
    constexpr int iLength = 200000;
    std::vector<TPackageFacts> packages;
    // Package i requires i + 1, and the last one requires package 0, which closes the ring.
    for (int i = 0; i < iLength; ++i)
        packages.push_back({u"P"_s + QString::number(i), true, 0,
                            QStringList{u"P"_s + QString::number((i + 1) % iLength)}});
    const TPackageInsight insight(std::move(packages));
    // Each package is required by the one before it, so unloading P199999 takes P199998, then what
    // requires that, and so on back to P0. A package must go before what it requires, hence P0 is
    // first and P199998 last. The ring leads back to P199999 itself, which is not counted.
    const std::vector<int> along = insight.UnloadTakesAlong(iLength - 1);
    ASSERT_EQ(along.size(), std::size_t(iLength - 1));
    EXPECT_EQ(along.front(), 0);
    EXPECT_EQ(along.back(), iLength - 2);
    const auto cycles = insight.Cycles(0);
    ASSERT_EQ(cycles.size(), 1u);
    // One more than the number of packages, because the starting package stands at both ends of
    // the chain.
    EXPECT_EQ(cycles[0].size(), iLength + 1);
    EXPECT_TRUE(insight.WhyNotLoaded(0).empty());
}

TEST(InsightGraphTest, CyclesAreCappedAndIndicesChecked)
{
    // Every package requires every other: many cycles, only a few reported.
    std::vector<TPackageFacts> packages;
    QStringList names;
    for (int i = 0; i < 30; ++i)
        names.append(u"M"_s + QString::number(i));
    // The list of names includes the package's own, so each package also requires itself.
    for (const QString &name : names)
        packages.push_back({name, false, 0, names});
    const TPackageInsight insight(std::move(packages));
    EXPECT_EQ(int(insight.Cycles(0).size()), TPackageInsight::iMaxCycles);
    // The valid indices are 0 to 29, so 30 is the first one past the end; the next line tries the
    // other side with -1.
    EXPECT_THROW(insight.WhyNotLoaded(30), EArgumentOutOfRangeException);
    EXPECT_THROW(insight.Neighbourhood(-1, 1), EArgumentOutOfRangeException);

    // A package that requires itself in another letter case is a cycle of one, shown in the
    // package's own spelling. It is neither a reason why it is not loaded, though it is not, nor
    // something its unload takes along, so both lists stay empty.
    const TPackageInsight self({{u"Selfish"_s, false, 0, {u"selfish"_s}}});
    EXPECT_EQ(Joined(self.Cycles(0)), QStringList{u"Selfish -> Selfish"_s});
    EXPECT_TRUE(self.WhyNotLoaded(0).empty());
    EXPECT_TRUE(self.UnloadTakesAlong(0).empty());
}

} // namespace

namespace {

// Lets a unique_ptr own a graph from Graphviz, which has to be released with agclose and not with
// delete. A null graph, from text that did not parse, never reaches this call.
struct GraphCloser {
    void operator()(Agraph_t *g) const { agclose(g); }
};

QString Attribute(void *object, const char *name)
{
    // The cgraph functions take a char * even for names they just read, hence the cast. An
    // attribute the graph does not declare comes back as null, which turns into an empty QString.
    return QString::fromUtf8(agget(object, const_cast<char *>(name)));
}

// A small IDE whose names need quoting in DOT, with every kind of node.
TPackageInsight AwkwardIde()
{
    // Quotes, a semicolon, braces and a letter outside ASCII would each break or change DOT text
    // if written carelessly. Two packages share the name Twin, and Gone is required without being
    // a package, so four packages give five nodes.
    return TPackageInsight({{u"App \"quoted\" ü"_s, true, 0, {u"Base;{x}"_s, u"Gone"_s}},
                            {u"Base;{x}"_s, false, 0, {}},
                            {u"Twin"_s, true, 0, {u"Base;{x}"_s}},
                            {u"Twin"_s, true, 0, {}}});
}

TEST(InsightGraphTest, DotIsReadBackByGraphviz)
{
    const TPackageInsight insight = AwkwardIde();
    const TPackageGraph whole = insight.Whole();
    const QByteArray dot = GraphDot(whole);
    // Graphviz's own parser is the judge: it returns null when the text is not valid DOT, and the
    // assertion then shows that text.
    std::unique_ptr<Agraph_t, GraphCloser> g(agmemread(dot.constData()));
    ASSERT_TRUE(g) << dot.toStdString();
    EXPECT_TRUE(agisdirected(g.get()));
    // Two packages of one name stay two nodes.
    EXPECT_EQ(agnnodes(g.get()), 5);
    // App requires Base;{x} and Gone, and the first Twin requires Base;{x}.
    EXPECT_EQ(agnedges(g.get()), 3);
    QStringList labels;
    QHash<QString, QColor> fontColours;
    for (Agnode_t *n = agfstnode(g.get()); n; n = agnxtnode(g.get(), n)) {
        QString label = Attribute(n, "label");
        // "\N" is Graphviz's default label and stands for the node's own name, so it is replaced
        // by that name. A node with a label of its own keeps it, as one of two nodes named Twin
        // needs, since node names are unique within a graph.
        if (label == u"\\N"_s) label = QString::fromUtf8(agnameof(n));
        labels.append(label + u'|' + Attribute(n, "color") + u'|' + Attribute(n, "style"));
        // On paper too every label is read against what is behind it: white, or its fill.
        const QColor font(Attribute(n, "fontcolor"));
        // A fill colour is painted just when the style says "filled"; otherwise the label stands
        // on white paper, whatever fillcolor holds.
        const QColor fill(Attribute(n, "style").contains(u"filled"_s) ? Attribute(n, "fillcolor")
                                                                      : u"white"_s);
        EXPECT_GE(WcagContrast(font, fill), 4.5)
            << label.toStdString() << ": " << font.name().toStdString() << " on "
            << fill.name().toStdString();
        // The whole graph has no focus, so the focus's fill does not occur in this DOT text.
        // Checking each font colour against it here covers the file of a neighbourhood too.
        EXPECT_GE(WcagContrast(font, QColor(QString::fromLatin1(TGraphFileColours::FocusFill))),
                  4.5)
            << label.toStdString() << " on the focus's fill";
        fontColours.insert(label, font);
    }
    // Sorted so that the test does not depend on the order in which the nodes were written.
    labels.sort();
    EXPECT_EQ(labels, (QStringList{u"App \"quoted\" ü|black|rounded"_s,
                                   u"Base;{x}|gray35|rounded"_s, u"Gone|red3|rounded,dashed"_s,
                                   u"Twin|black|rounded"_s, u"Twin|black|rounded"_s}));
    // The last argument 0 means look up and do not create. A created node would have no edges and
    // would hide a name that was quoted wrongly.
    Agnode_t *app = agnode(g.get(), const_cast<char *>("App \"quoted\" ü"), 0);
    ASSERT_TRUE(app);
    QStringList required;
    for (Agedge_t *e = agfstout(g.get(), app); e; e = agnxtout(g.get(), e))
        required.append(QString::fromUtf8(agnameof(aghead(e))));
    required.sort();
    EXPECT_EQ(required, (QStringList{u"Base;{x}"_s, u"Gone"_s}));
}

// Every kind of node, the focus and not, in the light and the dark palette.
TEST(InsightGraphTest, EveryLabelKeepsFourAndAHalfToOneAgainstItsFill)
{
    for (const bool bDark : {false, true}) {
        SCOPED_TRACE(bDark ? "dark" : "light");
        const QPalette palette = bDark ? DarkPalette() : LightPalette();
        const TGraphColours colours = GraphColours(palette);
        // A translucent fill would mix with what lies under it, and the contrast measured below
        // would not be the one on the screen.
        EXPECT_EQ(colours.FocusFill.alpha(), 255);
        for (const bool bFocus : {false, true}) {
            const QColor fill = bFocus ? colours.FocusFill : colours.Fill;
            // The reference for the distance between the states, taken with the same focus flag so
            // that labels on the same fill are compared.
            const QColor loaded = colours.Label(TGraphNodeKind::Loaded, bFocus);
            for (const TGraphNodeKind kind :
                 {TGraphNodeKind::Loaded, TGraphNodeKind::NotLoaded, TGraphNodeKind::Unknown}) {
                const QColor label = colours.Label(kind, bFocus);
                // 4.5 to 1 is the WCAG minimum (level AA) for text of normal size.
                EXPECT_GE(WcagContrast(label, fill), 4.5)
                    << int(kind) << (bFocus ? " focus: " : ": ") << label.name().toStdString()
                    << " on " << fill.name().toStdString();
                // Grey and red still read apart from a loaded package's name.
                if (kind != TGraphNodeKind::Loaded) {
                    EXPECT_GE(WcagContrast(label, loaded), 1.5)
                        << int(kind) << ": " << label.name().toStdString();
                }
            }
        }
    }
}

TEST(InsightGraphTest, LayoutPlacesEveryNodeInsideItsBounds)
{
    const TPackageInsight insight = AwkwardIde();
    const TPackageGraph graph = insight.Neighbourhood(0, 2);
    // The caller supplies the size of each node, so the layout needs no font here. Ten units a
    // character makes "Gone" 40 wide and 20 high, which lets the widths be checked below.
    const TGraphLayout layout =
        LayOutGraph(graph, [](const TGraphNode &n) { return QSizeF(10.0 * n.Name.size(), 20); });
    ASSERT_EQ(layout.Nodes.size(), graph.Nodes.size());
    ASSERT_EQ(layout.Edges.size(), graph.Edges.size());
    for (const auto &box : layout.Nodes) {
        // One unit of slack on each side allows for rounding when sizes are converted for the
        // layout and back.
        EXPECT_TRUE(layout.Bounds.adjusted(-1, -1, 1, 1).contains(box.Rect)) << box.Node;
        EXPECT_NEAR(box.Rect.width(), 10.0 * graph.Nodes[std::size_t(box.Node)].Name.size(), 1);
    }
    // Top-down: the package sits above what it requires, and each edge ends in an arrowhead
    // near the required package.
    for (const auto &edge : layout.Edges) {
        // An edge of the layout points back to its graph edge by index. The ends of that edge are
        // then used directly as positions in layout.Nodes, which relies on the boxes being in the
        // order of graph.Nodes.
        const TGraphEdge &e = graph.Edges[std::size_t(edge.Edge)];
        const QRectF from = layout.Nodes[std::size_t(e.From)].Rect;
        const QRectF to = layout.Nodes[std::size_t(e.To)].Rect;
        // The y axis points down, so the smaller y is the higher box.
        EXPECT_LT(from.center().y(), to.center().y());
        ASSERT_EQ(edge.Arrow.size(), 3);
        EXPECT_LT(QLineF(edge.Arrow[0], to.center()).length(),
                  QLineF(edge.Arrow[0], from.center()).length());
    }
}

TEST(InsightGraphTest, SvgAndExportToAnUnwritablePlace)
{
    const TPackageGraph graph = AwkwardIde().Whole();
    const QByteArray svg = GraphSvg(graph);
    EXPECT_TRUE(svg.contains("<svg")) << svg.left(200).toStdString();
    EXPECT_TRUE(svg.contains("Gone"));
    EXPECT_TRUE(svg.trimmed().endsWith("</svg>"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Creates an ordinary file, which the next path then uses as if it were a folder. That fails
    // for every user, whereas a folder made read-only would still let an administrator write.
    SaveGraphFile(dir.filePath(u"file"_s), "old");
    const QString target = dir.filePath(u"file/graph.dot"_s);
    try {
        SaveGraphFile(target, GraphDot(graph));
        // Records the failure but goes on, so the checks on the folder and the old file still run.
        ADD_FAILURE() << "no error";
    } catch (const EFCreateError &e) {
        EXPECT_TRUE(e.Message().contains(target)) << e.what();
    }
    // A folder in the way: refused, the folder left as it was.
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"folder/inside"_s));
    EXPECT_THROW(SaveGraphFile(dir.filePath(u"folder"_s), svg), EFCreateError);
    EXPECT_TRUE(QFileInfo(dir.filePath(u"folder/inside"_s)).isDir());
    // The refused saves must leave nothing listed beside the two existing entries, such as a
    // half-written or temporary file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              (QStringList{u"file"_s, u"folder"_s}));
    QFile old(dir.filePath(u"file"_s));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The first refused save went through this file's path, and its contents must have survived.
    EXPECT_EQ(old.readAll(), "old");
    // A missing parent folder is an error; it is not created on the way.
    EXPECT_THROW(SaveGraphFile(dir.filePath(u"missing/graph.dot"_s), "x"), EFCreateError);
}

} // namespace

namespace {

// Many units, some in several packages under other letter cases, against a plain map.
TEST(InsightUnitsTest, ManyUnitsAgreeWithAPlainIndex)
{
    // 3000 packages of 40 units give 120000 entries, of which every thirtieth, 4000 in all, is a
    // common unit drawn from at most 97 names.
    std::vector<QStringList> contains(3000);
    for (int i = 0; i < int(contains.size()); ++i)
        for (int k = 0; k < 40; ++k) {
            // One unit in thirty is a common one, some in lower case; the rest are the
            // package's own.
            const bool common = (i * 40 + k) % 30 == 0;
            // For package 3 the sum is 120 + k, so k = 0 and k = 30 are common and give
            // Common.Unit3 and Common.Unit33. The other 38 are its own, such as P3.U1.
            QString unit = common ? u"Common.Unit"_s + QString::number((i + k) % 97)
                                  : u"P"_s + QString::number(i) + u".U"_s + QString::number(k);
            // Every third package writes its common units in lower case. Package 0 is one of them,
            // so the spelling to be reported for that unit is "common.unit0", the first one met.
            if (common && i % 3 == 0) unit = unit.toLower();
            contains[std::size_t(i)].append(unit);
        }
    const TUnitOwnership units(contains);

    // The plain index: the first spelling and the packages, in the order the unit became
    // shared.
    QMap<QString, std::pair<QString, std::vector<int>>> byName;
    QStringList order;
    for (int i = 0; i < int(contains.size()); ++i)
        for (const QString &unit : contains[std::size_t(i)]) {
            // The upper-case key brings all spellings together. The first access creates an empty
            // entry, and the empty package list is how the next line knows that this spelling is
            // the first.
            auto &[spelling, packages] = byName[unit.toUpper()];
            if (packages.empty()) spelling = unit;
            // Packages are visited in ascending order, so a look at the last one is enough to skip
            // a unit that the same package lists again.
            if (packages.empty() || packages.back() != i) {
                packages.push_back(i);
                // The size is exactly 2 once for each unit, at its second owner, so a unit enters
                // the order once however many packages follow.
                if (packages.size() == 2) order.append(unit.toUpper());
            }
        }
    // Has to hold before the loop, which uses positions in the shared units as positions in order.
    ASSERT_EQ(units.UnitsOwnedTwice().size(), std::size_t(order.size()));
    for (std::size_t g = 0; g < units.UnitsOwnedTwice().size(); ++g) {
        const auto &shared = units.UnitsOwnedTwice()[g];
        const auto &expected = byName.value(order[qsizetype(g)]);
        EXPECT_EQ(shared.strUnit, expected.first);
        EXPECT_EQ(shared.Packages, expected.second) << shared.strUnit.toStdString();
    }
    // Package 3 has shared units that it writes in lower case itself, so this also checks that the
    // lookup by package ignores case.
    const auto ofOne = units.SharedUnitsOf(3);
    QStringList names;
    for (const auto &u : ofOne)
        names.append(u.strUnit.toUpper());
    QStringList expected;
    // Expects the shared units in the order package 3 lists them, each once: COMMON.UNIT3, which
    // package 294 has as well, then COMMON.UNIT33, which package 33 has.
    for (const QString &unit : contains[3])
        if (byName.value(unit.toUpper()).second.size() > 1 && !expected.contains(unit.toUpper()))
            expected.append(unit.toUpper());
    EXPECT_EQ(names, expected);
}

} // namespace
