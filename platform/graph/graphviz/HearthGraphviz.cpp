// libhearthgraphviz.so: Graphviz behind the plain C table of HearthGraphviz.h. Everything that
// can fail is caught here and handed back as a result's Error.

#include "HearthGraphviz.h"

// Only for the file colours and the node kinds, which are plain constants: nothing of Qt is
// linked in.
#include <graph/GraphColours.hpp>

#include <gvc.h>

#include <charconv>
#include <exception>
#include <memory>
#include <string>
#include <vector>

// The two Graphviz plug-ins the graph needs, linked in: a context made from them reads no
// plug-in configuration and loads no other plug-in (such as a text layout over Pango).
extern "C" {
extern gvplugin_library_t gvplugin_dot_layout_LTX_library;
extern gvplugin_library_t gvplugin_core_LTX_library;
}

namespace {

// The pair of nulls ends the list for Graphviz.
const lt_symlist_t Builtins[] = {
    {"gvplugin_dot_layout_LTX_library", &gvplugin_dot_layout_LTX_library},
    {"gvplugin_core_LTX_library", &gvplugin_core_LTX_library},
    {nullptr, nullptr},
};

using Colour = TGraphFileColours;

// The caller casts the same enumeration to int, so both sides must be built with the same values.
TGraphNodeKind KindOf(const THearthGvNode &node)
{
    return static_cast<TGraphNodeKind>(node.Kind);
}

// Node sizes arrive in points, while Graphviz takes width and height in inches.
constexpr double PointsPerInch = 72.0;

// Graphviz's C interface takes char * where it only reads.
char *C(const char *text)
{
    return const_cast<char *>(text);
}

// A failure with the text the caller shows.
struct TFailure {
    std::string Message;
};

// Graphviz's error handler gets no argument of the caller's, so the target has to be a global.
// Operations must therefore run one at a time.
std::string *GCollected = nullptr; // the session collecting Graphviz's messages, if any

void Trim(std::string &text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    // The tail is cut first, while first is still a valid position.
    text.erase(text.find_last_not_of(" \t\r\n") + 1);
    text.erase(0, first);
}

int CollectMessage(char *message)
{
    if (!GCollected) return 0;
    std::string text(message);
    Trim(text);
    GCollected->append(text);
    return 0;
}

// A Graphviz context for one operation; Graphviz's error messages are collected meanwhile
// instead of going to standard error.
class TGraphviz {
public:
    // Both setters return the old value, which is kept for Restore. At level AGERR warnings are
    // not reported, only errors.
    TGraphviz()
        : FPreviousHandler(agseterrf(CollectMessage)), FPreviousLevel(agseterr(AGERR)),
          FPreviousCollected(GCollected)
    {
        // Set before the context is made, so that messages from starting up are collected too.
        GCollected = &FMessages;
        FContext = gvContextPlugins(Builtins, 0);
        if (!FContext) {
            // The destructor does not run when the constructor throws, so the old handler is put
            // back here.
            Restore();
            throw TFailure{"Graphviz could not be started"};
        }
    }
    ~TGraphviz()
    {
        // The context goes first, so that anything Graphviz reports while freeing it still reaches
        // FMessages.
        gvFreeContext(FContext);
        Restore();
    }
    TGraphviz(const TGraphviz &) = delete;
    TGraphviz &operator=(const TGraphviz &) = delete;

