// hostide's --export-graph and the expert's insight draw one graph: for the same packages, the
// file hostide writes is the graph the expert makes, byte for byte.

#include "support/FakeHost.hpp"

#include <Exports.hpp>
#include <QVRVorizevUzuvidInsight.h>

#include <graph/GraphDrawing.hpp>
#include <rtl/SysUtils.hpp>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cgraph.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

FakePackage Package(const QString &name, bool loaded, QStringList required)
{
    FakePackage package;
    package.Name = name;
    package.Loaded = loaded;
    package.Requires = std::move(required);
    return package;
}

struct GraphCloser {
    void operator()(Agraph_t *g) const { agclose(g); }
};

QByteArray Contents(const QString &fileName)
{
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PackageGraphExportTest : public ::testing::Test {
protected:
    void TearDown() override { FakeHost::Uninstall(); }

    // What hostide writes for the packages the services list, to a file of that ending.
    QByteArray Exported(const InterfacePtr<IOTAPackageServices> &services, const QString &ending)
    {
        const QString file = Dir.filePath(u"packages."_s + ending);
        ExportPackageGraph(services, file);
        return Contents(file);
    }

    QTemporaryDir Dir;
};

TEST_F(PackageGraphExportTest, HostideWritesTheGraphTheExpertDraws)
{
    // Two packages named Twin, a requirement of one in other letters, a package not loaded, a
    // name nobody has and a requirement listed twice.
    const auto host = FakeHost::Install({
        Package(u"App"_s, true, {u"twin"_s, u"Base"_s, u"Gone"_s, u"base"_s}),
        Package(u"Base"_s, false, {}),
        Package(u"Twin"_s, true, {u"Base"_s}),
        Package(u"Twin"_s, false, {u"App"_s}),
    });
    const auto services = interface_cast<IOTAPackageServices>(BorlandIDEServices);
    const TPackageGraph expert = TPackageInsight::Read(services).Whole();

    const QByteArray dot = Exported(services, u"dot"_s);
    EXPECT_EQ(dot, GraphDot(expert));
    EXPECT_EQ(Exported(services, u"svg"_s), GraphSvg(expert));

    // And that graph keeps the two packages of one name apart.
    std::unique_ptr<Agraph_t, GraphCloser> g(agmemread(dot.constData()));
    ASSERT_TRUE(g) << dot.toStdString();
    QStringList nodes;
    for (Agnode_t *n = agfstnode(g.get()); n; n = agnxtnode(g.get(), n)) {
        QString label = QString::fromUtf8(agget(n, const_cast<char *>("label")));
        if (label == u"\\N"_s) label = QString::fromUtf8(agnameof(n));
        nodes.append(label + u'|' + QString::fromUtf8(agget(n, const_cast<char *>("color"))));
    }
    nodes.sort();
    EXPECT_EQ(nodes, (QStringList{u"App|black"_s, u"Base|gray35"_s, u"Gone|red3"_s, u"Twin|black"_s,
                                  u"Twin|gray35"_s}));
    // App -> Twin, Base, Gone; the first Twin -> Base; the second Twin -> App.
    EXPECT_EQ(agnedges(g.get()), 5);
}

TEST_F(PackageGraphExportTest, AFileThatCannotBeWrittenIsAnErrorAndLeavesNothing)
{
    const auto host = FakeHost::Install({Package(u"App"_s, true, {})});
    const QString file = Dir.filePath(u"missing/packages.dot"_s);
    EXPECT_THROW(ExportPackageGraph(interface_cast<IOTAPackageServices>(BorlandIDEServices), file),
                 EFCreateError);
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
