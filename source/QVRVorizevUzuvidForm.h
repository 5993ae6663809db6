#pragma once

#include <host/ToolsAPI.hpp>
#include <vcl/Buttons.hpp>
#include <vcl/ComCtrls.hpp>
#include <vcl/Dialogs.hpp>
#include <vcl/Forms.hpp>

#include "ui_QVRVorizevUzuvidForm.h"

// The package viewer: a tree of every package the IDE knows, a button that loads or unloads
// the selected package, and a find dialog that selects the next node matching an expression.
class TfrmQVRVorizevUzuvid : public TForm, private Ui::TfrmQVRVorizevUzuvid {
public:
    explicit TfrmQVRVorizevUzuvid(QWidget *Owner);

    // Creates the window over the IDE's main window, shows it modally and frees it.
    static void Execute();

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
    void ProcessComponents(const InterfacePtr<IOTAPackageServices> &PS, int iPackage,
                           TTreeNode *P);
    void ProcessPackageInfo(TTreeNode *Parent, const InterfacePtr<IOTAPackageInfo> &APackage);
    void AddStringList(TTreeNode *N, const TStrings &sl, const QString &strListName);

    void LoadSettings();
    void SaveSettings();

    // The controls, for the tests and the host's automation.
    TTreeView *Packages() const { return tvPackages; }
    TBitBtn *LoadButton() const { return btnLoad; }
    TBitBtn *FindButton() const { return btnFind; }
    TFindDialog *FindDialog() const { return dlgFind; }

private:
    bool HasComponents(TTreeNode *Node) const;

    TFindDialog *dlgFind; // owned by the window
};
