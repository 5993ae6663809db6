#pragma once

// What each package's start cost, on the monotonic clock: waiting for its file check, the
// system loader, its units' initializations and its registrations, why it was loaded, and its
// time with the packages it had loaded first. The package manager fills one fixed record per
// package start (a few clock reads per phase, nothing allocated for them); the profile keeps
// the records of the starts that succeeded, in the order they ended.

#include <QByteArray>
#include <QHash>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

enum class TStartPhase { Check, Loader, Initialization, Registration };
constexpr int StartPhaseCount = 4;

enum class TLoadReason { Installed, RequiredBy, Viewer, PackagesWindow };

// Now on the monotonic clock (CLOCK_MONOTONIC, as std::chrono::steady_clock), in nanoseconds.
std::int64_t MonotonicNs() noexcept;
// When this process started, on the same clock: from the kernel's record of its start (to the
// tick, 10 ms at most), so the time before main and a restart of the program by exec count.
std::int64_t ProcessStartNs() noexcept;

// One phase: begun and ended on the monotonic clock; 0, 0 when it did not run.
struct TPhaseTime {
    std::int64_t Begin = 0;
    std::int64_t End = 0;
    std::int64_t Ns() const { return End - Begin; }
};

// Measures one phase into its record: begun on creation, ended on destruction, however the
// phase ends.
class TPhaseTimer {
public:
    explicit TPhaseTimer(TPhaseTime &time) noexcept : FTime(time) { FTime.Begin = MonotonicNs(); }
    ~TPhaseTimer() { FTime.End = MonotonicNs(); }
    TPhaseTimer(const TPhaseTimer &) = delete;
    TPhaseTimer &operator=(const TPhaseTimer &) = delete;

private:
    TPhaseTime &FTime;
};

struct TPackageStart {
    QString Package;
    TLoadReason Reason = TLoadReason::Installed;
    QString RequiredBy; // with TLoadReason::RequiredBy: the package that required it
    std::array<TPhaseTime, StartPhaseCount> Phases{};
    int Components = 0;
    bool AtStart = false; // loaded while the IDE started
    // Records before this one that are the packages it had loaded first, transitively: those
    // from FirstRequired on (the profile's index; itself when it loaded none).
    int FirstRequired = 0;
    std::int64_t InclusiveNs = 0; // set by the profile

    TPhaseTime &Phase(TStartPhase phase) { return Phases[std::size_t(phase)]; }
    const TPhaseTime &Phase(TStartPhase phase) const { return Phases[std::size_t(phase)]; }
    std::int64_t ExclusiveNs() const;
    // "installed design package", "required by <package>", "loaded from the viewer",
    // "loaded from the Packages window".
    QString ReasonText() const;
};

// How a time is shown: "12.3 ms", "1.23 s".
QString DurationText(std::int64_t ns);
// "Ready in 1.2 s"; under a second "Ready in 480 ms".
QString ReadyText(std::int64_t ns);

class TStartupProfile {
public:
    // The records, in the order their starts ended: each after the packages it required.
    const std::vector<TPackageStart> &Starts() const { return FStarts; }
    // The latest start of the package (by name, as the IDE compares names); nullptr when it
    // was not started since the IDE started.
    const TPackageStart *Latest(const QString &package) const;
    // The starts made while the IDE started, slowest own time first (of equal times, the one
    // that ended first).
    std::vector<const TPackageStart *> Ranked() const;

    // Room for that many more records, so that a start allocates none of its own.
    void Reserve(std::size_t more);
    // Index the next record will get.
    int NextIndex() const { return int(FStarts.size()); }
    // Adds the record of a start that succeeded; its FirstRequired says which records are its
    // requirements'. Their own times and its own make its inclusive time.
    void Add(TPackageStart start);
    // Forgets every record: the IDE knows other packages now.
    void Clear() noexcept
    {
        FStarts.clear();
        FLatest.clear();
    }

    // When the IDE was ready (main window shown), on the monotonic clock; 0 before.
    std::int64_t ReadyAt() const { return FReadyAt; }
    void MarkReady(std::int64_t at) { FReadyAt = at; }
    // From the process's start to ReadyAt; 0 before.
    std::int64_t ReadyNs() const { return FReadyAt ? FReadyAt - ProcessStartNs() : 0; }

    // Trace Event Format ({"traceEvents": [...]}, as Perfetto and chrome://tracing open it):
    // per start a complete event of category "package" spanning its inclusive time, with its
    // phases' complete events (category "phase") inside it and the packages it required before
    // them. With modules mapped ahead a package's phases do not run back to back; the trace
    // lays each package's phases end to end after those of the packages it required, so the
    // events nest, and each package that started on its own begins no earlier than it did.
    // Times are microseconds from the process's start.
    QByteArray TraceJson() const;
    // Writes TraceJson to fileName, replacing the file only once written in full; raises
    // EFCreateError with the reason when it cannot.
    void SaveTrace(const QString &fileName) const;

private:
    std::vector<TPackageStart> FStarts;
    // The index of each package's latest record, by its name as CompareText folds it: the
    // package lists ask for every package's start on each refresh.
    QHash<QString, int> FLatest;
    std::int64_t FReadyAt = 0;
};

// The phase's name in the trace: "check", "loader", "initialization", "register".
const char *PhaseName(TStartPhase phase);
