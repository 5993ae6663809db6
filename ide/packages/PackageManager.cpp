/*
 * Keeps the list of packages the IDE knows and loads, starts, stops and unloads them in dependency
 * order. A scan or an added file fills FPackages, and Reindex then rebuilds the name and dependent
 * indexes that the lookups use. Load recurses through the requirements before Start runs a
 * package's own code, so FLoadOrder lists requirements ahead of their dependents; unloading and
 * shutdown walk it backwards. FRunning marks whose code is on the stack, which is how an unload
 * requested by that code is refused. Observers hear of the outcome through Changed, held back
 * while a TChangeBatch lives.
 */
#include "PackageManager.hpp"

#include "MessageText.hpp"
#include "OwnedString.hpp"
#include "PackageError.hpp"
#include "PackageScan.hpp"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <new>

namespace {

// What LoadInstalledPackages loads, with the packages these require.
bool LoadsAtStart(const TPackage &package)
{
    // SwitchedOff matters only here: a package that is switched off, or is not design-time, still
    // loads when one picked here requires it.
    return !package.Loaded && !package.SwitchedOff && package.InfoError.isEmpty() &&
           package.File.Info.DesignTime;
}

} // namespace

// Holds back OnChange for its lifetime; the owner raises one change afterwards.
class TPackageManager::TChangeBatch {
public:
    // A counter, not a flag, lets batches nest. If package code calls SetLoaded during the start,
    // the count goes from 1 to 2 and back to 1, so the Changed of SetLoaded stays silent and only
    // the outer one is heard.
    explicit TChangeBatch(TPackageManager &manager) : FManager(manager) { ++FManager.FChangeBatch; }
    ~TChangeBatch() { --FManager.FChangeBatch; }
    TChangeBatch(const TChangeBatch &) = delete;
    TChangeBatch &operator=(const TChangeBatch &) = delete;

private:
    TPackageManager &FManager;
};

const QStringList &TPackageManager::OwnPackageNames()
{
    static const QStringList names{QStringLiteral("rtl250"), QStringLiteral("vcl250"),
                                   QStringLiteral("designide250")};
    return names;
}

// The callbacks capture this, so the manager must stay at its address. They call Find anew each
// time and so see the index as it is after a rescan.
TPackageManager::TPackageManager()
    : FChecks([this](const QString &name) { return Find(name); }),
      FRegistrations(FRunning, [this] { Changed(); }),
      FModulesAhead([this](const QString &name) { return Find(name); })
{
}

// Packages are stopped in the destructor's body, while the members their shut-down goes through
// (FRegistrations, FRunning) still exist.
TPackageManager::~TPackageManager()
{
    Shutdown();
}

// Scanning

void TPackageManager::Scan(const QStringList &folders)
{
    Rescan([&](TPackageScan &scan) {
        for (const QString &folder : folders)
            scan.AddFolder(folder);
    });
}

void TPackageManager::ScanFiles(const QStringList &fileNames)
{
    Rescan([&](TPackageScan &scan) { scan.AddInstalledFiles(fileNames); });
}

// Forget destroys the TPackage objects, while FLoadOrder holds plain pointers to the started ones.
// Hence the refusal, made before anything is changed, while a package other than the IDE's own is
// loaded.
void TPackageManager::Rescan(const std::function<void(TPackageScan &)> &addPackages)
{
    for (const auto &package : FPackages)
        if (package->Loaded && !package->OwnPackage)
            throw EInvalidOperation(
                Format(QStringLiteral("Cannot scan the package folders again while the package "
                                      "%s is loaded"),
                       {package->Name()}));
    FRegistrations.ForgetComponentOwners();
    Forget();
    FProfile.Clear();
    try {
        TPackageScan scan(OwnPackageNames());
        addPackages(scan);
        FPackages = scan.TakePackages();
        FProblems = scan.TakeProblems();
        Reindex();
    } catch (...) {
        // Half a scan is no state to index: the IDE then knows no package.
        Forget();
        throw;
    }
    Changed();
}

