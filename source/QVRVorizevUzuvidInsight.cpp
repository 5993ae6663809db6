/*
 * Answers questions about the IDE's packages from copies taken through its services. The Read
 * functions that cover all packages fetch names, lists and timings once, and the queries then work
 * on those copies, so a later load or unload shows only after another Read. TPackageInsight turns
 * the facts into a requirement graph and walks it down to requirements or up to dependents, with
 * its own stacks and queues instead of recursion. A vertex below Count() is also an index into
 * FPackages; one from Count() on is a required name without a package and must not be used as such
 * an index. TUnitOwnership does its matching in the constructor, and its queries only look the
 * results up.
 */
#include "QVRVorizevUzuvidInsight.h"

#include <rtl/Classes.hpp>
#include <rtl/SysUtils.hpp>

#include <QSet>

#include <algorithm>
#include <cstdint>
#include <deque>

namespace {

// Keeps the order and skips nothing, because the walks use one number both as graph vertex and as
// index into FPackages.
std::vector<TGraphPackage> GraphPackages(const std::vector<TPackageFacts> &packages)
{
    std::vector<TGraphPackage> graph;
    graph.reserve(packages.size());
    for (const TPackageFacts &facts : packages)
        graph.push_back({facts.strName, facts.bLoaded, facts.slRequires});
    return graph;
}

} // namespace

QString TMissingRequirement::Text() const
{
    return Format(
        QStringLiteral("%s: %s"),
        {slChain.join(QStringLiteral(" -> ")),
         Kind == Unknown ? QStringLiteral("not known to the IDE") : QStringLiteral("not loaded")});
}

TPackageState TPackageState::Read(const InterfacePtr<IBorlandIDEServices> &Services, int iPackage)
{
    TPackageState state;
    state.bRuntimeOnly =
        interface_cast<IOTAPackageServices>(Services)->GetPackage(iPackage)->GetRuntimeOnly();
    // An IDE without it leaves the reasons it alone knows untold.
    if (const auto States = Supports<IHearthPackageStates>(Services)) {
        // Without the interface both fields keep their defaults, false and an empty text, and
        // StateText passes over those two reasons.
        state.bSwitchedOff = States->GetSwitchedOff(iPackage);
        state.strLoadError = States->GetLoadError(iPackage);
    }
    return state;
}

TPackageInsight TPackageInsight::Read(const InterfacePtr<IOTAPackageServices> &PS)
{
    std::vector<TPackageFacts> packages;
    const int iCount = PS->GetPackageCount();
    // A negative count has to become 0 before the cast, since as an unsigned size it would be a
    // huge request. The loop below does nothing for such a count.
    packages.reserve(std::size_t(std::max(iCount, 0)));
    TStringList sl;
    for (int iPackage = 0; iPackage < iCount; ++iPackage) {
        TPackageFacts facts;
        facts.strName = PS->GetPackageName(iPackage);
        facts.iComponents = std::max(PS->GetComponentCount(iPackage), 0);
        const auto P = PS->GetPackage(iPackage);
        facts.bLoaded = P->GetLoaded();
        P->GetRequiresList(&sl);
        // Copied out in each round, because the same list object is handed over again for the next
        // package.
        facts.slRequires = sl.Items();
        packages.push_back(std::move(facts));
    }
    return TPackageInsight(std::move(packages));
}

// The graph is built from FPackages, not from the parameter, which has been moved from by then.
// This relies on FPackages being declared before FGraph in the class.
TPackageInsight::TPackageInsight(std::vector<TPackageFacts> packages)
    : FPackages(std::move(packages)), FGraph(GraphPackages(FPackages))
{
}

// The queries that take a package index go through here before they use it on a vector. With 3
// packages, 0 to 2 pass and 3 raises.
const TPackageFacts &TPackageInsight::Package(int iPackage) const
{
    if (iPackage < 0 || iPackage >= Count())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Package index %d is out of range: the IDE knows %d packages"),
                   {iPackage, Count()}));
    return FPackages[std::size_t(iPackage)];
}

int TPackageInsight::IndexOf(const QString &strName) const
{
    return FGraph.IndexOf(strName);
}

