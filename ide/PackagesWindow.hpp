#pragma once

// Component > Install Packages...: every package the IDE knows with its state and why each
// one that is not loaded is not; a check box per design-time package switches it on or off
// for the next start, Add... installs a package file, Remove takes one out. Rows can be
// selected and copied as text, e.g. into a bug report.

#include "PackageListModel.hpp"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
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

    QTreeView *List() const;
    TPackageListModel *Model() const { return FModel; }
    // Makes the row of that file or folder current; false when there is none.
    bool SetCurrentFile(const QString &fileName);
    QPushButton *AddButton() const;
    QPushButton *RemoveButton() const;
    QPushButton *CopyButton() const;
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Lists the rows again from the IDE, keeping the current row where it can.
    void Fill();
    void SwitchChanged(int row, bool on);
    void CurrentChanged();
    int CurrentRow() const;

    std::unique_ptr<Ui::TPackagesWindow> FUi;
    THostIDE &FIde;            // Not owned.
    TPackageListModel *FModel; // Not owned: the window's child.
};
