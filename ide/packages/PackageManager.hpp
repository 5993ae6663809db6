#pragma once

// The IDE's packages: which package modules exist in its package folders, which are loaded,
// what each loaded one registered, and whose code the IDE is calling at the moment. The manager
// keeps the index, the load order and the load state; the work on the files and modules is
// its helpers' (PackageScan, PackageChecks, PackageModules, PackageRegistrations).

#include "Package.hpp"
#include "PackageCheck.hpp"
#include "PackageChecks.hpp"
#include "PackageModules.hpp"
#include "PackageRegistrations.hpp"
#include "StartupProfile.hpp"

#include <host/IDEHost.hpp>
#include <host/ToolsAPI.hpp>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TPackageScan;

class TPackageManager final : public TIDERegistrar {
public:
    // The IDE's own packages, linked into the IDE and listed like any other.
    static const QStringList &OwnPackageNames();

    TPackageManager();
    ~TPackageManager() override;
    TPackageManager(const TPackageManager &) = delete;
    TPackageManager &operator=(const TPackageManager &) = delete;

    // Lists the IDE's own packages and every *.bpl file of folders; of two files with one
    // name the first found is kept and the other reported. Raises EInvalidOperation once a
    // package of a folder is loaded.
    void Scan(const QStringList &folders);
    // The same for a list of package files (the installed packages); a file that no longer
    // exists is listed with that reason.
    void ScanFiles(const QStringList &fileNames);
    // Adds a package file after the scan, at the end (indices of the others stay); returns
    // its index. Raises EPackageError, and nothing changed, when the file cannot be read as a
    // package or a package of its name is known.
    int AddPackageFile(const QString &fileName);
    // Unloads the package (refused as SetLoaded refuses) and forgets it; the packages after it
    // move up by one.
    void RemovePackage(int index);
    // Whether LoadInstalledPackages passes the package over.
    void SetSwitchedOff(int index, bool switchedOff);
    // Starts mapping, on a thread of its own, the modules LoadInstalledPackages will load, so
    // that the IDE can build its windows meanwhile. Until LoadInstalledPackages, nothing may
    // read those packages' files or change the packages; Shutdown stops the mapping.
    void BeginLoadingInstalledPackages();
    // Loads every design-time package, required packages first (beginning as above, unless
    // that was done). Each failure is reported in Problems() once and leaves that package not
    // loaded; the others go on.
    void LoadInstalledPackages();
    // Releases every wizard while its module is still loaded.
    void ReleaseWizards() noexcept { FRegistrations.ReleaseWizards(); }
    // ReleaseWizards, then unloads every loaded package, last loaded first.
    void Shutdown() noexcept;

    // Packages in index order (by name, then those added later); indices are stable from Scan
    // on, but for RemovePackage.
    int Count() const { return int(FPackages.size()); }
    // Raises EArgumentOutOfRangeException for an index outside 0..Count()-1.
    const TPackage &Package(int index) const;
    int IndexOf(const QString &name) const; // -1 when unknown
    QStringList RequiredBy(int index) const;

    // Loads (required packages first) or unloads the package. Refuses with EPackageError, and
    // nothing changed, to unload one of the IDE's own packages or a package whose code (or the
    // code of a loaded package that requires it) is running. An unload that loaded packages
    // require asks OnConfirmUnload: agreed, they are unloaded first, each before the packages
    // it requires; declined, nothing changes. Without OnConfirmUnload it is refused.
    // reason: who asked for a load, for its start-up profile (the package services answer the
    // experts, the viewer among them).
    void SetLoaded(int index, bool loaded, TLoadReason reason = TLoadReason::Viewer);
    // The loaded packages that require the package, transitively, in the order to unload them.
    std::vector<const TPackage *> LoadedDependents(int index) const;

    const std::vector<TPackageProblem> &Problems() const { return FProblems; }

    // What each package's start cost, at start-up and later (StartupProfile.hpp).
    const TStartupProfile &StartupProfile() const { return FProfile; }
    // When the IDE is ready, for the profile's ready time.
    void MarkReady() { FProfile.MarkReady(MonotonicNs()); }

