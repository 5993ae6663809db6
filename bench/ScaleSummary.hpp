#pragma once

// After the scale benchmark's run: for each shape of package set, hostide against its floor at
// each package count, the goals, and how each figure grows per doubling of the packages, from
// the medians.

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

// The console reporter, keeping each benchmark's median time and counters.
class TScaleResults final : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override;

    // The median of a family ("Scale/real/Hostide") at count packages: "time" (ms) or a
    // counter; a negative value when it did not run.
    double Median(const std::string &family, int count, const std::string &figure) const;

private:
    std::map<std::string, std::map<std::string, double>> FMedians; // by "family/count"
};

// A shape of package set and the counts it was measured at, smallest first.
struct TScaleShape {
    std::string Name;
    std::vector<int> Counts;
};

void PrintScaleSummary(std::ostream &out, const TScaleResults &results,
                       const std::vector<TScaleShape> &shapes);
