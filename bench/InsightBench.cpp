// The Package Insight measured through its own code: the analysis of one package and the
// unit-ownership index over the synthetic packages, and, over an IDE whose packages require one
// another in layers, the graph of one package laid out and drawn and the whole graph as DOT.
// Both IDEs are the tests' fake one.

#include "BenchSupport.hpp"
#include "Summary.hpp"

#include <QVRVorizevUzuvidInsight.h>
#include <QVRVorizevUzuvidInsightForm.h>

#include <graph/GraphDrawing.hpp>

#include <rtl/Classes.hpp>

#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSpinBox>

#include <array>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The packages of an IDE of layers: each package requires two to four of the fifty before it
// and the IDE's own three, so a package has requirements and dependents a few levels deep; one
// package in seven is not loaded, one in a hundred requires a package the IDE does not have,
// and one unit in fifty is also in a neighbouring package.
std::vector<FakePackage> LayeredPackages(int iPackages)
{
    auto packages = std::vector<FakePackage>(std::size_t(iPackages));
    for (int i = 0; i < iPackages; ++i) {
        FakePackage &p = packages[std::size_t(i)];
        p.Name = i < 3 ? QString::fromUtf16(std::array{u"rtl250", u"vcl250", u"designide250"}[i])
                       : u"CwbLayer"_s + QString::number(i) + u"Rtl250"_s;
        p.FileName = p.Name + u".bpl"_s;
        p.Loaded = i < 3 || i % 7 != 4;
        for (int k = 0; k < i % 16; ++k)
            p.Components.append(p.Name + u".TComponent"_s + QString::number(k));
        if (i >= 3) {
            p.Requires = {u"rtl250"_s, u"vcl250"_s};
            const int iLayered = 2 + i % 3;
            for (int k = 0; k < iLayered && i > 3; ++k) {
                const int j = i - 1 - (i * 7 + k * 13) % std::min(50, i - 3);
                if (j >= 3) p.Requires.append(packages[std::size_t(j)].Name);
            }
            if (i % 100 == 50)
                p.Requires.append(u"CwbMissing"_s + QString::number(i) + u"Rtl250"_s);
        }
        const int iUnits = 5 + i % 36;
        for (int k = 0; k < iUnits; ++k)
            p.Contains.append(u"Cwb.Layer"_s + QString::number(i) + u".Unit"_s +
                              QString::number(k));
        if (i > 3 && i % 50 == 0) p.Contains.append(packages[std::size_t(i - 1)].Contains[0]);
    }
    return packages;
}

// Requirements: what the whole graph grows with beside the packages.
qsizetype Requirements(const FakeHost &host)
{
    qsizetype n = 0;
    for (const FakePackage &p : host.Packages)
        n += p.Requires.size();
    return n;
}

InterfacePtr<IOTAPackageServices> Services()
{
    return interface_cast<IOTAPackageServices>(BorlandIDEServices);
}

// What the window computes for one package besides its units: read the IDE once, then why it
// is not loaded, its cycles, what its unload takes along, and the packages with a missing
// requirement.
void OnePackage(benchmark::State &state, bool bLayered)
{
    Guarded(state, [&] {
        const int iPackages = int(state.range(0));
        if (bLayered)
            InstallHost(LayeredPackages, iPackages);
        else
            InstallHost(iPackages);
        const int iPackage = iPackages / 2;
        std::size_t iFound = 0;
        for (auto _ : state) {
            const TPackageInsight insight = TPackageInsight::Read(Services());
            iFound = insight.WhyNotLoaded(iPackage).size() + insight.Cycles(iPackage).size() +
                     insight.UnloadTakesAlong(iPackage).size() +
                     insight.PackagesWithMissingRequirement().size();
            benchmark::DoNotOptimize(iFound);
        }
        state.counters["found"] = double(iFound);
    });
}

void OnePackageSynthetic(benchmark::State &state)
{
    OnePackage(state, false);
}

void OnePackageLayered(benchmark::State &state)
{
    OnePackage(state, true);
}

// The units of every package read and indexed, and those of one package looked up.
void UnitIndex(benchmark::State &state)
{
    Guarded(state, [&] {
        const int iPackages = int(state.range(0));
        InstallHost(iPackages);
        std::size_t iShared = 0;
        for (auto _ : state) {
            const TUnitOwnership units = TUnitOwnership::Read(Services());
            iShared = units.UnitsOwnedTwice().size() + units.SharedUnitsOf(iPackages / 2).size();
            benchmark::DoNotOptimize(iShared);
        }
        state.counters["shared_units"] = double(iShared);
    });
}

