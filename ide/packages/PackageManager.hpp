#pragma once

// The IDE's packages: which package modules exist in its package folders, which are loaded,
// what each loaded one registered, and whose code the IDE is calling at the moment.

#include "LoadedModule.hpp"
#include "PackageCheck.hpp"
#include "PackageFile.hpp"

#include <host/IDEHost.hpp>
#include <host/ToolsAPI.hpp>

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct TPackage {
    TPackageFile File;
    bool OwnPackage = false; // one of the IDE's own: always loaded, never unloadable
    QString InfoError;       // why the file could not be read as a package; empty when it could
    bool Loaded = false;
    bool SwitchedOff = false;   // not loaded when the IDE starts
    QString LoadError;          // why the last attempt to load it failed; empty once loaded
    QStringList Components;     // registered while loaded
    QStringList ComponentPages; // the palette page of each of Components, in the same order

    bool IDEPackage() const { return OwnPackage || File.Info.IDEPackage; }
    const QString &Name() const { return File.Name; }

private:
    friend class TPackageManager;
    std::unique_ptr<TLoadedModule> Module;
    QStringList StartedUnits; // in start-up order; finalised in reverse
    TFileIdentity Identity;   // of the file as it was read
    // Why the file failed its check in a child process, for that version of the file.
    QString CheckFailure;
    std::optional<TFileIdentity> CheckFailed;
};

// One failure found while scanning or starting up, with its reason.
struct TPackageProblem {
    QString Package; // empty for a problem of a folder
    QString FileName;
    QString Reason;

    QString Text() const;
};

struct TWizardRegistration {
    int Id = 0;
    const TPackage *Owner = nullptr; // nullptr: registered by the IDE's own code
    InterfacePtr<IOTAWizard> Wizard;
};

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
    // Loads every design-time package, required packages first. Each failure is reported in
    // Problems() once and leaves that package not loaded; the others go on.
    void LoadInstalledPackages();
    // Releases every wizard while its module is still loaded.
    void ReleaseWizards() noexcept;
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
    void SetLoaded(int index, bool loaded);
    // The loaded packages that require the package, transitively, in the order to unload them.
    std::vector<const TPackage *> LoadedDependents(int index) const;

    const std::vector<TPackageProblem> &Problems() const { return FProblems; }

    // Who checks package files in child processes before they are first loaded here; by
    // default TPackageChecker::Default().
    void SetPackageChecker(const TPackageChecker &checker) { FChecker = checker; }
    // The files that passed the check: path -> what they were then (identity and interface
    // stamp). An unchanged file is not checked again; the IDE keeps these in its settings.
    const QHash<QString, QString> &CheckedFiles() const { return FCheckedFiles; }
    void SetCheckedFiles(QHash<QString, QString> files) { FCheckedFiles = std::move(files); }

    const std::vector<TWizardRegistration> &Wizards() const { return FWizards; }
    // Calls the expert's Execute, as its package's code.
    void ExecuteWizard(int id);
    // Runs fn as the code of owner (nullptr: the IDE's own), so that owner cannot be unloaded
    // while it runs. Exceptions pass through.
    void CallPackageCode(const TPackage *owner, const std::function<void()> &fn);
    // The package whose code is running now; nullptr when the IDE's own is.
    const TPackage *RunningPackage() const { return FRunning.empty() ? nullptr : FRunning.back(); }

    // Raised after packages were loaded or unloaded or wizards came or went.
    std::function<void()> OnChange;
    // Asked before unloading package takes dependents along (in unload order); true goes on.
    std::function<bool(const TPackage &package, const std::vector<const TPackage *> &dependents)>
        OnConfirmUnload;
    // Raised by LoadInstalledPackages before it maps each module it loads, the done-th of
    // total (the design packages and the packages they require).
    std::function<void(const TPackage &package, int done, int total)> OnLoading;

    void RegisterPackageWizard(const InterfacePtr<IOTAWizard> &wizard) override;
    void RegisterComponents(const QString &page, const QStringList &componentNames) override;

