#include "QVRVorizevUzuvidInsight.h"

#include <rtl/Classes.hpp>
#include <rtl/SysUtils.hpp>

#include <QSet>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>

namespace {

// A hash of a name that is equal for names CompareText finds equal: every code unit loses its
// 0x20 bit, which folds the ASCII letters (and, harmlessly, a few other pairs), four code units
// at a time.
std::uint64_t NameHash(QStringView name) noexcept
{
    constexpr std::uint64_t Fold = 0xFFDFFFDFFFDFFFDFull;
    constexpr std::uint64_t Multiplier = 0xFF51AFD7ED558CCDull;
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(name.size());
    const char16_t *p = name.utf16();
    qsizetype n = name.size();
    for (; n >= 4; p += 4, n -= 4) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        h = (h ^ (w & Fold)) * Multiplier;
        h ^= h >> 32;
    }
    if (n > 0) {
        std::uint64_t w = 0;
        std::memcpy(&w, p, std::size_t(n) * sizeof(char16_t));
        h = (h ^ (w & Fold)) * Multiplier;
        h ^= h >> 32;
    }
    h *= Multiplier;
    return h ^ (h >> 29);
}

// Builds an offset table from per-vertex target lists.
void Pack(const std::vector<std::vector<int>> &lists, std::vector<int> &offsets,
          std::vector<int> &targets)
{
    offsets.assign(lists.size() + 1, 0);
    std::size_t total = 0;
    for (std::size_t v = 0; v < lists.size(); ++v) {
        offsets[v] = int(total);
        total += lists[v].size();
    }
    offsets[lists.size()] = int(total);
    targets.clear();
    targets.reserve(total);
    for (const auto &list : lists)
        targets.insert(targets.end(), list.begin(), list.end());
}

} // namespace

bool operator==(const TNameKey &a, const TNameKey &b)
{
    return a.strName.size() == b.strName.size() && CompareText(a.strName, b.strName) == 0;
}

size_t qHash(const TNameKey &key, size_t seed) noexcept
{
    return size_t(NameHash(key.strName)) ^ seed;
}

QString TMissingRequirement::Text() const
{
    return Format(
        QStringLiteral("%s: %s"),
        {slChain.join(QStringLiteral(" -> ")),
         Kind == Unknown ? QStringLiteral("not known to the IDE") : QStringLiteral("not loaded")});
}

TPackageInsight TPackageInsight::Read(const InterfacePtr<IOTAPackageServices> &PS)
{
    std::vector<TPackageFacts> packages;
    const int iCount = PS->GetPackageCount();
    packages.reserve(std::size_t(std::max(iCount, 0)));
    TStringList sl;
    for (int iPackage = 0; iPackage < iCount; ++iPackage) {
        TPackageFacts facts;
        facts.strName = PS->GetPackageName(iPackage);
        facts.iComponents = std::max(PS->GetComponentCount(iPackage), 0);
        const auto P = PS->GetPackage(iPackage);
        facts.bLoaded = P->GetLoaded();
        P->GetRequiresList(&sl);
        facts.slRequires = sl.Items();
        packages.push_back(std::move(facts));
    }
    return TPackageInsight(std::move(packages));
}

TPackageInsight::TPackageInsight(std::vector<TPackageFacts> packages)
    : FPackages(std::move(packages))
{
    FIndex.reserve(qsizetype(FPackages.size()));
    for (std::size_t i = 0; i < FPackages.size(); ++i)
        if (!FIndex.contains(TNameKey{FPackages[i].strName}))
            FIndex.insert(TNameKey{FPackages[i].strName}, int(i));

    std::vector<std::vector<int>> required(FPackages.size());
    std::vector<int> seenFrom; // the last package that listed each vertex, to drop repeats
    for (std::size_t i = 0; i < FPackages.size(); ++i) {
        for (const QString &strName : FPackages[i].slRequires) {
            auto it = FIndex.constFind(TNameKey{strName});
            if (it == FIndex.cend()) {
                it = FIndex.insert(TNameKey{strName}, VertexCount());
                FUnknown.append(strName);
            }
            const int w = it.value();
            if (std::size_t(w) >= seenFrom.size()) seenFrom.resize(std::size_t(w) + 1, -1);
            if (seenFrom[std::size_t(w)] == int(i)) continue;
            seenFrom[std::size_t(w)] = int(i);
            required[i].push_back(w);
        }
    }
    required.resize(std::size_t(VertexCount()));
    std::vector<std::vector<int>> dependents(required.size());
    for (std::size_t v = 0; v < required.size(); ++v)
        for (const int w : required[v])
            dependents[std::size_t(w)].push_back(int(v));
    Pack(required, FReqOffsets, FReqTargets);
    Pack(dependents, FDepOffsets, FDepTargets);
}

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
    const int v = FIndex.value(TNameKey{strName}, -1);
    return v < Count() ? v : -1;
}

QString TPackageInsight::VertexName(int v) const
{
    return v < Count() ? FPackages[std::size_t(v)].strName : FUnknown[v - Count()];
}

