/*
 * Turns the package manager's state into rows and shows them as a flat Qt table. PackageRows takes
 * a snapshot, so SetRows has to be given a new list when packages change. The model answers views
 * from that snapshot through data, where text, sort value, colour, icon and check box are separate
 * roles. A changed check box goes from setData to the OnSwitch callback and not into the row. The
 * functions beside the model set a view's column order, widths and grey.
 */
#include "PackageListModel.hpp"

#include "PackageManager.hpp"

#include <rtl/SysUtils.hpp>
#include <vcl/Contrast.hpp>

#include <QApplication>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The pair \r\n goes first, otherwise such a line end would become two blanks. Tabs go too,
// because TPackageRow::Text uses them to part its columns.
QString OneLine(QString text)
{
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    text.replace(u'\t', u' ');
    return text;
}

QString StartDetailsOf(const TPackageStart &start)
{
    QStringList phases;
    for (int p = 0; p < StartPhaseCount; ++p)
        phases.append(Format(u"%s %s"_s, {QString::fromLatin1(PhaseName(TStartPhase(p))),
                                          DurationText(start.Phases[std::size_t(p)].Ns())}));
    return Format(u"Start-up %s by itself (%s), %s with the packages it required; %s"_s,
                  {DurationText(start.ExclusiveNs()), phases.join(u", "_s),
                   DurationText(start.InclusiveNs), start.ReasonText()});
}

bool IsTime(int column)
{
    return column == TPackageListModel::colOwnTime || column == TPackageListModel::colInclusiveTime;
}

} // namespace

// Depends on the exact texts PackageRows writes: a state reworded there but not here would lose
// its warning icon.
bool TPackageRow::Failure() const
{
    return State == u"Failed"_s || State == u"Skipped"_s;
}

QString TPackageRow::Text() const
{
    return QStringList{OneLine(Package), OneLine(State), OneLine(Reason), OneLine(FileName)}.join(
        u'\t');
}

QString TPackageRow::StartDetails() const
{
    return Start ? StartDetailsOf(*Start) : QString();
}

QString TPackageRow::Details() const
{
    const QString name = Package.isEmpty() ? FileName : Package;
    const QString head = Reason.isEmpty() ? Format(u"%s (%s)"_s, {name, State})
                                          : Format(u"%s (%s): %s"_s, {name, State, Reason});
    return name == FileName ? head : Format(u"%s\n%s"_s, {head, FileName});
}

std::vector<TPackageRow> PackageRows(const TPackageManager &packages)
{
    std::vector<TPackageRow> rows;
    for (int i = 0; i < packages.Count(); ++i) {
        const TPackage &package = packages.Package(i);
        TPackageRow row{package.Name(), {}, {}, package.File.FileName, package.Loaded};
        row.Switchable = package.Switchable();
        row.SwitchedOn = !package.SwitchedOff;
        QStringList reasons;
        // An information error is kept for a loaded package too, so a "Loaded" row can have a
        // reason.
        if (!package.InfoError.isEmpty()) reasons.append(package.InfoError);
        // The same text can come both as information error and as problem; the contains test keeps
        // it from appearing twice. LoadError fills in only when neither gave a reason.
        if (!package.Loaded) {
            // Start-up reported each failure once; a later request keeps only its last reason.
            for (const TPackageProblem &problem : packages.Problems())
                if (problem.Package == package.Name() && !reasons.contains(problem.Reason))
                    reasons.append(problem.Reason);
            if (reasons.isEmpty() && !package.LoadError.isEmpty())
                reasons.append(package.LoadError);
        }
        row.Reason = reasons.join(u"; "_s);
        if (package.Loaded && !package.OwnPackage)
            if (const TPackageStart *start = packages.StartupProfile().Latest(package.Name()))
                row.Start = *start;
        // The order matters: an empty reason is what tells "Not loaded" from "Failed", so the
        // explanation for a package that is merely not loaded is put in only after the state is
        // chosen.
        if (package.Loaded) {
            row.State = u"Loaded"_s;
        } else if (!row.Reason.isEmpty()) {
            row.State = u"Failed"_s;
        } else {
            row.State = u"Not loaded"_s;
            row.Reason = package.SwitchedOff ? u"switched off: not loaded when the IDE starts"_s
                         : !package.File.Info.DesignTime
                             ? u"run-time package, loaded when a package that requires it loads"_s
                             : u"unloaded since the IDE started"_s;
        }
        rows.push_back(std::move(row));
    }
    // Problems that name a package are left to the loop above; those without a name become rows of
    // their own after the packages. A path ending in "Tools.bpl" gets the name "Tools", while one
    // without that suffix, such as a folder, has an empty name.
    for (const TPackageProblem &problem : packages.Problems()) {
        if (!problem.Package.isEmpty()) continue;
        const bool isModule = problem.FileName.endsWith(u".bpl"_s, Qt::CaseInsensitive);
        rows.push_back({isModule ? PackageNameOfFile(problem.FileName) : QString(), u"Skipped"_s,
                        problem.Reason, problem.FileName, false});
    }
    return rows;
}

