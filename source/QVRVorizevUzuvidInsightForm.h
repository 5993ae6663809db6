#pragma once

#include "QVRVorizevUzuvidInsight.h"

#include <graph/GraphDrawing.hpp>
#include <vcl/Forms.hpp>

#include "ui_QVRVorizevUzuvidInsightForm.h"

#include <QGraphicsPathItem>
#include <QGraphicsScene>

#include <functional>
#include <optional>

// The insight of one package: why it is not loaded, what unloading it takes along, which of
// its units other packages contain, what its start cost (when the IDE measures that), and its
// dependency graph; beside them, the packages of the IDE with a missing requirement, every unit
// in more than one package and the packages slowest to start. Modeless over
// the viewer, which it tells about a click on a package of the graph.
class TfrmQVRVorizevUzuvidInsight : public TForm, private Ui::TfrmQVRVorizevUzuvidInsight {
public:
    explicit TfrmQVRVorizevUzuvidInsight(QWidget *Owner);

    // Reads the IDE's packages afresh and shows the insight of package iPackage.
    void ShowPackage(int iPackage);
    // The same package again, with what the IDE answers now.
    void Refresh();
    int CurrentPackage() const { return FPackage; }

    // A click on a package of the graph.
    std::function<void(int iPackage)> OnSelectPackage;

    void FormCreate(TObject *Sender);
    void FormDestroy(TObject *Sender);
    void LoadSettings();
    void SaveSettings();

    // Saves the graph shown: DOT for ".dot" or ".gv", SVG for ".svg", PNG for ".png". The file
    // is replaced only once it is written in full; raises EFCreateError on failure.
    void ExportGraph(const QString &strFileName) const;
    void ZoomGraph(double dFactor);
    void FitGraph();

    // The controls and what they show, for the tests.
    // The first line: whether the package is loaded, or why not.
    QLabel *StateLine() const { return lblPackage; }
    QTreeWidget *Report() const { return tvReport; }
    // At most this many packages in the ranking of the slowest starts.
    static constexpr int iSlowestShown = 10;
    QGraphicsView *GraphView() const { return gvGraph; }
    QSpinBox *DepthBox() const { return spnDepth; }
    const TPackageGraph &Graph() const { return FGraph; }
    // Where the graph's node iNode is drawn, in the view's coordinates.
    QPoint NodePosition(int iNode) const;
    // The node of the graph chosen by the keyboard or a click (-1: none), and what a screen
    // reader reads of it: its name, state and edges.
    int SelectedNode() const { return FSelectedNode; }
    void SelectNode(int iNode);
    QString NodeText(int iNode) const;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void FillReport();
    void DrawGraph();
    void NodeClicked(const QPoint &Pos, bool bDouble);
    // Arrows and Home/End choose a node, Space selects it in the viewer, Enter shows its
    // insight; true when the key was the graph's.
    bool GraphKey(int iKey);
    void ActOnNode(int iNode, bool bShowInsight);

    std::optional<TPackageInsight> FInsight;
    std::optional<TUnitOwnership> FUnits;
    std::optional<TStartupCosts> FCosts; // none when the IDE has no start-up profile
    int FPackage = -1;
    TPackageState FState; // of FPackage
    TPackageGraph FGraph;
    int FSelectedNode = -1;
    QGraphicsPathItem *FSelectionMark = nullptr; // owned by the scene
    TGraphLayout FLayout;
    QGraphicsScene *FScene; // owned by the window
    QPoint FPressedAt;
};