TGraphNode TPackageInsight::Node(int v) const
{
    if (v >= Count()) return {VertexName(v), -1, TGraphNodeKind::Unknown, false};
    return {VertexName(v), v,
            FPackages[std::size_t(v)].bLoaded ? TGraphNodeKind::Loaded : TGraphNodeKind::NotLoaded,
            false};
}

template <class F> void TPackageInsight::ForEachRequirement(int v, F f) const
{
    for (int e = FReqOffsets[std::size_t(v)]; e < FReqOffsets[std::size_t(v) + 1]; ++e)
        f(FReqTargets[std::size_t(e)]);
}

template <class F> void TPackageInsight::ForEachDependent(int v, F f) const
{
    for (int e = FDepOffsets[std::size_t(v)]; e < FDepOffsets[std::size_t(v) + 1]; ++e)
        f(FDepTargets[std::size_t(e)]);
}

std::vector<TMissingRequirement> TPackageInsight::WhyNotLoaded(int iPackage) const
{
    Package(iPackage); // an index out of range fails here
    std::vector<int> parent(std::size_t(VertexCount()), -2);
    std::deque<int> queue{iPackage};
    parent[std::size_t(iPackage)] = -1;
    std::vector<TMissingRequirement> result;
    while (!queue.empty()) {
        const int v = queue.front();
        queue.pop_front();
        if (v != iPackage && (v >= Count() || !FPackages[std::size_t(v)].bLoaded)) {
            TMissingRequirement missing;
            missing.Kind =
                v >= Count() ? TMissingRequirement::Unknown : TMissingRequirement::NotLoaded;
            for (int u = v; u >= 0; u = parent[std::size_t(u)])
                missing.slChain.prepend(VertexName(u));
            result.push_back(std::move(missing));
        }
        ForEachRequirement(v, [&](int w) {
            if (parent[std::size_t(w)] != -2) return;
            parent[std::size_t(w)] = v;
            queue.push_back(w);
        });
    }
    return result;
}

std::vector<QStringList> TPackageInsight::Cycles(int iPackage) const
{
    Package(iPackage);
    enum : char { White, OnPath, Done };
    std::vector<char> state(std::size_t(VertexCount()), White);
    struct TFrame {
        int iVertex;
        int iNextEdge; // the next edge to follow
    };
    std::vector<TFrame> path{{iPackage, FReqOffsets[std::size_t(iPackage)]}};
    std::vector<int> depth(std::size_t(VertexCount()), -1);
    state[std::size_t(iPackage)] = OnPath;
    depth[std::size_t(iPackage)] = 0;
    std::vector<QStringList> cycles;
    while (!path.empty() && int(cycles.size()) < iMaxCycles) {
        TFrame &top = path.back();
        if (top.iNextEdge == FReqOffsets[std::size_t(top.iVertex) + 1]) {
            state[std::size_t(top.iVertex)] = Done;
            path.pop_back();
            continue;
        }
        const int w = FReqTargets[std::size_t(top.iNextEdge++)];
        if (state[std::size_t(w)] == OnPath) {
            QStringList cycle;
            for (std::size_t k = std::size_t(depth[std::size_t(w)]); k < path.size(); ++k)
                cycle.append(VertexName(path[k].iVertex));
            cycle.append(VertexName(w));
            cycles.push_back(std::move(cycle));
        } else if (state[std::size_t(w)] == White) {
            state[std::size_t(w)] = OnPath;
            depth[std::size_t(w)] = int(path.size());
            path.push_back({w, FReqOffsets[std::size_t(w)]});
        }
    }
    return cycles;
}

std::vector<TMissingRequirement> TPackageInsight::PackagesWithMissingRequirement() const
{
    // From every unknown name back along the requirements: whoever is reached needs one.
    std::vector<int> next(std::size_t(VertexCount()), -2);
    std::deque<int> queue;
    for (int v = Count(); v < VertexCount(); ++v) {
        next[std::size_t(v)] = -1;
        queue.push_back(v);
    }
    while (!queue.empty()) {
        const int v = queue.front();
        queue.pop_front();
        ForEachDependent(v, [&](int u) {
            if (next[std::size_t(u)] != -2) return;
            next[std::size_t(u)] = v;
            queue.push_back(u);
        });
    }
    std::vector<TMissingRequirement> result;
    for (int v = 0; v < Count(); ++v) {
        if (next[std::size_t(v)] == -2) continue;
        TMissingRequirement missing;
        missing.Kind = TMissingRequirement::Unknown;
        for (int u = v; u >= 0; u = next[std::size_t(u)])
            missing.slChain.append(VertexName(u));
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
        int iNextEdge;
    };
    std::vector<TFrame> path{{iPackage, FDepOffsets[std::size_t(iPackage)]}};
    seen[std::size_t(iPackage)] = 1;
    std::vector<int> order;
    while (!path.empty()) {
        TFrame &top = path.back();
        if (top.iNextEdge == FDepOffsets[std::size_t(top.iVertex) + 1]) {
            if (top.iVertex != iPackage && FPackages[std::size_t(top.iVertex)].bLoaded)
                order.push_back(top.iVertex);
            path.pop_back();
            continue;
        }
        const int u = FDepTargets[std::size_t(top.iNextEdge++)];
        if (seen[std::size_t(u)]) continue;
        seen[std::size_t(u)] = 1;
        path.push_back({u, FDepOffsets[std::size_t(u)]});
    }
    return order;
}

