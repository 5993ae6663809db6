/*
 * Collects the median of each benchmark as the runner reports it, then prints tables of figures,
 * goals and growth from those medians. ReportRuns fills FMedians under "family/count", and the
 * print functions read it back through Median, so the benchmarks must have run before
 * PrintScaleSummary is called. A median that was not recorded travels as -1 and ends up as "-" or
 * "not run" in the figure, goal and growth cells.
 */
#include "ScaleSummary.hpp"

#include <cmath>
#include <cstdio>

namespace {

// Arguments go straight to snprintf, so a std::string has to be passed as c_str(). Text beyond 255
// characters is cut off.
std::string Printf(const char *format, auto... args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

std::string Ms(double ms)
{
    // Negative is Median's mark for a figure that was not recorded; zero is a real value and
    // prints as "0.0 ms".
    if (ms < 0) return "-";
    return ms >= 100 ? Printf("%.0f ms", ms) : Printf("%.1f ms", ms);
}

// One table row: What is its label, Family is appended to the shape's prefix, and Figure is "time"
// or the name of a counter the benchmark sets.
struct TFigure {
    const char *What;
    const char *Family;
    const char *Figure;
};

// Families within a shape's "Scale/<shape>/".
const TFigure Figures[] = {
    {"hostide start to ready", "Hostide", "time"},
    {"  first start (files checked)", "HostideFirst", "time"},
    {"dlopen floor", "Floor", "time"},
    {"viewer open + fill to painted", "Hostide", "viewer_ms"},
    {"Unload from the viewer", "Hostide", "unload_ms"},
    {"Load from the viewer", "Hostide", "load_ms"},
    {"hostide exit (unload all)", "Hostide", "exit_ms"},
    {"dlclose floor", "Floor", "exit_ms"},
};

} // namespace

void TScaleResults::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // Medians exist only as aggregates of repeated runs; single repetitions, means and
        // deviations are passed over here but still reach the console below.
        if (run.error_occurred || run.run_type != Run::RT_Aggregate ||
            run.aggregate_name != "median")
            continue;
        // Median rebuilds this same key from family and count, so the benchmark's only argument
        // must be the package count, as in "Scale/real/Hostide/1000".
        auto &figures = FMedians[run.run_name.function_name + '/' + run.run_name.args];
        // The multiplier is units per second, so dividing gives seconds and 1e3 makes them
        // milliseconds: 2500 us is 2500 * 1e3 / 1e6 = 2.5 ms.
        figures["time"] =
            run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        // Counters are stored unconverted, so those shown as times must already be in
        // milliseconds.
        for (const auto &[name, counter] : run.counters)
            figures[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

double TScaleResults::Median(const std::string &family, int count, const std::string &figure) const
{
    const auto it = FMedians.find(family + '/' + std::to_string(count));
    if (it == FMedians.end()) return -1;
    const auto f = it->second.find(figure);
    return f == it->second.end() ? -1 : f->second;
}

namespace {

// The goals hold from this many packages on: below, the IDE's fixed cost (Qt, its windows)
// outweighs the loading that the floor measures.
constexpr int GoalsFrom = 1000;

// With a PeerFamily, Limit bounds the ratio of the two medians at the same count; without one it
// bounds the figure itself.
struct TGoal {
    const char *What;
    const char *Family;
    const char *Figure;
    const char *PeerFamily; // nullptr: an absolute goal in ms
    const char *PeerFigure;
    double Limit;
};

const TGoal Goals[] = {
    {"warm start / floor", "Hostide", "time", "Floor", "time", 1.3},
    {"first start / floor", "HostideFirst", "time", "Floor", "time", 1.6},
    {"exit / dlclose floor", "Hostide", "exit_ms", "Floor", "exit_ms", 1.2},
    {"viewer open + filled", "Hostide", "viewer_ms", nullptr, nullptr, 100},
};

void PrintShape(std::ostream &out, const TScaleResults &results, const TScaleShape &shape)
{
    const std::string prefix = "Scale/" + shape.Name + '/';
    const std::vector<int> &counts = shape.Counts;
    out << "\n"
        << shape.Name << " sets: medians of the repetitions, whole processes (ms)\n\n"
        << Printf("%-32s", "packages");
    for (int count : counts)
        out << Printf(" %10d", count);
    out << '\n';
    for (const TFigure &f : Figures) {
        out << Printf("%-32s", f.What);
        for (int count : counts)
            out << Printf(" %10s", Ms(results.Median(prefix + f.Family, count, f.Figure)).c_str());
        out << '\n';
    }
    out << Printf("%-32s", "modules the floor opens");
    for (int count : counts)
        out << Printf(" %10.0f", results.Median(prefix + "Floor", count, "modules"));
    out << '\n';
}

void PrintGrowth(std::ostream &out, const TScaleResults &results, const TScaleShape &shape)
{
    const std::string prefix = "Scale/" + shape.Name + '/';
    const std::vector<int> &counts = shape.Counts;
    // Growth needs a pair of neighbouring counts.
    if (counts.size() < 2) return;
    out << "\n" << shape.Name << " sets: growth per doubling\n\n" << Printf("%-32s", "figure");
    for (std::size_t i = 1; i < counts.size(); ++i)
        out << Printf(" %15s", Printf("%d->%d", counts[i - 1], counts[i]).c_str());
    out << '\n';
    for (const TFigure &f : Figures) {
        out << Printf("%-32s", f.What);
        for (std::size_t i = 1; i < counts.size(); ++i) {
            const double a = results.Median(prefix + f.Family, counts[i - 1], f.Figure);
            const double b = results.Median(prefix + f.Family, counts[i], f.Figure);
            // A zero base cannot be divided by, and a negative on either side means a missing
            // median.
            if (a <= 0 || b < 0) {
                out << Printf(" %15s", "-");
                continue;
            }
            // The cast keeps the fraction: 1500 over 1000 must be 1.5, not 1. Counts must differ,
            // or there would be no doublings to divide by.
            const double doublings = std::log2(double(counts[i]) / counts[i - 1]);
            // From 1000 to 4000 packages is 2 doublings; 200 ms growing to 800 ms is a factor of
            // 4, and 4^(1/2) gives 2.00.
            out << Printf(" %15.2f", std::pow(b / a, 1 / doublings));
        }
        out << '\n';
    }
}

} // namespace

void PrintScaleSummary(std::ostream &out, const TScaleResults &results,
                       const std::vector<TScaleShape> &shapes)
{
    out << "\nShapes: \"random\", packages of their own with their components on ten shared "
           "pages;\n\"real\", packages in products, a palette page per product.\n";
    for (const TScaleShape &shape : shapes)
        PrintShape(out, results, shape);

    out << "\nGoals from " << GoalsFrom
        << " packages on: hostide against its floor in the same run\n\n"
        << Printf("%-8s %8s", "shape", "packages");
    // The inner call builds the heading in the goal's own unit, and the outer one pads it to the
    // width of the cells below.
    for (const TGoal &g : Goals)
        out << Printf(
            "  %-22s",
            Printf(g.PeerFamily ? "%s <= %.1fx" : "%s <= %.0f ms", g.What, g.Limit).c_str());
    out << '\n';
    for (const TScaleShape &shape : shapes) {
        const std::string prefix = "Scale/" + shape.Name + '/';
        for (int count : shape.Counts) {
            if (count < GoalsFrom) continue;
            out << Printf("%-8s %8d", shape.Name.c_str(), count);
            for (const TGoal &g : Goals) {
                double value = results.Median(prefix + g.Family, count, g.Figure);
                if (g.PeerFamily) {
                    const double peer = results.Median(prefix + g.PeerFamily, count, g.PeerFigure);
                    // Either side missing makes the whole ratio missing: 600 ms over a floor of
                    // 500 ms is 1.2, over an absent floor -1.
                    value = value < 0 || peer <= 0 ? -1 : value / peer;
                }
                // The unrounded value is compared, and the limit itself still passes. A ratio of
                // 1.304 is shown as "1.30x" yet misses a limit of 1.3.
                const char *verdict = value < 0 ? "not run" : value <= g.Limit ? "met" : "MISSED";
                const std::string shown = value < 0
                                              ? std::string("-")
                                              : Printf(g.PeerFamily ? "%.2fx" : "%.0f ms", value);
                out << Printf("  %-22s", (shown + " " + verdict).c_str());
            }
            out << '\n';
        }
    }

    out << "\nGrowth: the figure at the larger count / at the smaller, per doubling = that factor "
           "^\n"
           "(1 / log2 of the count ratio); linear growth is 2.00. hostide's own start and exit\n"
           "should grow no faster than the floor's.\n";
    for (const TScaleShape &shape : shapes)
        PrintGrowth(out, results, shape);
}
