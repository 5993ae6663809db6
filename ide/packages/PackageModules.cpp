#include "PackageModules.hpp"

#include "OwnedString.hpp"
#include "PackageChecks.hpp"

#include <rtl/SysUtils.hpp>

#include <algorithm>
#include <exception>
#include <system_error>

namespace {

using TEntryKind = TLoadedModule::TEntryKind;

// How many packages more than it needs a start waits for when it waits for the mapping.
constexpr std::size_t WakeBatch = 15;

// Runs a module's entry point; the reason when it raised. The exception object is gone when
// this returns, so the module that threw it may be unmapped afterwards.
std::optional<QString> CallEntryPoint(TBplEntryPoint entryPoint) noexcept
{
    try {
        entryPoint();
        return std::nullopt;
    } catch (...) {
        try {
            return OwnedCopy(ExceptionMessage(std::current_exception()));
        } catch (...) {
            return QStringLiteral("An unknown error occurred.");
        }
    }
}

} // namespace

std::optional<QString> InitializeUnits(const TLoadedModule &module, const QStringList &units,
                                       std::vector<TStartedUnit> &started)
{
    // Room first: a unit that started is never left out of the list that finalises it.
    started.reserve(started.size() + std::size_t(units.size()));
    for (const QString &unit : units) {
        // Looked up now, while the start waits for modules still being mapped, not at exit.
        const TBplEntryPoint finish = module.EntryPoint(unit, TEntryKind::Finalization);
        if (TBplEntryPoint start = module.EntryPoint(unit, TEntryKind::Initialization))
            if (const auto failure = CallEntryPoint(start))
                return Format(QStringLiteral("the start-up of its unit %s failed: %s"),
                              {unit, *failure});
        started.push_back({unit, finish});
    }
    return std::nullopt;
}

std::optional<QString> RegisterUnits(const TLoadedModule &module, const QStringList &units)
{
    for (const QString &unit : units)
        if (TBplEntryPoint registration = module.EntryPoint(unit, TEntryKind::Register))
            if (const auto failure = CallEntryPoint(registration))
                return Format(QStringLiteral("the registration of its unit %s failed: %s"),
                              {unit, *failure});
    return std::nullopt;
}

QStringList FinalizeUnits(std::vector<TStartedUnit> &started) noexcept
{
    QStringList failures;
    while (!started.empty()) {
        const TStartedUnit unit = std::move(started.back());
        started.pop_back();
        if (unit.Finalization)
            if (const auto failure = CallEntryPoint(unit.Finalization))
                failures.append(
                    Format(QStringLiteral("its unit %s failed: %s"), {unit.Unit, *failure}));
    }
    return failures;
}

// Every module is mapped before any unit starts, so the system loader's records of thousands
// of modules lie together instead of between the IDE's own data: its walks over all of them,
// on every later load and unload, are then about a tenth faster. Static constructors thus run
// before the units of the packages they require start, as they do in the package check.
std::unique_ptr<TLoadedModule> TModulesAhead::CheckAndMap(TPackage &package, TPackageChecks &checks,
                                                          bool retryFailed)
{
    package.StartTimes = {};
    {
        const TPhaseTimer timer(package.StartTimes[std::size_t(TStartPhase::Check)]);
        checks.CheckBeforeStart(package, retryFailed);
    }
    const TPhaseTimer timer(package.StartTimes[std::size_t(TStartPhase::Loader)]);
    return TLoadedModule::Open(package.File.FileName);
}

void TModulesAhead::Begin(std::vector<TPackage *> order, TPackageChecks &checks)
{
    Clear();
    FChecks = &checks;
    FOrder = std::move(order);
    FPosition.clear();
    for (std::size_t i = 0; i < FOrder.size(); ++i)
        FPosition.emplace(FOrder[i], i);
    FWasMapped.assign(FOrder.size(), 0);
    FMapped.resize(FOrder.size());
    FDone = 0;
    FStop = false;
    FEnded = false;
    try {
        FThread = std::thread([this] { MapOrder(); });
    } catch (const std::system_error &) {
        MapOrder();
    }
}

void TModulesAhead::MapOrder() noexcept
{
    for (std::size_t i = 0; i < FOrder.size(); ++i) {
        TPackage &package = *FOrder[i];
        // A requirement that is unknown or could not be mapped is its start's to report.
        const QStringList &requires_ = package.File.Info.Requires;
        const bool ready =
            std::all_of(requires_.begin(), requires_.end(), [&](const QString &name) {
                const TPackage *required = FFind(name);
                if (!required) return false;
                const auto it = FPosition.find(required);
                // Only the packages of the order change while this runs.
                return it == FPosition.end() ? required->Loaded : FWasMapped[it->second] != 0;
            });
        std::unique_ptr<TLoadedModule> module;
        bool stop = false;
        if (ready) {
            try {
                // Each module's own wait and mapping are its own, though its start comes later.
                module = CheckAndMap(package, *FChecks, false);
                FWasMapped[i] = 1;
            } catch (const Exception &) {
                // The start meets the same reason, and reports it there.
            } catch (...) {
                // Out of memory or worse: the starts map what is left themselves.
                stop = true;
            }
        }
        const std::lock_guard lock(FMutex);
        FMapped[i] = std::move(module);
        FDone = i + 1;
        if (FStop || stop) break;
        if (FDone >= FWakeAt) FPassed.notify_all();
    }
    const std::lock_guard lock(FMutex);
    FEnded = true;
    FPassed.notify_all();
}

void TModulesAhead::AwaitPassed(std::unique_lock<std::mutex> &lock, std::size_t position)
{
    if (FDone > position || FEnded) return;
    // Woken some packages later than needed, the start goes on with all of them: woken for
    // each package, the IDE's thread slowed the mapping by a tenth, and starts are so much
    // quicker than mapping that they still keep up with it.
    FWakeAt = std::min(position + 1 + WakeBatch, FOrder.size());
    FPassed.wait(lock, [&] { return FDone >= FWakeAt || FEnded; });
    FWakeAt = NoWaiter;
}

bool TModulesAhead::Await(const TPackage *package)
{
    const auto it = FPosition.find(package);
    if (it == FPosition.end()) return false;
    std::unique_lock lock(FMutex);
    AwaitPassed(lock, it->second);
    return true;
}

void TModulesAhead::AwaitEnd(std::unique_lock<std::mutex> &lock)
{
    FPassed.wait(lock, [&] { return FEnded; });
    lock.unlock();
    if (FThread.joinable()) FThread.join();
}

std::unique_ptr<TLoadedModule> TModulesAhead::Take(const TPackage *package)
{
    const auto it = FPosition.find(package);
    std::unique_lock lock(FMutex);
    if (it != FPosition.end()) {
        AwaitPassed(lock, it->second);
        if (std::unique_ptr<TLoadedModule> module = std::move(FMapped[it->second])) return module;
    }
    // The start checks and maps it itself, and the checks are then its own.
    AwaitEnd(lock);
    return nullptr;
}

void TModulesAhead::Clear() noexcept
{
    {
        std::unique_lock lock(FMutex);
        FStop = true;
        AwaitEnd(lock);
    }
    // Dependents before the packages they require.
    while (!FMapped.empty())
        FMapped.pop_back();
    FOrder.clear();
    FPosition.clear();
    FWasMapped.clear();
    FDone = 0;
    FChecks = nullptr;
}
