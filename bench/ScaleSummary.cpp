/*
 * Keeps the median figures of a benchmark run while the console report is printed, then turns them
 * into tables. ReportRuns files each median's time and counters under "family/count", Median looks
 * them up there, and PrintScaleSummary builds the figures, the goals and the growth table from its
 * answers. A figure that was not measured travels through all of this as a negative number. The
 * run therefore has to be over before the summary is printed.
 */
#include "ScaleSummary.hpp"

#include <cmath>
#include <cstdio>

namespace {

std::string Printf(const char *format, auto... args)
{
    // Holds 255 characters and the terminating zero; snprintf cuts longer text instead of writing
    // past the end.
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

std::string Ms(double ms)
{
    // Median answers -1 for an absent figure, which would otherwise print as a time.
    if (ms < 0) return "-";
    return ms >= 100 ? Printf("%.0f ms", ms) : Printf("%.1f ms", ms);
}

struct TFigure {
    const char *What;
    const char *Family;
    const char *Figure;
};

// "time" is the measured time itself; the other figures are counters the benchmark must set under
// exactly this name, or the row shows "-".
const TFigure Figures[] = {
    {"hostide start to ready", "Scale/Hostide", "time"},
    {"  first start (files checked)", "Scale/HostideFirst", "time"},
    {"dlopen floor", "Scale/Floor", "time"},
    {"viewer open + fill to painted", "Scale/Hostide", "viewer_ms"},
    {"Unload from the viewer", "Scale/Hostide", "unload_ms"},
    {"Load from the viewer", "Scale/Hostide", "load_ms"},
    {"hostide exit (unload all)", "Scale/Hostide", "exit_ms"},
    {"dlclose floor", "Scale/Floor", "exit_ms"},
};

} // namespace

void TScaleResults::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // Single repetitions, means and deviations are passed over; a run without repetitions
        // yields no median and leaves the map empty.
        if (run.error_occurred || run.run_type != Run::RT_Aggregate ||
            run.aggregate_name != "median")
            continue;
        // Must be spelled as Median spells it, for example "Scale/Floor/500".
        auto &figures = FMedians[run.run_name.function_name + '/' + run.run_name.args];
        // The multiplier is the number of units in a second, so 2500 us become 2500 * 1e3 / 1e6 =
        // 2.5 ms.
        figures["time"] =
            run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto &[name, counter] : run.counters)
            figures[name] = counter.value;
    }
    // The base class prints the usual console table; without this call the run would show nothing.
    ConsoleReporter::ReportRuns(runs);
}

double TScaleResults::Median(const std::string &family, int count, const std::string &figure) const
{
    const auto it = FMedians.find(family + '/' + std::to_string(count));
    if (it == FMedians.end()) return -1;
    const auto f = it->second.find(figure);
    return f == it->second.end() ? -1 : f->second;
}

void PrintScaleSummary(std::ostream &out, const TScaleResults &results,
                       const std::vector<int> &counts)
{
    out << "\nMedians of the repetitions, whole processes (ms)\n\n" << Printf("%-32s", "packages");
    for (int count : counts)
        out << Printf(" %10d", count);
    out << '\n';
    for (const TFigure &f : Figures) {
        out << Printf("%-32s", f.What);
        for (int count : counts)
            out << Printf(" %10s", Ms(results.Median(f.Family, count, f.Figure)).c_str());
        out << '\n';
    }
    out << Printf("%-32s", "modules the floor opens");
    for (int count : counts)
        out << Printf(" %10.0f", results.Median("Scale/Floor", count, "modules"));
    out << '\n';

    // counts must not be empty and must end with its largest value, as the goals are judged at
    // this one alone.
    const int largest = counts.back();
    const auto ratio = [&](const char *family, const char *figure, const char *peerFamily,
                           const char *peerFigure) {
        const double a = results.Median(family, largest, figure);
        const double b = results.Median(peerFamily, largest, peerFigure);
        // A peer of zero is treated like a missing one, which keeps the division defined.
        return a < 0 || b <= 0 ? -1.0 : a / b;
    };
    const auto goal = [&](const char *what, double value, double limit, const char *unit) {
        // The sign is tested first: -1 is below any of the limits and would otherwise read as
        // "met".
        out << Printf("%-44s %9.2f%s  <= %.2f%s  %s\n", what, value, unit, limit, unit,
                      value < 0        ? "not run"
                      : value <= limit ? "met"
                                       : "MISSED");
    };
    out << "\nGoals at " << largest << " packages\n\n";
    goal("start to ready / dlopen floor", ratio("Scale/Hostide", "time", "Scale/Floor", "time"),
         1.5, "x");
    goal("first start / dlopen floor", ratio("Scale/HostideFirst", "time", "Scale/Floor", "time"),
         2.0, "x");
    goal("viewer open + filled", results.Median("Scale/Hostide", largest, "viewer_ms"), 100, " ms");
    goal("exit / dlclose floor", ratio("Scale/Hostide", "exit_ms", "Scale/Floor", "exit_ms"), 1.2,
         "x");

    out << "\nGrowth: the figure at the larger count / at the smaller, per doubling = that factor "
           "^\n"
           "(1 / log2 of the count ratio); linear growth is 2.00. hostide's own start and exit\n"
           "should grow no faster than the floor's.\n\n"
        << Printf("%-32s", "figure");
    for (std::size_t i = 1; i < counts.size(); ++i)
        out << Printf(" %15s", Printf("%d->%d", counts[i - 1], counts[i]).c_str());
    out << '\n';
    for (const TFigure &f : Figures) {
        out << Printf("%-32s", f.What);
        for (std::size_t i = 1; i < counts.size(); ++i) {
            const double a = results.Median(f.Family, counts[i - 1], f.Figure);
            const double b = results.Median(f.Family, counts[i], f.Figure);
            // The earlier figure is the divisor, so zero is ruled out for it but allowed for the
            // later one.
            if (a <= 0 || b < 0) {
                out << Printf(" %15s", "-");
                continue;
            }
            // From 1000 to 4000 packages there are log2(4) = 2 doublings, so a figure 9 times as
            // large grows by 9^(1/2) = 3.00 per doubling. Equal neighbours in counts would give
            // zero doublings and an undefined exponent.
            const double doublings = std::log2(double(counts[i]) / counts[i - 1]);
            out << Printf(" %15.2f", std::pow(b / a, 1 / doublings));
        }
        out << '\n';
    }
}
