#include <graph/GraphDrawing.hpp>

#include "graphviz/HearthGraphviz.h"

#include <rtl/SysUtils.hpp>
#include <rtl/Windows.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <dlfcn.h>

#include <cmath>
#include <memory>
#include <mutex>

namespace {

// Names the library to open instead of the one beside the IDE's libraries: tests point it at a
// file that is not there to see what a broken installation shows.
constexpr const char *LibraryVariable = "HEARTH_GRAPHVIZ_LIBRARY";

constexpr double PointsPerInch = 72.0;

// libhearthgraphviz.so lies where rtl250.bpl lies: beside hostide in the build's bin/, in
// lib/hearth installed, for hostide and a package's code alike.
QString LibraryPath()
{
    const QByteArray chosen = qgetenv(LibraryVariable);
    if (!chosen.isEmpty()) return QFile::decodeName(chosen);
    // rtl250.bpl stays where it was mapped for the life of the process.
    static const QString beside = [] {
        const QString rtl =
            GetModuleName(FindHInstance(reinterpret_cast<const void *>(&GetModuleName)));
        const QString name = QStringLiteral("libhearthgraphviz.so");
        if (rtl.isEmpty()) return name; // then the loader searches its folders
        return QDir::cleanPath(QFileInfo(rtl).absolutePath()) + u'/' + name;
    }();
    return beside;
}

// Opens the library on first use. It stays open for the life of the process, and is never
// closed: Graphviz registers its plug-ins and keeps state in globals (its error handler, its
// interned strings) that outlive any one graph, and a handle given up by one user (a package
// that is unloaded) must not unmap it under another (the IDE, or the package loaded again). A
// failure is not kept: the next graph tries again. The path is asked each time, so that a test
// that names a missing library sees the failure whatever was opened before it.
const THearthGraphvizApi &Graphviz()
{
    static std::mutex lock;
    static QString openedPath;
    static const THearthGraphvizApi *api = nullptr;
    const std::lock_guard<std::mutex> guard(lock);
    const QString path = LibraryPath();
    if (api && path == openedPath) return *api;
    const auto fail = [&](const QString &reason) {
        throw Exception(
            Format(QStringLiteral("Cannot load the graph library \"%s\": %s"), {path, reason}));
    };
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) fail(QString::fromLocal8Bit(dlerror()));
    dlerror();
    const auto entry = reinterpret_cast<THearthGraphvizEntry>(dlsym(handle, HEARTH_GRAPHVIZ_ENTRY));
    const THearthGraphvizApi *table = entry ? entry() : nullptr;
    // A library that is not ours, or of another build, is closed again.
    if (!table || table->Version != HEARTH_GRAPHVIZ_VERSION) {
        const char *error = dlerror();
        const QString reason =
            !entry ? (error ? QString::fromLocal8Bit(error)
                            : QStringLiteral("it has no entry " HEARTH_GRAPHVIZ_ENTRY))
                   : Format(QStringLiteral("it is of version %d, not %d"),
                            {table ? table->Version : 0, HEARTH_GRAPHVIZ_VERSION});
        dlclose(handle);
        fail(reason);
    }
    openedPath = path;
    api = table;
    return *api;
}

struct TResultFree {
    const THearthGraphvizApi *Api;
    void operator()(THearthGvResult *result) const noexcept { Api->Free(result); }
};
using TResultPtr = std::unique_ptr<THearthGvResult, TResultFree>;

// The graph as the library takes it; its pointers point into this object.
class TGvGraph {
public:
    TGvGraph(const TPackageGraph &graph, const std::function<QSizeF(const TGraphNode &)> *nodeSize)
    {
        FNames.reserve(graph.Nodes.size());
        FNodes.reserve(graph.Nodes.size());
        for (const TGraphNode &node : graph.Nodes) {
            FNames.push_back(node.Name.toUtf8());
            const QSizeF size = nodeSize ? (*nodeSize)(node) : QSizeF();
            FNodes.push_back({FNames.back().constData(), int(node.Kind), node.Focus ? 1 : 0,
                              size.width(), size.height()});
        }
        FEdges.reserve(graph.Edges.size());
        // An edge to a node the graph does not have is refused by the library, with its reason.
        for (const TGraphEdge &edge : graph.Edges)
            FEdges.push_back({edge.From, edge.To});
        FGraph = {FNodes.data(), int(FNodes.size()), FEdges.data(), int(FEdges.size()),
                  nodeSize ? 1 : 0};
    }
    const THearthGvGraph *Get() const { return &FGraph; }

private:
    std::vector<QByteArray> FNames;
    std::vector<THearthGvNode> FNodes;
    std::vector<THearthGvEdge> FEdges;
    THearthGvGraph FGraph{};
};

