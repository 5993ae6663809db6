/*
 * Shows the IDE's packages in a modal list and passes the user's changes on to the IDE.
 * PackageRows turns the manager's packages and scan problems into plain rows; Fill stores them in
 * FRows and builds one tree item per row in the same order. That shared order is what the other
 * methods rely on: an item's position is its index in FRows and, below the manager's Count(), also
 * the package index. Switching, adding and removing go through the IDE, after which the list is
 * filled again instead of being patched.
 */
#include "PackagesWindow.hpp"

#include "HostIDE.hpp"
#include "PackageManager.hpp"

#include "ui_PackagesWindow.h"

#include <vcl/Contrast.hpp>
#include <vcl/Controls.hpp>
#include <vcl/Forms.hpp>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

enum TColumn { colPackage, colState, colReason, colFile, colCount };

// The pair \r\n is replaced first so that it becomes one blank, not two. Tabs go as well, because
// TPackageRow::Text separates its columns with them: "a\r\nb\tc" becomes "a b c".
QString OneLine(QString text)
{
    text.replace(u"\r\n"_s, u" "_s);
    text.replace(u'\n', u' ');
    text.replace(u'\r', u' ');
    text.replace(u'\t', u' ');
    return text;
}

} // namespace

QString TPackageRow::Text() const
{
    return QStringList{OneLine(Package), OneLine(State), OneLine(Reason), OneLine(FileName)}.join(
        u'\t');
}

QString TPackageRow::Details() const
{
    // A skipped folder has no package name, so its path stands in as the name and is not repeated
    // on a second line: "/pkgs (Skipped): reason". A named package gets its file below the head
    // line.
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
        // A package that could not be read, or that is run-time only, gets no check box:
        // LoadInstalledPackages starts from design-time packages, so a switch would mean nothing
        // for it.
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
            // The last load error is used only when neither the read error nor a reported problem
            // gave a reason, so one failure is not told twice in different words.
            if (reasons.isEmpty() && !package.LoadError.isEmpty())
                reasons.append(package.LoadError);
        }
        row.Reason = reasons.join(u"; "_s);
        if (package.Loaded) {
            row.State = u"Loaded"_s;
        } else if (!row.Reason.isEmpty()) {
            // Here a reason still means a failure. The explanations for a package that is merely
            // not loaded are filled in below, after this choice; set earlier, they would turn its
            // state into "Failed".
            row.State = u"Failed"_s;
        } else {
            row.State = u"Not loaded"_s;
            // The first match wins: a switched-off package says so whatever its kind, then a
            // run-time package is explained, and what remains is a design-time package that was
            // unloaded.
            row.Reason = package.SwitchedOff ? u"switched off: not loaded when the IDE starts"_s
                         : !package.File.Info.DesignTime
                             ? u"run-time package, loaded when a package that requires it loads"_s
                             : u"unloaded since the IDE started"_s;
        }
        rows.push_back(std::move(row));
    }
    // Problems that name a package are left to that package's row above. The rest must come after
    // all packages, so that row i stays package i for every i below Count().
    for (const TPackageProblem &problem : packages.Problems()) {
        if (!problem.Package.isEmpty()) continue;
        const bool isModule = problem.FileName.endsWith(u".bpl"_s, Qt::CaseInsensitive);
        // Switchable and SwitchedOn keep their false defaults, so these rows get no check box.
        rows.push_back({isModule ? PackageNameOfFile(problem.FileName) : QString(), u"Skipped"_s,
                        problem.Reason, problem.FileName, false});
    }
    return rows;
}

TPackagesWindow::TPackagesWindow(THostIDE &ide, QWidget *parent)
    : QDialog(parent), FUi(std::make_unique<Ui::TPackagesWindow>()), FIde(ide)
{
    FUi->setupUi(this);
    FUi->packageDetails->setMinimumHeight(3 * FUi->packageDetails->fontMetrics().lineSpacing());
    FUi->packageList->addAction(FUi->copyAction);
    // An item view copies only its current cell on Ctrl+C; this list copies the selected rows.
    FUi->packageList->installEventFilter(this);

    connect(FUi->packageList, &QTreeWidget::currentItemChanged, this, [this] { CurrentChanged(); });
    // This signal also fires for the changes Fill itself makes to items; SwitchChanged drops those
    // while FFilling is set.
    connect(FUi->packageList, &QTreeWidget::itemChanged, this,
            [this](QTreeWidgetItem *item) { Guarded([this, item] { SwitchChanged(item); }); });
    connect(FUi->copyAction, &QAction::triggered, this,
            [this] { Guarded([this] { CopySelection(); }); });
    connect(FUi->copyButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { CopySelection(); }); });
    connect(FUi->addButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { AddPackage(); }); });
    connect(FUi->removeButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { RemoveCurrent(); }); });
    connect(FUi->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    FUi->addButton->setToolTip(
        u"Installs a package file: a design-time package is loaded at once"_s);
    FUi->removeButton->setToolTip(
        u"Unloads the selected package and takes it out of the installed packages"_s);
    // The slots are connected by now, so selecting the first row below also fills the details and
    // sets the Remove button.
    Fill();
    if (FUi->packageList->topLevelItemCount() > 0)
        FUi->packageList->setCurrentItem(FUi->packageList->topLevelItem(0));
    FUi->packageList->setFocus();
}

