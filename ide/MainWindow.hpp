#pragma once

// The IDE's main window: menus File (Exit), Component (Install Packages...) and Help (one item
// per registered menu expert, then About...), the component palette under them, the installed
// packages as its centre (the Packages window's list, read-only), a Messages pane with what
// happened at start, and a status bar with the time the IDE took to be ready and counting
// packages loaded, known and failed.

#include <QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QTreeView;
class TAboutBoxServices;
class TComponentPalette;
class TPackageListModel;
class TPackageManager;

namespace Ui {
class TMainWindow;
}

class TMainWindow final : public QMainWindow {
    Q_OBJECT

public:
    // Neither is owned; both outlive the window. It reads no package before the first
    // RefreshPackages (the start may still be mapping them).
    TMainWindow(TPackageManager &packages, TAboutBoxServices &aboutBox);
    ~TMainWindow() override;

    QMenu *FileMenu() const;
    QAction *ExitItem() const;
    QMenu *ComponentMenu() const;
    QAction *PackagesItem() const;
    // The Packages window over this window, modally, with the row of currentFile (a package
    // file or a folder) current when one is given (OnShowPackages: the IDE opens it).
    void ShowPackages(const QString &currentFile = {});
    std::function<void(const QString &currentFile)> OnShowPackages;
    QMenu *HelpMenu() const;
    // Re-reads every menu expert's text and state into the Help menu (done as it opens).
    void RefreshHelpMenu();
    // The expert item of the Help menu with that text ('&' marks ignored); nullptr when none.
    QAction *FindHelpItem(const QString &text) const;
    // The expert an item of the Help menu calls; 0 for any other action.
    int WizardIdOf(const QAction *item) const;
    QAction *AboutItem() const;
    void ShowAbout();

    TComponentPalette *Palette() const { return FPalette; }
    QLabel *LoadedCount() const { return FLoaded; }
    QLabel *KnownCount() const { return FKnown; }
    QLabel *FailedCount() const { return FFailed; }
    // "Ready in 1.2 s", and the package whose own start took longest.
    QLabel *ReadyTime() const { return FReady; }
    // Shows in the status bar how long the IDE took to be ready, from the packages' profile.
    void ShowStartupTime();

    // The installed packages, read-only.
    QTreeView *PackageView() const;
    TPackageListModel *PackageModel() const { return FModel; }
    // One line per problem found while starting; activating one (double-click, Enter) opens
    // the Packages window at its package.
    QListWidget *MessageList() const;

    // Rewrites the package view, the messages, the status bar and the palette from the
    // package manager.
    void RefreshPackages();
    // After packages or experts changed: drops the items of released experts (without
    // calling any package) and refreshes the rest.
    void PackagesChanged();

private:
    struct TWizardItem {
        QAction *Action; // Not owned: a child of the Help menu.
        int WizardId;
    };

    void ClearWizardItems();
    void FillMessages();

    std::unique_ptr<Ui::TMainWindow> FUi;
    TPackageManager &FPackages;   // Not owned.
    TAboutBoxServices &FAboutBox; // Not owned.
    TComponentPalette *FPalette;  // Not owned: a child of the window, above the packages.
    TPackageListModel *FModel;    // Not owned: the window's child.
    bool FColumnsSized = false;
    QLabel *FLoaded; // Not owned: the status bar's child.
    QLabel *FKnown;  // Not owned: the status bar's child.
    QLabel *FFailed; // Not owned: the status bar's child.
    QLabel *FReady;  // Not owned: the status bar's child.
    std::vector<TWizardItem> FWizardItems;
};