TPackageGraph TPackageInsight::Neighbourhood(int iPackage, int iDepth) const
{
    Package(iPackage);
    std::vector<int> slot(std::size_t(VertexCount()), -1); // vertex -> node index
    TPackageGraph graph;
    std::vector<int> vertices;
    const auto include = [&](int v) {
        if (slot[std::size_t(v)] >= 0) return false;
        slot[std::size_t(v)] = int(vertices.size());
        vertices.push_back(v);
        return true;
    };
    include(iPackage);
    const auto walk = [&](bool bUp) {
        std::vector<int> level{iPackage};
        for (int d = 0; d < iDepth && !level.empty(); ++d) {
            std::vector<int> nextLevel;
            for (const int v : level) {
                const auto visit = [&](int w) {
                    if (include(w)) nextLevel.push_back(w);
                };
                if (bUp)
                    ForEachDependent(v, visit);
                else
                    ForEachRequirement(v, visit);
            }
            level = std::move(nextLevel);
        }
    };
    walk(false);
    walk(true);
    for (const int v : vertices)
        graph.Nodes.push_back(Node(v));
    graph.Nodes.front().bFocus = true;
    for (std::size_t i = 0; i < vertices.size(); ++i)
        ForEachRequirement(vertices[i], [&](int w) {
            if (slot[std::size_t(w)] >= 0) graph.Edges.push_back({int(i), slot[std::size_t(w)]});
        });
    return graph;
}

TPackageGraph TPackageInsight::Whole() const
{
    TPackageGraph graph;
    graph.Nodes.reserve(std::size_t(VertexCount()));
    for (int v = 0; v < VertexCount(); ++v)
        graph.Nodes.push_back(Node(v));
    graph.Edges.reserve(FReqTargets.size());
    for (int v = 0; v < VertexCount(); ++v)
        ForEachRequirement(v, [&](int w) { graph.Edges.push_back({v, w}); });
    return graph;
}

TUnitOwnership TUnitOwnership::Read(const InterfacePtr<IOTAPackageServices> &PS)
{
    std::vector<QStringList> contains;
    const int iCount = PS->GetPackageCount();
    contains.reserve(std::size_t(std::max(iCount, 0)));
    TStringList sl;
    for (int iPackage = 0; iPackage < iCount; ++iPackage) {
        PS->GetPackage(iPackage)->GetContainsList(&sl);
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
    std::size_t iUnits = 0;
    for (const QStringList &units : FContains) {
        FOffsets.push_back(int(iUnits));
        iUnits += std::size_t(units.size());
    }
    FOffsets.push_back(int(iUnits));
    std::vector<std::uint64_t> keys; // hash in the upper half, unit index in the lower
    keys.reserve(iUnits);
    for (const QStringList &units : FContains)
        for (const QString &strUnit : units)
            keys.push_back(NameHash(strUnit) >> 32 << 32 | keys.size());
    // Only units whose hash another shares are looked at again.
    const auto packageOf = [this](std::size_t u) {
        return int(std::upper_bound(FOffsets.begin(), FOffsets.end(), int(u)) - FOffsets.begin()) -
               1;
    };
    const auto nameOf = [&](std::size_t u) -> const QString & {
        const int iPackage = packageOf(u);
        return FContains[std::size_t(iPackage)].at(qsizetype(u) - FOffsets[std::size_t(iPackage)]);
    };
    {
        std::vector<std::uint64_t> buffer(keys.size());
        for (const int shift : {32, 48}) {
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
            while (run.size() > 1) {
                const QString &first = nameOf(run.front());
                TGroup group;
                rest.clear();
                for (const std::size_t u : run) {
                    if (u != run.front() && CompareText(nameOf(u), first) != 0) {
                        rest.push_back(u);
                        continue;
                    }
                    group.Members.push_back(u);
                    const int iPackage = packageOf(u);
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
    std::sort(groups.begin(), groups.end(),
              [](const TGroup &a, const TGroup &b) { return a.iSharedAt < b.iSharedAt; });
    FShared.reserve(groups.size());
    for (TGroup &group : groups) {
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
    QSet<int> taken;
    for (int u = FOffsets[std::size_t(iPackage)]; u < FOffsets[std::size_t(iPackage) + 1]; ++u) {
        const int iShared = FSharedOf[std::size_t(u)];
        if (iShared < 0 || taken.contains(iShared)) continue;
        taken.insert(iShared);
        result.push_back(FShared[std::size_t(iShared)]);
    }
    return result;
}
