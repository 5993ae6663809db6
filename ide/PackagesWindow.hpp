#pragma once

// Component > Install Packages...: every package the IDE knows with its state and why each
// one that is not loaded is not; a check box per design-time package switches it on or off
// for the next start, Add... installs a package file, Remove takes one out. Rows can be
// selected and copied as text, e.g. into a bug report. Each loaded package shows what its
// start cost, by itself and with the packages it had loaded first, and the list sorts by
// either; Export Start-up Profile... saves the profile as a trace.

#include "PackageListModel.hpp"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QModelIndex;
class QPushButton;
class QSortFilterProxyModel;
class QTreeView;
class THostIDE;
class TPackageManager;

namespace Ui {
class TPackagesWindow;
}

class TPackagesWindow final : public QDialog {
    Q_OBJECT

public:
    // ide is not owned and outlives the window.
    TPackagesWindow(THostIDE &ide, QWidget *parent);
    ~TPackagesWindow() override;

    // Shows the window modally over parent and frees it when it closes; with the row of that
    // file or folder current, when one is given.
    static void Execute(THostIDE &ide, QWidget *parent, const QString &currentFile = {});

    // The list shows the model through a sorting proxy: its rows are the model's in the IDE's
    // order until a column is chosen (RowOf maps one to the other).
    QTreeView *List() const;
    TPackageListModel *Model() const { return FModel; }
    // The model's row of an index of the list, whatever the list is sorted by; -1 for none.
    int RowOf(const QModelIndex &shown) const;
    // Makes the row of that file or folder current; false when there is none.
    bool SetCurrentFile(const QString &fileName);
    QPushButton *AddButton() const;
    QPushButton *RemoveButton() const;
    QPushButton *CopyButton() const;
    QPushButton *ExportProfileButton() const;
    QAction *CopyAction() const;
    // The whole row of the current item (see TPackageRow::Details).
    QLabel *Details() const;

    // The selected rows in the order shown, one line each (see TPackageRow::Text).
    QString SelectedText() const;
    // Puts SelectedText on the clipboard; with nothing selected the clipboard is left alone.
    void CopySelection();
    // Add...: asks for a package file, then installs it.
    void AddPackage();
    // Installs the package file, as Add... does once a file is chosen.
    void AddPackageFile(const QString &fileName);
    // Remove: takes the current row's package out of the installed packages.
    void RemoveCurrent();
    // Export Start-up Profile...: asks for a file, then writes the profile to it.
    void ExportProfile();
    // Writes the IDE's start-up profile to the file as a trace (TStartupProfile::SaveTrace).
    void ExportProfileFile(const QString &fileName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lists the rows again from the IDE, keeping the current row where it can.
    void Fill();
    void SwitchChanged(int row, bool on);
    void CurrentChanged();
    // The model's row of the current item; -1 for none.
    int CurrentRow() const;

    std::unique_ptr<Ui::TPackagesWindow> FUi;
    THostIDE &FIde;                 // Not owned.
    TPackageListModel *FModel;      // Not owned: the window's child.
    QSortFilterProxyModel *FSorted; // Not owned: the window's child; what the list shows.
};