// The first reason that applies is the one told, so the order of the tests is the order of
// precedence.
QString TPackageInsight::StateText(int iPackage, const TPackageState &State) const
{
    const TPackageFacts &package = Package(iPackage);
    if (package.bLoaded) return Format(QStringLiteral("%s: loaded"), {package.strName});
    // What keeps it from loading comes before what it is: switched off, it was not even tried.
    if (State.bSwitchedOff)
        return Format(QStringLiteral("%s: not loaded, switched off in the installed list"),
                      {package.strName});
    // The list comes nearest first, so the first unknown name is the one with the shortest chain.
    // Requirements that are known but not loaded are passed over here.
    for (const TMissingRequirement &missing : WhyNotLoaded(iPackage))
        if (missing.Kind == TMissingRequirement::Unknown)
            return Format(QStringLiteral("%s: not loaded, a requirement is missing: %s, which the "
                                         "IDE does not know"),
                          {package.strName, missing.slChain.join(QStringLiteral(" -> "))});
    if (!State.strLoadError.isEmpty())
        return Format(QStringLiteral("%s: not loaded, it failed: %s"),
                      {package.strName, State.strLoadError});
    bool bLoadedDependent = false;
    // Looks at direct dependents only. The bound is tested first because Package raises for a
    // vertex from Count() on.
    for (const int v : FGraph.Dependents(iPackage))
        bLoadedDependent = bLoadedDependent || (v < Count() && Package(v).bLoaded);
    if (State.bRuntimeOnly && !bLoadedDependent)
        return Format(QStringLiteral("%s: not loaded, a run-time package no loaded package "
                                     "requires"),
                      {package.strName});
    return Format(QStringLiteral("%s: not loaded"), {package.strName});
}

// Walks the requirements breadth first, so a vertex is first reached by a shortest chain. It goes
// on through loaded and unloaded packages alike, and the package asked about is never part of the
// result itself.
std::vector<TMissingRequirement> TPackageInsight::WhyNotLoaded(int iPackage) const
{
    Package(iPackage); // an index out of range fails here
    // For each vertex the one it was reached from; -2 means not reached yet and -1 marks the
    // start. With 0 requiring 1 and 1 requiring 2, the entries become -1, 0, 1.
    std::vector<int> parent(std::size_t(FGraph.VertexCount()), -2);
    std::deque<int> queue{iPackage};
    parent[std::size_t(iPackage)] = -1;
    std::vector<TMissingRequirement> result;
    while (!queue.empty()) {
        const int v = queue.front();
        queue.pop_front();
        // The test against Count() must come first, as an unknown name has no entry in FPackages.
        if (v != iPackage && (v >= Count() || !FPackages[std::size_t(v)].bLoaded)) {
            TMissingRequirement missing;
            missing.Kind =
                v >= Count() ? TMissingRequirement::Unknown : TMissingRequirement::NotLoaded;
            // Follows the parents back to the start, whose -1 ends the loop. Prepending turns the
            // order round: 2, 1, 0 is read as 0 -> 1 -> 2.
            for (int u = v; u >= 0; u = parent[std::size_t(u)])
                missing.slChain.prepend(FGraph.Name(u));
            result.push_back(std::move(missing));
        }
        for (const int w : FGraph.Requirements(v)) {
            if (parent[std::size_t(w)] != -2) continue;
            // Marked when queued, not when taken out, so no vertex is queued twice, a cycle ends,
            // and the first and shortest way to it stays recorded.
            parent[std::size_t(w)] = v;
            queue.push_back(w);
        }
    }
    return result;
}

// Walks the requirements depth first. A requirement that leads to a vertex still on the current
// path closes a cycle; one that leads to a finished vertex is not followed again, which keeps the
// walk linear.
std::vector<QStringList> TPackageInsight::Cycles(int iPackage) const
{
    Package(iPackage);
    enum : char { White, OnPath, Done };
    std::vector<char> state(std::size_t(FGraph.VertexCount()), White);
    struct TFrame {
        int iVertex;
        std::size_t iNextEdge; // the next edge to follow
    };
    std::vector<TFrame> path{{iPackage, 0}};
    // The position of a vertex in path, meaningful only while its state is OnPath.
    std::vector<int> depth(std::size_t(FGraph.VertexCount()), -1);
    state[std::size_t(iPackage)] = OnPath;
    depth[std::size_t(iPackage)] = 0;
    std::vector<QStringList> cycles;
    while (!path.empty() && int(cycles.size()) < iMaxCycles) {
        TFrame &top = path.back();
        const auto required = FGraph.Requirements(top.iVertex);
        if (top.iNextEdge == required.size()) {
            state[std::size_t(top.iVertex)] = Done;
            path.pop_back();
            continue;
        }
        // The edge is advanced and w copied before the push below, which may move the frames and
        // leave top dangling.
        const int w = required[top.iNextEdge++];
        if (state[std::size_t(w)] == OnPath) {
            QStringList cycle;
            // The cycle begins where w stands on the path, not at the start. With the path X, A, B
            // and B requiring A, depth of A is 1, which gives A -> B -> A without X.
            for (std::size_t k = std::size_t(depth[std::size_t(w)]); k < path.size(); ++k)
                cycle.append(FGraph.Name(path[k].iVertex));
            cycle.append(FGraph.Name(w));
            cycles.push_back(std::move(cycle));
        } else if (state[std::size_t(w)] == White) {
            state[std::size_t(w)] = OnPath;
            // The size before the push is the index the new frame is about to get.
            depth[std::size_t(w)] = int(path.size());
            path.push_back({w, 0});
        }
    }
    return cycles;
}

