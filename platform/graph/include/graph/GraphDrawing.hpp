#pragma once

// A package graph laid out by Graphviz ("dot") for drawing, and written as DOT or SVG.

#include <graph/PackageGraph.hpp>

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
        int Node = 0; // index into the graph's nodes
        QRectF Rect;
    };
    struct TEdgePath {
        int Edge = 0; // index into the graph's edges
        QPainterPath Path;
        QPolygonF Arrow; // the arrowhead at the required package
    };
    QRectF Bounds;
    std::vector<TNodeBox> Nodes;
    std::vector<TEdgePath> Edges;
};

// Lays the graph out top-down, each package above the ones it requires; nodeSize gives the
// size a node needs for its name as the caller draws it. Raises Exception when Graphviz fails.
TGraphLayout LayOutGraph(const TPackageGraph &graph,
                         const std::function<QSizeF(const TGraphNode &)> &nodeSize);

// The graph in Graphviz's own language: one node per package, labelled with its name (two
// packages of one name are two nodes), an edge from each package to each it requires, in the
// colours of TGraphFileColours.
QByteArray GraphDot(const TPackageGraph &graph);
// The same graph laid out by dot and drawn by Graphviz as SVG.
QByteArray GraphSvg(const TPackageGraph &graph);

// Writes data to fileName, replacing it only once written in full; raises EFCreateError.
void SaveGraphFile(const QString &fileName, const QByteArray &data);
