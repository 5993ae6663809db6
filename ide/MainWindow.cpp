/*
 * Shows the state of the package manager: the package list, the problems, the counts, the
 * component palette and a Help item for each menu expert. The window holds a reference to the
 * manager and reads it afresh on each refresh. RefreshPackages redraws all but the Help menu and
 * the start-up time, RefreshHelpMenu rebuilds the experts' items, and PackagesChanged drops the
 * items of experts that are gone. FWizardItems ties each item to its expert by id, not by pointer,
 * so an item does not keep an expert alive.
 */
#include "MainWindow.hpp"

#include "AboutBox.hpp"
#include "AboutBoxServices.hpp"
#include "ComponentPalette.hpp"
#include "OwnedString.hpp"
#include "PackageListModel.hpp"
#include "PackageManager.hpp"

#include <vcl/Forms.hpp>

#include "ui_MainWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

using namespace Qt::StringLiterals;

TMainWindow::TMainWindow(TPackageManager &packages, TAboutBoxServices &aboutBox)
    : FUi(std::make_unique<Ui::TMainWindow>()), FPackages(packages), FAboutBox(aboutBox),
      FModel(new TPackageListModel(this))
{
    // Creates the widgets that FUi points to, so it has to run before any of them is used.
    FUi->setupUi(this);
    FUi->packageView->setModel(FModel);
    ShowPackageColumns(*FUi->packageView);
    resizeDocks({FUi->messagesDock}, {7 * fontMetrics().lineSpacing()}, Qt::Vertical);
    connect(FUi->messageList, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        // FillMessages stored the file name under this role. A line without one, such as the one
        // saying that there were no problems, does nothing when activated.
        const QString file = item->data(Qt::UserRole).toString();
        if (!file.isEmpty()) Guarded([this, file] { ShowPackages(file); });
    });
    // Without an application object the title stays empty.
    setWindowTitle(Application ? Application->Title() : QString());

    // Closing the main window ends the IDE, as Exit does: the application's loop quits once
    // its last window is closed, and the IDE shuts down after it.
    connect(FUi->exitItem, &QAction::triggered, this, [this] { close(); });
    connect(FUi->packagesItem, &QAction::triggered, this,
            [this] { Guarded([this] { ShowPackages(); }); });
    connect(FUi->aboutItem, &QAction::triggered, this,
            [this] { Guarded([this] { ShowAbout(); }); });
    // Rebuilt each time the menu opens, because an expert may change its caption or state at any
    // moment without telling the window.
    connect(FUi->helpMenu, &QMenu::aboutToShow, this, [this] { RefreshHelpMenu(); });

    FPalette = new TComponentPalette;
    FUi->desktopLayout->insertWidget(0, FPalette);
    const auto addCount = [this](const QString &name) {
        auto *label = new QLabel;
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        FUi->statusBar->addPermanentWidget(label);
        return label;
    };
    FReady = new QLabel;
    FReady->setObjectName(u"readyTime"_s);
    // The label shows the name of a package, which must not be read as markup.
    FReady->setTextFormat(Qt::PlainText);
    FUi->statusBar->addWidget(FReady, 1);
    FLoaded = addCount(u"loadedCount"_s);
    FKnown = addCount(u"knownCount"_s);
    FFailed = addCount(u"failedCount"_s);
}

// Defined here, where ui_MainWindow.h makes the type behind FUi complete; its unique_ptr needs
// that to delete it.
TMainWindow::~TMainWindow() = default;

QMenu *TMainWindow::FileMenu() const
{
    return FUi->fileMenu;
}

QAction *TMainWindow::ExitItem() const
{
    return FUi->exitItem;
}

QMenu *TMainWindow::ComponentMenu() const
{
    return FUi->componentMenu;
}

QAction *TMainWindow::PackagesItem() const
{
    return FUi->packagesItem;
}

QMenu *TMainWindow::HelpMenu() const
{
    return FUi->helpMenu;
}

