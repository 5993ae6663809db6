#pragma once

// The stand-in IDE as a whole: its application object, its services behind the ToolsAPI
// globals, its packages, its splash screen and main window, from start-up to shutdown.

#include "AboutBoxServices.hpp"
#include "InstalledPackages.hpp"
#include "PackageManager.hpp"
#include "SplashScreenServices.hpp"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TApplication;
class TMainWindow;
class TPackageServices;
class TStartupProfileServices;
class TSplashScreen;

struct THostIDEOptions {
    // The packages of these folders only, for this session (nothing is read from or kept in
    // the settings); empty: the installed packages.
    QStringList PackageFolders;
    bool ShowSplash = true;
    // Where the installed packages are kept; empty: the user's hostide settings.
    QString SettingsFile = {};
    // Where the installed packages come from on the first start; empty: the IDE's folder
    // (IDEFolder) and its subfolder "packages".
    QStringList DefaultFolders = {};
};

class THostIDE {
public:
    static QString Title();

    explicit THostIDE(THostIDEOptions options);
    ~THostIDE();
    THostIDE(const THostIDE &) = delete;
    THostIDE &operator=(const THostIDE &) = delete;

    // Creates Application, installs the services and the registrar, shows the splash screen,
    // loads the installed packages and shows the main window. Package failures do not stop
    // it (see StartupReport); raises EInvalidOperation when another IDE runs in this process.
    void Start();
    // Releases every expert, closes the main window, unloads the packages in reverse order
    // and clears the globals. Also done by the destructor.
    void Shutdown() noexcept;

    // Every problem met while starting, in one message; empty when there was none.
    // With most > 0, at most that many problems and how many more there are.
    QString StartupReport(qsizetype most = 0) const;
    // The installed packages that failed to load at start, in index order: the ones whose
    // failure the start-up question asks about (none with --package-dir: nothing is kept).
    std::vector<int> FailedAtStart() const;
    // Reports the start once, in one message box, if there is anything to report (a box lists
    // the first problems only, so that it fits the screen). For the packages that failed at
    // start it asks "Load it again at the next start?" (one answer for all of them): Yes keeps
    // them, No switches them off in the installed list, where they can be switched on again.
    void ShowStartupReport();

    TPackageManager &Packages() { return FPackages; }
    const TInstalledPackages &Installed() const { return FInstalled; }
    // The IDE's Install Packages: adds the package file to the installed packages and, for a
    // design-time package, loads it now (a failure to load raises; it stays installed).
    void InstallPackage(const QString &fileName);
    // Unloads the package and takes it out of the installed packages; refused as unloading
    // is, with nothing changed.
    void RemovePackage(int index);
    // Whether the package is loaded when the IDE next starts; it stays as it is now.
    void SetPackageSwitchedOn(int index, bool on);
    TAboutBoxServices &AboutBox() { return *FAboutBox; }
    TSplashScreenServices &SplashScreen() { return *FSplashScreen; }
    TMainWindow *MainWindow() const { return FMainWindow.get(); }
    TSplashScreen *SplashWindow() const { return FSplashWindow.get(); }

    // Raised by Start once the packages are listed, before any of them is loaded (benchmarks
    // mark the time).
    std::function<void()> OnScanned;

private:
    void CloseSplashWindow();
    void SaveCheckedFiles() noexcept;
    QString CheckedFilesSettings() const;

    THostIDEOptions FOptions;
    std::unique_ptr<TApplication> FApplication;
    TPackageManager FPackages;
    TInstalledPackages FInstalled;
    InterfacePtr<TAboutBoxServices> FAboutBox;
    InterfacePtr<TSplashScreenServices> FSplashScreen;
    InterfacePtr<TPackageServices> FPackageServices;
    InterfacePtr<TStartupProfileServices> FProfileServices;
    std::unique_ptr<TMainWindow> FMainWindow;
    std::unique_ptr<TSplashScreen> FSplashWindow;
    QElapsedTimer FSplashShown;
    QHash<QString, QString> FCheckedFiles; // as last read or written
};