// One breadth-first walk from all unknown names together, instead of one per package. A package
// gets a single chain, to an unknown name nearest to it, whether it is loaded or not.
std::vector<TMissingRequirement> TPackageInsight::PackagesWithMissingRequirement() const
{
    // From every unknown name back along the requirements: whoever is reached needs one.
    std::vector<int> next(std::size_t(FGraph.VertexCount()), -2);
    std::deque<int> queue;
    for (int v = Count(); v < FGraph.VertexCount(); ++v) {
        // Holds the next step towards the unknown name: -2 for not reached, -1 for the unknown
        // name itself. If 0 requires 1 and 1 requires the unknown 2, the entries are 1, 2, -1.
        next[std::size_t(v)] = -1;
        queue.push_back(v);
    }
    while (!queue.empty()) {
        const int v = queue.front();
        queue.pop_front();
        for (const int u : FGraph.Dependents(v)) {
            if (next[std::size_t(u)] != -2) continue;
            next[std::size_t(u)] = v;
            queue.push_back(u);
        }
    }
    std::vector<TMissingRequirement> result;
    for (int v = 0; v < Count(); ++v) {
        if (next[std::size_t(v)] == -2) continue;
        TMissingRequirement missing;
        missing.Kind = TMissingRequirement::Unknown;
        // The steps already lead from the package to the unknown name, so they are appended,
        // unlike in WhyNotLoaded.
        for (int u = v; u >= 0; u = next[std::size_t(u)])
            missing.slChain.append(FGraph.Name(u));
        result.push_back(std::move(missing));
    }
    return result;
}

std::vector<int> TPackageInsight::UnloadTakesAlong(int iPackage) const
{
    Package(iPackage);
    // Finishing order of a walk up the dependents: every package finishes before the ones it
    // requires.
    std::vector<char> seen(std::size_t(Count()), 0);
    struct TFrame {
        int iVertex;
        std::size_t iNextEdge;
    };
    std::vector<TFrame> path{{iPackage, 0}};
    seen[std::size_t(iPackage)] = 1;
    std::vector<int> order;
    while (!path.empty()) {
        TFrame &top = path.back();
        const auto dependents = FGraph.Dependents(top.iVertex);
        if (top.iNextEdge == dependents.size()) {
            // A dependent that is not loaded is left out of the order but still walked through, so
            // loaded packages above it are found. The package asked about is left out too.
            if (top.iVertex != iPackage && FPackages[std::size_t(top.iVertex)].bLoaded)
                order.push_back(top.iVertex);
            // Listing a package only when it leaves the stack gives the order: if A requires B and
            // B requires C, unloading C stacks C, B, A and yields A, B.
            path.pop_back();
            continue;
        }
        const int u = dependents[top.iNextEdge++];
        if (seen[std::size_t(u)]) continue;
        // Marked on the first visit, so a package reached by two ways is listed once and a cycle
        // cannot keep the walk going.
        seen[std::size_t(u)] = 1;
        path.push_back({u, 0});
    }
    return order;
}

TPackageGraph TPackageInsight::Neighbourhood(int iPackage, int iDepth) const
{
    Package(iPackage);
    return FGraph.Neighbourhood(iPackage, iDepth);
}

TPackageGraph TPackageInsight::Whole() const
{
    return FGraph.Whole();
}

TUnitOwnership TUnitOwnership::Read(const InterfacePtr<IOTAPackageServices> &PS)
{
    std::vector<QStringList> contains;
    const int iCount = PS->GetPackageCount();
    contains.reserve(std::size_t(std::max(iCount, 0)));
    TStringList sl;
    for (int iPackage = 0; iPackage < iCount; ++iPackage) {
        PS->GetPackage(iPackage)->GetContainsList(&sl);
        // Pushed even when empty, because the position in this vector is the package index.
        contains.push_back(sl.Items());
    }
    return TUnitOwnership(std::move(contains));
}