TPackagesWindow::~TPackagesWindow() = default;

void TPackagesWindow::Execute(THostIDE &ide, QWidget *parent)
{
    const auto window = std::make_unique<TPackagesWindow>(ide, parent);
    window->exec();
}

QTreeWidget *TPackagesWindow::List() const
{
    return FUi->packageList;
}

QPushButton *TPackagesWindow::AddButton() const
{
    return FUi->addButton;
}

QPushButton *TPackagesWindow::RemoveButton() const
{
    return FUi->removeButton;
}

QPushButton *TPackagesWindow::CopyButton() const
{
    return FUi->copyButton;
}

QAction *TPackagesWindow::CopyAction() const
{
    return FUi->copyAction;
}

QLabel *TPackagesWindow::Details() const
{
    return FUi->packageDetails;
}

void TPackagesWindow::Fill()
{
    // The current row is remembered by a copy of its file name, since clear() deletes the items
    // and indices may have shifted by the time the list is rebuilt.
    const QTreeWidgetItem *current = FUi->packageList->currentItem();
    const QString currentFile = current ? current->text(colFile) : QString();
    FFilling = true;
    FRows = PackageRows(FIde.Packages());
    QTreeWidget *list = FUi->packageList;
    list->clear();
    int loaded = 0;
    int failed = 0;
    // The palette's disabled grey is too faint to read (1.86:1 on white in Fusion): keep it grey,
    // darkened or lightened just enough to reach the contrast a text needs.
    const QColor grey = WithContrast(list->palette().color(QPalette::Disabled, QPalette::Text),
                                     list->palette().color(QPalette::Base));
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const QIcon information = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    QTreeWidgetItem *again = nullptr;
    for (const TPackageRow &row : FRows) {
        if (row.Loaded) ++loaded;
        // Both states get the warning icon and count as failed; a "Not loaded" row has a reason
        // too, but gets the information icon.
        const bool failure = row.State == u"Failed"_s || row.State == u"Skipped"_s;
        if (failure) ++failed;
        auto *item = new QTreeWidgetItem(list, {row.Package, row.State, row.Reason, row.FileName});
        for (int column = 0; column < colCount; ++column) {
            item->setToolTip(column, item->text(column));
            if (!row.Loaded) item->setForeground(column, grey);
        }
        if (!row.Reason.isEmpty()) item->setIcon(colPackage, failure ? warning : information);
        // Items are user-checkable by default, so the flag is taken off every row and given back
        // only to switchable ones.
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
        if (row.Switchable) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(colPackage, row.SwitchedOn ? Qt::Checked : Qt::Unchecked);
            item->setToolTip(
                colPackage,
                Format(u"%s: %s"_s,
                       {row.Package, row.SwitchedOn ? u"loaded when the IDE starts"_s
                                                    : u"not loaded when the IDE starts"_s}));
        }
        if (!currentFile.isEmpty() && row.FileName == currentFile) again = item;
    }
    // The first number counts packages only, while the last also counts skipped files and folders.
    // With 10 packages, 8 of them loaded and 1 failed, plus 1 skipped file, it reads "10 packages,
    // 8 loaded; 2 failed or skipped."
    FUi->packagesSummary->setText(
        Format(u"%d packages, %d loaded; %d failed or skipped.%s"_s,
               {FIde.Packages().Count(), loaded, failed,
                FIde.Installed().Kept()
                    ? QString()
                    : u" Started with --package-dir: changes last for this session."_s}));
    // Columns as wide as their contents; a long reason is cut (each cell's tooltip, the
    // details below and what is copied hold all of it), so the file stays in view.
    const QFontMetrics metrics = list->fontMetrics();
    for (int column = 0; column < colCount; ++column)
        list->resizeColumnToContents(column);
    // The cap applies only to a wider column: at an average character width of 7 pixels the limit
    // is 294, so a column of 500 shrinks to 294 and one of 200 stays.
    const int reasonLimit = 42 * metrics.averageCharWidth();
    if (list->columnWidth(colReason) > reasonLimit) list->setColumnWidth(colReason, reasonLimit);
    if (again) list->setCurrentItem(again);
    FFilling = false;
    // Called outright because the current item may not have changed, as with an empty list, and
    // the details and the Remove button must still match the new rows.
    CurrentChanged();
}