private:
    class TRunning;

    class TChangeBatch;

    TPackage &At(int index);
    // Adds a package found while scanning; Reindex() once the order is final.
    void Append(std::unique_ptr<TPackage> package);
    // Rebuilds the indices by name and of required-by after FPackages changed.
    void Reindex();
    TPackage *Find(const QString &name);
    void AddProblem(const TPackage *package, const QString &fileName, const QString &reason);
    void Rescan(const std::function<void()> &addPackages);
    void AddFolder(const QString &folder);
    // What a scan reads of one file, apart from the IDE's state; the files are read together.
    struct TScannedFile;
    static TScannedFile ReadScannedFile(const QString &path, bool installed);
    // Lists the package file; nullptr when a package of that name is known already. An
    // installed file that no longer exists is listed with that reason.
    TPackage *AddFile(const QString &path, TScannedFile scanned);
    // The files in the order given, each as AddFile(path, installed) would list it.
    void AddFiles(const QStringList &paths, bool installed);
    void AddOwnPackages();
    // A package that failed before is tried again only when retryFailed is set.
    void Load(TPackage &package, QStringList &chain, bool retryFailed);
    void Start(TPackage &package, bool retryFailed);
    // SetLoaded(index, false); the dependents are taken along only when mayAsk and agreed.
    void Unload(int index, bool mayAsk);
    // Starts checking, in child processes on a thread of their own, the files
    // LoadInstalledPackages will load; each is loaded as soon as its own check passed. Returns
    // what it will load: the design packages and what they require, requirements first.
    std::vector<TPackage *> CheckInstalledPackages();
    // Maps the modules of order (requirements first) before any of their units start; Start
    // takes them from there. A module that cannot be mapped is left to Load, which reports it.
    void MapAhead(const std::vector<TPackage *> &order);
    // Unmaps what MapAhead mapped and nobody started, dependents first.
    void UnmapAhead() noexcept;
    class TPendingChecks;
    // Waits for the package's check started by CheckInstalledPackages, if one is pending, and
    // records its result.
    void AwaitPendingCheck(TPackage &package);
    // Waits for the checks still running and records their results.
    void FinishPendingChecks();
    // Before the file is loaded here: it must be the file that was read, unchanged or read
    // again, and have passed the check. Raises EPackageError with the reason otherwise.
    void CheckBeforeStart(TPackage &package, bool retryFailed);
    // The files of the packages it requires, theirs first: as they are loaded before it.
    QStringList RequiredFiles(const TPackage &package) const;
    QString CheckedKey(const TFileIdentity &identity) const;
    void RecordCheck(TPackage &package, const TFileIdentity &identity,
                     const TPackageCheckResult &result);
    // Releases what the package registered, finalises its units and unmaps it; returns the
    // failures of its units' shut-down.
    QStringList Stop(TPackage &package) noexcept;
    void ReleaseWizardsOf(const TPackage *package) noexcept;
    void Changed();

    std::vector<std::unique_ptr<TPackage>> FPackages; // after a change: Reindex()
    QHash<QString, int> FIndexByName;                 // by AsciiLowerCase of the name
    std::vector<std::vector<int>> FRequiredBy;        // per package: who requires it, in order
    // By AsciiLowerCase of the component: the package that registered it. Not owned.
    QHash<QString, const TPackage *> FComponentOwners;
    int FChangeBatch = 0;               // OnChange is held back while positive
    std::vector<TPackage *> FLoadOrder; // Not owned: points into FPackages.
    std::vector<const TPackage *>
        FRunning; // Not owned: whose code is on the stack, innermost last.
    std::vector<TWizardRegistration> FWizards;
    std::vector<TPackageProblem> FProblems;
    int FNextWizardId = 0;
    std::optional<TPackageChecker> FChecker;
    QHash<QString, QString> FCheckedFiles;
    std::unique_ptr<TPendingChecks> FPendingChecks; // while LoadInstalledPackages runs
    // Modules mapped ahead of their start, in the order mapped, while LoadInstalledPackages runs.
    // A started package's entry is left empty.
    std::vector<std::pair<const TPackage *, std::unique_ptr<TLoadedModule>>> FMapped;
    std::unordered_map<const TPackage *, std::size_t> FMappedIndex; // into FMapped, not started
};