TUnitOwnership::TUnitOwnership(std::vector<QStringList> contains) : FContains(std::move(contains))
{
    // Hash every unit name as the IDE compares names, sort the hashes (two passes of a radix
    // sort, so linear), and compare names only within a run of equal hashes. A hash table of
    // hundreds of thousands of names spends its time in cache misses instead.
    FOffsets.reserve(FContains.size() + 1);
    // Units are numbered end to end over the packages. Lists of 2, 0 and 3 units give the offsets
    // 0, 2, 2, 5, the last one closing the final range.
    std::size_t iUnits = 0;
    for (const QStringList &units : FContains) {
        FOffsets.push_back(int(iUnits));
        iUnits += std::size_t(units.size());
    }
    FOffsets.push_back(int(iUnits));
    std::vector<std::uint64_t> keys; // hash in the upper half, unit index in the lower
    // The lower half of each key is keys.size() read before the push, which is the number of the
    // unit being added.
    keys.reserve(iUnits);
    for (const QStringList &units : FContains)
        for (const QString &strUnit : units)
            keys.push_back(TNameKey::Hash(strUnit) >> 32 << 32 | keys.size());
    // Only units whose hash another shares are looked at again.
    const auto packageOf = [this](std::size_t u) {
        // The last offset not above u belongs to its package, which also steps over empty ones:
        // with offsets 0, 2, 2, 5, unit 2 finds the 5 at position 3 and so belongs to package 2.
        return int(std::upper_bound(FOffsets.begin(), FOffsets.end(), int(u)) - FOffsets.begin()) -
               1;
    };
    const auto nameOf = [&](std::size_t u) -> const QString & {
        const int iPackage = packageOf(u);
        return FContains[std::size_t(iPackage)].at(qsizetype(u) - FOffsets[std::size_t(iPackage)]);
    };
    {
        std::vector<std::uint64_t> buffer(keys.size());
        // The lower 16 bits of the hash go first, then the upper 16. Each pass is stable, so the
        // second keeps the work of the first, and units of equal hash stay in ascending order,
        // which the grouping below needs.
        for (const int shift : {32, 48}) {
            // Counted one place up, so that after summing counts[d] is the first slot for digit d.
            // Digits 2, 0, 2 put the 0 in slot 0 and the two 2s in slots 1 and 2.
            std::vector<std::size_t> counts(65537, 0);
            for (const std::uint64_t key : keys)
                ++counts[((key >> shift) & 0xFFFF) + 1];
            for (std::size_t d = 1; d < counts.size(); ++d)
                counts[d] += counts[d - 1];
            for (const std::uint64_t key : keys)
                buffer[counts[(key >> shift) & 0xFFFF]++] = key;
            keys.swap(buffer);
        }
    }

    FSharedOf.assign(iUnits, -1);
    struct TGroup {
        std::size_t iSharedAt = 0; // the unit of the group's second package
        TSharedUnit Unit;
        std::vector<std::size_t> Members;
    };
    std::vector<TGroup> groups;
    std::vector<std::size_t> run, rest;
    for (std::size_t start = 0; start < keys.size();) {
        std::size_t end = start + 1;
        while (end < keys.size() && keys[end] >> 32 == keys[start] >> 32)
            ++end;
        if (end - start > 1) {
            // Equal hashes: split by name; within a run the units keep their order.
            run.clear();
            for (std::size_t k = start; k < end; ++k)
                run.push_back(std::size_t(keys[k] & 0xFFFFFFFFu));
            // Each round takes out the units named like the first and leaves the others for the
            // next round. A single unit left over has no partner, so the loop can stop there.
            while (run.size() > 1) {
                const QString &first = nameOf(run.front());
                TGroup group;
                rest.clear();
                for (const std::size_t u : run) {
                    // The first unit is accepted without a comparison, so each round removes at
                    // least one and the loop ends.
                    if (u != run.front() && CompareText(nameOf(u), first) != 0) {
                        rest.push_back(u);
                        continue;
                    }
                    group.Members.push_back(u);
                    const int iPackage = packageOf(u);
                    // Units ascend, so package numbers never fall and looking at the last one is
                    // enough. A package that lists a unit twice counts once, though both units
                    // become members: packages 0, 0, 3 are kept as 0, 3.
                    if (group.Unit.Packages.empty() || group.Unit.Packages.back() != iPackage) {
                        if (group.Unit.Packages.size() == 1) group.iSharedAt = u;
                        group.Unit.Packages.push_back(iPackage);
                    }
                }
                if (group.Unit.Packages.size() > 1) {
                    group.Unit.strUnit = first; // as the first package spells it
                    groups.push_back(std::move(group));
                }
                run.swap(rest);
            }
        }
        start = end;
    }
    // The groups come out in hash order, which means nothing to a reader. No unit is in two
    // groups, so the sort keys differ and the sort need not be stable.
    std::sort(groups.begin(), groups.end(),
              [](const TGroup &a, const TGroup &b) { return a.iSharedAt < b.iSharedAt; });
    FShared.reserve(groups.size());
    for (TGroup &group : groups) {
        // The size before the push below is the index this group's unit will have in FShared.
        for (const std::size_t u : group.Members)
            FSharedOf[u] = int(FShared.size());
        FShared.push_back(std::move(group.Unit));
    }
}

