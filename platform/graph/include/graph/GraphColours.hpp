#pragma once

// The colours of the package graph, chosen here alone: as a window draws it, from the window's
// palette, and as a file (DOT, SVG) has it, in Graphviz's colour names.

#include <graph/PackageGraph.hpp>

#include <QColor>
#include <QPalette>

struct TGraphColours {
    QColor Loaded;    // a loaded package's frame and name
    QColor NotLoaded; // a package the IDE knows but has not loaded
    QColor Unknown;   // a name no package has, and the requirements of it
    QColor Edge;      // a requirement of a package the IDE knows
    QColor Fill;      // inside a package's frame
    QColor Focus;     // the frame of the package the graph is about
    QColor FocusFill; // inside it, opaque
    QColor Note;      // a text over the graph instead of it

    QColor Of(TGraphNodeKind kind) const;
    // A package's name on its fill (FocusFill for the package the graph is about): its colour
    // of Of(), moved just far enough to keep 4.5:1 against the fill.
    QColor Label(TGraphNodeKind kind, bool focus) const;
};

// The graph in a window with that palette.
TGraphColours GraphColours(const QPalette &palette);

// The graph in a file, in Graphviz's colour names: what has no palette to take them from.
struct TGraphFileColours {
    static constexpr const char *Loaded = "black";
    // 4.5:1 and more on white and on FocusFill (gray50 and red read at about 4:1 on white).
    static constexpr const char *NotLoaded = "gray35";
    static constexpr const char *Unknown = "red3";
    static constexpr const char *FocusFill = "lightyellow";
};
