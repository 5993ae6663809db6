#pragma once

// Component > Packages...: every package the IDE knows with its state, and why each one that
// failed could not be loaded. Rows can be selected and copied as text, e.g. into a bug report.

#include <QDialog>
#include <QString>

#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTreeWidget;
class TPackageManager;

struct TPackageRow {
    QString Package;
    // "Loaded", "Not loaded", "Failed", or "Skipped" for a file or folder that gave no package.
    QString State;
    QString Reason; // why it failed or was skipped; empty otherwise
    QString FileName;
    bool Loaded = false;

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
    // packages is not owned and outlives the window.
    TPackagesWindow(const TPackageManager &packages, QWidget *parent);

    // Shows the window modally over parent and frees it when it closes.
    static void Execute(const TPackageManager &packages, QWidget *parent);

    QTreeWidget *List() const { return FList; }
    QPushButton *CopyButton() const { return FCopyButton; }
    QAction *CopyAction() const { return FCopyAction; }
    // The whole row of the current item (see TPackageRow::Details).
    QLabel *Details() const { return FDetails; }

    // The selected rows in the order shown, one line each (see TPackageRow::Text).
    QString SelectedText() const;
    // Puts SelectedText on the clipboard; with nothing selected the clipboard is left alone.
    void CopySelection();

private:
    std::vector<TPackageRow> FRows;
    QTreeWidget *FList;       // Not owned: a child of the window.
    QPushButton *FCopyButton; // Not owned: a child of the button box.
    QAction *FCopyAction;     // Not owned: a child of the list.
    QLabel *FDetails;         // Not owned: a child of the window.
};