// Runs one of the library's operations; raises Exception with the library's reason.
TResultPtr Call(THearthGvResult *(*const THearthGraphvizApi::*operation)(const THearthGvGraph *),
                const TPackageGraph &graph,
                const std::function<QSizeF(const TGraphNode &)> *nodeSize = nullptr)
{
    const THearthGraphvizApi &api = Graphviz();
    const TGvGraph input(graph, nodeSize);
    TResultPtr result((api.*operation)(input.Get()), TResultFree{&api});
    if (!result) throw EOutOfResources(QStringLiteral("Graphviz ran out of memory"));
    if (result->Error) throw Exception(QString::fromUtf8(result->Error));
    return result;
}

QByteArray Data(const THearthGvResult &result)
{
    return QByteArray(result.Data, qsizetype(result.Size));
}

} // namespace

TGraphLayout LayOutGraph(const TPackageGraph &graph,
                         const std::function<QSizeF(const TGraphNode &)> &nodeSize)
{
    const TResultPtr result = Call(&THearthGraphvizApi::LayOut, graph, &nodeSize);
    const THearthGvPoint low = result->Low, high = result->High;
    const auto at = [&](THearthGvPoint p) { return QPointF(p.X - low.X, high.Y - p.Y); };
    TGraphLayout layout;
    layout.Bounds = QRectF(0, 0, high.X - low.X, high.Y - low.Y);
    layout.Nodes.reserve(graph.Nodes.size());
    for (std::size_t i = 0; i < graph.Nodes.size(); ++i) {
        const THearthGvNodeBox &n = result->Nodes[i];
        const double w = n.Width * PointsPerInch, h = n.Height * PointsPerInch;
        const QPointF centre = at(n.Centre);
        layout.Nodes.push_back({int(i), QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h)});
    }
    for (std::size_t i = 0; i < graph.Edges.size(); ++i) {
        const THearthGvEdgePath &spl = result->Edges[i];
        if (!spl.HasSpline) continue;
        TGraphLayout::TEdgePath path;
        path.Edge = int(i);
        for (int b = 0; b < spl.Count; ++b) {
            const THearthGvBezier &bz = spl.Beziers[b];
            if (bz.Count < 1) continue;
            path.Path.moveTo(at(bz.Points[0]));
            for (int k = 1; k + 2 < bz.Count; k += 3)
                path.Path.cubicTo(at(bz.Points[k]), at(bz.Points[k + 1]), at(bz.Points[k + 2]));
            if (bz.HasEnd) {
                // The arrowhead runs from the curve's end to the end point dot left for it.
                const QPointF tip = at(bz.End), base = at(bz.Points[bz.Count - 1]);
                const QPointF along = tip - base;
                if (std::hypot(along.x(), along.y()) > 0) {
                    const QPointF across(-along.y() / 3, along.x() / 3);
                    path.Arrow = QPolygonF({tip, base + across, base - across});
                    path.Path.lineTo(base);
                }
            }
        }
        layout.Edges.push_back(std::move(path));
    }
    return layout;
}

QByteArray GraphDot(const TPackageGraph &graph)
{
    return Data(*Call(&THearthGraphvizApi::Dot, graph));
}

QByteArray GraphSvg(const TPackageGraph &graph)
{
    return Data(*Call(&THearthGraphvizApi::Svg, graph));
}

void SaveGraphFile(const QString &fileName, const QByteArray &data)
{
    // Written beside the target and renamed over it at the end, so a failure leaves no half file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EFCreateError(Format(QStringLiteral("Cannot export the graph to \"%s\": %s"),
                                   {fileName, file.errorString()}));
}