std::vector<TUnitOwnership::TSharedUnit> TUnitOwnership::SharedUnitsOf(int iPackage) const
{
    if (iPackage < 0 || std::size_t(iPackage) >= FContains.size())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Package index %d is out of range: the IDE knows %d packages"),
                   {iPackage, int(FContains.size())}));
    std::vector<TSharedUnit> result;
    // Keeps a unit the package lists more than once from being returned more than once.
    QSet<int> taken;
    for (int u = FOffsets[std::size_t(iPackage)]; u < FOffsets[std::size_t(iPackage) + 1]; ++u) {
        const int iShared = FSharedOf[std::size_t(u)];
        if (iShared < 0 || taken.contains(iShared)) continue;
        taken.insert(iShared);
        result.push_back(FShared[std::size_t(iShared)]);
    }
    return result;
}

std::optional<TStartupCosts> TStartupCosts::Read(const InterfacePtr<IOTAPackageServices> &PS)
{
    const auto profile = Supports<IHearthStartupProfile>(BorlandIDEServices);
    if (!profile) return std::nullopt;
    std::vector<TStartupCost> costs(std::size_t(std::max(PS->GetPackageCount(), 0)));
    for (std::size_t i = 0; i < costs.size(); ++i) {
        const int iPackage = int(i);
        TStartupCost &cost = costs[i];
        cost.bMeasured = profile->GetMeasured(iPackage);
        // An unmeasured package keeps its place with zero times and bAtStart false, so positions
        // still match package indexes.
        if (!cost.bMeasured) continue;
        // The phase number is also the index into dPhaseMs, so the phases must stay within 0 to 3,
        // in the order named at that field.
        for (int iPhase = spCheck; iPhase <= spRegistration; ++iPhase)
            cost.dPhaseMs[iPhase] = profile->GetPhaseMs(iPackage, THearthStartupPhase(iPhase));
        cost.dExclusiveMs = profile->GetExclusiveMs(iPackage);
        cost.dInclusiveMs = profile->GetInclusiveMs(iPackage);
        cost.strReason = profile->GetLoadReason(iPackage);
        cost.bAtStart = profile->GetLoadedAtStart(iPackage);
    }
    return TStartupCosts(std::move(costs), profile->GetReadyMs());
}

const TStartupCost &TStartupCosts::Of(int iPackage) const
{
    if (iPackage < 0 || std::size_t(iPackage) >= FCosts.size())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Package index %d is out of range: the start-up profile has %d "
                                  "packages"),
                   {iPackage, int(FCosts.size())}));
    return FCosts[std::size_t(iPackage)];
}

std::vector<int> TStartupCosts::Slowest(int iMost) const
{
    std::vector<int> ranked;
    for (std::size_t i = 0; i < FCosts.size(); ++i)
        if (FCosts[i].bMeasured && FCosts[i].bAtStart) ranked.push_back(int(i));
    // Stable, so equal times keep the ascending index order they were collected in: own times of
    // 5, 9 and 5 ms rank as 1, 0, 2.
    std::stable_sort(ranked.begin(), ranked.end(), [this](int a, int b) {
        return FCosts[std::size_t(a)].dExclusiveMs > FCosts[std::size_t(b)].dExclusiveMs;
    });
    // A negative iMost counts as 0 and gives an empty list.
    if (int(ranked.size()) > std::max(iMost, 0)) ranked.resize(std::size_t(std::max(iMost, 0)));
    return ranked;
}