// The name comes from the file name alone and is compared without regard to ASCII case, so two
// files of the same name in different folders cannot both be known.
int TPackageManager::AddPackageFile(const QString &fileName)
{
    const QString path = QDir::cleanPath(QFileInfo(fileName).absoluteFilePath());
    const QString name = PackageNameOfFile(path);
    if (const TPackage *known = Find(name))
        throw EPackageError(Format(QStringLiteral("Cannot add %s: the IDE already knows a package "
                                                  "named %s (%s)"),
                                   {path, known->Name(), known->File.FileName}));
    FPackages.push_back(TPackageScan::AddedPackage(path));
    Reindex();
    Changed();
    return Count() - 1;
}

// Later packages move down by one index, so indexes a caller kept are stale afterwards. If the
// shut-down of the package's units fails, Unload raises after it has unloaded the package, which
// then stays in the list; a second call finds it unloaded and removes it.
void TPackageManager::RemovePackage(int index)
{
    TPackage &package = At(index);
    if (package.OwnPackage)
        throw EPackageError(Format(
            QStringLiteral("Cannot remove the package %s: it is one of the IDE's own packages"),
            {package.Name()}));
    if (FRunning.Runs(&package))
        throw EPackageError(Format(QStringLiteral("Cannot remove the package %s while its own "
                                                  "code is running"),
                                   {package.Name()}));
    // Raises, and nothing changes, when a loaded package requires it: a removal does not take
    // other packages along.
    Unload(index, false);
    // Copied because the package object is destroyed by the erase below.
    const QString name = package.Name();
    FProblems.erase(std::remove_if(FProblems.begin(), FProblems.end(),
                                   [&](const TPackageProblem &p) { return p.Package == name; }),
                    FProblems.end());
    FPackages.erase(FPackages.begin() + index);
    Reindex();
    Changed();
}

// Neither loads nor unloads the package; the mark is looked at when the next start picks its
// packages.
void TPackageManager::SetSwitchedOff(int index, bool switchedOff)
{
    At(index).SwitchedOff = switchedOff;
    Changed();
}

// The index

void TPackageManager::Forget() noexcept
{
    FPackages.clear();
    FProblems.clear();
    FIndexByName.clear();
    FRequiredBy.clear();
}

const TPackage &TPackageManager::Package(int index) const
{
    if (index < 0 || index >= Count())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Package index %d is out of range: the IDE knows %d packages"),
                   {index, Count()}));
    return *FPackages[std::size_t(index)];
}

// Shares the range check of Package; the cast is valid because the objects FPackages owns are not
// const.
TPackage &TPackageManager::At(int index)
{
    return const_cast<TPackage &>(Package(index));
}

// Gives -1 for an unknown name, which Package and At reject as out of range.
int TPackageManager::IndexOf(const QString &name) const
{
    return FIndexByName.value(AsciiLowerCase(name), -1);
}

TPackage *TPackageManager::Find(const QString &name)
{
    const int index = IndexOf(name);
    return index < 0 ? nullptr : FPackages[std::size_t(index)].get();
}

// Direct dependents only, loaded or not; LoadedDependents follows the chain further but sees only
// loaded packages.
QStringList TPackageManager::RequiredBy(int index) const
{
    Package(index); // the range check
    QStringList result;
    for (const int dependent : FRequiredBy[std::size_t(index)])
        result.append(FPackages[std::size_t(dependent)]->Name());
    return result;
}

