// vu_startup_profile: what measuring each package's start costs against the start it measures.
// Recording: what the package manager does per package start for its profile (four phase
// timers, eight reads of the monotonic clock, and the record added to a profile with room made
// for it), over 3,000 packages. The start: a real package module of the build mapped, its units
// started, and (untimed) finalised and unmapped again: a small module, so a start cheaper than
// most, which makes the ratio an upper bound. The target: recording at most 1% of the start.

#include "LoadedModule.hpp"
#include "PackageModules.hpp"
#include "StartupProfile.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int Packages = 3000;
const QStringList ChartUnits{QStringLiteral("CwbChartRtl250"), QStringLiteral("CwbChart.Series")};

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// One iteration records the starts of all the packages.
void RecordStarts(benchmark::State &state)
{
    std::vector<QString> names;
    for (int i = 0; i < Packages; ++i)
        names.push_back(QStringLiteral("dclCwbGenerated%1_250").arg(i));
    for (auto _ : state) {
        TStartupProfile profile;
        profile.Reserve(Packages);
        const auto began = std::chrono::steady_clock::now();
        for (int i = 0; i < Packages; ++i) {
            std::array<TPhaseTime, StartPhaseCount> times{};
            for (TPhaseTime &time : times) {
                const TPhaseTimer timer(time);
                benchmark::ClobberMemory();
            }
            TPackageStart start;
            start.Package = names[std::size_t(i)];
            start.Reason = i % 3 ? TLoadReason::RequiredBy : TLoadReason::Installed;
            if (i % 3) start.RequiredBy = names[std::size_t(i - 1)];
            start.Phases = times;
            start.Components = 5;
            start.AtStart = true;
            start.FirstRequired = profile.NextIndex() - (i % 3 ? 1 : 0);
            profile.Add(std::move(start));
        }
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - began));
        benchmark::DoNotOptimize(profile.Starts().data());
    }
}

void StartPackage(benchmark::State &state)
{
    const QString file =
        QCoreApplication::applicationDirPath() + QStringLiteral("/CwbChartRtl250.bpl");
    for (auto _ : state) {
        const auto began = std::chrono::steady_clock::now();
        std::unique_ptr<TLoadedModule> module = TLoadedModule::Open(file);
        std::vector<TStartedUnit> started;
        if (auto failure = InitializeUnits(*module, ChartUnits, started))
            state.SkipWithError(failure->toStdString().c_str());
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - began));
        FinalizeUnits(started);
        module.reset();
    }
}

class TResults final : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate &&
                run.aggregate_name == "median")
                Ns[run.run_name.function_name] = run.GetAdjustedRealTime() * 1e9 /
                                                 benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> Ns;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    using TBench = void (*)(benchmark::State &);
    const std::pair<const char *, TBench> benches[] = {
        {"StartupProfile/Record3000Packages", RecordStarts},
        {"StartupProfile/StartOnePackage", StartPackage}};
    for (const auto &[name, fn] : benches)
        benchmark::RegisterBenchmark(name, fn)
            ->UseManualTime()
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->Unit(benchmark::kMicrosecond);
    TResults reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double record = reporter.Ns["StartupProfile/Record3000Packages"] / Packages;
    const double start = reporter.Ns["StartupProfile/StartOnePackage"];
    if (record > 0 && start > 0) {
        const double share = record / start;
        std::printf("\nRecording one package's start: %.0f ns; the start of a small package: "
                    "%.1f us; recording is %.3f%% of it (target at most 1%%): %s\n"
                    "At %d packages the recording costs %.2f ms in all.\n",
                    record, start / 1e3, share * 100, share <= 0.01 ? "met" : "MISSED", Packages,
                    record * Packages / 1e6);
    }
    benchmark::Shutdown();
    return 0;
}
