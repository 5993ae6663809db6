// hostide --export-graph, --export-tree and --export-startup, as a script runs them: no display, an
// exit code, and a file written in full or not at all.

#include "support/ChildProcess.hpp"
#include "support/PackageFolder.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cgraph.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Without any display, as in CI.
TChildRun RunHeadless(const QStringList &arguments,
                      std::vector<std::pair<QString, QString>> environment = {})
{
    // QT_QPA_PLATFORM goes too, not just the two displays: a platform set in the tester's shell
    // would otherwise hide a start that fails when nothing chooses one.
    TChildOptions options;
    options.Unset = QStringList{u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"QT_QPA_PLATFORM"_s};
    options.Set = std::move(environment);
    return RunChild(BinDir() + u"/hostide"_s, arguments, options);
}

// A file that cannot be opened gives the same empty array as an empty one, so a missing export
// shows up in the caller's parse or content check, not here.
QByteArray Contents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// GoogleTest builds a new fixture for each test, so no test sees another's packages or exports.
// MissingRequireDcl250 is in the set because it requires CwbAbsent250, which no folder provides.
class ExportsProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const QString &name :
             {u"QVRVorizevUzuvidXE102"_s, u"CwbDataRtl250"_s, u"CwbDataDcl250"_s,
              u"CwbChartRtl250"_s, u"MissingRequireDcl250"_s})
            Folder.Copy(name);
    }
    // The two prepends run backwards: the folder goes in first and the option before it, so
    // hostide gets --package-dir, the folder, then the caller's arguments.
    TChildRun Run(QStringList arguments, std::vector<std::pair<QString, QString>> environment = {})
    {
        arguments.prepend(Folder.Path());
        arguments.prepend(u"--package-dir"_s);
        return RunHeadless(arguments, std::move(environment));
    }

    // What hostide reads is kept apart from what it writes, so a listing of Out shows nothing but
    // the test's own files and the exports.
    TPackageFolder Folder;
    TPackageFolder Out;
};

struct GraphCloser {
    void operator()(Agraph_t *g) const { agclose(g); }
};

TEST_F(ExportsProcessTest, GraphAsDotIsReadBackByGraphvizAndAsSvg)
{
    const QString dot = Out.FilePath(u"packages.dot"_s);
    TChildRun run = Run({u"--export-graph"_s, dot});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QByteArray text = Contents(dot);
    // agmemread wants text ending in a NUL, which constData() provides. It gives null for text it
    // cannot parse, and the text is then printed as the reason.
    std::unique_ptr<Agraph_t, GraphCloser> g(agmemread(text.constData()));
    ASSERT_TRUE(g) << text.toStdString();
    QStringList nodes;
    // agget gives null for an attribute the graph never declares, and fromUtf8 turns that into an
    // empty string: a lost colour reads as "rtl250||rounded" in the failed comparison instead of
    // crashing the test.
    for (Agnode_t *n = agfstnode(g.get()); n; n = agnxtnode(g.get(), n))
        nodes.append(QString::fromUtf8(agnameof(n)) + u'|' +
                     QString::fromUtf8(agget(n, const_cast<char *>("color"))) + u'|' +
                     QString::fromUtf8(agget(n, const_cast<char *>("style"))));
    // The order of the nodes in the file is not under test. This sort is case-sensitive, so
    // designide250 comes after QVRVorizevUzuvidXE102 in the expected list.
    nodes.sort();
    // The IDE's own three, the folder's five, and the name nobody has, red and dashed; a
    // package that is not loaded is grey.
    EXPECT_EQ(nodes, (QStringList{
                         u"CwbAbsent250|red3|rounded,dashed"_s, u"CwbChartRtl250|gray35|rounded"_s,
                         u"CwbDataDcl250|black|rounded"_s, u"CwbDataRtl250|black|rounded"_s,
                         u"MissingRequireDcl250|gray35|rounded"_s,
                         u"QVRVorizevUzuvidXE102|black|rounded"_s, u"designide250|black|rounded"_s,
                         u"rtl250|black|rounded"_s, u"vcl250|black|rounded"_s}));
    // The last argument, 0, makes agnode and agedge only look things up. With 1 they would create
    // what is missing, and the checks below would pass on any graph.
    Agnode_t *dcl = agnode(g.get(), const_cast<char *>("CwbDataDcl250"), 0);
    Agnode_t *rtl = agnode(g.get(), const_cast<char *>("CwbDataRtl250"), 0);
    ASSERT_TRUE(dcl && rtl);
    EXPECT_TRUE(agedge(g.get(), dcl, rtl, nullptr, 0));
    // Edges run from a package to what it requires. An undirected graph would find this edge from
    // both ends, so the check covers the kind of graph as well as the direction.
    EXPECT_FALSE(agedge(g.get(), rtl, dcl, nullptr, 0));

    const QString svg = Out.FilePath(u"packages.svg"_s);
    // The option is the same as before; only the suffix of the file name asks for SVG.
    run = Run({u"--export-graph"_s, svg});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    const QByteArray drawn = Contents(svg);
    EXPECT_TRUE(drawn.contains("<svg")) << drawn.left(300).toStdString();
    EXPECT_TRUE(drawn.contains("CwbAbsent250"));
}

