#include "PackagesWindow.hpp"

#include "PackageManager.hpp"

#include <vcl/Controls.hpp>
#include <vcl/Forms.hpp>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

enum TColumn { colPackage, colState, colReason, colFile, colCount };

// An item view copies only its current cell on Ctrl+C; this list copies the selected rows.
class TPackageList final : public QTreeWidget {
public:
    std::function<void()> OnCopy;

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->matches(QKeySequence::Copy) && OnCopy) {
            OnCopy();
            event->accept();
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }
};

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
        row.State = package.Loaded         ? u"Loaded"_s
                    : row.Reason.isEmpty() ? u"Not loaded"_s
                                           : u"Failed"_s;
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

TPackagesWindow::TPackagesWindow(const TPackageManager &packages, QWidget *parent)
    : QDialog(parent), FRows(PackageRows(packages))
{
    setObjectName(u"packagesWindow"_s);
    setWindowTitle(u"Packages"_s);
    resize(960, 460);
    auto *layout = new QVBoxLayout(this);

    int loaded = 0;
    int failed = 0;
    for (const TPackageRow &row : FRows) {
        if (row.Loaded) ++loaded;
        if (!row.Loaded && !row.Reason.isEmpty()) ++failed;
    }
    auto *summary = new QLabel(Format(u"%d packages, %d loaded; %d failed or skipped."_s,
                                      {packages.Count(), loaded, failed}));
    summary->setObjectName(u"packagesSummary"_s);
    layout->addWidget(summary);

    auto *list = new TPackageList;
    FList = list;
    FList->setObjectName(u"packageList"_s);
    FList->setColumnCount(colCount);
    FList->setHeaderLabels({u"Package"_s, u"State"_s, u"Reason"_s, u"File"_s});
    FList->setRootIsDecorated(false);
    FList->setUniformRowHeights(true);
    FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The whole text is in each cell's tooltip, in the details below and in what is copied.
    FList->setTextElideMode(Qt::ElideRight);
    const QColor grey = FList->palette().color(QPalette::Disabled, QPalette::Text);
    const QIcon warning = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    for (const TPackageRow &row : FRows) {
        auto *item = new QTreeWidgetItem(FList, {row.Package, row.State, row.Reason, row.FileName});
        for (int column = 0; column < colCount; ++column) {
            item->setToolTip(column, item->text(column));
            if (!row.Loaded) item->setForeground(column, grey);
        }
        if (!row.Reason.isEmpty()) item->setIcon(colPackage, warning);
    }
    for (int column : {colPackage, colState})
        FList->resizeColumnToContents(column);
    FList->header()->resizeSection(colReason, 480);
    layout->addWidget(FList, 1);

    FDetails = new QLabel;
    FDetails->setObjectName(u"packageDetails"_s);
    FDetails->setTextFormat(Qt::PlainText);
    FDetails->setWordWrap(true);
    FDetails->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FDetails->setMinimumHeight(3 * FDetails->fontMetrics().lineSpacing());
    FDetails->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(FDetails);
    connect(FList, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        const int index = current ? FList->indexOfTopLevelItem(current) : -1;
        FDetails->setText(index < 0 ? QString() : FRows[std::size_t(index)].Details());
    });
    if (FList->topLevelItemCount() > 0) FList->setCurrentItem(FList->topLevelItem(0));

    FCopyAction = new QAction(u"&Copy"_s, FList);
    FCopyAction->setShortcut(QKeySequence::Copy);
    FCopyAction->setShortcutContext(Qt::WidgetShortcut);
    FList->addAction(FCopyAction);
    FList->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(FCopyAction, &QAction::triggered, this,
            [this] { Guarded([this] { CopySelection(); }); });
    list->OnCopy = [this] { Guarded([this] { CopySelection(); }); };

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    FCopyButton = buttons->addButton(u"&Copy"_s, QDialogButtonBox::ActionRole);
    FCopyButton->setObjectName(u"copyButton"_s);
    FCopyButton->setAutoDefault(false);
    connect(FCopyButton, &QPushButton::clicked, this,
            [this] { Guarded([this] { CopySelection(); }); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    FList->setFocus();
}

void TPackagesWindow::Execute(const TPackageManager &packages, QWidget *parent)
{
    const auto window = std::make_unique<TPackagesWindow>(packages, parent);
    window->exec();
}

QString TPackagesWindow::SelectedText() const
{
    QStringList lines;
    for (int i = 0; i < FList->topLevelItemCount(); ++i)
        if (FList->topLevelItem(i)->isSelected()) lines.append(FRows[std::size_t(i)].Text());
    if (lines.isEmpty()) return {};
    return lines.join(u'\n') + u'\n';
}

void TPackagesWindow::CopySelection()
{
    const QString text = SelectedText();
    if (text.isEmpty()) return;
    QGuiApplication::clipboard()->setText(text);
}