QAction *TMainWindow::AboutItem() const
{
    return FUi->aboutItem;
}

void TMainWindow::ClearWizardItems()
{
    // Deleting an action also takes it out of the menu.
    for (const TWizardItem &item : FWizardItems)
        delete item.Action;
    FWizardItems.clear();
}

void TMainWindow::RefreshHelpMenu()
{
    ClearWizardItems();
    // A copy: an expert's answers may register or release experts.
    const std::vector<TWizardRegistration> wizards = FPackages.Wizards();
    for (const TWizardRegistration &registration : wizards) {
        bool isMenuWizard = false;
        QString text;
        TWizardState state;
        Guarded([&] {
            // The expert's methods run as code of the package that registered it. The caption is
            // copied before the call returns, so the action does not depend on a string of the
            // package.
            FPackages.CallPackageCode(registration.Owner, [&] {
                const auto menuWizard = Supports<IOTAMenuWizard>(registration.Wizard);
                if (!menuWizard) return;
                text = OwnedCopy(menuWizard->GetMenuText());
                state = menuWizard->GetState();
                // Set last, so an expert that is no menu expert, or that raises while giving its
                // caption or state, gets no item.
                isMenuWizard = true;
            });
        });
        if (!isMenuWizard) continue;
        auto *action = new QAction(text, FUi->helpMenu);
        action->setEnabled(state.Contains(wsEnabled));
        // An item is checkable only while its expert reports wsChecked; the next rebuild picks up
        // a change.
        action->setCheckable(state.Contains(wsChecked));
        action->setChecked(state.Contains(wsChecked));
        // The connection keeps the id alone, since the registration is a local copy and the expert
        // may be released while the item exists.
        const int id = registration.Id;
        connect(action, &QAction::triggered, this,
                [this, id] { Guarded([this, id] { FPackages.ExecuteWizard(id); }); });
        // Each item goes directly before the separator, so the items keep the order in which the
        // manager lists the experts.
        FUi->helpMenu->insertAction(FUi->aboutSeparator, action);
        FWizardItems.push_back({action, id});
    }
}

QAction *TMainWindow::FindHelpItem(const QString &text) const
{
    // Ampersands are removed from both sides, so "&Export..." is found as "Export...". Of several
    // items with the same caption the first one wins.
    const auto plain = [](QString s) { return s.remove(u'&'); };
    for (const TWizardItem &item : FWizardItems)
        if (plain(item.Action->text()) == plain(text)) return item.Action;
    return nullptr;
}

int TMainWindow::WizardIdOf(const QAction *item) const
{
    for (const TWizardItem &wizardItem : FWizardItems)
        if (wizardItem.Action == item) return wizardItem.WizardId;
    // 0 stands for an action that belongs to no expert, such as About.
    return 0;
}

void TMainWindow::ShowPackages(const QString &currentFile)
{
    if (!OnShowPackages) return;
    // What was switched on or off there is shown here too, once it closes.
    struct TRefresh {
        TMainWindow *Window;
        // Done in a destructor so that the list is refreshed even when OnShowPackages raises.
        ~TRefresh() { Window->RefreshPackages(); }
    } refresh{this};
    OnShowPackages(currentFile);
}

QTreeView *TMainWindow::PackageView() const
{
    return FUi->packageView;
}

QListWidget *TMainWindow::MessageList() const
{
    return FUi->messageList;
}

void TMainWindow::ShowAbout()
{
    TAboutBox::Execute(FAboutBox.Entries(), this);
}

