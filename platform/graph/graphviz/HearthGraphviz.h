#pragma once

// The boundary between vu_graph and libhearthgraphviz.so, the library that holds Graphviz and
// is opened only when a graph is first laid out or written. Plain C, so that nothing but data
// crosses it: no exception, no Qt type, no allocation one side frees for the other (a result
// is freed by the library that made it).

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// A node as Graphviz gets it; Kind is a TGraphNodeKind.
typedef struct {
    const char *Name; // UTF-8
    int Kind;
    int Focus;
    double Width, Height; // in points; used only when the graph has fixed sizes
} THearthGvNode;

typedef struct {
    int From, To; // indices into the nodes
} THearthGvEdge;

typedef struct {
    const THearthGvNode *Nodes;
    int NodeCount;
    const THearthGvEdge *Edges;
    int EdgeCount;
    int FixedSize; // each node gets its Width and Height
} THearthGvGraph;

typedef struct {
    double X, Y; // Graphviz's points, y upwards
} THearthGvPoint;

// One piece of an edge's spline: a start point and then three points per cubic segment; with
// HasEnd, the arrowhead's tip End.
typedef struct {
    const THearthGvPoint *Points;
    int Count;
    int HasEnd;
    THearthGvPoint End;
} THearthGvBezier;

typedef struct {
    int HasSpline; // 0: dot drew no line for the edge
    const THearthGvBezier *Beziers;
    int Count;
} THearthGvEdgePath;

typedef struct {
    THearthGvPoint Centre;
    double Width, Height; // in inches, as Graphviz keeps them
} THearthGvNodeBox;

typedef struct {
    const char *Error; // UTF-8; null when the operation succeeded
    // Of LayOut: the bounding box, and a box per node and a path per edge, by index.
    THearthGvPoint Low, High;
    const THearthGvNodeBox *Nodes;
    const THearthGvEdgePath *Edges;
    // Of Dot and Svg: the text.
    const char *Data;
    size_t Size;
    void *Owner; // the library's own
} THearthGvResult;

#define HEARTH_GRAPHVIZ_VERSION 1

typedef struct {
    int Version; // HEARTH_GRAPHVIZ_VERSION of the library
    // Each returns a result that Free releases, with Error set on failure; null only when not
    // even that could be allocated.
    THearthGvResult *(*LayOut)(const THearthGvGraph *graph);
    THearthGvResult *(*Dot)(const THearthGvGraph *graph);
    THearthGvResult *(*Svg)(const THearthGvGraph *graph);
    void (*Free)(THearthGvResult *result);
} THearthGraphvizApi;

// The library's one entry.
#define HEARTH_GRAPHVIZ_ENTRY "HearthGraphvizApi"
typedef const THearthGraphvizApi *(*THearthGraphvizEntry)(void);

#ifdef __cplusplus
}
#endif