QColor NotLoadedColour(const QTreeView &view)
{
    return WithContrast(view.palette().color(QPalette::Disabled, QPalette::Text),
                        view.palette().color(QPalette::Base));
}

void ShowPackageColumns(QTreeView &view)
{
    QHeaderView *header = view.header();
    // Only the visual order changes; the model's column numbers stay. From package, state, reason,
    // file, own, inclusive, the first move takes own from place 4 to 2 and the second inclusive
    // from 5 to 3, giving package, state, own, inclusive, reason, file. The view needs its model
    // before this, since without one the header has no sections to move.
    header->moveSection(header->visualIndex(TPackageListModel::colOwnTime),
                        TPackageListModel::colReason);
    header->moveSection(header->visualIndex(TPackageListModel::colInclusiveTime),
                        TPackageListModel::colReason + 1);
}

void SizePackageColumns(QTreeView &view, int reasonChars)
{
    // Measuring a cell lays out its text, and over thousands of rows that was most of the
    // IDE's start. The widest cells are among those with the most characters: only those are
    // measured, a decoration or check box counted as a few characters more.
    constexpr std::size_t Measured = 24;
    const QAbstractItemModel *model = view.model();
    const int rows = model ? model->rowCount() : 0;
    std::vector<std::pair<qsizetype, int>> longest; // characters, row
    for (int column = 0; column < TPackageListModel::colCount; ++column) {
        longest.clear();
        for (int row = 0; row < rows; ++row) {
            const QModelIndex index = model->index(row, column);
            qsizetype characters = model->data(index, Qt::DisplayRole).toString().size();
            if (model->data(index, Qt::DecorationRole).isValid()) characters += 3;
            if (model->data(index, Qt::CheckStateRole).isValid()) characters += 3;
            longest.emplace_back(characters, row);
        }
        // Only the first 24 places have to be in order, so a partial sort is enough. With fewer
        // rows the minimum keeps end within the vector; with none the loop below does nothing and
        // the header alone sets the width.
        const auto end = longest.begin() + qsizetype(std::min(Measured, longest.size()));
        std::partial_sort(longest.begin(), end, longest.end(),
                          [](const auto &a, const auto &b) { return a.first > b.first; });
        int width = view.header()->isHidden() ? 0 : view.header()->sectionSizeHint(column);
        for (auto it = longest.begin(); it != end; ++it)
            width =
                std::max(width, view.sizeHintForIndex(model->index(it->second, column)).width());
        view.setColumnWidth(column, width);
    }
    const int charWidth = view.fontMetrics().averageCharWidth();
    for (const int column : {TPackageListModel::colOwnTime, TPackageListModel::colInclusiveTime})
        view.setColumnWidth(column, view.columnWidth(column) + 2 * charWidth);
    // The limit is counted in average character widths: with 60 characters of 7 pixels, a reason
    // column of 900 pixels shrinks to 420 and one of 300 stays.
    if (view.columnWidth(TPackageListModel::colReason) > reasonChars * charWidth)
        view.setColumnWidth(TPackageListModel::colReason, reasonChars * charWidth);
}

TPackageListModel::TPackageListModel(QObject *parent)
    : QAbstractTableModel(parent),
      FWarning(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)),
      FInformation(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation))
{
}

// The reset makes attached views drop their selection, current row and persistent indexes, so row
// numbers and indexes from before the call must not be used after it.
void TPackageListModel::SetRows(std::vector<TPackageRow> rows)
{
    beginResetModel();
    FRows = std::move(rows);
    endResetModel();
}

