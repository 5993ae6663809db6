#pragma once

// A package's module at work: mapped ahead of its start, its units started, registered and
// finalised through the module's entry points, and whose code the IDE is calling.

#include "LoadedModule.hpp"
#include "Package.hpp"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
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
// started, with its finalization entry point, to started; stops at the first that raises and
// says why ("the start-up of its unit <unit> failed: <reason>").
std::optional<QString> InitializeUnits(const TLoadedModule &module, const QStringList &units,
                                       std::vector<TStartedUnit> &started);
// Calls the registration entry point of each of the units that has one, in order; stops at the
// first that raises and says why ("the registration of its unit <unit> failed: <reason>").
std::optional<QString> RegisterUnits(const TLoadedModule &module, const QStringList &units);
// Finalises the started units, the last started first, and empties started; the failures, each
// as "its unit <unit> failed: <reason>".
QStringList FinalizeUnits(std::vector<TStartedUnit> &started) noexcept;

// Modules mapped ahead of their packages' start, on a thread of their own: the IDE starts the
// packages mapped so far (their units' initializations and registrations run on its own
// thread) while the next ones are mapped.
class TModulesAhead {
public:
    explicit TModulesAhead(TFindPackage find) : FFind(std::move(find)) {}
    ~TModulesAhead() { Clear(); }
    TModulesAhead(const TModulesAhead &) = delete;
    TModulesAhead &operator=(const TModulesAhead &) = delete;

    // Starts mapping the modules of order (requirements first, none loaded), each once the
    // packages it requires were loaded before or are mapped and it passed its check. A module
    // that cannot be mapped is left to its start, which meets the same reason. Until Await
    // returned for a package of the order, the mapping may change it; checks are the
    // mapping's until it ended (Take returned nullptr, or Clear). Without a thread to spare,
    // every module is mapped before this returns.
    void Begin(std::vector<TPackage *> order, TPackageChecks &checks);
    // Waits until the mapping is done with the package; false when it is not of the order.
    bool Await(const TPackage *package);
    // The order Begin was given (empty after Clear), and the package's place in it.
    const std::vector<TPackage *> &Order() const { return FOrder; }
    std::optional<std::size_t> Position(const TPackage *package) const
    {
        const auto it = FPosition.find(package);
        return it == FPosition.end() ? std::nullopt : std::optional<std::size_t>(it->second);
    }
    // Waits for the package's file check, then maps its module: the start's check and loader
    // phases, each timed into the package's start times (which it resets first). Raises what
    // the check or the loader raises.
    static std::unique_ptr<TLoadedModule> CheckAndMap(TPackage &package, TPackageChecks &checks,
                                                      bool retryFailed);
    // The package's module, for its start. nullptr when it was not mapped ahead, once the
    // mapping ended: the start may then check and map it itself.
    std::unique_ptr<TLoadedModule> Take(const TPackage *package);
    // Stops the mapping and waits for it, then unmaps what was not taken, the last mapped
    // first (dependents before what they require).
    void Clear() noexcept;

private:
    static constexpr std::size_t NoWaiter = std::size_t(-1);

    // The mapping thread's: the whole order.
    void MapOrder() noexcept;
    // Waits until the mapping passed the position, or ended.
    void AwaitPassed(std::unique_lock<std::mutex> &lock, std::size_t position);
    // Waits until the mapping ended.
    void AwaitEnd(std::unique_lock<std::mutex> &lock);

    TFindPackage FFind;
    TPackageChecks *FChecks = nullptr;
    std::vector<TPackage *> FOrder;                             // Not owned.
    std::unordered_map<const TPackage *, std::size_t> FPosition; // in FOrder
    std::vector<char> FWasMapped; // per position; the mapping's own
    std::mutex FMutex;
    std::condition_variable FPassed;
    // Guarded by FMutex: the modules by position (a taken one left empty), how many positions
    // the mapping passed, how many a waiter waits for, whether it is to stop, and whether it
    // ended.
    std::vector<std::unique_ptr<TLoadedModule>> FMapped;
    std::size_t FDone = 0;
    std::size_t FWakeAt = NoWaiter;
    bool FStop = false;
    bool FEnded = true;
    std::thread FThread;
};
