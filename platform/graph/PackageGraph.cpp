/*
 * Turns a list of packages and the names they require into a directed graph of numbered vertices,
 * and cuts out the nodes and edges a drawing shows. The constructor does all the name matching:
 * packages take the first numbers, required names that no package has take the next ones, and the
 * edges are packed into one offset table for each direction. The queries only read those tables,
 * so they work on numbers alone. Neighbourhood and Whole copy their part into a TPackageGraph,
 * whose edges refer to node indexes.
 */
#include <graph/PackageGraph.hpp>

#include <rtl/SysUtils.hpp>

#include <cstring>

namespace {

// Builds an offset table from per-vertex target lists.
void Pack(const std::vector<std::vector<int>> &lists, std::vector<int> &offsets,
          std::vector<int> &targets)
{
    // The extra last entry gives the last vertex an end too. Lists {1, 2}, {}, {0} become offsets
    // 0, 2, 2, 3 and targets 1, 2, 0.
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

std::span<const int> Edges(const std::vector<int> &offsets, const std::vector<int> &targets, int v)
{
    // There is no range check, so v must be an existing vertex. The span points into targets and
    // lasts only as long as that vector is left unchanged.
    const auto begin = std::size_t(offsets[std::size_t(v)]);
    const auto end = std::size_t(offsets[std::size_t(v) + 1]);
    return std::span<const int>(targets).subspan(begin, end - begin);
}

} // namespace

// Every code unit loses its 0x20 bit, which folds the ASCII letters (and, harmlessly, a few
// other pairs), four code units at a time.
std::uint64_t TNameKey::Hash(QStringView name) noexcept
{
    constexpr std::uint64_t Fold = 0xFFDFFFDFFFDFFFDFull;
    constexpr std::uint64_t Multiplier = 0xFF51AFD7ED558CCDull;
    // The length goes into the start value because a folded space is 0, the same as the padding of
    // a short tail: "ab" and "ab " differ only here.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ std::uint64_t(name.size());
    const char16_t *p = name.utf16();
    qsizetype n = name.size();
    for (; n >= 4; p += 4, n -= 4) {
        std::uint64_t w;
        // Copied with memcpy because the text need not be aligned for a 64-bit read.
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

bool operator==(const TNameKey &a, const TNameKey &b)
{
    return a.Name.size() == b.Name.size() && CompareText(a.Name, b.Name) == 0;
}

size_t qHash(const TNameKey &key, size_t seed) noexcept
{
    return size_t(TNameKey::Hash(key.Name)) ^ seed;
}

TRequirementGraph::TRequirementGraph(std::vector<TGraphPackage> packages)
    : FPackages(std::move(packages))
{
    FIndex.reserve(qsizetype(FPackages.size()));
    // The first package of a name owns it. A later one of the same name keeps its vertex, but no
    // lookup or requirement leads to it.
    for (std::size_t i = 0; i < FPackages.size(); ++i)
        if (!FIndex.contains(TNameKey{FPackages[i].Name}))
            FIndex.insert(TNameKey{FPackages[i].Name}, int(i));

    std::vector<std::vector<int>> required(FPackages.size());
    std::vector<int> seenFrom; // the last package that listed each vertex, to drop repeats
    for (std::size_t i = 0; i < FPackages.size(); ++i) {
        for (const QString &name : FPackages[i].Requires) {
            auto it = FIndex.constFind(TNameKey{name});
            if (it == FIndex.cend()) {
                // The new number must be taken before FUnknown grows: with 3 packages the first
                // unknown name becomes vertex 3, the next 4.
                it = FIndex.insert(TNameKey{name}, VertexCount());
                FUnknown.append(name);
            }
            const int w = it.value();
            if (std::size_t(w) >= seenFrom.size()) seenFrom.resize(std::size_t(w) + 1, -1);
            // Storing the package's index instead of a flag lets one array serve all packages
            // without being cleared between them.
            if (seenFrom[std::size_t(w)] == int(i)) continue;
            seenFrom[std::size_t(w)] = int(i);
            required[i].push_back(w);
        }
    }
    // Unknown vertices get empty requirement lists, so that both tables cover every vertex.
    required.resize(std::size_t(VertexCount()));
    std::vector<std::vector<int>> dependents(required.size());
    for (std::size_t v = 0; v < required.size(); ++v)
        for (const int w : required[v])
            dependents[std::size_t(w)].push_back(int(v));
    Pack(required, FReqOffsets, FReqTargets);
    Pack(dependents, FDepOffsets, FDepTargets);
}

const QString &TRequirementGraph::Name(int v) const
{
    return v < PackageCount() ? FPackages[std::size_t(v)].Name : FUnknown[v - PackageCount()];
}

int TRequirementGraph::IndexOf(const QString &name) const
{
    // The index also holds unknown names; their vertices lie past the packages and are reported as
    // -1, like a name never seen.
    const int v = FIndex.value(TNameKey{name}, -1);
    return v < PackageCount() ? v : -1;
}

std::span<const int> TRequirementGraph::Requirements(int v) const
{
    return Edges(FReqOffsets, FReqTargets, v);
}

std::span<const int> TRequirementGraph::Dependents(int v) const
{
    return Edges(FDepOffsets, FDepTargets, v);
}

TGraphNode TRequirementGraph::Node(int v) const
{
    if (v >= PackageCount()) return {Name(v), -1, TGraphNodeKind::Unknown, false};
    return {Name(v), v,
            FPackages[std::size_t(v)].Loaded ? TGraphNodeKind::Loaded : TGraphNodeKind::NotLoaded,
            false};
}

TPackageGraph TRequirementGraph::Neighbourhood(int package, int depth) const
{
    if (package < 0 || package >= PackageCount())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Package index %d is out of range: the graph has %d packages"),
                   {package, PackageCount()}));
    std::vector<int> slot(std::size_t(VertexCount()), -1); // vertex -> node index
    std::vector<int> vertices;
    // Returns true only the first time a vertex is met, which also ends the walks on circular
    // requirements.
    const auto include = [&](int v) {
        if (slot[std::size_t(v)] >= 0) return false;
        slot[std::size_t(v)] = int(vertices.size());
        vertices.push_back(v);
        return true;
    };
    include(package);
    // Goes breadth first in one direction, one level for each step of depth. A depth of 0 adds
    // nothing to the package itself.
    const auto walk = [&](bool up) {
        std::vector<int> level{package};
        for (int d = 0; d < depth && !level.empty(); ++d) {
            std::vector<int> nextLevel;
            for (const int v : level)
                for (const int w : up ? Dependents(v) : Requirements(v))
                    if (include(w)) nextLevel.push_back(w);
            level = std::move(nextLevel);
        }
    };
    walk(false);
    walk(true);
    TPackageGraph graph;
    graph.Nodes.reserve(vertices.size());
    for (const int v : vertices)
        graph.Nodes.push_back(Node(v));
    // The package was included before the walks, so it is the first node.
    graph.Nodes.front().Focus = true;
    // Joins all included vertices, not just those a walk stepped between: two requirements of the
    // package that require one another get their edge as well.
    for (std::size_t i = 0; i < vertices.size(); ++i)
        for (const int w : Requirements(vertices[i]))
            if (slot[std::size_t(w)] >= 0) graph.Edges.push_back({int(i), slot[std::size_t(w)]});
    return graph;
}

TPackageGraph TRequirementGraph::Whole() const
{
    TPackageGraph graph;
    graph.Nodes.reserve(std::size_t(VertexCount()));
    // Nodes are added in vertex order, so a vertex number is also its node index and the edges
    // need no translation.
    for (int v = 0; v < VertexCount(); ++v)
        graph.Nodes.push_back(Node(v));
    graph.Edges.reserve(FReqTargets.size());
    for (int v = 0; v < VertexCount(); ++v)
        for (const int w : Requirements(v))
            graph.Edges.push_back({v, w});
    return graph;
}
