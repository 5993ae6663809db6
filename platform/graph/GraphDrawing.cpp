#include <graph/GraphColours.hpp>
#include <graph/GraphDrawing.hpp>

#include <rtl/SysUtils.hpp>

#include <QSaveFile>

#include <gvc.h>

#include <cmath>
#include <memory>

// The two Graphviz plug-ins the graph needs, linked in: a context made from them reads no
// plug-in configuration and loads no other plug-in (such as a text layout over Pango).
extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

namespace {

const lt_symlist_t Builtins[] = {
    {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
    {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
    {nullptr, nullptr},
};

constexpr double PointsPerInch = 72.0;

// Graphviz's C interface takes char * where it only reads.
char *C(const char *text)
{
    return const_cast<char *>(text);
}

QString *GCollected = nullptr; // the session collecting Graphviz's messages, if any

int CollectMessage(char *message)
{
    if (GCollected) GCollected->append(QString::fromUtf8(message).trimmed());
    return 0;
}

// A Graphviz context for one operation; Graphviz's error messages are collected meanwhile
// instead of going to standard error.
class TGraphviz {
public:
    TGraphviz()
        : FPreviousHandler(agseterrf(CollectMessage)), FPreviousLevel(agseterr(AGERR)),
          FPreviousCollected(GCollected)
    {
        GCollected = &FMessages;
        FContext = gvContextPlugins(Builtins, 0);
        if (!FContext) {
            Restore();
            throw Exception(QStringLiteral("Graphviz could not be started"));
        }
    }
    ~TGraphviz()
    {
        gvFreeContext(FContext);
        Restore();
    }
    TGraphviz(const TGraphviz &) = delete;
    TGraphviz &operator=(const TGraphviz &) = delete;

    GVC_t *Context() const { return FContext; }
    [[noreturn]] void Fail(const QString &what) const
    {
        throw Exception(
            Format(QStringLiteral("%s: %s"),
                   {what, FMessages.isEmpty() ? QStringLiteral("Graphviz failed") : FMessages}));
    }

private:
    void Restore() noexcept
    {
        agseterrf(FPreviousHandler);
        agseterr(FPreviousLevel);
        GCollected = FPreviousCollected;
    }

    agusererrf FPreviousHandler;
    agerrlevel_t FPreviousLevel;
    QString *FPreviousCollected; // Not owned: an enclosing session's messages.
    QString FMessages;
    GVC_t *FContext = nullptr;
};

int PutText(void *chan, const char *text)
{
    static_cast<QByteArray *>(chan)->append(text);
    return 0;
}

int Flush(void *)
{
    return 0;
}

Agiodisc_t ByteArrayIo = {nullptr, PutText, Flush};
Agdisc_t ByteArrayDisc = {&AgMemDisc, &AgIdDisc, &ByteArrayIo};

struct TGraphCloser {
    void operator()(Agraph_t *g) const noexcept { agclose(g); }
};
using TGraphPtr = std::unique_ptr<Agraph_t, TGraphCloser>;

// Frees a layout on every way out.
class TLayoutGuard {
public:
    TLayoutGuard(GVC_t *context, Agraph_t *g) : FContext(context), FGraph(g) {}
    ~TLayoutGuard() { gvFreeLayout(FContext, FGraph); }
    TLayoutGuard(const TLayoutGuard &) = delete;
    TLayoutGuard &operator=(const TLayoutGuard &) = delete;

private:
    GVC_t *FContext;
    Agraph_t *FGraph;
};

QByteArray Utf8(const QString &text)
{
    return text.toUtf8();
}

struct TBuiltGraph {
    TGraphPtr Graph;
    std::vector<Agnode_t *> Nodes; // by node index
    std::vector<Agedge_t *> Edges; // by edge index
};

// The graph with its drawing attributes; with nodeSize, every node gets that fixed size.
TBuiltGraph Build(const TPackageGraph &graph,
                  const std::function<QSizeF(const TGraphNode &)> *nodeSize)
{
    TBuiltGraph built;
    built.Graph.reset(agopen(C("packages"), Agdirected, &ByteArrayDisc));
    if (!built.Graph) throw Exception(QStringLiteral("Graphviz could not make a graph"));
    Agraph_t *g = built.Graph.get();
    agattr(g, AGRAPH, C("nodesep"), C("0.3"));
    Agsym_t *label = agattr(g, AGNODE, C("label"), C("\\N"));
    agattr(g, AGNODE, C("shape"), C("box"));
    agattr(g, AGNODE, C("fontname"), C("Helvetica"));
    agattr(g, AGNODE, C("fontsize"), C("10"));
    Agsym_t *style = agattr(g, AGNODE, C("style"), C("rounded"));
    Agsym_t *color = agattr(g, AGNODE, C("color"), C(TGraphFileColours::Loaded));
    Agsym_t *fontcolor = agattr(g, AGNODE, C("fontcolor"), C(TGraphFileColours::Loaded));
    agattr(g, AGNODE, C("fillcolor"), C(TGraphFileColours::FocusFill));
    Agsym_t *penwidth = agattr(g, AGNODE, C("penwidth"), C("1"));
    Agsym_t *edgeStyle = agattr(g, AGEDGE, C("style"), C("solid"));
    Agsym_t *edgeColor = agattr(g, AGEDGE, C("color"), C(TGraphFileColours::Loaded));
    Agsym_t *width = nullptr, *height = nullptr;
    if (nodeSize) {
        agattr(g, AGNODE, C("fixedsize"), C("true"));
        width = agattr(g, AGNODE, C("width"), C("0.75"));
        height = agattr(g, AGNODE, C("height"), C("0.5"));
    }

    built.Nodes.reserve(graph.Nodes.size());
    for (std::size_t i = 0; i < graph.Nodes.size(); ++i) {
        const TGraphNode &node = graph.Nodes[i];
        // Two packages of one name stay two nodes.
        QByteArray id = Utf8(node.Name);
        if (agnode(g, id.data(), 0))
            id = Utf8(Format(QStringLiteral("%s#%d"), {node.Name, int(i)}));
        Agnode_t *n = agnode(g, id.data(), 1);
        if (id != Utf8(node.Name)) agxset(n, label, Utf8(node.Name).data());
        switch (node.Kind) {
        case TGraphNodeKind::Loaded: break;
        case TGraphNodeKind::NotLoaded:
            agxset(n, color, C(TGraphFileColours::NotLoaded));
            agxset(n, fontcolor, C(TGraphFileColours::NotLoaded));
            break;
        case TGraphNodeKind::Unknown:
            agxset(n, style, C("rounded,dashed"));
            agxset(n, color, C(TGraphFileColours::Unknown));
            agxset(n, fontcolor, C(TGraphFileColours::Unknown));
            break;
        }
        if (node.Focus) {
            agxset(n, style,
                   node.Kind == TGraphNodeKind::Unknown ? C("rounded,dashed,filled")
                                                        : C("rounded,filled"));
            agxset(n, penwidth, C("2"));
        }
        if (nodeSize) {
            const QSizeF size = (*nodeSize)(node);
            agxset(n, width, QByteArray::number(size.width() / PointsPerInch).data());
            agxset(n, height, QByteArray::number(size.height() / PointsPerInch).data());
        }
        built.Nodes.push_back(n);
    }
    built.Edges.reserve(graph.Edges.size());
    for (const TGraphEdge &edge : graph.Edges) {
        Agedge_t *e = agedge(g, built.Nodes.at(std::size_t(edge.From)),
                             built.Nodes.at(std::size_t(edge.To)), nullptr, 1);
        if (graph.Nodes[std::size_t(edge.To)].Kind == TGraphNodeKind::Unknown) {
            agxset(e, edgeStyle, C("dashed"));
            agxset(e, edgeColor, C(TGraphFileColours::Unknown));
        }
        built.Edges.push_back(e);
    }
    return built;
}

} // namespace

TGraphLayout LayOutGraph(const TPackageGraph &graph,
                         const std::function<QSizeF(const TGraphNode &)> &nodeSize)
{
    TGraphviz graphviz;
    TBuiltGraph built = Build(graph, &nodeSize);
    if (gvLayout(graphviz.Context(), built.Graph.get(), "dot") != 0)
        graphviz.Fail(QStringLiteral("Cannot lay out the package graph"));
    TLayoutGuard guard(graphviz.Context(), built.Graph.get());

    const boxf bb = GD_bb(built.Graph.get());
    const auto at = [&](pointf p) { return QPointF(p.x - bb.LL.x, bb.UR.y - p.y); };
    TGraphLayout layout;
    layout.Bounds = QRectF(0, 0, bb.UR.x - bb.LL.x, bb.UR.y - bb.LL.y);
    layout.Nodes.reserve(built.Nodes.size());
    for (std::size_t i = 0; i < built.Nodes.size(); ++i) {
        Agnode_t *n = built.Nodes[i];
        const double w = ND_width(n) * PointsPerInch, h = ND_height(n) * PointsPerInch;
        const QPointF centre = at(ND_coord(n));
        layout.Nodes.push_back({int(i), QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h)});
    }
    for (std::size_t i = 0; i < built.Edges.size(); ++i) {
        const splines *spl = ED_spl(built.Edges[i]);
        if (!spl) continue;
        TGraphLayout::TEdgePath path;
        path.Edge = int(i);
        for (int b = 0; b < spl->size; ++b) {
            const bezier &bz = spl->list[b];
            if (bz.size < 1) continue;
            path.Path.moveTo(at(bz.list[0]));
            for (int k = 1; k + 2 < bz.size; k += 3)
                path.Path.cubicTo(at(bz.list[k]), at(bz.list[k + 1]), at(bz.list[k + 2]));
            if (bz.eflag) {
                // The arrowhead runs from the curve's end to the end point dot left for it.
                const QPointF tip = at(bz.ep), base = at(bz.list[bz.size - 1]);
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
    TGraphviz graphviz;
    TBuiltGraph built = Build(graph, nullptr);
    QByteArray dot;
    if (agwrite(built.Graph.get(), &dot) != 0)
        graphviz.Fail(QStringLiteral("Cannot write the package graph"));
    return dot;
}

QByteArray GraphSvg(const TPackageGraph &graph)
{
    TGraphviz graphviz;
    TBuiltGraph built = Build(graph, nullptr);
    if (gvLayout(graphviz.Context(), built.Graph.get(), "dot") != 0)
        graphviz.Fail(QStringLiteral("Cannot lay out the package graph"));
    TLayoutGuard guard(graphviz.Context(), built.Graph.get());
    char *data = nullptr;
    unsigned int length = 0;
    if (gvRenderData(graphviz.Context(), built.Graph.get(), "svg", &data, &length) != 0) {
        gvFreeRenderData(data);
        graphviz.Fail(QStringLiteral("Cannot draw the package graph as SVG"));
    }
    const QByteArray svg(data, qsizetype(length));
    gvFreeRenderData(data);
    return svg;
}

void SaveGraphFile(const QString &fileName, const QByteArray &data)
{
    // Written beside the target and renamed over it at the end, so a failure leaves no half file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EFCreateError(Format(QStringLiteral("Cannot export the graph to \"%s\": %s"),
                                   {fileName, file.errorString()}));
}
