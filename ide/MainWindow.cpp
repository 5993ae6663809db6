/*
 * Builds the main window from its Ui form and keeps its Help menu, summary and counters in step
 * with the package manager. The Help menu's expert items are rebuilt as the menu opens, by asking
 * each registered expert for its text and state, and a click passes the expert's id back to the
 * manager. FWizardItems links each such action to its id. PackagesChanged only drops the items of
 * experts no longer registered, then refreshes the summary if the window is visible.
 * RefreshSummary reads the manager afresh and also refreshes the palette.
 */
#include "MainWindow.hpp"

#include "AboutBox.hpp"
#include "AboutBoxServices.hpp"
#include "ComponentPalette.hpp"
#include "MessageText.hpp"
#include "OwnedString.hpp"
#include "PackageManager.hpp"

#include <vcl/Forms.hpp>

#include "ui_MainWindow.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>

using namespace Qt::StringLiterals;

TMainWindow::TMainWindow(TPackageManager &packages, TAboutBoxServices &aboutBox)
    : FUi(std::make_unique<Ui::TMainWindow>()), FPackages(packages), FAboutBox(aboutBox)
{
    // Creates the widgets and actions that the rest of the constructor uses through FUi, so it has
    // to run first.
    FUi->setupUi(this);
    // Application may be null, in which case the title stays empty.
    setWindowTitle(Application ? Application->Title() : QString());

    // Closing the main window ends the IDE, as Exit does: the application's loop quits once
    // its last window is closed, and the IDE shuts down after it.
    connect(FUi->exitItem, &QAction::triggered, this, [this] { close(); });
    connect(FUi->packagesItem, &QAction::triggered, this,
            [this] { Guarded([this] { ShowPackages(); }); });
    connect(FUi->aboutItem, &QAction::triggered, this,
            [this] { Guarded([this] { ShowAbout(); }); });
    connect(FUi->helpMenu, &QMenu::aboutToShow, this, [this] { RefreshHelpMenu(); });

    // The palette and the three labels must exist before RefreshSummary runs at the end, since it
    // writes to all of them.
    FPalette = std::make_unique<TComponentPalette>(FUi->componentPalette, FPackages);
    const auto addCount = [this](const QString &name) {
        // Created without a parent; addPermanentWidget hands it to the status bar, which then
        // deletes it.
        auto *label = new QLabel;
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        FUi->statusBar->addPermanentWidget(label);
        return label;
    };
    FLoaded = addCount(u"loadedCount"_s);
    FKnown = addCount(u"knownCount"_s);
    FFailed = addCount(u"failedCount"_s);
    RefreshSummary();
}

// Defined here because the header only forward-declares Ui::TMainWindow and TComponentPalette, and
// unique_ptr needs the complete types to delete them. The palette object goes while the tab widget
// it was given still exists, as child widgets are deleted later by the base class.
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

QTabWidget *TMainWindow::Palette() const
{
    return FUi->componentPalette;
}

void TMainWindow::ClearWizardItems()
{
    // Deleting an action also takes it out of the menu. The list must be cleared along with it, or
    // FindHelpItem would read deleted actions.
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
        // Set last inside the call below, so an expert that is not a menu expert, or whose text or
        // state could not be obtained, gets no item.
        bool isMenuWizard = false;
        QString text;
        TWizardState state;
        Guarded([&] {
            FPackages.CallPackageCode(registration.Owner, [&] {
                const auto menuWizard = Supports<IOTAMenuWizard>(registration.Wizard);
                if (!menuWizard) return;
                // The text outlives this call in a QAction, possibly longer than the package stays
                // loaded, hence the copy.
                text = OwnedCopy(menuWizard->GetMenuText());
                state = menuWizard->GetState();
                isMenuWizard = true;
            });
        });
        if (!isMenuWizard) continue;
        auto *action = new QAction(text, FUi->helpMenu);
        action->setEnabled(state.Contains(wsEnabled));
        // Only a checked expert gets a check mark; with wsEnabled alone the item is an ordinary
        // one.
        action->setCheckable(state.Contains(wsChecked));
        action->setChecked(state.Contains(wsChecked));
        // The action outlives the local copy of the registrations, so the handler captures the id
        // by value and not a reference to the registration.
        const int id = registration.Id;
        connect(action, &QAction::triggered, this,
                [this, id] { Guarded([this, id] { FPackages.ExecuteWizard(id); }); });
        // Each item goes directly before the separator, which keeps the experts in the manager's
        // order.
        FUi->helpMenu->insertAction(FUi->aboutSeparator, action);
        FWizardItems.push_back({action, id});
    }
}

