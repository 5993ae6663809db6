#pragma once

// The IDE's main window: a Component menu with Packages..., a Help menu with one item per
// registered menu expert and About..., and a summary of what is loaded.

#include <QMainWindow>

#include <vector>

class QAction;
class QLabel;
class QMenu;
class TAboutBoxServices;
class TPackageManager;

class TMainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // Neither is owned; both outlive the window.
    TMainWindow(TPackageManager &packages, TAboutBoxServices &aboutBox);
    ~TMainWindow() override;

    QMenu *ComponentMenu() const { return FComponentMenu; }
    QAction *PackagesItem() const { return FPackagesItem; }
    // The Packages window over this window, modally.
    void ShowPackages();
    QMenu *HelpMenu() const { return FHelpMenu; }
    // Re-reads every menu expert's text and state into the Help menu (done as it opens).
    void RefreshHelpMenu();
    // The expert item of the Help menu with that text ('&' marks ignored); nullptr when none.
    QAction *FindHelpItem(const QString &text) const;
    // The expert an item of the Help menu calls; 0 for any other action.
    int WizardIdOf(const QAction *item) const;
    QAction *AboutItem() const { return FAboutItem; }
    void ShowAbout();
    // Rewrites the summary of packages from the package manager.
    void RefreshSummary();
    // After packages or experts changed: drops the items of released experts (without
    // calling any package) and rewrites the summary.
    void PackagesChanged();
    QString SummaryText() const;

private:
    struct TWizardItem {
        QAction *Action; // Not owned: a child of the Help menu.
        int WizardId;
    };

    void ClearWizardItems();

    TPackageManager &FPackages;   // Not owned.
    TAboutBoxServices &FAboutBox; // Not owned.
    QMenu *FComponentMenu;        // Not owned: the menu bar's child.
    QAction *FPackagesItem;       // Not owned: the Component menu's child.
    QMenu *FHelpMenu;             // Not owned: the menu bar's child.
    QAction *FAboutSeparator;     // Not owned: the Help menu's child.
    QAction *FAboutItem;          // Not owned: the Help menu's child.
    QLabel *FSummary;             // Not owned: the central widget.
    std::vector<TWizardItem> FWizardItems;
};
