/*
 * Writes files for scripted runs by two routes. The package graph is built here from what the
 * package services report, while the viewer's tree is written by the expert itself, reached
 * through its Help item. The first raises on failure; the second turns failures into exit code 1
 * and a line on errors.
 */
#include "Exports.hpp"

#include "ExpertCommands.hpp"

#include <graph/GraphDrawing.hpp>
#include <rtl/Classes.hpp>
#include <rtl/SysUtils.hpp>
#include <vcl/Forms.hpp>

#include <QFileInfo>
#include <QTextStream>

#include <algorithm>
#include <vector>

void ExportPackageGraph(const InterfacePtr<IOTAPackageServices> &packages, const QString &fileName)
{
    // Clamped before the cast: a count of -1 would otherwise become an enormous size.
    std::vector<TGraphPackage> listed(std::size_t(std::max(packages->GetPackageCount(), 0)));
    TStringList required;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto info = packages->GetPackage(int(i));
        info->GetRequiresList(&required);
        listed[i] = {packages->GetPackageName(int(i)), info->GetLoaded(), required.Items()};
    }
    const TPackageGraph graph = TRequirementGraph(std::move(listed)).Whole();
    // Only the part after the last dot counts, in either case: "a.dot.SVG" gives SVG, "svg" alone
    // gives DOT.
    const bool svg = QFileInfo(fileName).suffix().compare(u"svg", Qt::CaseInsensitive) == 0;
    SaveGraphFile(fileName, svg ? GraphSvg(graph) : GraphDot(graph));
}

int ExportViewerTree(THostIDE &ide, const QString &menuText, const QString &fileName,
                     QTextStream &errors)
{
    const int expert = ExpertOfHelpItem(ide, menuText);
    if (!expert) {
        errors << Format(QStringLiteral("Cannot export the tree: the Help menu has no expert "
                                        "item \"%s\""),
                         {menuText})
               << Qt::endl;
        return 1;
    }
    try {
        CallExpertCommands(ide, expert, [&](IHearthViewerCommands *commands) {
            // Raised inside the callback so that it reaches the catch below like a failed export.
            if (!commands)
                throw EInvalidOperation(
                    Format(QStringLiteral("Cannot export the tree: the expert \"%s\" offers no "
                                          "tree to export"),
                           {menuText}));
            commands->ExportTree(QFileInfo(fileName).absoluteFilePath());
        });
    } catch (...) {
        errors << TApplication::ExceptionMessage(std::current_exception()) << Qt::endl;
        return 1;
    }
    return 0;
}