// Both indexes store positions in FPackages, so this must run after each insertion or removal
// there. They are built aside and moved in at the end: if an allocation fails midway, the old ones
// stay whole.
void TPackageManager::Reindex()
{
    QHash<QString, int> byName;
    byName.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        byName.insert(AsciiLowerCase(FPackages[std::size_t(i)]->Name()), i);
    // Each dependent once, in index order, however often its list names the package.
    std::vector<std::vector<int>> requiredBy(FPackages.size());
    for (int i = 0; i < Count(); ++i)
        for (const QString &name : FPackages[std::size_t(i)]->File.Info.Requires) {
            const int required = byName.value(AsciiLowerCase(name), -1);
            // A requirement nobody knows is passed over here; it becomes an error only when the
            // package is loaded.
            if (required < 0) continue;
            std::vector<int> &dependents = requiredBy[std::size_t(required)];
            // Comparing with the last entry is enough, because i only grows: repeated entries for
            // one dependent are always adjacent.
            if (dependents.empty() || dependents.back() != i) dependents.push_back(i);
        }
    FIndexByName = std::move(byName);
    FRequiredBy = std::move(requiredBy);
}

// Loading

void TPackageManager::BeginLoadingInstalledPackages()
{
    // May be called early to give the checks and the mapping a lead; LoadInstalledPackages calls
    // it again and then gets nothing new started.
    if (FStartBegun) return;
    std::vector<TPackage *> order = InstalledLoadOrder();
    // Every record of the start is made before it, so that none of its phases allocates.
    FProfile.Reserve(order.size());
    // Taken now because order is moved away below.
    FStartTotal = int(order.size());
    FStartDone = 0;
    FChecks.Begin(order);
    FStartBegun = true;
    try {
        FModulesAhead.Begin(std::move(order), FChecks);
    } catch (...) {
        AbandonStart();
        throw;
    }
}

// Runs at the end of every start, successful or not, and at shutdown. Clearing FStartBegun lets a
// later start begin afresh.
void TPackageManager::AbandonStart() noexcept
{
    FStarting = false;
    FStartBegun = false;
    // The mapping is stopped and what it mapped but nobody started unmapped, and then the
    // checks still running are waited for.
    FModulesAhead.Clear();
    FChecks.Abandon();
}

// A package that fails becomes an entry in FProblems and the loop goes on with the next.
void TPackageManager::LoadInstalledPackages()
{
    try {
        // One change at the end: observers rebuild their views once, not per registration.
        const TChangeBatch batch(*this);
        BeginLoadingInstalledPackages();
        FStarting = true;
        // However the loop ends.
        struct TLeftovers {
            TPackageManager &Manager;
            ~TLeftovers() { Manager.AbandonStart(); }
        } leftovers{*this};
        for (const auto &package : FPackages) {
            // Asked again at each turn, since a package may have been loaded meanwhile as a
            // requirement of an earlier one.
            if (!LoadsAtStart(*package)) continue;
            // The order lists this package after the ones its load starts first: each is
            // announced once it is mapped. What OnLoading raises ends the start.
            if (const std::optional<std::size_t> last = FModulesAhead.Position(package.get()))
                for (; std::size_t(FStartDone) <= *last; ++FStartDone) {
                    // With the order B, A, where A requires B, reaching A (position 1) announces B
                    // as 0 and A as 1 before Load starts either. FStartDone carries over between
                    // turns, so no package is announced twice.
                    const TPackage &next = *FModulesAhead.Order()[std::size_t(FStartDone)];
                    FModulesAhead.Await(&next);
                    if (OnLoading) OnLoading(next, FStartDone, FStartTotal);
                }
            try {
                QStringList chain;
                Load(*package, chain, false, {TLoadReason::Installed});
            } catch (const Exception &e) {
                FProblems.push_back(
                    {package->Name(), package->File.FileName, OwnedCopy(e.Message())});
            }
        }
        FModulesAhead.Clear();
        // Must come before leftovers goes out of scope: AbandonStart forgets the checks, and the
        // results of packages that were not loaded would be lost with them.
        FChecks.Finish();
    } catch (...) {
        // The packages started before it ended are loaded: observers learn of them.
        Changed();
        throw;
    }
    Changed();
}

