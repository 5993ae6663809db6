#pragma once

// What hostide writes for scripts without showing a window: the graph of its packages, and the
// viewer's tree as the viewer's own export writes it.

#include <QString>

class QTextStream;
class THostIDE;
class TPackageManager;

// The graph of every package the IDE knows and every name they require: DOT, or SVG (laid out
// by Graphviz's dot) for a name ending in ".svg". The file is replaced only once written in
// full; raises EFCreateError when it cannot be, Exception when Graphviz fails.
void ExportPackageGraph(const TPackageManager &packages, const QString &fileName);

// Chooses the Help menu item menuText and, in the window it opens, the command "Export Tree..."
// of its tree's context menu, answering the file dialog with fileName. Returns the exit code:
// 0 once the file is written; otherwise 1, with the reason on errors.
int ExportViewerTree(THostIDE &ide, const QString &menuText, const QString &fileName,
                     QTextStream &errors);
