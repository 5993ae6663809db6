#pragma once

// What the benchmark programs share: the package counts, heap and clock readings, the fake
// IDEs over synthetic packages and the filled trees that several benchmarks walk, kept for the
// whole run.

#include "SyntheticPackages.hpp"

#include <QVRVorizevUzuvidForm.h>

#include <rtl/SysUtils.hpp>

#include <benchmark/benchmark.h>

#include <QString>

#include <chrono>
#include <cstddef>
#include <exception>
#include <string>
#include <vector>

class QTreeView;
class QTreeWidget;

inline constexpr int PackageCounts[] = {200, 2'000, 10'000};
inline constexpr int Repetitions = 5;
// Rows of a screenful, for the drawing benchmarks.
inline constexpr int ScreenRows = 40;

// A benchmark at one package count, repeated; the console shows the aggregates only, the
// --benchmark_out file every repetition too.
benchmark::internal::Benchmark *RegisterAt(const char *name, void (*body)(benchmark::State &),
                                           int iPackages);
// Iterations per repetition of a benchmark that fills a whole tree each time.
int FillIterations(int iPackages);
// Registers body at every package count as a fill: FillIterations iterations, each timed by
// the body itself (SetIterationTime), in milliseconds.
void RegisterFills(const char *name, void (*body)(benchmark::State &));
// Registers body at every package count, each run for at least minTime seconds; with
// manualTime the body times each iteration itself.
void RegisterEach(const char *name, void (*body)(benchmark::State &), double minTime,
                  benchmark::TimeUnit unit, bool manualTime = false);

// Bytes the C heap has handed out and not taken back (arena and mmap'd blocks).
std::size_t HeapInUse() noexcept;

template <class F> double SecondsOf(F &&f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The tests' fake IDE over the packages make(iPackages), built on first use, installed as the
// IDE's services. It records no calls, and answers with shared copies of its texts.
FakeHost &InstallHost(std::vector<FakePackage> (*make)(int), int iPackages);
// The same over SyntheticPackages.
FakeHost &InstallHost(int iPackages);

// While it lives, the host's answers are copies of their own (FakeHost::SetFreshAnswers).
class TFreshAnswers {
public:
    explicit TFreshAnswers(FakeHost &host) : FHost(host) { host.SetFreshAnswers(true); }
    ~TFreshAnswers() { FHost.SetFreshAnswers(false); }
    TFreshAnswers(const TFreshAnswers &) = delete;
    TFreshAnswers &operator=(const TFreshAnswers &) = delete;

private:
    FakeHost &FHost;
};

// A viewer window filled from InstallHost(iPackages), as the tests open one: created as
// Execute creates it and filled by IteratePackages, not run modally.
TFormPtr<TfrmQVRVorizevUzuvid> OpenViewer(int iPackages);
// One such viewer per package count, kept for the benchmarks that only read its tree.
TfrmQVRVorizevUzuvid &SharedViewer(int iPackages);
// The same for the QTreeWidget peer.
QTreeWidget &SharedTreeWidget(int iPackages);
// Drops every shared viewer, tree and host (before the application goes).
void ReleaseShared();

// Every text of the viewer's tree in pre-order.
std::vector<QString> PreOrderTexts(TTreeView *tree);
// The last node in pre-order; nullptr for an empty tree.
TTreeNode *LastNode(TTreeView *tree);

// Rows of view that show in its viewport, from the top.
int VisibleRows(QTreeView *view);

// Whether the product's tree and the QTreeWidget peer over iPackages packages hold the same
// texts in the same pre-order (the peers do the same work), in words for the log.
std::string ComparePeerTrees(int iPackages);

// A pattern no node of the synthetic trees matches: a component-like name no package has.
QString NoMatchPattern();
// A pattern that matches text exactly and nothing that merely contains it.
QString ExactPattern(QStringView text);

// Runs body; an exception ends the benchmark with its message instead of the program.
template <class F> void Guarded(benchmark::State &state, F &&body)
{
    try {
        body();
    } catch (const Exception &e) {
        state.SkipWithError(e.Message().toStdString().c_str());
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
    }
}

void RegisterProductBenchmarks();
void RegisterTreeWidgetBenchmarks();
void RegisterFloorBenchmarks();
void RegisterPlatformBenchmarks();
void RegisterInsightBenchmarks();
