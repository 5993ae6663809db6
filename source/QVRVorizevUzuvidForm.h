#pragma once

#include <host/ToolsAPI.hpp>
#include <vcl/Buttons.hpp>
#include <vcl/ComCtrls.hpp>
#include <vcl/Dialogs.hpp>
#include <vcl/Forms.hpp>

#include "QVRVorizevUzuvidInsightForm.h"
#include "ui_QVRVorizevUzuvidForm.h"

#include <QMenu>

#include <functional>
#include <memory>

// The key of the product's settings, which both of its windows keep their geometry under.
extern const QString strRegistryKey;

// Writes the form's top, left, outer height and outer width, in that order, as "Top", "Left",
// "Height" and "Width" in strSection of the product's settings.
void SaveFormGeometry(const TForm &Form, const QString &strSection);

// The package viewer: a tree of every package the IDE knows, a button that loads or unloads
// the selected package, and a find dialog that selects the next node matching an expression.
class TfrmQVRVorizevUzuvid : public TForm, private Ui::TfrmQVRVorizevUzuvid {
public:
    explicit TfrmQVRVorizevUzuvid(QWidget *Owner);

    // Creates the window over the IDE's main window, shows it modally and frees it.
    static void Execute();
    // The window Execute shows now; raises EInvalidOperation when none is open.
    static TfrmQVRVorizevUzuvid *Shown();
    // Fills a window with the IDE's packages without showing it, and exports its tree as
    // ExportTree does.
    static void ExportPackageTree(const QString &strFileName);

    // Event handlers.
    void FormCreate(TObject *Sender);
    void FormShow(TObject *Sender);
    void FormDestroy(TObject *Sender);
    void tvPackagesChange(TObject *Sender, TTreeNode *Node);
    void tvPackagesAdvancedCustomDrawItem(TCustomTreeView *Sender, TTreeNode *Node,
                                          TCustomDrawState State, TCustomDrawStage Stage,
                                          bool &PaintImages, bool &DefaultDraw);
    void btnLoadClick(TObject *Sender);
    void btnFindClick(TObject *Sender);
    void dlgFindFind(TObject *Sender);

    void IteratePackages();
    void ProcessComponents(const InterfacePtr<IOTAPackageServices> &PS, int iPackage, TTreeNode *P);
    void ProcessPackageInfo(TTreeNode *Parent, const InterfacePtr<IOTAPackageInfo> &APackage);
    void AddStringList(TTreeNode *N, const TStrings &sl, const QString &strListName);

    void LoadSettings();
    void SaveSettings();

    // F3: the next match of the last find text; the find dialog when there is none yet.
    void FindNext();
    // The context menu of a node: copy it or its branch, expand or collapse the branch, export
    // the whole tree.
    void tvPackagesContextPopup(const QPoint &Pos);
    std::unique_ptr<QMenu> CreateContextMenu(TTreeNode *Node);
    // The node and everything under it, one line each, two blanks of indent per level.
    QString BranchText(TTreeNode *Node) const;
    // Ctrl+I: the Package Insight window for the package of Node, a package node.
    void ShowInsight(TTreeNode *Node);
    // Selects the package node of iPackage, as a click on the insight's graph asks.
    void SelectPackage(int iPackage);
    // Selects the package node named strName, as a click on it does; false when none is.
    bool SelectPackageNode(const QString &strName);
    // Selects and shows the first package node Is accepts; false when it accepts none.
    bool SelectPackageNode(const std::function<bool(const TTreeNode *)> &Is);
    // The insight window once opened; nullptr before.
    TfrmQVRVorizevUzuvidInsight *InsightWindow() const { return FInsight.get(); }
    // Saves the whole tree to strFileName: JSON for a ".json" name, indented text otherwise.
    // The file is replaced only once it is written in full; raises EFCreateError on failure.
    void ExportTree(const QString &strFileName) const;

    // The controls, for the tests.
    TTreeView *Packages() const { return tvPackages; }
    TBitBtn *LoadButton() const { return btnLoad; }
    TBitBtn *FindButton() const { return btnFind; }
    TFindDialog *FindDialog() const { return dlgFind; }

private:
    bool HasComponents(TTreeNode *Node) const;

    TFindDialog *dlgFind; // owned by the window
    // Modeless over this window, made on first use; freed before the window's children.
    TFormPtr<TfrmQVRVorizevUzuvidInsight> FInsight;
};
