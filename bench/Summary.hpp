#pragma once

// After the run: the product against its peers and the floor, and how each time grows with
// the number of packages, read from the medians the run reported.

#include <benchmark/benchmark.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

// The console reporter, keeping each benchmark's median (or its only run) for the summary.
class TResultCapture final : public benchmark::ConsoleReporter {
public:
    using benchmark::ConsoleReporter::ConsoleReporter;

    void ReportRuns(const std::vector<Run> &runs) override;

    struct TResult {
        double Milliseconds = 0;
        std::map<std::string, double> Counters;
        std::string Error; // empty when the benchmark ran
    };
    // "Product/Fill" at 10000 packages; nullptr when it did not run.
    const TResult *Find(const std::string &family, int iPackages) const;

private:
    std::map<std::string, TResult> FResults; // by family and argument, "Product/Fill/10000"
};

void PrintSummary(std::ostream &out, const TResultCapture &results);
// The Package Insight's figures against their targets (InsightBench.cpp).
void PrintInsightSummary(std::ostream &out, const TResultCapture &results);
