#include "PackageModules.hpp"

#include "OwnedString.hpp"
#include "PackageChecks.hpp"

#include <rtl/SysUtils.hpp>

#include <algorithm>
#include <exception>

namespace {

using TEntryKind = TLoadedModule::TEntryKind;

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
                                       QStringList &started)
{
    for (const QString &unit : units) {
        if (TBplEntryPoint start = module.EntryPoint(unit, TEntryKind::Initialization))
            if (const auto failure = CallEntryPoint(start))
                return Format(QStringLiteral("the start-up of its unit %s failed: %s"),
                              {unit, *failure});
        started.append(unit);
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

QStringList FinalizeUnits(const TLoadedModule &module, QStringList &started) noexcept
{
    QStringList failures;
    while (!started.isEmpty()) {
        const QString unit = started.takeLast();
        if (TBplEntryPoint finish = module.EntryPoint(unit, TEntryKind::Finalization))
            if (const auto failure = CallEntryPoint(finish))
                failures.append(Format(QStringLiteral("its unit %s failed: %s"), {unit, *failure}));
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

void TModulesAhead::MapAll(const std::vector<TPackage *> &order, TPackageChecks &checks,
                           const TOnMapping &onMapping)
{
    int done = 0;
    const int total = int(order.size());
    for (TPackage *package : order) {
        if (onMapping) onMapping(*package, done++, total);
        // A requirement that is unknown or could not be mapped is its start's to report.
        const QStringList &requires_ = package->File.Info.Requires;
        const bool ready =
            std::all_of(requires_.begin(), requires_.end(), [&](const QString &name) {
                const TPackage *required = FFind(name);
                return required && (required->Loaded || FIndex.count(required) != 0);
            });
        if (!ready) continue;
        try {
            // Each module's own wait and mapping are its own, though its start comes later.
            std::unique_ptr<TLoadedModule> module = CheckAndMap(*package, checks, false);
            FMapped.push_back(std::move(module));
            FIndex.emplace(package, FMapped.size() - 1);
        } catch (const Exception &) {
            // The start meets the same reason, and reports it there.
        }
    }
}

std::unique_ptr<TLoadedModule> TModulesAhead::Take(const TPackage *package)
{
    const auto it = FIndex.find(package);
    if (it == FIndex.end()) return nullptr;
    std::unique_ptr<TLoadedModule> module = std::move(FMapped[it->second]);
    FIndex.erase(it);
    return module;
}

void TModulesAhead::Clear() noexcept
{
    FIndex.clear();
    while (!FMapped.empty())
        FMapped.pop_back();
}