// A depth-first walk that lists a package after its requirements: if A requires B and C, and B
// requires C, the result is C, B, A. Marking a package as seen before descending ends the walk on
// circular requirements, which Load reports later. The IDE's own packages are walked through but
// not listed.
std::vector<TPackage *> TPackageManager::InstalledLoadOrder()
{
    std::vector<TPackage *> order;
    QSet<const TPackage *> seen;
    const std::function<void(TPackage &)> visit = [&](TPackage &p) {
        if (seen.contains(&p)) return;
        seen.insert(&p);
        for (const QString &name : p.File.Info.Requires)
            if (TPackage *required = Find(name)) visit(*required);
        if (!p.Loaded && !p.OwnPackage && p.InfoError.isEmpty()) order.push_back(&p);
    };
    for (const auto &package : FPackages)
        if (LoadsAtStart(*package)) visit(*package);
    return order;
}

// Loading by request retries packages that failed before, requirements included. Unloading may ask
// the user, and a refusal returns without an exception, so callers must look at Loaded to learn
// the outcome.
void TPackageManager::SetLoaded(int index, bool loaded, TLoadReason reason)
{
    TPackage &package = At(index);
    if (loaded) {
        if (package.Loaded) return;
        try {
            // What the package and those it requires register is one change, raised below.
            const TChangeBatch batch(*this);
            QStringList chain;
            Load(package, chain, true, {reason});
        } catch (const EPackageError &e) {
            Changed();
            throw EPackageError(Format(QStringLiteral("Cannot load the package %s: %s"),
                                       {package.Name(), e.Message()}));
        }
        Changed();
        return;
    }

    Unload(index, true);
}

// Loads the requirements recursively, then starts the package itself. chain holds the names from
// the outermost package down to this one, and a top-level call must pass it empty. A failure is
// kept in LoadError at each level it passes through.
void TPackageManager::Load(TPackage &package, QStringList &chain, bool retryFailed,
                           TLoadCause cause)
{
    // The mapping ahead is done with it (and with what it requires) once this returns.
    FModulesAhead.Await(&package);
    if (package.Loaded) return;
    if (!package.InfoError.isEmpty()) throw EPackageError(package.InfoError);
    // Without retryFailed an earlier failure is raised again as it was, so at start a broken
    // requirement shared by several packages is tried only once.
    if (!package.LoadError.isEmpty() && !retryFailed) throw EPackageError(package.LoadError);
    try {
        // The records of the requirements this load starts come next.
        const int firstRequired = FProfile.NextIndex();
        chain.append(package.Name());
        for (const QString &name : package.File.Info.Requires) {
            TPackage *required = Find(name);
            if (!required)
                throw EPackageError(Format(QStringLiteral("it requires the package %s, which is "
                                                          "not in any package folder"),
                                           {name}));
            // If A requires B and B requires A, the chain is A, B when B's list is read, and the
            // message shows A -> B -> A.
            if (chain.contains(required->Name()))
                throw EPackageError(Format(QStringLiteral("it requires itself through %s -> %s"),
                                           {chain.join(QStringLiteral(" -> ")), required->Name()}));
            try {
                Load(*required, chain, retryFailed, {TLoadReason::RequiredBy, &package});
            } catch (const EPackageError &e) {
                throw EPackageError(
                    Format(QStringLiteral("its required package %s could not be loaded: %s"),
                           {required->Name(), e.Message()}));
            }
        }
        // Taken off so that a requirement shared by two branches is not mistaken for a circle.
        // After an exception the name stays, which does no harm because the whole outermost load
        // ends with it.
        chain.removeLast();
        Start(package, retryFailed, cause, firstRequired);
        package.LoadError.clear();
    } catch (const EPackageError &e) {
        package.LoadError = e.Message();
        throw;
    }
}

