#pragma once

// A package's module at work: mapped ahead of its start, its units started, registered and
// finalised through the module's entry points, and whose code the IDE is calling.

#include "LoadedModule.hpp"
#include "Package.hpp"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class TPackageChecks;

// Whose code the IDE is calling: the packages whose code is on the stack, innermost last; a
// package whose code runs cannot be unloaded.
class TRunningCode {
public:
    // Marks the package's code (nullptr: the IDE's own) as running for the guard's lifetime.
    class TGuard {
    public:
        TGuard(TRunningCode &code, const TPackage *package) : FCode(code)
        {
            FCode.FStack.push_back(package);
        }
        ~TGuard() { FCode.FStack.pop_back(); }
        TGuard(const TGuard &) = delete;
        TGuard &operator=(const TGuard &) = delete;

    private:
        TRunningCode &FCode;
    };

    // The package whose code runs now; nullptr when the IDE's own does.
    const TPackage *Current() const { return FStack.empty() ? nullptr : FStack.back(); }
    // Whether the package's code is anywhere on the stack.
    bool Runs(const TPackage *package) const
    {
        return std::find(FStack.begin(), FStack.end(), package) != FStack.end();
    }

private:
    std::vector<const TPackage *> FStack; // Not owned.
};

// Starts the units in order through their initialization entry points, appending each one
// started to started; stops at the first that raises and says why ("the start-up of its unit
// <unit> failed: <reason>").
std::optional<QString> InitializeUnits(const TLoadedModule &module, const QStringList &units,
                                       QStringList &started);
// Calls the registration entry point of each of the units that has one, in order; stops at the
// first that raises and says why ("the registration of its unit <unit> failed: <reason>").
std::optional<QString> RegisterUnits(const TLoadedModule &module, const QStringList &units);
// Finalises the started units, the last started first, and empties started; the failures, each
// as "its unit <unit> failed: <reason>".
QStringList FinalizeUnits(const TLoadedModule &module, QStringList &started) noexcept;

// Modules mapped ahead of their packages' start, in the order mapped.
class TModulesAhead {
public:
    explicit TModulesAhead(TFindPackage find) : FFind(std::move(find)) {}
    ~TModulesAhead() { Clear(); }
    TModulesAhead(const TModulesAhead &) = delete;
    TModulesAhead &operator=(const TModulesAhead &) = delete;

    // Raised before each package of the order is mapped, the done-th of total.
    using TOnMapping = std::function<void(const TPackage &package, int done, int total)>;
    // Maps the modules of order (requirements first) before any of their units start, each
    // once the packages it requires are loaded or mapped and it passed checks. A module that
    // cannot be mapped is left to its start, which meets the same reason.
    void MapAll(const std::vector<TPackage *> &order, TPackageChecks &checks,
                const TOnMapping &onMapping);
    // Waits for the package's file check, then maps its module: the start's check and loader
    // phases, each timed into the package's start times (which it resets first). Raises what
    // the check or the loader raises.
    static std::unique_ptr<TLoadedModule> CheckAndMap(TPackage &package, TPackageChecks &checks,
                                                      bool retryFailed);
    // The package's module, for its start; nullptr when it was not mapped ahead.
    std::unique_ptr<TLoadedModule> Take(const TPackage *package);
    // Unmaps what was not taken, the last mapped first (dependents before what they require).
    void Clear() noexcept;

private:
    TFindPackage FFind;
    // A taken module's entry is left empty.
    std::vector<std::unique_ptr<TLoadedModule>> FMapped;
    std::unordered_map<const TPackage *, std::size_t> FIndex; // into FMapped, not taken
};