    GVC_t *Context() const { return FContext; }
    // With nothing collected the text reads, for example, "Cannot lay out the package graph:
    // Graphviz failed".
    [[noreturn]] void Fail(const char *what) const
    {
        throw TFailure{std::string(what) + ": " +
                       (FMessages.empty() ? std::string("Graphviz failed") : FMessages)};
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
    std::string *FPreviousCollected; // Not owned: an enclosing session's messages.
    std::string FMessages;
    GVC_t *FContext = nullptr;
};

// chan is the pointer given to agwrite, which must be a std::string; 0 reports success.
int PutText(void *chan, const char *text)
{
    static_cast<std::string *>(chan)->append(text);
    return 0;
}

int Flush(void *)
{
    return 0;
}

// The reader is null because graphs are only written through this, not read.
Agiodisc_t StringIo = {nullptr, PutText, Flush};
Agdisc_t StringDisc = {&AgMemDisc, &AgIdDisc, &StringIo};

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

// The node and edge pointers belong to Graph and end with it. Both vectors follow the order of the
// input, which lets results be matched by index.
struct TBuiltGraph {
    TGraphPtr Graph;
    std::vector<Agnode_t *> Nodes; // by node index
    std::vector<Agedge_t *> Edges; // by edge index
};

// Up to six significant digits, as QByteArray::number writes them, whatever the locale.
std::string Number(double value)
{
    // 32 characters hold any double at this precision, so the conversion's error code is not
    // looked at. 100 points, 1.3888... inches, gives "1.38889".
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 6);
    return std::string(text, end.ptr);
}

// The graph with its drawing attributes; with FixedSize, every node gets its own size.
TBuiltGraph Build(const THearthGvGraph &graph)
{
    TBuiltGraph built;
    built.Graph.reset(agopen(C("packages"), Agdirected, &StringDisc));
    if (!built.Graph) throw TFailure{"Graphviz could not make a graph"};
    Agraph_t *g = built.Graph.get();
    // Each agattr declares an attribute with its default for the whole graph. The symbols kept in
    // variables are the ones that single nodes or edges override below.
    agattr(g, AGRAPH, C("nodesep"), C("0.3"));
    // Graphviz replaces \N by the node's own name, so a label is set only where the name had to be
    // changed.
    Agsym_t *label = agattr(g, AGNODE, C("label"), C("\\N"));
    agattr(g, AGNODE, C("shape"), C("box"));
    agattr(g, AGNODE, C("fontname"), C("Helvetica"));
    agattr(g, AGNODE, C("fontsize"), C("10"));
    Agsym_t *style = agattr(g, AGNODE, C("style"), C("rounded"));
    Agsym_t *color = agattr(g, AGNODE, C("color"), C(Colour::Loaded));
    Agsym_t *fontcolor = agattr(g, AGNODE, C("fontcolor"), C(Colour::Loaded));
    agattr(g, AGNODE, C("fillcolor"), C(Colour::FocusFill));
    Agsym_t *penwidth = agattr(g, AGNODE, C("penwidth"), C("1"));
    Agsym_t *edgeStyle = agattr(g, AGEDGE, C("style"), C("solid"));
    Agsym_t *edgeColor = agattr(g, AGEDGE, C("color"), C(Colour::Loaded));
    Agsym_t *width = nullptr, *height = nullptr;
    // With fixedsize Graphviz keeps the given size whatever the label needs. Otherwise it sizes
    // the boxes from the text itself.
    if (graph.FixedSize) {
        agattr(g, AGNODE, C("fixedsize"), C("true"));
        width = agattr(g, AGNODE, C("width"), C("0.75"));
        height = agattr(g, AGNODE, C("height"), C("0.5"));
    }

    built.Nodes.reserve(std::size_t(graph.NodeCount));
    for (int i = 0; i < graph.NodeCount; ++i) {
        const THearthGvNode &node = graph.Nodes[i];
        // Two packages of one name stay two nodes.
        std::string id = node.Name;
        // The 0 only looks the name up, the 1 below creates it. A second "Foo" at index 4 becomes
        // "Foo#4" and is labelled "Foo".
        if (agnode(g, id.data(), 0)) id = std::string(node.Name) + "#" + std::to_string(i);
        Agnode_t *n = agnode(g, id.data(), 1);
        if (id != node.Name) agxset(n, label, C(node.Name));
        // There is no default branch: a kind outside the enumeration keeps the look of a loaded
        // package.
        switch (KindOf(node)) {
        case TGraphNodeKind::Loaded: break;
        case TGraphNodeKind::NotLoaded:
            agxset(n, color, C(Colour::NotLoaded));
            agxset(n, fontcolor, C(Colour::NotLoaded));
            break;
        case TGraphNodeKind::Unknown:
            agxset(n, style, C("rounded,dashed"));
            agxset(n, color, C(Colour::Unknown));
            agxset(n, fontcolor, C(Colour::Unknown));
            break;
        }
        // Setting a style replaces the whole value, so "dashed" is repeated for an unknown node in
        // focus. The graph's fillcolor shows only on nodes with "filled".
        if (node.Focus) {
            agxset(n, style,
                   KindOf(node) == TGraphNodeKind::Unknown ? C("rounded,dashed,filled")
                                                           : C("rounded,filled"));
            agxset(n, penwidth, C("2"));
        }
        if (graph.FixedSize) {
            // The temporary string lives until the call returns, and Graphviz keeps its own copy.
            // A width of 144 points is set as "2".
            agxset(n, width, Number(node.Width / PointsPerInch).data());
            agxset(n, height, Number(node.Height / PointsPerInch).data());
        }
        built.Nodes.push_back(n);
    }
    built.Edges.reserve(std::size_t(graph.EdgeCount));
    for (int i = 0; i < graph.EdgeCount; ++i) {
        const THearthGvEdge &edge = graph.Edges[i];
        // Checked before the indexes are used on built.Nodes and graph.Nodes; throwing closes the
        // half-built graph through its owner.
        if (edge.From < 0 || edge.From >= graph.NodeCount || edge.To < 0 ||
            edge.To >= graph.NodeCount)
            throw TFailure{"The package graph has an edge to a node it does not have"};
        // Without a name, a new edge is made on each call even if the two nodes are already
        // joined, so built.Edges keeps one entry for each input edge.
        Agedge_t *e = agedge(g, built.Nodes[std::size_t(edge.From)],
                             built.Nodes[std::size_t(edge.To)], nullptr, 1);
        if (KindOf(graph.Nodes[edge.To]) == TGraphNodeKind::Unknown) {
            agxset(e, edgeStyle, C("dashed"));
            agxset(e, edgeColor, C(Colour::Unknown));
        }
        built.Edges.push_back(e);
    }
    return built;
}

// A result and the storage its pointers point into.
struct TResult {
    THearthGvResult Public{};
    std::string Error;
    std::string Data;
    std::vector<THearthGvNodeBox> Nodes;
    std::vector<THearthGvEdgePath> Edges;
    std::vector<THearthGvBezier> Beziers;
    std::vector<THearthGvPoint> Points;
};

// Builds the graph and lays it out with dot; use reads it while the layout lasts.
template <class F> void WithLayout(const THearthGvGraph &graph, F &&use)
{
    // The order of these locals matters: they are destroyed in reverse, so the layout is freed
    // before its graph is closed, and the context goes last.
    TGraphviz graphviz;
    TBuiltGraph built = Build(graph);
    if (gvLayout(graphviz.Context(), built.Graph.get(), "dot") != 0)
        graphviz.Fail("Cannot lay out the package graph");
    const TLayoutGuard guard(graphviz.Context(), built.Graph.get());
    use(graphviz, built);
}

void LayOutInto(TResult &result, const THearthGvGraph &graph)
{
    WithLayout(graph, [&](TGraphviz &, const TBuiltGraph &built) {
        // The box and the coordinates are in points with y growing upwards, but ND_width and
        // ND_height are in inches. The caller converts both.
        const boxf bb = GD_bb(built.Graph.get());
        result.Public.Low = {bb.LL.x, bb.LL.y};
        result.Public.High = {bb.UR.x, bb.UR.y};
        for (Agnode_t *n : built.Nodes)
            result.Nodes.push_back({{ND_coord(n).x, ND_coord(n).y}, ND_width(n), ND_height(n)});
        // Every piece is stored first and pointed to once no vector grows any more.
        std::vector<std::size_t> firstBezier, firstPoint;
        for (Agedge_t *e : built.Edges) {
            const splines *spl = ED_spl(e);
            // Positions are noted as indexes, since growing a vector moves its elements. Edges of
            // 1 and 2 curves start at 0 and 1; curves of 4 and 7 points start at 0 and 4.
            firstBezier.push_back(result.Beziers.size());
            result.Edges.push_back({spl ? 1 : 0, nullptr, 0});
            if (!spl) continue;
            for (int b = 0; b < spl->size; ++b) {
                const bezier &bz = spl->list[b];
                firstPoint.push_back(result.Points.size());
                for (int k = 0; k < bz.size; ++k)
                    result.Points.push_back({bz.list[k].x, bz.list[k].y});
                // The end point means something only when the flag before it is 1.
                result.Beziers.push_back({nullptr, bz.size, bz.eflag ? 1 : 0, {bz.ep.x, bz.ep.y}});
            }
            result.Edges.back().Count = spl->size;
        }
        for (std::size_t b = 0; b < result.Beziers.size(); ++b)
            result.Beziers[b].Points = result.Points.data() + firstPoint[b];
        // An edge without a spline gets a pointer too, but its Count stays 0, so there is nothing
        // to read through it.
        for (std::size_t i = 0; i < result.Edges.size(); ++i)
            result.Edges[i].Beziers = result.Beziers.data() + firstBezier[i];
        // No counts are handed back: there is one entry for each input node and edge, in input
        // order.
        result.Public.Nodes = result.Nodes.data();
        result.Public.Edges = result.Edges.data();
    });
}

void DotInto(TResult &result, const THearthGvGraph &graph)
{
    TGraphviz graphviz;
    TBuiltGraph built = Build(graph);
    // The address of Data reaches PutText as its chan. No layout has run, so the text holds
    // attributes but no positions.
    if (agwrite(built.Graph.get(), &result.Data) != 0)
        graphviz.Fail("Cannot write the package graph");
}

void SvgInto(TResult &result, const THearthGvGraph &graph)
{
    WithLayout(graph, [&](TGraphviz &graphviz, const TBuiltGraph &built) {
        // Graphviz allocates this buffer, and it must be given back on every way out. It starts as
        // null for a rendering that fails before allocating.
        char *data = nullptr;
        unsigned int length = 0;
        if (gvRenderData(graphviz.Context(), built.Graph.get(), "svg", &data, &length) != 0) {
            gvFreeRenderData(data);
            graphviz.Fail("Cannot draw the package graph as SVG");
        }
        // Copying can run out of memory, and the buffer would then be lost without this handler.
        try {
            result.Data.assign(data, length);
        } catch (...) {
            gvFreeRenderData(data);
            throw;
        }
        gvFreeRenderData(data);
    });
}

THearthGvResult *Failed(TResult &result, const char *message, const char *detail) noexcept
{
    // Clearing drops any pointers to a half-made result. It also clears Owner, which is set again
    // because Free needs it.
    result.Public = {};
    result.Public.Owner = &result;
    try {
        result.Error = message;
        if (detail) result.Error += detail;
        result.Public.Error = result.Error.c_str();
    } catch (...) {
        // A literal needs no memory, so this message can be set even when building the other one
        // failed.
        result.Public.Error = "Graphviz failed: out of memory";
    }
    return &result.Public;
}

// Runs an operation with nothing thrown past this library.
THearthGvResult *Run(void (*operation)(TResult &, const THearthGvGraph &),
                     const THearthGvGraph *graph) noexcept
{
    // Null is returned only here, when there is no memory even for a result; every other failure
    // comes back with Error set.
    TResult *result = new (std::nothrow) TResult;
    if (!result) return nullptr;
    result->Public.Owner = result;
    try {
        operation(*result, *graph);
        // Taken after the operation, because the string may move while it grows. After LayOut the
        // data is simply empty, with size 0.
        result->Public.Data = result->Data.data();
        result->Public.Size = result->Data.size();
        return &result->Public;
    } catch (const TFailure &failure) {
        return Failed(*result, failure.Message.c_str(), nullptr);
    } catch (const std::exception &e) {
        return Failed(*result, "Graphviz failed: ", e.what());
    } catch (...) {
        return Failed(*result, "Graphviz failed", nullptr);
    }
}

// Run reads through graph without a check, so the three operations need a valid pointer. Their
// results go back through Free, those with an Error included.
THearthGvResult *LayOut(const THearthGvGraph *graph)
{
    return Run(LayOutInto, graph);
}

THearthGvResult *Dot(const THearthGvGraph *graph)
{
    return Run(DotInto, graph);
}

THearthGvResult *Svg(const THearthGvGraph *graph)
{
    return Run(SvgInto, graph);
}

// The result was allocated in this library and is deleted here as well, together with all the
// arrays it points to. Null is allowed.
void Free(THearthGvResult *result)
{
    if (result) delete static_cast<TResult *>(result->Owner);
}

// The entries must stand in the order of the struct's fields. The caller compares Version before
// it uses the functions.
const THearthGraphvizApi Api = {HEARTH_GRAPHVIZ_VERSION, LayOut, Dot, Svg, Free};

} // namespace

// C linkage keeps the name plain and the visibility exports it, so that dlsym can find it. The
// table is static and stays valid while the library is loaded.
extern "C" __attribute__((visibility("default"))) const THearthGraphvizApi *HearthGraphvizApi()
{
    return &Api;
}
