#pragma once

// What the packages of an IDE mean for one another: why one is not loaded, what an unload takes
// along, which units two packages both contain, and the graph of their requirements. Read once
// from the package services every IDE answers (requires, contains, loaded state, component
// counts); the package that requires another is the reverse of its requires list. Every answer
// is linear in packages plus requirements, and cycles end a walk instead of feeding it.

#include <graph/PackageGraph.hpp>
#include <host/ToolsAPI.hpp>

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// One package as the IDE's package services answered for it.
struct TPackageFacts {
    QString strName;
    bool bLoaded = false;
    int iComponents = 0;
    QStringList slRequires;
};

// A requirement that keeps a package from loading, reached through slChain (the package first,
// the requirement last).
struct TMissingRequirement {
    enum TKind { NotLoaded, Unknown };
    QStringList slChain;
    TKind Kind = NotLoaded;

    // "a -> b -> c: not known to the IDE"
    QString Text() const;
};

// What the IDE tells of one package's state beyond the facts every package has: its kind, and,
// when the IDE has its own IHearthPackageStates, whether it is switched off or why it failed.
struct TPackageState {
    bool bRuntimeOnly = false;
    bool bSwitchedOff = false;
    QString strLoadError;

    static TPackageState Read(const InterfacePtr<IBorlandIDEServices> &Services, int iPackage);
};

class TPackageInsight {
public:
    // Reads every package of the IDE once.
    static TPackageInsight Read(const InterfacePtr<IOTAPackageServices> &PS);
    explicit TPackageInsight(std::vector<TPackageFacts> packages);

    int Count() const { return int(FPackages.size()); }
    // Raises EArgumentOutOfRangeException for an index outside 0..Count()-1.
    const TPackageFacts &Package(int iPackage) const;
    // The package of that name, compared as the IDE compares names; -1 when none has it.
    int IndexOf(const QString &strName) const;

    // Whether the package is loaded, or why not, in one line: "CwbChartRtl250: not loaded, a
    // run-time package no loaded package requires".
    QString StateText(int iPackage, const TPackageState &State) const;
    // Every requirement of the package, transitively, that is not loaded or not known, nearest
    // first, each with the shortest chain that reaches it.
    std::vector<TMissingRequirement> WhyNotLoaded(int iPackage) const;
    // The requirement cycles the package reaches, each as a chain that ends where it began.
    // A few are enough to show: at most iMaxCycles.
    std::vector<QStringList> Cycles(int iPackage) const;
    static constexpr int iMaxCycles = 50;
    // Every package that requires, transitively, a package the IDE does not know, with the
    // shortest chain to it; in package order.
    std::vector<TMissingRequirement> PackagesWithMissingRequirement() const;
    // The loaded packages that require this one, transitively, in the order to unload them:
    // each before every package it requires.
    std::vector<int> UnloadTakesAlong(int iPackage) const;

    // The package, its requirements to iDepth levels and the packages that require it to
    // iDepth levels, with every requirement between them.
    TPackageGraph Neighbourhood(int iPackage, int iDepth) const;
    // Every package and every required name.
    TPackageGraph Whole() const;

private:
    std::vector<TPackageFacts> FPackages;
    TRequirementGraph FGraph; // vertices: the packages by index, then the names nobody has
};

// Which packages contain each unit. Unit names compare as the IDE compares them.
class TUnitOwnership {
public:
    struct TSharedUnit {
        QString strUnit;
        std::vector<int> Packages; // in package order
    };

    // Reads the contains list of every package.
    static TUnitOwnership Read(const InterfacePtr<IOTAPackageServices> &PS);
    explicit TUnitOwnership(std::vector<QStringList> contains);

    // Every unit more than one package contains, in the order their second package lists them.
    const std::vector<TSharedUnit> &UnitsOwnedTwice() const { return FShared; }
    // The package's units that another package contains too, in the package's order.
    std::vector<TSharedUnit> SharedUnitsOf(int iPackage) const;

private:
    std::vector<QStringList> FContains;
    std::vector<TSharedUnit> FShared;
    // Every package's units end to end: package i's are [FOffsets[i], FOffsets[i + 1]), and
    // FSharedOf tells for each the index of its unit in FShared, -1 for a unit of one package.
    std::vector<int> FOffsets;
    std::vector<int> FSharedOf;
};

// What one package's start cost, as the IDE's start-up profile answered it.
struct TStartupCost {
    bool bMeasured = false;
    double dPhaseMs[4] = {}; // check, loader, initialization, registration
    double dExclusiveMs = 0;
    double dInclusiveMs = 0;
    QString strReason;
    bool bAtStart = false;
};

// The start-up cost of every package, read once from the IDE's start-up profile
// (IHearthStartupProfile), which not every IDE offers.
class TStartupCosts {
public:
    // Every package's cost; std::nullopt when the IDE has no start-up profile.
    static std::optional<TStartupCosts> Read(const InterfacePtr<IOTAPackageServices> &PS);
    TStartupCosts(std::vector<TStartupCost> costs, double dReadyMs)
        : FCosts(std::move(costs)), FReadyMs(dReadyMs)
    {
    }

    // Raises EArgumentOutOfRangeException for an index the IDE did not answer for.
    const TStartupCost &Of(int iPackage) const;
    // The packages measured while the IDE started, slowest own time first (of equal times the
    // lower index), at most iMost.
    std::vector<int> Slowest(int iMost) const;
    double ReadyMs() const { return FReadyMs; }

private:
    std::vector<TStartupCost> FCosts;
    double FReadyMs;
};
