#pragma once

// The IDE's main window: menus File (Exit), Component (Install Packages...) and Help (one item
// per registered menu expert, then About...), the component palette under them, a summary of
// what is loaded, and a status bar counting packages loaded, known and failed.

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class TAboutBoxServices;
class TComponentPalette;
class TPackageManager;

namespace Ui {
class TMainWindow;
}

class TMainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // Neither is owned; both outlive the window.
    TMainWindow(TPackageManager &packages, TAboutBoxServices &aboutBox);
    ~TMainWindow() override;

    QMenu *FileMenu() const;
    QAction *ExitItem() const;
    QMenu *ComponentMenu() const;
    QAction *PackagesItem() const;
    // The Packages window over this window, modally (OnShowPackages: the IDE opens it).
    void ShowPackages();
    std::function<void()> OnShowPackages;
    QMenu *HelpMenu() const;
    // Re-reads every menu expert's text and state into the Help menu (done as it opens).
    void RefreshHelpMenu();
    // The expert item of the Help menu with that text ('&' marks ignored); nullptr when none.
    QAction *FindHelpItem(const QString &text) const;
    // The expert an item of the Help menu calls; 0 for any other action.
    int WizardIdOf(const QAction *item) const;
    QAction *AboutItem() const;
    void ShowAbout();

    QTabWidget *Palette() const;
    QLabel *LoadedCount() const { return FLoaded; }
    QLabel *KnownCount() const { return FKnown; }
    QLabel *FailedCount() const { return FFailed; }

    // Rewrites the summary, the status bar and the palette from the package manager.
    void RefreshSummary();
    // After packages or experts changed: drops the items of released experts (without
    // calling any package) and refreshes the rest.
    void PackagesChanged();
    QString SummaryText() const;

private:
    struct TWizardItem {
        QAction *Action; // Not owned: a child of the Help menu.
        int WizardId;
    };

    void ClearWizardItems();

    std::unique_ptr<Ui::TMainWindow> FUi;
    TPackageManager &FPackages;   // Not owned.
    TAboutBoxServices &FAboutBox; // Not owned.
    std::unique_ptr<TComponentPalette> FPalette;
    QLabel *FLoaded; // Not owned: the status bar's child.
    QLabel *FKnown;  // Not owned: the status bar's child.
    QLabel *FFailed; // Not owned: the status bar's child.
    std::vector<TWizardItem> FWizardItems;
};