    // Who checks package files in child processes before they are first loaded here; by
    // default TPackageChecker::Default().
    void SetPackageChecker(const TPackageChecker &checker) { FChecks.SetChecker(checker); }
    // The files that passed the check: path -> what they were then (identity and interface
    // stamp). An unchanged file is not checked again; the IDE keeps these in its settings.
    const QHash<QString, QString> &CheckedFiles() const { return FChecks.CheckedFiles(); }
    void SetCheckedFiles(QHash<QString, QString> files)
    {
        FChecks.SetCheckedFiles(std::move(files));
    }

    const std::vector<TWizardRegistration> &Wizards() const { return FRegistrations.Wizards(); }
    // Calls the expert's Execute, as its package's code.
    void ExecuteWizard(int id) { FRegistrations.ExecuteWizard(id); }
    // Runs fn as the code of owner (nullptr: the IDE's own), so that owner cannot be unloaded
    // while it runs. Exceptions pass through.
    void CallPackageCode(const TPackage *owner, const std::function<void()> &fn);
    // The package whose code is running now; nullptr when the IDE's own is.
    const TPackage *RunningPackage() const { return FRunning.Current(); }

    // Raised after packages were loaded or unloaded or wizards came or went.
    std::function<void()> OnChange;
    // Asked before unloading package takes dependents along (in unload order); true goes on.
    std::function<bool(const TPackage &package, const std::vector<const TPackage *> &dependents)>
        OnConfirmUnload;
    // Raised by LoadInstalledPackages once each package it loads is mapped, before its start:
    // the done-th of total (the design packages and the packages they require). What it
    // raises ends LoadInstalledPackages, the packages started so far loaded.
    std::function<void(const TPackage &package, int done, int total)> OnLoading;

    // What the running package registers is its own.
    void RegisterPackageWizard(const InterfacePtr<IOTAWizard> &wizard) override
    {
        FRegistrations.AddWizard(wizard);
    }
    void RegisterComponents(const QString &page, const QStringList &componentNames) override
    {
        FRegistrations.AddComponents(page, componentNames);
    }

private:
    class TChangeBatch;

    TPackage &At(int index);
    // Rebuilds the indices by name and of required-by after FPackages changed.
    void Reindex();
    TPackage *Find(const QString &name);
    // Knows no package and no problem.
    void Forget() noexcept;
    void Rescan(const std::function<void(TPackageScan &)> &addPackages);
    // Why a package is loaded: with TLoadReason::RequiredBy, the package that required it.
    struct TLoadCause {
        TLoadReason Reason;
        const TPackage *By = nullptr;
    };
    // A package that failed before is tried again only when retryFailed is set.
    void Load(TPackage &package, QStringList &chain, bool retryFailed, TLoadCause cause);
    // Checks, maps, initialises and registers the package, whose requirements are loaded, and
    // records what each phase took; the profile's records from firstRequired on are those of
    // the requirements it loaded.
    void Start(TPackage &package, bool retryFailed, TLoadCause cause, int firstRequired);
    // SetLoaded(index, false); the dependents are taken along only when mayAsk and agreed.
    void Unload(int index, bool mayAsk);
    // What LoadInstalledPackages will load: the design packages and what they require,
    // requirements first.
    std::vector<TPackage *> InstalledLoadOrder();
    // Releases what the package registered, finalises its units and unmaps it; returns the
    // failures of its units' shut-down.
    QStringList Stop(TPackage &package) noexcept;
    void Changed();
    // Ends the start under way, if any: its mapping stopped, what was mapped and not started
    // unmapped, its checks waited for.
    void AbandonStart() noexcept;

    std::vector<std::unique_ptr<TPackage>> FPackages; // after a change: Reindex()
    QHash<QString, int> FIndexByName;                 // by AsciiLowerCase of the name
    std::vector<std::vector<int>> FRequiredBy;        // per package: who requires it, in order
    int FChangeBatch = 0;                             // OnChange is held back while positive
    std::vector<TPackage *> FLoadOrder;               // Not owned: points into FPackages.
    TRunningCode FRunning;
    std::vector<TPackageProblem> FProblems;
    TPackageChecks FChecks;
    TPackageRegistrations FRegistrations;
    TModulesAhead FModulesAhead; // while the start maps ahead
    TStartupProfile FProfile;
    bool FStarting = false;   // while LoadInstalledPackages runs
    bool FStartBegun = false; // from BeginLoadingInstalledPackages to the start's end
    int FStartDone = 0;       // for OnLoading
    int FStartTotal = 0;
};
