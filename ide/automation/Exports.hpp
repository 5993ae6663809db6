#pragma once

// What hostide writes for scripts without showing a window: the graph of its packages, and the
// viewer's tree as the viewer's own export writes it.

#include <host/ToolsAPI.hpp>

#include <QString>

class QTextStream;
class THostIDE;

// The graph of every package the package services list and every name they require, as the
// expert's insight draws it (graph/PackageGraph.hpp): DOT, or SVG (laid out by Graphviz's dot)
// for a name ending in ".svg". The file is replaced only once written in full; raises
// EFCreateError when it cannot be, Exception when Graphviz fails.
void ExportPackageGraph(const InterfacePtr<IOTAPackageServices> &packages, const QString &fileName);

// Has the expert of the Help menu item menuText write its tree of packages to fileName, through
// the commands it offers (IHearthViewerCommands). Returns the exit code: 0 once the file is
// written; otherwise 1, with the reason on errors.
int ExportViewerTree(THostIDE &ide, const QString &menuText, const QString &fileName,
                     QTextStream &errors);
