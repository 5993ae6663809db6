/*
 * Keeps timed records of package starts, works out totals and rankings from them and exports them
 * as a trace. Add takes finished records one after another. Since the packages a record required
 * lie directly before it, the single index FirstRequired is enough to sum its inclusive time and
 * later to nest its events. Times stay in nanoseconds until they are shown or exported, and the
 * ready time and the trace both count from ProcessStartNs. Nothing here locks, so a change to a
 * profile must not overlap other calls on it.
 */
#include "StartupProfile.hpp"

#include <rtl/SysUtils.hpp>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

std::int64_t ClockNs(clockid_t clock) noexcept
{
    timespec now{};
    clock_gettime(clock, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The kernel keeps a process's start in clock ticks since boot (the 22nd field of
// /proc/self/stat, after the command name in parentheses, which may hold any character).
std::int64_t ReadProcessStartNs() noexcept
{
    const std::int64_t monotonic = ClockNs(CLOCK_MONOTONIC);
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The last ")" ends the command name, even for a process called "a) b". An unreadable file
    // leaves the line empty and so ends in the fallback below.
    const std::size_t close = line.rfind(')');
    const long ticks = sysconf(_SC_CLK_TCK);
    if (close == std::string::npos || ticks <= 0) return monotonic;
    unsigned long long start = 0;
    // After ")": state (field 3), then fields 4 to 21, then starttime.
    if (std::sscanf(line.c_str() + close + 1,
                    " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %*u %*u %*d %*d %*d %*d %*d %*d "
                    "%llu",
                    &start) != 1)
        return monotonic;
    // The start ticks count from boot, time asleep included, so the age is taken against
    // CLOCK_BOOTTIME. At 100 ticks a second, start 12345 is 123.45 s after boot; read at 125.00 s,
    // the process is 1.55 s old.
    const std::int64_t sinceBoot = ClockNs(CLOCK_BOOTTIME);
    const std::int64_t startedAgo =
        sinceBoot - std::int64_t(start) * (1'000'000'000 / std::int64_t(ticks));
    // A kernel that counts otherwise: the start of the measuring is the best there is.
    if (startedAgo < 0 || startedAgo > monotonic) return monotonic;
    // Moves the age onto the monotonic clock, so that the result can be subtracted from phase
    // times.
    return monotonic - startedAgo;
}

double Ms(std::int64_t ns)
{
    // Microseconds are the trace's own unit: finer is noise.
    return double(ns / 1000) / 1000.0;
}

double Us(std::int64_t ns)
{
    // Cuts to tenths of a microsecond: 1,234,567 ns gives 1234.5.
    return double(ns / 100) / 10.0;
}

} // namespace

std::int64_t MonotonicNs() noexcept
{
    return ClockNs(CLOCK_MONOTONIC);
}

std::int64_t ProcessStartNs() noexcept
{
    // Read once and kept: a second reading could differ slightly and shift the origin between the
    // ready time and the trace.
    static const std::int64_t start = ReadProcessStartNs();
    return start;
}

const char *PhaseName(TStartPhase phase)
{
    switch (phase) {
    case TStartPhase::Check: return "check";
    case TStartPhase::Loader: return "loader";
    case TStartPhase::Initialization: return "initialization";
    case TStartPhase::Registration: return "register";
    }
    return "";
}

// Time between phases is not counted, and a phase that did not run adds 0. The phase timers must
// have ended: an End still at 0 would subtract the whole Begin.
std::int64_t TPackageStart::ExclusiveNs() const
{
    std::int64_t ns = 0;
    for (const TPhaseTime &phase : Phases)
        ns += phase.Ns();
    return ns;
}

QString TPackageStart::ReasonText() const
{
    switch (Reason) {
    case TLoadReason::Installed: return u"installed design package"_s;
    case TLoadReason::RequiredBy: return Format(u"required by %s"_s, {RequiredBy});
    case TLoadReason::Viewer: return u"loaded from the viewer"_s;
    case TLoadReason::PackagesWindow: return u"loaded from the Packages window"_s;
    }
    return {};
}

QString DurationText(std::int64_t ns)
{
    if (ns >= 1'000'000'000) return QString::number(double(ns) / 1e9, 'f', 2) + u" s"_s;
    return QString::number(double(ns) / 1e6, 'f', 1) + u" ms"_s;
}

QString ReadyText(std::int64_t ns)
{
    // A start under a second in tenths of a second would read "0.0 s".
    if (const std::int64_t ms = (ns + 500'000) / 1'000'000; ms < 1000)
        return Format(u"Ready in %d ms"_s, {int(ms)});
    // The test above uses rounded milliseconds, so 999,600,000 ns counts as 1000 and reads "Ready
    // in 1.0 s", not "Ready in 1000 ms".
    return Format(u"Ready in %s s"_s, {QString::number(double(ns) / 1e9, 'f', 1)});
}

// The pointer leads into FStarts: an Add that has to grow the vector, or Clear, makes it invalid.
const TPackageStart *TStartupProfile::Latest(const QString &package) const
{
    const auto it = FLatest.constFind(AsciiLowerCase(package));
    return it == FLatest.constEnd() ? nullptr : &FStarts[std::size_t(*it)];
}

void TStartupProfile::Reserve(std::size_t more)
{
    FStarts.reserve(FStarts.size() + more);
    // QHash takes the total wanted, not the increase. One entry per record is the upper bound, as
    // repeated starts of a package share one.
    FLatest.reserve(qsizetype(FStarts.size() + more));
}

// The pointers are valid only as long as those from Latest. The stable sort keeps records of equal
// time in the order they ended.
std::vector<const TPackageStart *> TStartupProfile::Ranked() const
{
    std::vector<const TPackageStart *> ranked;
    for (const TPackageStart &start : FStarts)
        if (start.AtStart) ranked.push_back(&start);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const TPackageStart *a, const TPackageStart *b) {
                         return a->ExclusiveNs() > b->ExclusiveNs();
                     });
    return ranked;
}

void TStartupProfile::Add(TPackageStart start)
{
    const int index = NextIndex();
    // Keeps the loops over earlier records within bounds; index itself means that nothing was
    // required.
    start.FirstRequired = std::clamp(start.FirstRequired, 0, index);
    start.InclusiveNs = start.ExclusiveNs();
    // Adds own times, not inclusive ones, because the range already holds indirect requirements.
    // With own times of 5, 3 and 2 ms, each requiring the one before, the last gets 10 ms; adding
    // inclusive times would count the first twice and give 15.
    for (int i = start.FirstRequired; i < index; ++i)
        start.InclusiveNs += FStarts[std::size_t(i)].ExclusiveNs();
    // Room first and the index next, so that a failure leaves both as they were; the record
    // then goes in without allocating.
    if (FStarts.size() == FStarts.capacity())
        FStarts.reserve(std::max<std::size_t>(16, 2 * FStarts.size()));
    // A repeated start replaces the package's index, so Latest finds the newer record while
    // FStarts keeps both.
    FLatest.insert(AsciiLowerCase(start.Package), index);
    FStarts.push_back(std::move(start));
}

QByteArray TStartupProfile::TraceJson() const
{
    const std::int64_t origin = ProcessStartNs();
    const qint64 pid = qint64(getpid());
    // Both ends rounded alike, so that an event inside another stays inside once rounded.
    const auto event = [&](const char *category, const QString &name, std::int64_t begin,
                           std::int64_t ns) {
        // The duration is the difference of the rounded ends: 150 ns begun at 150 ns runs from 0.1
        // to 0.3, so it lasts 0.2, where rounding it alone would give 0.1.
        const double ts = Us(begin - origin);
        return QJsonObject{
            {u"ph"_s, u"X"_s}, {u"cat"_s, QString::fromLatin1(category)}, {u"name"_s, name},
            {u"ts"_s, ts},     {u"dur"_s, Us(begin + ns - origin) - ts},  {u"pid"_s, pid},
            {u"tid"_s, pid}};
    };

    QJsonArray events;
    events.append(QJsonObject{{u"ph"_s, u"M"_s},
                              {u"name"_s, u"process_name"_s},
                              {u"pid"_s, pid},
                              {u"tid"_s, pid},
                              {u"args"_s, QJsonObject{{u"name"_s, u"hostide"_s}}}});
    events.append(QJsonObject{{u"ph"_s, u"M"_s},
                              {u"name"_s, u"thread_name"_s},
                              {u"pid"_s, pid},
                              {u"tid"_s, pid},
                              {u"args"_s, QJsonObject{{u"name"_s, u"package start-up"_s}}}});

    const std::size_t count = FStarts.size();
    // before[i]: the own times of the records before record i, end to end.
    std::vector<std::int64_t> before(count + 1, 0);
    // Own times 5, 3, 2 give 0, 5, 8, 10, so before[b] - before[a] is the time of records a to b -
    // 1.
    for (std::size_t i = 0; i < count; ++i)
        before[i + 1] = before[i] + FStarts[i].ExclusiveNs();
    // A record is a block of its own when no later record required it, directly or not.
    std::vector<bool> outermost(count, false);
    std::size_t firstLater = count;
    // Going backwards, firstLater is the lowest FirstRequired of the later records; a record at or
    // above it lies inside one of their ranges. With FirstRequired 0, 0, 2, records 2 and 1 are
    // outermost and record 0 belongs to record 1.
    for (std::size_t i = count; i-- > 0;) {
        outermost[i] = i < firstLater;
        firstLater = std::min(firstLater, std::size_t(FStarts[i].FirstRequired));
    }

    std::int64_t laidTo = origin;
    for (std::size_t root = 0; root < count; ++root) {
        if (!outermost[root]) continue;
        const std::size_t first = std::size_t(FStarts[root].FirstRequired);
        std::int64_t began = std::numeric_limits<std::int64_t>::max();
        for (std::size_t j = first; j <= root; ++j)
            for (const TPhaseTime &phase : FStarts[j].Phases)
                if (phase.Begin) began = std::min(began, phase.Begin);
        // Blocks must not overlap: if the last was laid to 140, one begun at 120 moves to 140,
        // while one begun at 200 stays there. A block without any timed phase follows directly.
        const std::int64_t base =
            std::max(began == std::numeric_limits<std::int64_t>::max() ? laidTo : began, laidTo);
        for (std::size_t j = first; j <= root; ++j) {
            const TPackageStart &start = FStarts[j];
            const std::size_t own = std::size_t(start.FirstRequired);
            QJsonObject phases;
            for (int p = 0; p < StartPhaseCount; ++p)
                phases.insert(QString::fromLatin1(PhaseName(TStartPhase(p))),
                              Ms(start.Phases[std::size_t(p)].Ns()));
            // Starts where its first requirement starts and ends with its own last phase. With own
            // times 5 and 3, the second requiring the first, the events span 0 to 5 and 0 to 8,
            // and the second's phases begin at 5.
            QJsonObject package = event("package", start.Package,
                                        base + before[own] - before[first], start.InclusiveNs);
            package.insert(u"args"_s, QJsonObject{{u"exclusive_ms"_s, Ms(start.ExclusiveNs())},
                                                  {u"inclusive_ms"_s, Ms(start.InclusiveNs)},
                                                  {u"reason"_s, start.ReasonText()},
                                                  {u"components"_s, start.Components},
                                                  {u"at_start"_s, start.AtStart},
                                                  {u"phases"_s, phases}});
            events.append(package);
            std::int64_t at = base + before[j] - before[first];
            for (int p = 0; p < StartPhaseCount; ++p) {
                const std::int64_t ns = start.Phases[std::size_t(p)].Ns();
                events.append(
                    event("phase", QString::fromLatin1(PhaseName(TStartPhase(p))), at, ns));
                at += ns;
            }
        }
        laidTo = base + before[root + 1] - before[first];
    }
    // An instant event for the whole process, left out while the IDE has not been marked ready.
    if (FReadyAt)
        events.append(QJsonObject{{u"ph"_s, u"i"_s},
                                  {u"cat"_s, u"ide"_s},
                                  {u"name"_s, u"ready"_s},
                                  {u"s"_s, u"p"_s},
                                  {u"ts"_s, Us(FReadyAt - origin)},
                                  {u"pid"_s, pid},
                                  {u"tid"_s, pid}});
    return QJsonDocument(QJsonObject{{u"traceEvents"_s, events}, {u"displayTimeUnit"_s, u"ms"_s}})
        .toJson(QJsonDocument::Compact);
}

void TStartupProfile::SaveTrace(const QString &fileName) const
{
    // Built before the file is opened, so a failure here does not touch the disk.
    const QByteArray data = TraceJson();
    // Written beside the target and renamed over it at the end, so a failure leaves no half file.
    QSaveFile file(fileName);
    // The order matters: commit puts the new file in place and is reached only after a full write.
    // Otherwise the target keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EFCreateError(Format(u"Cannot export the start-up profile to \"%s\": %s"_s,
                                   {fileName, file.errorString()}));
}
