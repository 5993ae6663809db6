/*
 * Lists the IDE's packages in a dialog and lets the user switch, add, remove and copy them. Fill
 * reads the rows from the package manager into FModel, and the view shows them through the sorting
 * proxy FSorted. A view index therefore has to pass through RowOf before it can pick a row of
 * FModel or a package. Model rows below Packages().Count() are package indexes too; rows from
 * there on are not packages. Switching, adding and removing change the IDE first and then fill the
 * list again.
 */
#include "PackagesWindow.hpp"

#include "HostIDE.hpp"
#include "PackageManager.hpp"

#include "ui_PackagesWindow.h"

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
#include <QSortFilterProxyModel>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

TPackagesWindow::TPackagesWindow(THostIDE &ide, QWidget *parent)
    : QDialog(parent), FUi(std::make_unique<Ui::TPackagesWindow>()), FIde(ide),
      FModel(new TPackageListModel(this)), FSorted(new QSortFilterProxyModel(this))
{
    FUi->setupUi(this);
    FSorted->setSourceModel(FModel);
    FSorted->setSortRole(TPackageListModel::SortRole);
    FUi->packageList->setModel(FSorted);
    ShowPackageColumns(*FUi->packageList);
    // In the IDE's order until a column is chosen.
    FUi->packageList->header()->setSortIndicator(-1, Qt::AscendingOrder);
    // Enabling sorting sorts at once by the header's indicator, which Qt sets to the first column
    // by default, so the indicator has to be cleared before this.
    FUi->packageList->setSortingEnabled(true);
    FModel->OnSwitch = [this](int row, bool on) { Guarded([&] { SwitchChanged(row, on); }); };
    FUi->packageDetails->setMinimumHeight(3 * FUi->packageDetails->fontMetrics().lineSpacing());
    FUi->packageList->addAction(FUi->copyAction);
    // An item view copies only its current cell on Ctrl+C; this list copies the selected rows.
    FUi->packageList->installEventFilter(this);

    // The view gets its selection model from setModel, so this connection has to come after it;
    // another setModel would bring a new selection model without the connection.
    connect(FUi->packageList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { CurrentChanged(); });
    connect(FUi->copyAction, &QAction::triggered, this,
            [this] { Guarded([this] { CopySelection(); }); });
    connect(FUi->copyButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { CopySelection(); }); });
    connect(FUi->addButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { AddPackage(); }); });
    connect(FUi->removeButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { RemoveCurrent(); }); });
    connect(FUi->exportProfileButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { ExportProfile(); }); });
    connect(FUi->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    FUi->addButton->setToolTip(
        u"Installs a package file: a design-time package is loaded at once"_s);
    FUi->removeButton->setToolTip(
        u"Unloads the selected package and takes it out of the installed packages"_s);
    FUi->exportProfileButton->setToolTip(
        u"Saves what each package's start cost as a trace (Trace Event Format JSON), for "
        u"Perfetto or chrome://tracing"_s);
    Fill();
    // Needs the rows from Fill. The index is the proxy's, as the view knows no other; Execute may
    // move it to another row afterwards.
    if (FSorted->rowCount() > 0) FUi->packageList->setCurrentIndex(FSorted->index(0, 0));
    FUi->packageList->setFocus();
}

TPackagesWindow::~TPackagesWindow() = default;

void TPackagesWindow::Execute(THostIDE &ide, QWidget *parent, const QString &currentFile)
{
    const auto window = std::make_unique<TPackagesWindow>(ide, parent);
    // The result is ignored: for a file that is not listed, the first row stays current.
    if (!currentFile.isEmpty()) window->SetCurrentFile(currentFile);
    window->exec();
}

QTreeView *TPackagesWindow::List() const
{
    return FUi->packageList;
}

bool TPackagesWindow::SetCurrentFile(const QString &fileName)
{
    const int row = FModel->RowOfFile(fileName);
    if (row < 0) return false;
    // The row was found in the model, but the view needs the place where the proxy shows it.
    const QModelIndex index = FSorted->mapFromSource(FModel->index(row, 0));
    FUi->packageList->setCurrentIndex(index);
    FUi->packageList->scrollTo(index);
    return true;
}

int TPackagesWindow::CurrentRow() const
{
    return RowOf(FUi->packageList->currentIndex());
}

