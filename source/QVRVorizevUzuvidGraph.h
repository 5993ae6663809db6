#pragma once

// A package graph laid out by Graphviz ("dot") for drawing, and written as DOT or SVG.

#include "QVRVorizevUzuvidInsight.h"

#include <QByteArray>
#include <QPainterPath>
#include <QPolygonF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <vector>

// Where dot placed each node and edge, in scene pixels (one pixel per point), y downwards.
struct TGraphLayout {
    struct TNodeBox {
        int iNode = 0; // index into the graph's nodes
        QRectF Rect;
    };
    struct TEdgePath {
        int iEdge = 0; // index into the graph's edges
        QPainterPath Path;
        QPolygonF Arrow; // the arrowhead at the required package
    };
    QRectF Bounds;
    std::vector<TNodeBox> Nodes;
    std::vector<TEdgePath> Edges;
};

// Lays the graph out top-down, each package above the ones it requires; NodeSize gives the
// size a node needs for its name as the caller draws it. Raises Exception when Graphviz fails.
TGraphLayout LayOutGraph(const TPackageGraph &graph,
                         const std::function<QSizeF(const TGraphNode &)> &NodeSize);

// The graph in Graphviz's own language: one node per package, labelled with its name, an edge
// from each package to each it requires, colours and styles as the window draws them.
QByteArray GraphDot(const TPackageGraph &graph);
// The same graph laid out by dot and drawn by Graphviz as SVG.
QByteArray GraphSvg(const TPackageGraph &graph);

// Writes data to strFileName, replacing it only once written in full; raises EFCreateError.
void SaveGraphFile(const QString &strFileName, const QByteArray &data);
