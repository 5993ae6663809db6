#pragma once

// The IDE's packages as a table, one row each, with their state, what each loaded one's start
// cost, and why each one that is not loaded is not: the Packages window's list and the main
// window's centre show it.

#include "StartupProfile.hpp"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QTreeView;
class TPackageManager;

struct TPackageRow {
    QString Package;
    // "Loaded", "Not loaded", "Failed", or "Skipped" for a file or folder that gave no package.
    QString State;
    QString Reason; // why it is not loaded, failed or was skipped; empty when loaded
    QString FileName;
    bool Loaded = false;
    bool Switchable = false; // a design-time package of a folder: it has a check box
    bool SwitchedOn = false;
    // Its latest start while it is loaded (StartupProfile.hpp); none when it is not.
    std::optional<TPackageStart> Start = {};

    // That start's own and inclusive times; -1 without one.
    std::int64_t OwnNs() const { return Start ? Start->ExclusiveNs() : -1; }
    std::int64_t InclusiveNs() const { return Start ? Start->InclusiveNs : -1; }
    // "Failed" or "Skipped".
    bool Failure() const;
    // The row as one line of text (package, state, reason, file): its columns separated by tabs,
    // line breaks made blanks.
    QString Text() const;
    // The row for a reader: name, state and reason, then the file on a line of its own.
    QString Details() const;
    // Its start's phases and why it was loaded; empty for none. Made when asked for (a
    // tooltip, the details below the list), not for every row of every refresh.
    QString StartDetails() const;
};

// What the list holds: the packages in index order, then the files and folders that gave no
// package, each with its reason.
std::vector<TPackageRow> PackageRows(const TPackageManager &packages);

// The grey the view draws rows that are not loaded in: its palette's disabled text, darkened or
// lightened just enough to read (that grey is 1.86:1 on white in Fusion).
QColor NotLoadedColour(const QTreeView &view);
// Puts the view's time columns after the state, where they are read with it; once per view.
void ShowPackageColumns(QTreeView &view);
// Each column as wide as its contents, the right-aligned times with room to their left so that
// they stand apart from the state, and a reason longer than reasonChars characters cut (its
// tooltip holds all of it), so the file stays in view.
void SizePackageColumns(QTreeView &view, int reasonChars);

class TPackageListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // The time columns come last in the model; the views show them after the state
    // (ShowPackageColumns).
    enum TColumn {
        colPackage,
        colState,
        colReason,
        colFile,
        colOwnTime,
        colInclusiveTime,
        colCount
    };
    // What a sorting proxy sorts by: the time in nanoseconds for the time columns (-1 for
    // none), the text for the others.
    static constexpr int SortRole = Qt::UserRole;

    explicit TPackageListModel(QObject *parent = nullptr);

    // Lists the rows anew.
    void SetRows(std::vector<TPackageRow> rows);
    const std::vector<TPackageRow> &Rows() const { return FRows; }
    // The row of that file or folder; -1 when none has it.
    int RowOfFile(const QString &fileName) const;
    // Rows not loaded are drawn in this colour (an invalid one: as the view draws text).
    void SetNotLoadedColour(const QColor &colour);
    // Switchable rows get a check box; a user's change of it goes to OnSwitch(row, on), which
    // lists the rows again as they then are. Without it the list is read-only.
    std::function<void(int row, bool on)> OnSwitch;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

private:
    QString Cell(const TPackageRow &row, int column) const;

    std::vector<TPackageRow> FRows;
    QColor FNotLoaded;
    QIcon FWarning, FInformation;
};