// The insight window's graph at depth 2 for one package of the layered IDE: the neighbourhood,
// Graphviz's layout, the scene, and the view painted into an image.
void GraphTwoLevels(benchmark::State &state)
{
    Guarded(state, [&] {
        const int iPackages = int(state.range(0));
        InstallHost(LayeredPackages, iPackages);
        auto insight = TForm::Create<TfrmQVRVorizevUzuvidInsight>(nullptr);
        insight->resize(900, 600);
        insight->ShowPackage(iPackages / 2);
        QImage image(insight->GraphView()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            state.PauseTiming();
            insight->DepthBox()->setValue(1);
            state.ResumeTiming();
            insight->DepthBox()->setValue(2); // draws the graph again
            QPainter painter(&image);
            insight->GraphView()->render(&painter);
        }
        state.counters["nodes"] = double(insight->Graph().Nodes.size());
        state.counters["edges"] = double(insight->Graph().Edges.size());
        insight->Hide();
    });
}

// Every package of the layered IDE and every required name as DOT.
void WholeDot(benchmark::State &state)
{
    Guarded(state, [&] {
        const int iPackages = int(state.range(0));
        const FakeHost &host = InstallHost(LayeredPackages, iPackages);
        qsizetype iBytes = 0;
        for (auto _ : state) {
            const TPackageGraph graph = TPackageInsight::Read(Services()).Whole();
            iBytes = GraphDot(graph).size();
        }
        const qsizetype iSize = qsizetype(host.Packages.size()) + Requirements(host);
        state.counters["nodes_and_edges"] = double(iSize);
        state.counters["bytes"] = double(iBytes);
    });
}

} // namespace

void RegisterInsightBenchmarks()
{
    for (const int iPackages : PackageCounts) {
        RegisterAt("Insight/OnePackage", OnePackageSynthetic, iPackages)
            ->Unit(benchmark::kMillisecond);
        RegisterAt("Insight/OnePackageLayered", OnePackageLayered, iPackages)
            ->Unit(benchmark::kMillisecond);
        RegisterAt("Insight/UnitIndex", UnitIndex, iPackages)->Unit(benchmark::kMillisecond);
        RegisterAt("Insight/WholeDot", WholeDot, iPackages)->Unit(benchmark::kMillisecond);
    }
    RegisterAt("Insight/GraphTwoLevels", GraphTwoLevels, *std::rbegin(PackageCounts))
        ->Unit(benchmark::kMillisecond);
}

void PrintInsightSummary(std::ostream &out, const TResultCapture &results)
{
    const int iLargest = *std::rbegin(PackageCounts);
    out << "\nPackage Insight at " << iLargest << " packages (medians)\n";
    const auto row = [&](const char *family, const char *what, double limit) {
        const TResultCapture::TResult *r = results.Find(family, iLargest);
        if (!r || !r->Error.empty()) {
            out << "  " << what << ": not measured\n";
            return;
        }
        char line[200];
        std::snprintf(line, sizeof line, "  %-52s %9.2f ms  (target < %.0f ms: %s)\n", what,
                      r->Milliseconds, limit, r->Milliseconds < limit ? "met" : "MISSED");
        out << line;
    };
    row("Insight/OnePackage", "insight of one package (synthetic host)", 50);
    row("Insight/OnePackageLayered", "insight of one package (layered IDE)", 50);
    row("Insight/UnitIndex", "unit-ownership index", 50);
    row("Insight/GraphTwoLevels", "graph of one package, 2 levels, laid out and drawn", 200);
    // Linear in size: the time per node or edge stays put as the IDE grows.
    const TResultCapture::TResult *small = results.Find("Insight/WholeDot", PackageCounts[1]);
    const TResultCapture::TResult *large = results.Find("Insight/WholeDot", iLargest);
    if (small && large && small->Error.empty() && large->Error.empty()) {
        const double perSmall = small->Milliseconds / small->Counters.at("nodes_and_edges");
        const double perLarge = large->Milliseconds / large->Counters.at("nodes_and_edges");
        char line[200];
        std::snprintf(line, sizeof line,
                      "  %-52s %9.2f ms  (per element %.3f us, x%.2f of %d packages': %s)\n",
                      "whole graph as DOT", large->Milliseconds, perLarge * 1000,
                      perLarge / perSmall, PackageCounts[1],
                      perLarge / perSmall <= 1.5 ? "linear" : "NOT LINEAR");
        out << line;
    }
}
