#include "QVRVorizevUzuvidInsight.h"

#include <rtl/Classes.hpp>
#include <rtl/SysUtils.hpp>

#include <QSet>

#include <algorithm>
#include <deque>

namespace {

char16_t FoldedLetter(char16_t c)
{
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

QStringList ListOf(const TStrings &sl)
{
    QStringList result;
    result.reserve(sl.Count());
    for (int i = 0; i < sl.Count(); ++i)
        result.append(sl.Get(i));
    return result;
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
    // FNV-1a over the folded code units.
    size_t h = 1469598103934665603ull ^ seed;
    for (const QChar c : key.strName) {
        h ^= FoldedLetter(c.unicode());
        h *= 1099511628211ull;
    }
    return h;
}

QString TMissingRequirement::Text() const
{
    return Format(QStringLiteral("%s: %s"),
                  {Chain.join(QStringLiteral(" -> ")), Kind == Unknown
                                                           ? QStringLiteral("not known to the IDE")
                                                           : QStringLiteral("not loaded")});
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
        facts.slRequires = ListOf(sl);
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
                missing.Chain.prepend(VertexName(u));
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
        int v;
        int e; // next edge to follow
    };
    std::vector<TFrame> path{{iPackage, FReqOffsets[std::size_t(iPackage)]}};
    std::vector<int> depth(std::size_t(VertexCount()), -1);
    state[std::size_t(iPackage)] = OnPath;
    depth[std::size_t(iPackage)] = 0;
    std::vector<QStringList> cycles;
    while (!path.empty() && int(cycles.size()) < iMaxCycles) {
        TFrame &top = path.back();
        if (top.e == FReqOffsets[std::size_t(top.v) + 1]) {
            state[std::size_t(top.v)] = Done;
            path.pop_back();
            continue;
        }
        const int w = FReqTargets[std::size_t(top.e++)];
        if (state[std::size_t(w)] == OnPath) {
            QStringList cycle;
            for (std::size_t k = std::size_t(depth[std::size_t(w)]); k < path.size(); ++k)
                cycle.append(VertexName(path[k].v));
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
            missing.Chain.append(VertexName(u));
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
        int v;
        int e;
    };
    std::vector<TFrame> path{{iPackage, FDepOffsets[std::size_t(iPackage)]}};
    seen[std::size_t(iPackage)] = 1;
    std::vector<int> order;
    while (!path.empty()) {
        TFrame &top = path.back();
        if (top.e == FDepOffsets[std::size_t(top.v) + 1]) {
            if (top.v != iPackage && FPackages[std::size_t(top.v)].bLoaded) order.push_back(top.v);
            path.pop_back();
            continue;
        }
        const int u = FDepTargets[std::size_t(top.e++)];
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
        contains.push_back(ListOf(sl));
    }
    return TUnitOwnership(std::move(contains));
}

TUnitOwnership::TUnitOwnership(std::vector<QStringList> contains) : FContains(std::move(contains))
{
    qsizetype iUnits = 0;
    for (const QStringList &units : FContains)
        iUnits += units.size();
    FUnits.reserve(iUnits);
    for (std::size_t i = 0; i < FContains.size(); ++i) {
        for (const QString &strUnit : FContains[i]) {
            auto it = FUnits.find(TNameKey{strUnit});
            if (it == FUnits.end()) {
                FUnits.insert(TNameKey{strUnit}, int(i));
                continue;
            }
            int &owner = it.value();
            if (owner >= 0) {
                if (owner == int(i)) continue; // listed twice by one package
                // Shown as the first package spells it.
                FShared.push_back(TSharedUnit{it.key().strName, {owner}});
                owner = -int(FShared.size());
            }
            std::vector<int> &packages = FShared[std::size_t(-owner - 1)].Packages;
            if (packages.back() != int(i)) packages.push_back(int(i));
        }
    }
}

std::vector<TUnitOwnership::TSharedUnit> TUnitOwnership::SharedUnitsOf(int iPackage) const
{
    std::vector<TSharedUnit> result;
    QSet<int> taken;
    if (iPackage < 0 || std::size_t(iPackage) >= FContains.size())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Package index %d is out of range: the IDE knows %d packages"),
                   {iPackage, int(FContains.size())}));
    for (const QString &strUnit : FContains[std::size_t(iPackage)]) {
        const int owner = FUnits.value(TNameKey{strUnit}, 0);
        if (owner >= 0) continue;
        const int iShared = -owner - 1;
        if (taken.contains(iShared)) continue;
        taken.insert(iShared);
        result.push_back(FShared[std::size_t(iShared)]);
    }
    return result;
}