void TPackagesWindow::CurrentChanged()
{
    QTreeWidgetItem *current = FUi->packageList->currentItem();
    const int index = current ? FUi->packageList->indexOfTopLevelItem(current) : -1;
    // Works only while items stand in the order of FRows; sorting the tree would pair an item with
    // another row's data.
    const TPackageRow *row = index < 0 ? nullptr : &FRows[std::size_t(index)];
    FUi->packageDetails->setText(row ? row->Details() : QString());
    // Rows from Count() on are skipped files and folders: they show details but have no package to
    // remove. The test also keeps Package(index) within its range.
    const bool isPackage = row && index < FIde.Packages().Count();
    FUi->removeButton->setEnabled(isPackage && !FIde.Packages().Package(index).OwnPackage);
}

void TPackagesWindow::SwitchChanged(QTreeWidgetItem *item)
{
    if (FFilling) return;
    const int index = FUi->packageList->indexOfTopLevelItem(item);
    if (index < 0 || index >= FIde.Packages().Count() || !FRows[std::size_t(index)].Switchable)
        return;
    const bool on = item->checkState(colPackage) == Qt::Checked;
    // Other changes to an item, such as its tooltip or icon, raise the same signal; only a box
    // that differs from the stored row is a request.
    if (on == FRows[std::size_t(index)].SwitchedOn) return;
    // Filled again afterwards even when the change failed, so the box shows the truth.
    struct TRefill {
        TPackagesWindow *Window;
        ~TRefill()
        {
            // Put off until control is back in the event loop, because Fill deletes the very item
            // whose change is still being signalled. Window is the timer's context object, so the
            // call is dropped if the window is destroyed first.
            QTimer::singleShot(0, Window, [w = Window] { w->Fill(); });
        }
    } refill{this};
    FIde.SetPackageSwitchedOn(index, on);
}

void TPackagesWindow::AddPackage()
{
    // The dialog opens in the folder of the package with the highest index, which is the one added
    // last if any was added after the scan.
    const QString folder =
        FIde.Packages().Count() > 0
            ? QFileInfo(FIde.Packages().Package(FIde.Packages().Count() - 1).File.FileName).path()
            : QString();
    QFileDialog dialog(this, u"Add Design Package"_s, folder, u"Package modules (*.bpl)"_s);
    dialog.setObjectName(u"addPackageDialog"_s);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    AddPackageFile(dialog.selectedFiles().constFirst());
}

void TPackagesWindow::AddPackageFile(const QString &fileName)
{
    // The destructor refills the list whether InstallPackage returns or raises, so the rows show
    // what the manager then holds. It can do so at once, unlike in SwitchChanged, as no item's
    // signal is being handled.
    struct TRefill {
        TPackagesWindow *Window;
        QString FileName;
        ~TRefill()
        {
            Window->Fill();
            // Fill has just restored the earlier current row; this moves to the new one if it is
            // listed. The file column is matched as a whole against the absolute path, so
            // "pkgs/a.bpl" chosen from /work is looked up as "/work/pkgs/a.bpl".
            const QList<QTreeWidgetItem *> items = Window->FUi->packageList->findItems(
                QFileInfo(FileName).absoluteFilePath(), Qt::MatchExactly, colFile);
            if (!items.isEmpty()) Window->FUi->packageList->setCurrentItem(items.constFirst());
        }
    } refill{this, fileName};
    FIde.InstallPackage(fileName);
}

void TPackagesWindow::RemoveCurrent()
{
    QTreeWidgetItem *current = FUi->packageList->currentItem();
    const int index = current ? FUi->packageList->indexOfTopLevelItem(current) : -1;
    if (index < 0 || index >= FIde.Packages().Count()) return;
    FIde.RemovePackage(index);
    // Packages after the removed one move up by one, so the rows must be rebuilt before another
    // index is taken from the list: after removing 2, the former 3 is 2.
    Fill();
}

bool TPackagesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FUi->packageList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        Guarded([this] { CopySelection(); });
        // Reporting the key as handled keeps the view from running its own copy, which would
        // replace the text just put on the clipboard.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString TPackagesWindow::SelectedText() const
{
    QStringList lines;
    // Walks the rows from the top, so the lines come in the order shown and not in the order they
    // were selected. The text comes from FRows, so a reason cut off in its column is copied whole.
    for (int i = 0; i < FUi->packageList->topLevelItemCount(); ++i)
        if (FUi->packageList->topLevelItem(i)->isSelected())
            lines.append(FRows[std::size_t(i)].Text());
    // No selection gives an empty string without the final line break, which is how CopySelection
    // knows to leave the clipboard alone.
    if (lines.isEmpty()) return {};
    return lines.join(u'\n') + u'\n';
}

void TPackagesWindow::CopySelection()
{
    const QString text = SelectedText();
    if (text.isEmpty()) return;
    QGuiApplication::clipboard()->setText(text);
}
