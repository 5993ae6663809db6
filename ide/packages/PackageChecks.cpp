#include "PackageChecks.hpp"

#include "Package.hpp"
#include "PackageError.hpp"

#include <QSet>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

// The checks of a start, run on a thread of their own while the packages load: the children
// check the files in load order, and each package waits for its own result only, so checking
// and loading overlap.
class TPackageChecks::TPending {
public:
    TPending(const TPackageChecker &checker, std::vector<TPackageCheckJob> jobs,
             std::vector<TPackage *> packages, std::vector<TFileIdentity> identities)
        : FJobs(std::move(jobs)), FPackages(std::move(packages)),
          FIdentities(std::move(identities)), FResults(FJobs.size()), FTaken(FJobs.size(), false)
    {
        for (std::size_t i = 0; i < FPackages.size(); ++i)
            FIndex.emplace(FPackages[i], i);
        FThread = std::thread([this, checker] {
            try {
                checker.Check(FJobs, [this](std::size_t job, const TPackageCheckResult &result) {
                    const std::lock_guard lock(FMutex);
                    FResults[job] = result;
                    FChanged.notify_all();
                });
            } catch (...) {
                // A job left without a result counts as not checked: the file is then checked
                // on its own before it is loaded.
            }
            const std::lock_guard lock(FMutex);
            FDone = true;
            FChanged.notify_all();
        });
    }

    ~TPending() { Join(); }

    void Join() noexcept
    {
        if (FThread.joinable()) FThread.join();
    }

    // The identity the file was checked as and the result, once known; std::nullopt when no
    // check of the package is pending (or its result was taken).
    std::optional<std::pair<TFileIdentity, TPackageCheckResult>> Take(const TPackage *package)
    {
        const auto it = FIndex.find(package);
        if (it == FIndex.end() || FTaken[it->second]) return std::nullopt;
        const std::size_t job = it->second;
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [&] { return FResults[job].has_value() || FDone; });
        FTaken[job] = true;
        return std::make_pair(FIdentities[job], FResults[job].value_or(TPackageCheckResult{}));
    }

    const std::vector<TPackage *> &Packages() const { return FPackages; }

private:
    const std::vector<TPackageCheckJob> FJobs;
    const std::vector<TPackage *> FPackages; // Not owned.
    const std::vector<TFileIdentity> FIdentities;
    std::unordered_map<const TPackage *, std::size_t> FIndex;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::vector<std::optional<TPackageCheckResult>> FResults; // guarded by FMutex
    bool FDone = false;                                       // guarded by FMutex
    std::vector<bool> FTaken;                                 // the loading thread's own
    std::thread FThread;
};

TPackageChecks::TPackageChecks(TFindPackage find) : FFind(std::move(find)) {}

TPackageChecks::~TPackageChecks() = default;

const TPackageChecker &TPackageChecks::Checker()
{
    if (!FChecker) FChecker = TPackageChecker::Default();
    return *FChecker;
}

QStringList TPackageChecks::RequiredFiles(const TPackage &package) const
{
    QStringList files;
    QSet<const TPackage *> seen{&package};
    // Depth first, requirements before the package that requires them, each once.
    const std::function<void(const TPackage &)> visit = [&](const TPackage &p) {
        for (const QString &name : p.File.Info.Requires) {
            const TPackage *required = FFind(name);
            if (!required || seen.contains(required)) continue;
            seen.insert(required);
            visit(*required);
            if (!required->OwnPackage) files.append(required->File.FileName);
        }
    };
    visit(package);
    return files;
}

QString TPackageChecks::CheckedKey(const TFileIdentity &identity) const
{
    return identity.Text() + u';' + InterfaceStamp();
}

void TPackageChecks::Begin(const std::vector<TPackage *> &packages)
{
    const TPackageChecker &checker = Checker();
    std::vector<TPackageCheckJob> jobs;
    std::vector<TPackage *> checked;
    std::vector<TFileIdentity> identities;
    FPassedAsRead.clear();
    for (TPackage *p : packages) {
        if (FCheckedFiles.value(p->File.FileName) == CheckedKey(p->Identity)) {
            FPassedAsRead.insert(p);
            continue;
        }
        // Not held back until its requirements passed: were one of them to blame, its own
        // check fails too, and loading stops at it first, with its reason.
        jobs.push_back({p->File.FileName, RequiredFiles(*p), p->File.Info.Contains});
        checked.push_back(p);
        identities.push_back(p->Identity);
    }
    if (jobs.empty()) return;
    try {
        FPending = std::make_unique<TPending>(checker, std::move(jobs), std::move(checked),
                                              std::move(identities));
    } catch (const std::system_error &) {
        // No thread to check on: each file is checked on its own before it is loaded.
    }
}

void TPackageChecks::Await(TPackage &package)
{
    if (!FPending) return;
    if (auto taken = FPending->Take(&package)) Record(package, taken->first, taken->second);
}

void TPackageChecks::Finish()
{
    FPassedAsRead.clear();
    if (!FPending) return;
    FPending->Join();
    // The files that were not loaded (a requirement failed) are remembered all the same.
    for (TPackage *package : FPending->Packages())
        Await(*package);
    FPending.reset();
}

void TPackageChecks::Abandon() noexcept
{
    FPending.reset();
    FPassedAsRead.clear();
}

void TPackageChecks::Record(TPackage &package, const TFileIdentity &identity,
                            const TPackageCheckResult &result)
{
    switch (result.Outcome) {
    case TPackageCheckResult::TOutcome::Passed:
        FCheckedFiles.insert(package.File.FileName, CheckedKey(identity));
        package.CheckFailure.clear();
        package.CheckFailed.reset();
        break;
    case TPackageCheckResult::TOutcome::Failed:
        FCheckedFiles.remove(package.File.FileName);
        package.CheckFailure = result.Reason;
        package.CheckFailed = identity;
        break;
    case TPackageCheckResult::TOutcome::NotChecked: break;
    }
}

void TPackageChecks::CheckBeforeStart(TPackage &package, bool retryFailed)
{
    Await(package);
    QString error;
    const std::optional<TFileIdentity> identity = FileIdentity(package.File.FileName, &error);
    if (!identity) throw EPackageError(Format(QStringLiteral("its file is gone: %s"), {error}));
    if (*identity != package.Identity) {
        // Replaced or changed on disk since it was read: read it again, as a new file.
        auto file = ReadPackageFile(package.File.FileName, &error);
        if (!file)
            throw EPackageError(
                Format(QStringLiteral("its file changed since the IDE read it: %s"), {error}));
        if (file->Info.Requires != package.File.Info.Requires)
            throw EPackageError(QStringLiteral("its file changed since the IDE read it, and now "
                                               "requires other packages; start the IDE again to "
                                               "load it"));
        package.File = std::move(*file);
        package.Identity = *identity;
        FPassedAsRead.erase(&package);
    }
    // Asked for each package the start loads, as it maps it: an unchanged file that had
    // passed when the start began is not looked up again.
    if (FPassedAsRead.count(&package) != 0) return;
    if (FCheckedFiles.value(package.File.FileName) == CheckedKey(*identity)) return;
    if (package.CheckFailed == identity && !retryFailed) throw EPackageError(package.CheckFailure);
    const std::vector<TPackageCheckResult> results = Checker().Check(
        {{package.File.FileName, RequiredFiles(package), package.File.Info.Contains}});
    Record(package, *identity, results.front());
    if (results.front().Outcome != TPackageCheckResult::TOutcome::Passed)
        throw EPackageError(package.CheckFailure.isEmpty()
                                ? QStringLiteral("its file could not be checked")
                                : package.CheckFailure);
}
