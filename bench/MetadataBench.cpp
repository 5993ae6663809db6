// vu_metadata: what hostile package metadata costs the IDE as its size grows: package
// information of many entries (distinct keys, units contained, packages required), a unit's
// entry points looked up for every unit it names, and one package registering many
// components. Each must grow linearly; Google Benchmark fits the growth (BigO) and the summary
// gives the time at the largest size and the growth per doubling.

#include "LoadedModule.hpp"
#include "PackageManager.hpp"

#include <rtl/ModuleResources.hpp>
#include <rtl/SysUtils.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>

namespace {

QString BinDir()
{
    return QCoreApplication::applicationDirPath();
}

// Package information with count entries of one kind, about 50 bytes each.
QByteArray PackageInfo(const char *kind, int count)
{
    QByteArray text = "Description=Hostile package information\nOptions=designtime\n";
    QByteArray list;
    for (int i = 0; i < count; ++i) {
        const QByteArray name = "Cwb.Hostile.Generated.Unit.Name" + QByteArray::number(i);
        if (std::string_view(kind) == "keys")
            text += "Key" + QByteArray::number(i) + "=" + name + "\n";
        else
            list += (i ? "," : "") + name;
    }
    if (std::string_view(kind) == "contains") text += "Contains=" + list + "\n";
    if (std::string_view(kind) == "requires") text += "Requires=" + list + "\n";
    return text;
}

void ParseInfo(benchmark::State &state, const char *kind)
{
    const QByteArray text = PackageInfo(kind, int(state.range(0)));
    for (auto _ : state) {
        QString error;
        auto info = ParsePackageInfo(text, &error);
        if (!info) state.SkipWithError(error.toStdString().c_str());
        benchmark::DoNotOptimize(info);
    }
    state.counters["bytes"] = double(text.size());
    state.SetComplexityN(state.range(0));
}

// The IDE asks a loaded module for the entry points of each unit its information names.
void EntryPoints(benchmark::State &state)
{
    const auto module = TLoadedModule::Open(BinDir() + QStringLiteral("/CwbChartRtl250.bpl"));
    QStringList units;
    for (int i = 0; i < state.range(0); ++i)
        units.append(Format(QStringLiteral("Cwb.Hostile.Generated.Unit.Name%d"), {i}));
    for (auto _ : state) {
        int found = 0;
        for (const QString &unit : units)
            for (auto kind :
                 {TLoadedModule::TEntryKind::Initialization, TLoadedModule::TEntryKind::Register,
                  TLoadedModule::TEntryKind::Finalization})
                found += module->EntryPoint(unit, kind) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    state.SetComplexityN(state.range(0));
}

// One package registers count components in one call, into an IDE whose other packages have
// registered as many.
void RegisterMany(benchmark::State &state)
{
    const int count = int(state.range(0));
    QStringList others, names;
    for (int i = 0; i < count; ++i) {
        others.append(Format(QStringLiteral("TCwbOther%d"), {i}));
        names.append(Format(QStringLiteral("TCwbHostile%d"), {i}));
    }
    QTemporaryDir folder;
    for (const char *name : {"CwbChartRtl250.bpl", "CwbDataRtl250.bpl"})
        QFile::copy(BinDir() + u'/' + QString::fromLatin1(name),
                    folder.filePath(QString::fromLatin1(name)));
    for (auto _ : state) {
        state.PauseTiming();
        auto packages = std::make_unique<TPackageManager>();
        packages->Scan({folder.path()});
        const TPackage *other =
            &packages->Package(packages->IndexOf(QStringLiteral("CwbDataRtl250")));
        const TPackage *hostile =
            &packages->Package(packages->IndexOf(QStringLiteral("CwbChartRtl250")));
        packages->CallPackageCode(
            other, [&] { packages->RegisterComponents(QStringLiteral("Others"), others); });
        state.ResumeTiming();
        packages->CallPackageCode(
            hostile, [&] { packages->RegisterComponents(QStringLiteral("Hostile"), names); });
        state.PauseTiming();
        packages.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(count);
}

const int Sizes[] = {10000, 20000, 40000, 80000};

// The console reporter, keeping the time of each run for the summary.
class TMetadataResults final : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Iteration)
                Ms[run.run_name.function_name][std::stoi(run.run_name.args)] =
                    run.GetAdjustedRealTime() * 1e3 /
                    benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, std::map<int, double>> Ms;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const auto add = [](const char *name, auto fn) {
        auto *b = benchmark::RegisterBenchmark(name, fn);
        for (int size : Sizes)
            b->Arg(size);
        b->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
    };
    add("Metadata/ParseDistinctKeys", [](benchmark::State &s) { ParseInfo(s, "keys"); });
    add("Metadata/ParseContains", [](benchmark::State &s) { ParseInfo(s, "contains"); });
    add("Metadata/ParseRequires", [](benchmark::State &s) { ParseInfo(s, "requires"); });
    add("Metadata/EntryPointsOfUnits", EntryPoints);
    add("Metadata/RegisterComponents", RegisterMany);
    TMetadataResults reporter(benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nAt %d entries (package information about 4 MB) and the growth per doubling "
                "from %d (linear is 2.00; each must stay under 500 ms)\n\n",
                Sizes[std::size(Sizes) - 1], Sizes[0]);
    for (const auto &[name, times] : reporter.Ms) {
        if (times.size() < 2) continue;
        const double first = times.begin()->second, last = times.rbegin()->second;
        const double doublings = std::log2(double(times.rbegin()->first) / times.begin()->first);
        std::printf("%-36s %10.1f ms  %5.2f per doubling  %s\n", name.c_str(), last,
                    std::pow(last / first, 1 / doublings), last < 500 ? "met" : "MISSED");
    }
    benchmark::Shutdown();
    return 0;
}