// Expects the requirements to be loaded already. The module comes from the mapping ahead or is
// checked and mapped now; its units are then initialized and, for a design-time package,
// registered. A failure in either step undoes the package through Stop before it is raised.
void TPackageManager::Start(TPackage &package, bool retryFailed, TLoadCause cause,
                            int firstRequired)
{
    const auto phase = [&package](TStartPhase p) -> TPhaseTime & {
        return package.StartTimes[std::size_t(p)];
    };
    // Mapped ahead: its check and loader phases were measured then.
    std::unique_ptr<TLoadedModule> module = FModulesAhead.Take(&package);
    if (!module) module = TModulesAhead::CheckAndMap(package, FChecks, retryFailed);
    {
        const TPhaseTimer timer(phase(TStartPhase::Initialization));
        const TRunningCode::TGuard running(FRunning, &package);
        if (auto failure =
                InitializeUnits(*module, package.File.Info.Contains, package.StartedUnits)) {
            package.Module = std::move(module);
            // The package got the module first because Stop finalizes the started units before
            // releasing it. The package is not in FLoadOrder yet, so Stop finds nothing to remove
            // there. Its own list of failures is dropped in favour of the one that caused it.
            Stop(package);
            throw EPackageError(*failure);
        }
    }
    package.Module = std::move(module);
    package.Loaded = true;
    // Comes before registration, so that a failed registration is undone as for any loaded
    // package. Requirements were appended by their own Start, which gives FLoadOrder its ordering.
    FLoadOrder.push_back(&package);

    if (package.File.Info.DesignTime) {
        std::optional<QString> failure;
        {
            const TPhaseTimer timer(phase(TStartPhase::Registration));
            const TRunningCode::TGuard running(FRunning, &package);
            failure = RegisterUnits(*package.Module, package.File.Info.Contains);
        }
        if (failure) {
            Stop(package);
            throw EPackageError(*failure);
        }
    }

    TPackageStart start;
    start.Package = package.Name();
    start.Reason = cause.Reason;
    if (cause.By) start.RequiredBy = cause.By->Name();
    start.Phases = package.StartTimes;
    start.Components = int(package.Components.size());
    start.AtStart = FStarting;
    // The records from this index up to the package's own are those of loads made for it: with 4
    // here and two requirements started, they have 4 and 5 and the package has 6.
    start.FirstRequired = firstRequired;
    try {
        FProfile.Add(std::move(start));
    } catch (const std::bad_alloc &) {
        // The package is loaded; only its record is lost (none is, at start: room was made).
    }
}

// Unloading

void TPackageManager::Unload(int index, bool mayAsk)
{
    // All refusals come before the first Stop, so a refused unload leaves every package as it was.
    TPackage &package = At(index);
    if (package.OwnPackage)
        throw EPackageError(Format(
            QStringLiteral("Cannot unload the package %s: it is one of the IDE's own packages"),
            {package.Name()}));
    if (!package.Loaded) return;
    // The request would otherwise return into code whose module has just been released.
    if (FRunning.Runs(&package))
        throw EPackageError(Format(QStringLiteral("Cannot unload the package %s while its own "
                                                  "code is running: it made this request"),
                                   {package.Name()}));
    // Already in the order they must be stopped in, the last loaded first.
    const std::vector<const TPackage *> dependents = LoadedDependents(index);
    if (!dependents.empty()) {
        QStringList names;
        for (const TPackage *other : dependents) {
            if (FRunning.Runs(other))
                throw EPackageError(
                    Format(QStringLiteral("Cannot unload the package %s while the code of %s, "
                                          "which requires it, is running: it made this request"),
                           {package.Name(), other->Name()}));
            names.append(other->Name());
        }
        if (!mayAsk || !OnConfirmUnload)
            throw EPackageError(
                Format(names.size() == 1
                           ? QStringLiteral("Cannot unload the package %s: the loaded package "
                                            "%s requires it")
                           : QStringLiteral("Cannot unload the package %s: the loaded "
                                            "packages %s require it"),
                       {package.Name(), MessageList(names, QStringLiteral(", "))}));
        if (!OnConfirmUnload(package, dependents)) return;
    }

    QStringList failures;
    {
        // What the packages release is one change, raised below.
        const TChangeBatch batch(*this);
        // Dependents go before the package whose code they use. Failures are gathered rather than
        // raised, so one failing shut-down does not leave the rest half done.
        for (const TPackage *other : dependents)
            for (const QString &failure : Stop(*const_cast<TPackage *>(other)))
                failures.append(
                    Format(QStringLiteral("%s (in the package %s)"), {failure, other->Name()}));
        failures.append(Stop(package));
    }
    Changed();
    if (!failures.isEmpty())
        throw EPackageError(
            Format(QStringLiteral("The package %s was unloaded, but the shut-down of %s"),
                   {package.Name(), failures.join(QStringLiteral("; "))}));
}