void TMainWindow::FillMessages()
{
    QListWidget *list = FUi->messageList;
    list->clear();
    const auto add = [list](const QString &text, const QString &file) {
        QString line = text;
        // A list row shows one line; the tooltip keeps the text with its line breaks.
        line.replace(u'\n', u' ');
        auto *item = new QListWidgetItem(line, list);
        item->setToolTip(text);
        item->setData(Qt::UserRole, file);
        // Only problems tied to a file get the warning icon, and these are the rows that open the
        // packages window.
        if (!file.isEmpty())
            item->setIcon(list->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    };
    for (const TPackageProblem &problem : FPackages.Problems())
        add(problem.Text(), problem.FileName);
    if (list->count() == 0) add(u"No problems were found while starting."_s, {});
}

void TMainWindow::RefreshPackages()
{
    QTreeView *view = FUi->packageView;
    FModel->SetNotLoadedColour(NotLoadedColour(*view));
    const QModelIndex current = view->currentIndex();
    // Remembered by file name, because SetRows replaces the rows and the same row number may then
    // mean another package.
    const QString currentFile =
        current.isValid() ? FModel->Rows()[std::size_t(current.row())].FileName : QString();
    FModel->SetRows(PackageRows(FPackages));
    // A negative row means that the package is no longer listed, and no row is selected in its
    // place.
    if (const int row = FModel->RowOfFile(currentFile); row >= 0)
        view->setCurrentIndex(FModel->index(row, 0));
    // Waits for the first refresh that has rows, as there is nothing to measure before.
    if (!FColumnsSized && FModel->rowCount() > 0) {
        // Once: the user's widths stay, and a refresh does not measure every row again.
        SizePackageColumns(*view, 60);
        FColumnsSized = true;
    }
    FillMessages();

    int loaded = 0;
    int failed = 0;
    // A package without errors that is not loaded, such as one switched off, counts as neither.
    // With 10 known, 7 loaded, 1 failed and 2 switched off, the bar shows 7, 10 and 1.
    for (int i = 0; i < FPackages.Count(); ++i) {
        const TPackage &package = FPackages.Package(i);
        if (package.Loaded)
            ++loaded;
        else if (!package.InfoError.isEmpty() || !package.LoadError.isEmpty())
            ++failed;
    }
    FLoaded->setText(Format(u"Loaded: %d"_s, {loaded}));
    FKnown->setText(Format(u"Known: %d"_s, {FPackages.Count()}));
    FFailed->setText(Format(u"Failed: %d"_s, {failed}));
    FPalette->SetPages(PaletteContents(FPackages));
}

void TMainWindow::ShowStartupTime()
{
    const TStartupProfile &profile = FPackages.StartupProfile();
    QString text = ReadyText(profile.ReadyNs());
    const std::vector<const TPackageStart *> ranked = profile.Ranked();
    // Without any package timings the label shows the ready time alone and gets no tooltip.
    if (!ranked.empty()) {
        const TPackageStart &slowest = *ranked.front();
        const QString own = DurationText(slowest.ExclusiveNs());
        text = Format(u"%s; slowest package: %s (%s)"_s, {text, slowest.Package, own});
        FReady->setToolTip(Format(u"From the start of the process until the main window was "
                                  u"shown. %s took longest to start by itself (%s; with the "
                                  u"packages it required: %s): see Component > Install "
                                  u"Packages..."_s,
                                  {slowest.Package, own, DurationText(slowest.InclusiveNs)}));
    }
    FReady->setText(text);
}

void TMainWindow::PackagesChanged()
{
    // Runs after a change in the manager, through the hook set by THostIDE::Start. An item left
    // behind by a released expert would ask ExecuteWizard for an id that is no longer registered.
    const auto &wizards = FPackages.Wizards();
    for (auto it = FWizardItems.begin(); it != FWizardItems.end();) {
        const bool registered =
            std::any_of(wizards.begin(), wizards.end(),
                        [&](const TWizardRegistration &w) { return w.Id == it->WizardId; });
        if (registered) {
            ++it;
        } else {
            delete it->Action;
            // erase returns the item after the removed one, so the iterator moves on by itself
            // only in the other branch.
            it = FWizardItems.erase(it);
        }
    }
    // Start-up loads many packages one after the other; the IDE refreshes once before showing.
    if (isVisible()) RefreshPackages();
}