// An installation without the graph library (pointed at a missing file here) names the file
// and the loader's reason, and writes nothing; the tree, which needs no Graphviz, still goes.
TEST_F(ExportsProcessTest, GraphWithoutItsLibrarySaysWhichFileAndWhy)
{
    const QString missing = Out.FilePath(u"gone/libhearthgraphviz.so"_s);
    // Both formats are tried, since DOT needs the graph library as much as the drawing does.
    for (const QString &name : {u"g.dot"_s, u"g.svg"_s}) {
        const TChildRun run = Run({u"--export-graph"_s, Out.FilePath(name)},
                                  {{u"HEARTH_GRAPHVIZ_LIBRARY"_s, missing}});
        EXPECT_EQ(run.ExitCode, 1) << name.toStdString();
        EXPECT_TRUE(run.Err.contains(u"Cannot load the graph library \""_s + missing + u"\": "_s))
            << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(u"No such file or directory"_s)) << run.Err.toStdString();
        EXPECT_FALSE(QFile::exists(Out.FilePath(name))) << name.toStdString();
    }
    const TChildRun tree = Run({u"--export-tree"_s, Out.FilePath(u"t.txt"_s)},
                               {{u"HEARTH_GRAPHVIZ_LIBRARY"_s, missing}});
    EXPECT_EQ(tree.ExitCode, 0) << tree.Err.toStdString();
}

TEST_F(ExportsProcessTest, TreeAsTheViewersExportWritesItInTextAndJson)
{
    const QString json = Out.FilePath(u"tree.json"_s);
    const QString text = Out.FilePath(u"tree.txt"_s);
    TChildRun run = Run({u"--export-tree"_s, json});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    // The text comes from a second run, through the expert's item in the Help menu, so the
    // comparison below also holds the two ways of exporting to the same packages and order.
    run = Run({u"--export-tree"_s, text, u"--run-menu"_s, u"Vorizev Uzuvid"_s});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();

    const QJsonArray packages = QJsonDocument::fromJson(Contents(json)).array();
    // Kept in file order for the comparison with the text; only the copy is sorted. Broken JSON
    // gives an empty array, which fails against the eight names.
    QStringList fromJson;
    for (const auto &p : packages) {
        EXPECT_TRUE(p.toObject().contains(u"package"_s));
        fromJson.append(p.toObject().value(u"text"_s).toString());
    }
    QStringList sorted = fromJson;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(sorted, (QStringList{u"CwbChartRtl250"_s, u"CwbDataDcl250"_s, u"CwbDataRtl250"_s,
                                   u"designide250"_s, u"MissingRequireDcl250"_s,
                                   u"QVRVorizevUzuvidXE102"_s, u"rtl250"_s, u"vcl250"_s}));
    // The text has the same packages in the same order, each with its branch indented.
    const QStringList lines = QString::fromUtf8(Contents(text)).split(u'\n', Qt::SkipEmptyParts);
    QStringList topLevel;
    for (const QString &line : lines)
        if (!line.startsWith(u' ')) topLevel.append(line);
    EXPECT_EQ(topLevel, fromJson);
    // Each level is indented by two more spaces: a package at 0, its Properties at 2, a property
    // at 4 and a required name at 6.
    EXPECT_TRUE(lines.contains(u"  Properties"_s));
    EXPECT_TRUE(lines.contains(u"    Loaded: False"_s));
    EXPECT_TRUE(lines.contains(u"      CwbAbsent250"_s));
}