// With R, A, B loaded, A requiring R and B requiring A, names grows from R to R, A and then R, A,
// B, and the result is B, A. Indirect dependents are found because each match adds its own name.
std::vector<const TPackage *> TPackageManager::LoadedDependents(int index) const
{
    const TPackage &package = Package(index);
    // In load order every package comes after the ones it requires, so one pass finds them
    // all; unloading goes the other way.
    std::vector<const TPackage *> dependents;
    QSet<QString> names{AsciiLowerCase(package.Name())};
    for (const TPackage *other : FLoadOrder) {
        if (other == &package) continue;
        const QStringList &required = other->File.Info.Requires;
        if (std::any_of(required.begin(), required.end(), [&](const QString &name) {
                return names.contains(AsciiLowerCase(name));
            })) {
            dependents.push_back(other);
            names.insert(AsciiLowerCase(other->Name()));
        }
    }
    std::reverse(dependents.begin(), dependents.end());
    return dependents;
}

// The package ends up unloaded even when units fail to shut down; the failures are returned as
// text. It is noexcept because it also cleans up after failed starts and runs at shutdown.
QStringList TPackageManager::Stop(TPackage &package) noexcept
{
    // Wizards and components go first, while the package's units are still initialized and its
    // module is still held.
    FRegistrations.ReleaseWizardsOf(&package);
    FRegistrations.RemoveComponentsOf(package);
    QStringList failures;
    {
        const TRunningCode::TGuard running(FRunning, &package);
        failures = FinalizeUnits(package.StartedUnits);
    }
    package.Module.reset();
    package.Loaded = false;
    // At shutdown the last loaded goes first.
    if (!FLoadOrder.empty() && FLoadOrder.back() == &package)
        FLoadOrder.pop_back();
    else
        FLoadOrder.erase(std::remove(FLoadOrder.begin(), FLoadOrder.end(), &package),
                         FLoadOrder.end());
    return failures;
}

// The background work of a start is ended first, so nothing is mapped or checked while packages
// go.
void TPackageManager::Shutdown() noexcept
{
    AbandonStart();
    // Dropped before the releases below, so that observers are not called during shutdown.
    OnChange = nullptr;
    ReleaseWizards();
    // Every package goes: the owners go at once, not a key at a time.
    FRegistrations.ForgetComponentOwners();
    // Stop removes the package from FLoadOrder, so the loop takes the new last one each time, and
    // dependents go before what they require.
    while (!FLoadOrder.empty()) {
        TPackage &package = *FLoadOrder.back();
        for (const QString &failure : Stop(package))
            qWarning("Shutting down the package %s: %s", qUtf8Printable(package.Name()),
                     qUtf8Printable(failure));
    }
}

// Package code

void TPackageManager::CallPackageCode(const TPackage *owner, const std::function<void()> &fn)
{
    // The guard's scope ends even if fn throws, so the owner does not stay marked as running,
    // which would block its unloading.
    const TRunningCode::TGuard running(FRunning, owner);
    fn();
}

void TPackageManager::Changed()
{
    // A change inside a batch is not remembered, so whoever opened the batch must call this again
    // after it ends.
    if (FChangeBatch == 0 && OnChange) OnChange();
}