int TPackageListModel::RowOfFile(const QString &fileName) const
{
    for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].FileName == fileName) return int(i);
    return -1;
}

void TPackageListModel::SetNotLoadedColour(const QColor &colour)
{
    if (colour == FNotLoaded) return;
    FNotLoaded = colour;
    // With no rows, index(0, 0) would be invalid and there would be no range to announce.
    if (!FRows.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1), {Qt::ForegroundRole});
}

// Zero under a valid parent keeps the table flat; otherwise a tree view would find children below
// each row.
int TPackageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(FRows.size());
}

int TPackageListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : colCount;
}

QString TPackageListModel::Cell(const TPackageRow &row, int column) const
{
    switch (column) {
    case colPackage: return row.Package;
    case colState: return row.State;
    case colReason: return row.Reason;
    case colFile: return row.FileName;
    case colOwnTime: return row.Start ? DurationText(row.OwnNs()) : QString();
    case colInclusiveTime: return row.Start ? DurationText(row.InclusiveNs()) : QString();
    default: return {};
    }
}

QVariant TPackageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= colCount) return {};
    const TPackageRow &row = FRows[std::size_t(index.row())];
    // The tooltip and check box branches share this condition, and flags tests the same things.
    // Changing one place without the other would show a box that can't be clicked, or allow clicks
    // on one that isn't shown.
    const bool checkable = OnSwitch && row.Switchable && index.column() == colPackage;
    switch (role) {
    case Qt::DisplayRole: return Cell(row, index.column());
    case Qt::ToolTipRole:
        // Every cell has its whole text at hand, however narrow its column.
        if (checkable)
            return Format(u"%s: %s"_s,
                          {row.Package, row.SwitchedOn ? u"loaded when the IDE starts"_s
                                                       : u"not loaded when the IDE starts"_s});
        if (IsTime(index.column())) return row.StartDetails();
        return Cell(row, index.column());
    // Times sort as numbers of nanoseconds, not as their text; a row without a start gives -1 and
    // so sorts below a time of zero.
    case SortRole:
        if (index.column() == colOwnTime) return qlonglong(row.OwnNs());
        if (index.column() == colInclusiveTime) return qlonglong(row.InclusiveNs());
        return Cell(row, index.column());
    case Qt::TextAlignmentRole:
        if (IsTime(index.column())) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::ForegroundRole:
        if (!row.Loaded && FNotLoaded.isValid()) return FNotLoaded;
        return {};
    case Qt::DecorationRole:
        // Follows the reason as well as the state: failed and skipped rows get the warning, while
        // a row merely not loaded, or a loaded one with an information error, gets the information
        // icon.
        if (index.column() == colPackage && !row.Reason.isEmpty())
            return row.Failure() ? FWarning : FInformation;
        return {};
    case Qt::CheckStateRole:
        if (checkable) return row.SwitchedOn ? Qt::Checked : Qt::Unchecked;
        return {};
    default: return {};
    }
}

QVariant TPackageListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::TextAlignmentRole && IsTime(section))
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ToolTipRole) {
        if (section == colOwnTime)
            return u"The package's own start-up time: waiting for its file check, the system "
                   u"loader, its units' initialization and registration"_s;
        if (section == colInclusiveTime)
            return u"Its start-up time with that of the packages loaded first because it "
                   u"required them"_s;
        return {};
    }
    if (role != Qt::DisplayRole) return {};
    switch (section) {
    case colPackage: return u"Package"_s;
    case colState: return u"State"_s;
    case colReason: return u"Reason"_s;
    case colFile: return u"File"_s;
    case colOwnTime: return u"Start-up"_s;
    case colInclusiveTime: return u"With required"_s;
    default: return {};
    }
}

Qt::ItemFlags TPackageListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == colPackage && OnSwitch &&
        FRows[std::size_t(index.row())].Switchable)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool TPackageListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // The call to flags covers validity, column and switchability, which is why the row can be
    // read below without another test.
    if (role != Qt::CheckStateRole || !OnSwitch || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const bool on = value.toInt() == Qt::Checked;
    if (on == FRows[std::size_t(index.row())].SwitchedOn) return false;
    // The row is not written and no dataChanged is sent here, because the callback is the one to
    // list the rows anew. That can reset the model, so index must not be used after this call.
    OnSwitch(index.row(), on);
    return true;
}
