#pragma once

// The graph of packages and the names they require: which packages and names it has, how they
// compare, and the part of it a picture shows. Drawn by the product's insight window and
// written by hostide's --export-graph alike, so both show the same graph.

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <span>
#include <vector>

// A name as a hash key that compares as the IDE compares package and unit names (ASCII letters
// without regard to case), without making a folded copy of it.
struct TNameKey {
    QString Name;

    // Equal for names CompareText finds equal.
    static std::uint64_t Hash(QStringView name) noexcept;
    friend bool operator==(const TNameKey &a, const TNameKey &b);
    friend size_t qHash(const TNameKey &key, size_t seed) noexcept;
};

// A package as the graph needs it.
struct TGraphPackage {
    QString Name;
    bool Loaded = false;
    QStringList Requires;
};

enum class TGraphNodeKind { Loaded, NotLoaded, Unknown };

struct TGraphNode {
    QString Name;
    int Package = -1; // -1: a name that some package requires but the IDE does not know
    TGraphNodeKind Kind = TGraphNodeKind::Unknown;
    bool Focus = false; // the package the graph is about
};

// An edge from a package to one it requires; both are indices into Nodes.
struct TGraphEdge {
    int From = 0;
    int To = 0;
};

struct TPackageGraph {
    std::vector<TGraphNode> Nodes;
    std::vector<TGraphEdge> Edges;
};

// The packages and every name they require as the vertices of one graph: the packages first,
// by index, then each required name no package has, in the order it is first required. A
// requirement names the first package of its name; a second package of one name stays a
// vertex of its own, which no requirement reaches. A package's repeated requirement is one
// edge. Built in time linear in packages plus requirements.
class TRequirementGraph {
public:
    TRequirementGraph() = default;
    explicit TRequirementGraph(std::vector<TGraphPackage> packages);

    int PackageCount() const { return int(FPackages.size()); }
    int VertexCount() const { return int(FPackages.size() + FUnknown.size()); }
    const QString &Name(int v) const;
    // The first package of that name; -1 when no package has it.
    int IndexOf(const QString &name) const;
    // What vertex v requires, and the packages that require it, each in the order listed.
    std::span<const int> Requirements(int v) const;
    std::span<const int> Dependents(int v) const;

    // The package, its requirements to depth levels and the packages that require it to depth
    // levels, with every requirement between them; the package's node is first.
    TPackageGraph Neighbourhood(int package, int depth) const;
    // Every vertex and every requirement, nodes in vertex order.
    TPackageGraph Whole() const;

private:
    TGraphNode Node(int v) const;

    std::vector<TGraphPackage> FPackages;
    QStringList FUnknown;
    QHash<TNameKey, int> FIndex; // name -> vertex
    // Requirements and their reverse as offset tables (vertex v's edges are
    // [FOffsets[v], FOffsets[v + 1]) in FTargets).
    std::vector<int> FReqOffsets, FReqTargets;
    std::vector<int> FDepOffsets, FDepTargets;
};