// With the list sorted, its top line may be model row 7, and then this returns 7. An invalid index
// maps to an invalid one, which gives -1.
int TPackagesWindow::RowOf(const QModelIndex &shown) const
{
    const QModelIndex source = FSorted->mapToSource(shown);
    return source.isValid() ? source.row() : -1;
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

QPushButton *TPackagesWindow::ExportProfileButton() const
{
    return FUi->exportProfileButton;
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
    // Remembers the file rather than the row number, because adding or removing a package can
    // shift the rows. It has to be read before SetRows replaces them.
    const int currentRow = CurrentRow();
    const QString currentFile =
        currentRow < 0 ? QString() : FModel->Rows()[std::size_t(currentRow)].FileName;
    QTreeView *list = FUi->packageList;
    FModel->SetNotLoadedColour(NotLoadedColour(*list));
    FModel->SetRows(PackageRows(FIde.Packages()));
    int loaded = 0;
    int failed = 0;
    // Counts rows, while the total shown is the package manager's count. A failed row that is not
    // a package raises the failed figure but not the total.
    for (const TPackageRow &row : FModel->Rows()) {
        if (row.Loaded) ++loaded;
        if (row.Failure()) ++failed;
    }
    FUi->packagesSummary->setText(
        Format(u"%d packages, %d loaded; %d failed or skipped.%s"_s,
               {FIde.Packages().Count(), loaded, failed,
                FIde.Installed().Kept()
                    ? QString()
                    : u" Started with --package-dir: changes last for this session."_s}));
    // The details below and what is copied hold a reason the column cuts, too.
    SizePackageColumns(*list, 42);
    if (!currentFile.isEmpty()) SetCurrentFile(currentFile);
    // Called directly because currentChanged stays silent when the current index is the same,
    // though the row's contents may have changed.
    CurrentChanged();
}

void TPackagesWindow::CurrentChanged()
{
    const int index = CurrentRow();
    // Points into the model's rows, so it must not be kept past the next SetRows.
    const TPackageRow *row = index < 0 ? nullptr : &FModel->Rows()[std::size_t(index)];
    const QString start = row ? row->StartDetails() : QString();
    FUi->packageDetails->setText(!row              ? QString()
                                 : start.isEmpty() ? row->Details()
                                                   : Format(u"%s\n%s"_s, {row->Details(), start}));
    // With no current row this is false, which also keeps the next line from asking for package
    // -1. The IDE's own package cannot be removed.
    const bool isPackage = row && index < FIde.Packages().Count();
    FUi->removeButton->setEnabled(isPackage && !FIde.Packages().Package(index).OwnPackage);
}

void TPackagesWindow::SwitchChanged(int row, bool on)
{
    if (row < 0 || row >= FIde.Packages().Count()) return;
    // Filled again afterwards even when the change failed, so the box shows the truth; once the
    // view is done with the click that changed it.
    struct TRefill {
        // The destructor also runs when SetPackageSwitchedOn raises; the exception then travels on
        // to Guarded in the OnSwitch handler.
        TPackagesWindow *Window;
        ~TRefill()
        {
            // Copies the pointer, as the struct is gone when the timer fires. With Window as the
            // context object, Qt drops the call if the window is destroyed first.
            QTimer::singleShot(0, Window, [w = Window] { w->Fill(); });
        }
    } refill{this};
    FIde.SetPackageSwitchedOn(row, on);
}

void TPackagesWindow::AddPackage()
{
    // Starts in the folder of the last package's file, or with no folder given when there are no
    // packages.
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
    // Refills at once, without a timer, when InstallPackage returns or raises, so a failed attempt
    // is shown as well. Fill comes first because SetCurrentFile searches the rows it has just
    // read.
    struct TRefill {
        TPackagesWindow *Window;
        QString FileName;
        ~TRefill()
        {
            Window->Fill();
            Window->SetCurrentFile(QFileInfo(FileName).absoluteFilePath());
        }
    } refill{this, fileName};
    FIde.InstallPackage(fileName);
}

void TPackagesWindow::RemoveCurrent()
{
    const int index = CurrentRow();
    // Repeats the range check because callers can get here without the button, whose enabled state
    // covers only clicks.
    if (index < 0 || index >= FIde.Packages().Count()) return;
    FIde.RemovePackage(index);
    Fill();
}

bool TPackagesWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FUi->packageList && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        Guarded([this] { CopySelection(); });
        // Returning true ends the event here, so the view's own copy of one cell does not
        // overwrite the clipboard.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

QString TPackagesWindow::SelectedText() const
{
    QStringList lines;
    const QItemSelectionModel *selection = FUi->packageList->selectionModel();
    // Walks the proxy's rows to keep the order shown. A row counts only when it is selected across
    // its columns.
    for (int i = 0; i < FSorted->rowCount(); ++i)
        if (selection->isRowSelected(i))
            lines.append(FModel->Rows()[std::size_t(RowOf(FSorted->index(i, 0)))].Text());
    // Without this an empty selection would give a lone line break, and CopySelection would
    // replace the clipboard with it. Two rows "a" and "b" give "a", "b" and a line break after
    // each.
    if (lines.isEmpty()) return {};
    return lines.join(u'\n') + u'\n';
}

void TPackagesWindow::CopySelection()
{
    const QString text = SelectedText();
    if (text.isEmpty()) return;
    QGuiApplication::clipboard()->setText(text);
}

void TPackagesWindow::ExportProfile()
{
    QFileDialog dialog(this, u"Export Start-up Profile"_s, u"startup-profile.json"_s,
                       u"Trace Event Format (*.json)"_s);
    dialog.setObjectName(u"exportProfileDialog"_s);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets this one: "start" becomes "start.json".
    dialog.setDefaultSuffix(u"json"_s);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    ExportProfileFile(dialog.selectedFiles().constFirst());
}

void TPackagesWindow::ExportProfileFile(const QString &fileName)
{
    FIde.Packages().StartupProfile().SaveTrace(fileName);
}
