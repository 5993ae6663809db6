#pragma once

// Component > Install Packages...: every package the IDE knows with its state and why each
// one that is not loaded is not; a check box per design-time package switches it on or off
// for the next start, Add... installs a package file, Remove takes one out. Rows can be
// selected and copied as text, e.g. into a bug report.

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class THostIDE;
class TPackageManager;

namespace Ui {
class TPackagesWindow;
}

struct TPackageRow {
    QString Package;
    // "Loaded", "Not loaded", "Failed", or "Skipped" for a file or folder that gave no package.
    QString State;
    QString Reason; // why it is not loaded, failed or was skipped; empty when loaded
    QString FileName;
    bool Loaded = false;
    bool Switchable = false; // a design-time package of a folder: it has a check box
    bool SwitchedOn = false;

    // The row as one line of text: its columns separated by tabs, line breaks made blanks.
    QString Text() const;
    // The row for a reader: name, state and reason, then the file on a line of its own.
    QString Details() const;
};

// What the window lists: the packages in index order, then the files and folders that gave no
// package, each with its reason.
std::vector<TPackageRow> PackageRows(const TPackageManager &packages);

class TPackagesWindow final : public QDialog {
    Q_OBJECT

public:
    // ide is not owned and outlives the window.
    TPackagesWindow(THostIDE &ide, QWidget *parent);
    ~TPackagesWindow() override;

    // Shows the window modally over parent and frees it when it closes.
    static void Execute(THostIDE &ide, QWidget *parent);

    QTreeWidget *List() const;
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
    void SwitchChanged(QTreeWidgetItem *item);
    void CurrentChanged();

    std::unique_ptr<Ui::TPackagesWindow> FUi;
    THostIDE &FIde; // Not owned.
    std::vector<TPackageRow> FRows;
    bool FFilling = false;
};
