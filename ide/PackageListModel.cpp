#include "PackageListModel.hpp"

#include "PackageManager.hpp"

#include <rtl/SysUtils.hpp>

#include <QApplication>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {

QString OneLine(QString text)
{
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    text.replace(u'\t', u' ');
    return text;
}

} // namespace

bool TPackageRow::Failure() const
{
    return State == u"Failed"_s || State == u"Skipped"_s;
}

QString TPackageRow::Text() const
{
    return QStringList{OneLine(Package), OneLine(State), OneLine(Reason), OneLine(FileName)}.join(
        u'\t');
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
        row.Switchable =
            !package.OwnPackage && package.InfoError.isEmpty() && package.File.Info.DesignTime;
        row.SwitchedOn = !package.SwitchedOff;
        QStringList reasons;
        if (!package.InfoError.isEmpty()) reasons.append(package.InfoError);
        if (!package.Loaded) {
            // Start-up reported each failure once; a later request keeps only its last reason.
            for (const TPackageProblem &problem : packages.Problems())
                if (problem.Package == package.Name() && !reasons.contains(problem.Reason))
                    reasons.append(problem.Reason);
            if (reasons.isEmpty() && !package.LoadError.isEmpty())
                reasons.append(package.LoadError);
        }
        row.Reason = reasons.join(u"; "_s);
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
    for (const TPackageProblem &problem : packages.Problems()) {
        if (!problem.Package.isEmpty()) continue;
        const bool isModule = problem.FileName.endsWith(u".bpl"_s, Qt::CaseInsensitive);
        rows.push_back({isModule ? PackageNameOfFile(problem.FileName) : QString(), u"Skipped"_s,
                        problem.Reason, problem.FileName, false});
    }
    return rows;
}

TPackageListModel::TPackageListModel(QObject *parent)
    : QAbstractTableModel(parent),
      FWarning(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning)),
      FInformation(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation))
{
}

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
    FNotLoaded = colour;
    if (!FRows.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, colCount - 1), {Qt::ForegroundRole});
}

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
    default: return {};
    }
}

QVariant TPackageListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= colCount) return {};
    const TPackageRow &row = FRows[std::size_t(index.row())];
    const bool checkable = OnSwitch && row.Switchable && index.column() == colPackage;
    switch (role) {
    case Qt::DisplayRole: return Cell(row, index.column());
    case Qt::ToolTipRole:
        // Every cell has its whole text at hand, however narrow its column.
        if (checkable)
            return Format(u"%s: %s"_s,
                          {row.Package, row.SwitchedOn ? u"loaded when the IDE starts"_s
                                                       : u"not loaded when the IDE starts"_s});
        return Cell(row, index.column());
    case Qt::ForegroundRole:
        if (!row.Loaded && FNotLoaded.isValid()) return FNotLoaded;
        return {};
    case Qt::DecorationRole:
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
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
    case colPackage: return u"Package"_s;
    case colState: return u"State"_s;
    case colReason: return u"Reason"_s;
    case colFile: return u"File"_s;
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
    if (role != Qt::CheckStateRole || !OnSwitch || !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const bool on = value.toInt() == Qt::Checked;
    if (on == FRows[std::size_t(index.row())].SwitchedOn) return false;
    OnSwitch(index.row(), on);
    return true;
}