QAction *TMainWindow::FindHelpItem(const QString &text) const
{
    // Marks are removed on both sides, so "&Demo" finds "Demo". Case still counts, and the first
    // match wins.
    const auto plain = [](QString s) { return s.remove(u'&'); };
    for (const TWizardItem &item : FWizardItems)
        if (plain(item.Action->text()) == plain(text)) return item.Action;
    return nullptr;
}

int TMainWindow::WizardIdOf(const QAction *item) const
{
    // Compares pointers only and never reads through item, so null simply gives 0.
    for (const TWizardItem &wizardItem : FWizardItems)
        if (wizardItem.Action == item) return wizardItem.WizardId;
    return 0;
}

void TMainWindow::ShowPackages()
{
    // Does nothing until OnShowPackages has been set.
    if (OnShowPackages) OnShowPackages();
}

void TMainWindow::ShowAbout()
{
    TAboutBox::Execute(FAboutBox.Entries(), this);
}

QString TMainWindow::SummaryText() const
{
    // The lists split on Loaded alone, so the second one holds packages that failed as well as
    // those nobody tried to load.
    QStringList loaded;
    QStringList notLoaded;
    for (int i = 0; i < FPackages.Count(); ++i) {
        const TPackage &package = FPackages.Package(i);
        (package.Loaded ? loaded : notLoaded).append(package.Name());
    }
    // A wrapped label lays all its text out again on every layout pass, and thousands of names
    // made each pass cost tens of milliseconds; the Packages window lists them all.
    constexpr qsizetype summaryMost = 200;
    const QString separator = QStringLiteral(", ");
    // The number in brackets is the full count even when the names are cut: 250 loaded packages
    // show 200 names and "and 50 more".
    QString text = Format(QStringLiteral("Loaded packages (%d): %s"),
                          {int(loaded.size()), MessageList(loaded, separator, summaryMost)});
    if (!notLoaded.isEmpty())
        text =
            Format(QStringLiteral("%s\n\nNot loaded (%d): %s"),
                   {text, int(notLoaded.size()), MessageList(notLoaded, separator, summaryMost)});
    if (!FPackages.Problems().empty())
        text = Format(QStringLiteral("%s\n\nProblems found while starting: %d (see Component > "
                                     "Install Packages...)."),
                      {text, int(FPackages.Problems().size())});
    return text;
}

void TMainWindow::RefreshSummary()
{
    FUi->packageSummary->setText(SummaryText());
    int loaded = 0;
    int failed = 0;
    for (int i = 0; i < FPackages.Count(); ++i) {
        const TPackage &package = FPackages.Package(i);
        // A package that is neither loaded nor has an error counts only as known. With five
        // packages, three loaded and one with a LoadError, the bar reads Loaded: 3, Known: 5,
        // Failed: 1.
        if (package.Loaded)
            ++loaded;
        else if (!package.InfoError.isEmpty() || !package.LoadError.isEmpty())
            ++failed;
    }
    FLoaded->setText(Format(u"Loaded: %d"_s, {loaded}));
    FKnown->setText(Format(u"Known: %d"_s, {FPackages.Count()}));
    FFailed->setText(Format(u"Failed: %d"_s, {failed}));
    FPalette->Refresh();
}

void TMainWindow::PackagesChanged()
{
    // A reference is enough here, unlike in RefreshHelpMenu, because the loop calls no package
    // code that could change the registrations.
    const auto &wizards = FPackages.Wizards();
    for (auto it = FWizardItems.begin(); it != FWizardItems.end();) {
        const bool registered =
            std::any_of(wizards.begin(), wizards.end(),
                        [&](const TWizardRegistration &w) { return w.Id == it->WizardId; });
        // A remaining item keeps its old text and state, and a new expert gets no item yet; both
        // are brought up to date when the Help menu next opens.
        if (registered) {
            ++it;
        } else {
            delete it->Action;
            it = FWizardItems.erase(it);
        }
    }
    // Start-up loads many packages one after the other; the IDE refreshes once before showing.
    if (isVisible()) RefreshSummary();
}