TEST_F(ExportsProcessTest, StartupProfileIsATraceOfEveryPackageStartedWithItsPhases)
{
    const QString json = Out.FilePath(u"startup.json"_s);
    const TChildRun run = Run({u"--export-startup"_s, json});
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(Contents(json), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    QStringList packages;
    int phases = 0;
    for (const auto &value : document.object().value(u"traceEvents"_s).toArray()) {
        const QJsonObject e = value.toObject();
        // Phases are recorded twice: as events of their own, counted here, and as an object of
        // four in the arguments of their package's event.
        if (e.value(u"cat"_s) == u"phase"_s) ++phases;
        if (e.value(u"cat"_s) != u"package"_s) continue;
        packages.append(e.value(u"name"_s).toString());
        EXPECT_EQ(e.value(u"args"_s).toObject().value(u"phases"_s).toObject().size(), 4);
    }
    packages.sort();
    // What the start loaded: the design packages and what they require.
    EXPECT_EQ(packages,
              (QStringList{u"CwbDataDcl250"_s, u"CwbDataRtl250"_s, u"QVRVorizevUzuvidXE102"_s}));
    // Three packages with four phases each make 12 events, so a phase event that is lost or
    // doubled is noticed even when the packages' own arguments are right.
    EXPECT_EQ(phases, 4 * int(packages.size()));
}

struct FailureCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    std::string Name;
    QStringList Arguments; // "@" stands for the output folder
    QString Error;         // a fragment of what hostide says
};

class ExportFailureTest : public ExportsProcessTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExportFailureTest, SaysWhyExitsNonZeroAndLeavesNothing)
{
    // A plain file where a path needs a folder: nothing can be created below it, whatever rights
    // the test runs with.
    QFile blocker(Out.FilePath(u"blocker"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(QDir(Out.Path()).mkpath(u"folder"_s));
    // Listed after blocker and folder are in place, so any difference later is something hostide
    // left or removed.
    const QStringList before = QDir(Out.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    QStringList arguments;
    // The parameter is const and replace() edits in place, hence the copy. "@/folder" becomes the
    // output folder's path followed by "/folder".
    for (const QString &a : GetParam().Arguments)
        arguments.append(QString(a).replace(u"@"_s, Out.Path()));
    const TChildRun run = Run(arguments);
    EXPECT_NE(run.ExitCode, 0);
    EXPECT_TRUE(run.Err.contains(GetParam().Error)) << run.Err.toStdString();
    EXPECT_EQ(QDir(Out.Path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), before);
    // The listing above does not go into subfolders, so a file left inside this one needs its own
    // check.
    EXPECT_TRUE(QDir(Out.FilePath(u"folder"_s)).isEmpty());
}

// Every export refuses a file below a file and one in place of a folder, and the cases only
// some of them have.
std::vector<FailureCase> FailureCases()
{
    struct TExport {
        const char *Name;
        QString Option, What, File;
    };
    std::vector<FailureCase> cases;
    for (const TExport &e :
         {TExport{"Graph", u"--export-graph"_s, u"graph"_s, u"g.dot"_s},
          TExport{"Tree", u"--export-tree"_s, u"tree"_s, u"t.txt"_s},
          TExport{"Startup", u"--export-startup"_s, u"start-up profile"_s, u"s.json"_s}}) {
        // Stops at the opening quote because the path is not known yet: the cases are built before
        // any fixture has made its output folder.
        const QString error = u"Cannot export the "_s + e.What + u" to \""_s;
        cases.push_back(
            {e.Name + std::string("UnderAFile"), {e.Option, u"@/blocker/"_s + e.File}, error});
        cases.push_back({e.Name + std::string("OverAFolder"), {e.Option, u"@/folder"_s}, error});
    }
    cases.push_back({"TreeIntoAMissingFolder",
                     {u"--export-tree"_s, u"@/missing/t.json"_s},
                     u"Cannot export the tree to \""_s});
    cases.push_back({"TreeOfAnExpertThereIsNot",
                     {u"--export-tree"_s, u"@/t.txt"_s, u"--run-menu"_s, u"No Such Expert"_s},
                     u"the Help menu has no expert item \"No Such Expert\""_s});
    cases.push_back({"StartupWithRunMenuAlone",
                     {u"--export-startup"_s, u"@/s.json"_s, u"--run-menu"_s, u"Vorizev Uzuvid"_s},
                     u"With --export-startup, --run-menu only names"_s});
    cases.push_back({"WithQuitAfterStart",
                     {u"--export-graph"_s, u"@/g.dot"_s, u"--quit-after-start"_s},
                     u"exclude --quit-after-start"_s});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportFailureTest, ::testing::ValuesIn(FailureCases()),
                         [](const auto &info) { return info.param.Name; });

} // namespace
