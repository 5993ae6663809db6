#include "MainWindow.hpp"

#include "AboutBox.hpp"
#include "AboutBoxServices.hpp"
#include "OwnedString.hpp"
#include "PackageManager.hpp"
#include "PackagesWindow.hpp"

#include <vcl/Forms.hpp>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>

TMainWindow::TMainWindow(TPackageManager &packages, TAboutBoxServices &aboutBox)
    : FPackages(packages), FAboutBox(aboutBox)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(Application ? Application->Title() : QString());
    resize(800, 500);

    FComponentMenu = menuBar()->addMenu(QStringLiteral("&Component"));
    FPackagesItem = FComponentMenu->addAction(QStringLiteral("&Packages..."));
    connect(FPackagesItem, &QAction::triggered, this,
            [this] { Guarded([this] { ShowPackages(); }); });

    FHelpMenu = menuBar()->addMenu(QStringLiteral("&Help"));
    FAboutSeparator = FHelpMenu->addSeparator();
    FAboutItem = FHelpMenu->addAction(QStringLiteral("About..."));
    connect(FAboutItem, &QAction::triggered, this, [this] { Guarded([this] { ShowAbout(); }); });
    connect(FHelpMenu, &QMenu::aboutToShow, this, [this] { RefreshHelpMenu(); });

    FSummary = new QLabel;
    FSummary->setObjectName(QStringLiteral("packageSummary"));
    FSummary->setTextFormat(Qt::PlainText);
    FSummary->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    FSummary->setMargin(12);
    FSummary->setWordWrap(true);
    FSummary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setCentralWidget(FSummary);
    RefreshSummary();
}

TMainWindow::~TMainWindow() = default;

void TMainWindow::ClearWizardItems()
{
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
            FPackages.CallPackageCode(registration.Owner, [&] {
                const auto menuWizard = Supports<IOTAMenuWizard>(registration.Wizard);
                if (!menuWizard) return;
                text = OwnedCopy(menuWizard->GetMenuText());
                state = menuWizard->GetState();
                isMenuWizard = true;
            });
        });
        if (!isMenuWizard) continue;
        auto *action = new QAction(text, FHelpMenu);
        action->setEnabled(state.Contains(wsEnabled));
        action->setCheckable(state.Contains(wsChecked));
        action->setChecked(state.Contains(wsChecked));
        const int id = registration.Id;
        connect(action, &QAction::triggered, this,
                [this, id] { Guarded([this, id] { FPackages.ExecuteWizard(id); }); });
        FHelpMenu->insertAction(FAboutSeparator, action);
        FWizardItems.push_back({action, id});
    }
}

QAction *TMainWindow::FindHelpItem(const QString &text) const
{
    const auto plain = [](QString s) { return s.remove(u'&'); };
    for (const TWizardItem &item : FWizardItems)
        if (plain(item.Action->text()) == plain(text)) return item.Action;
    return nullptr;
}

int TMainWindow::WizardIdOf(const QAction *item) const
{
    for (const TWizardItem &wizardItem : FWizardItems)
        if (wizardItem.Action == item) return wizardItem.WizardId;
    return 0;
}

void TMainWindow::ShowPackages()
{
    TPackagesWindow::Execute(FPackages, this);
}

void TMainWindow::ShowAbout()
{
    TAboutBox::Execute(FAboutBox.Entries(), this);
}

QString TMainWindow::SummaryText() const
{
    QStringList loaded;
    QStringList notLoaded;
    for (int i = 0; i < FPackages.Count(); ++i) {
        const TPackage &package = FPackages.Package(i);
        (package.Loaded ? loaded : notLoaded).append(package.Name());
    }
    QString text = Format(QStringLiteral("Loaded packages (%d): %s"),
                          {int(loaded.size()), loaded.join(QStringLiteral(", "))});
    if (!notLoaded.isEmpty())
        text = Format(QStringLiteral("%s\n\nNot loaded (%d): %s"),
                      {text, int(notLoaded.size()), notLoaded.join(QStringLiteral(", "))});
    if (!FPackages.Problems().empty())
        text = Format(QStringLiteral("%s\n\nProblems found while starting: %d (see Component > "
                                     "Packages...)."),
                      {text, int(FPackages.Problems().size())});
    return text;
}

void TMainWindow::RefreshSummary()
{
    FSummary->setText(SummaryText());
}

void TMainWindow::PackagesChanged()
{
    const auto &wizards = FPackages.Wizards();
    for (auto it = FWizardItems.begin(); it != FWizardItems.end();) {
        const bool registered =
            std::any_of(wizards.begin(), wizards.end(),
                        [&](const TWizardRegistration &w) { return w.Id == it->WizardId; });
        if (registered) {
            ++it;
        } else {
            delete it->Action;
            it = FWizardItems.erase(it);
        }
    }
    RefreshSummary();
}
