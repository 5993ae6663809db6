/*
 * Collects benchmark results while they are reported and prints how the product compares with its
 * peers. ReportRuns stores time, counters and any error under "family/argument"; Find hands out
 * only results without an error, so the printing functions have a single case, nullptr, for "not
 * run" and "failed" alike. PrintSummary picks the last of PackageCounts as the size to compare at
 * and calls the sections in the order they appear, ending with growth across all the counts. The
 * pointers from Find lead into the reporter's own map, so it has to outlive their use.
 */
#include "Summary.hpp"

#include "BenchSupport.hpp"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <optional>

namespace {

// Storing and finding both build their key here, so the two spellings cannot drift apart.
std::string Key(const std::string &family, const std::string &args)
{
    return family + '/' + args;
}

std::string Printf(const char *format, auto... args)
{
    // Longer text is cut at 255 characters. The arguments go through C varargs, so a std::string
    // has to be passed as c_str().
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

std::string TimeText(double ms)
{
    if (ms >= 100) return Printf("%.0f ms", ms);
    if (ms >= 1) return Printf("%.1f ms", ms);
    // Below 1 ms the unit changes to keep digits visible: 0.25 ms prints as "250.0 us".
    return Printf("%.1f us", ms * 1e3);
}

// A value exactly at the limit is met. A ratio of 0 / 0 is not a number, compares false and reads
// "MISSED".
std::string Verdict(double value, double limit)
{
    return value <= limit ? "met" : "MISSED";
}

struct TComparison {
    const char *What;
    const char *Product;
    const char *Peer;
    const char *PeerName;
    std::optional<double> Target; // product / peer at most
};

// A target of 0.2 lets the product take at most a fifth of the peer's time. A row without a target
// shows its ratio but gets no verdict, and one product family may appear against several peers.
const TComparison Comparisons[] = {
    {"fill + sort (IteratePackages)", "Product/Fill", "QTreeWidget/FillSort", "QTreeWidget", 0.2},
    {"find, no match, whole tree", "Product/FindNoMatch", "QTreeWidget/FindNoMatch", "QTreeWidget",
     0.1},
    {"find, no match, whole tree", "Product/FindNoMatch", "Floor/PcreJitWalk", "PCRE2-JIT floor",
     1.5},
    {"find, match at the last node", "Product/FindLastNode", "QTreeWidget/FindLastNode",
     "QTreeWidget", std::nullopt},
    {"close (destroy the tree)", "Product/Close", "QTreeWidget/Teardown", "QTreeWidget teardown",
     0.1},
    {"paint a screenful (40 rows)", "Product/PaintViewport", "QTreeWidget/PaintViewport",
     "QTreeWidget", std::nullopt},
};

// The growth table follows this order; a name with no results at two neighbouring package counts
// drops out of it silently.
const char *const GrowthFamilies[] = {"Product/Fill",
                                      "Product/Close",
                                      "Product/FindNoMatch",
                                      "Product/FindLastNode",
                                      "Product/ItemTextColor40",
                                      "Product/PaintViewport",
                                      "QTreeWidget/FillSort",
                                      "QTreeWidget/Teardown",
                                      "QTreeWidget/FindNoMatch",
                                      "QTreeWidget/FindLastNode",
                                      "QTreeWidget/PaintViewport",
                                      "Floor/PcreJitWalk",
                                      "Platform/AddNodes",
                                      "Platform/AlphaSort",
                                      "Platform/Walk",
                                      "Platform/WalkAsAdded",
                                      "Platform/WalkMatch",
                                      "Platform/RegExPacked"};

struct TPart {
    const char *What;
    const char *Family;
};

// PrintBreakdown adds these up and subtracts the sum from the whole fill, so the parts must not
// overlap.
const TPart FillParts[] = {
    {"adding the nodes (AddChild, one update lock)", "Platform/AddNodes"},
    {"sorting them (AlphaSort, all levels)", "Platform/AlphaSort"},
};
// These do overlap, as the last one covers walking and matching together, so they are listed but
// never summed.
const TPart FindParts[] = {
    {"walking the tree (GetNext, reading each text)", "Platform/Walk"},
    {"the same walk, nodes in the order added (unsorted)", "Platform/WalkAsAdded"},
    {"TRegEx over the texts packed in pre-order", "Platform/RegExPacked"},
    {"walking and TRegEx together", "Platform/WalkMatch"},
};

// An absent counter reads as 0, which callers cannot tell from a counter that is really zero.
double Counter(const TResultCapture::TResult &r, const std::string &name)
{
    const auto it = r.Counters.find(name);
    return it == r.Counters.end() ? 0 : it->second;
}

} // namespace

void TResultCapture::ReportRuns(const std::vector<Run> &runs)
{
    for (const Run &run : runs) {
        // With repetitions the median stands for the benchmark; a benchmark run once has no
        // aggregates, so its only iteration is taken instead.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
        // A failed run passes whatever its type, so that its error gets recorded.
        if (!median && !single && !run.error_occurred) continue;
        TResult &r = FResults[Key(run.run_name.function_name, run.run_name.args)];
        if (run.error_occurred) {
            // Nothing clears this again: even if a later run under the same key fills in a time,
            // Find keeps hiding the entry.
            r.Error = run.error_message;
            continue;
        }
        // The time comes in the run's own unit and the multiplier is units per second: 3,000,000
        // ns give 3e6 * 1e3 / 1e9 = 3 ms.
        r.Milliseconds =
            run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
        for (const auto &[name, counter] : run.counters)
            r.Counters[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
}

const TResultCapture::TResult *TResultCapture::Find(const std::string &family, int iPackages) const
{
    const auto it = FResults.find(Key(family, std::to_string(iPackages)));
    // A failed benchmark counts as one that never ran, so no table divides by its default time of
    // 0. The pointer stays valid while the reporter lives, as map entries do not move.
    return it == FResults.end() || !it->second.Error.empty() ? nullptr : &it->second;
}

namespace {

using TResult = TResultCapture::TResult;

// The median time of a family at a package count; nothing when it did not run.
std::optional<double> Milliseconds(const TResultCapture &results, const char *family, int iPackages)
{
    const TResult *r = results.Find(family, iPackages);
    return r ? std::optional<double>(r->Milliseconds) : std::nullopt;
}

void PrintHeading(std::ostream &out, const TResultCapture &results, int iLargest)
{
    const TResult *fill = results.Find("Product/Fill", iLargest);
    out << "\nSummary at " << iLargest << " packages";
    if (fill) out << " (" << static_cast<long long>(Counter(*fill, "nodes")) << " nodes)";
    out << ", medians of the repetitions; ratio = product / peer\n\n";
    // PrintComparisons and PrintMemory repeat these column widths; a change here has to be made
    // there too.
    out << Printf("%-30s %12s %12s  %-26s %7s  %-8s %s\n", "what", "product", "per node", "peer",
                  "ratio", "target", "");
}

// One row per comparison: the product's time, per node, the peer's, their ratio and target.
void PrintComparisons(std::ostream &out, const TResultCapture &results, int iLargest)
{
    for (const TComparison &c : Comparisons) {
        const TResult *p = results.Find(c.Product, iLargest);
        const TResult *q = results.Find(c.Peer, iLargest);
        // A ratio needs both sides; the row then names both families, and the other comparisons
        // still print.
        if (!p || !q) {
            out << Printf("%-30s (not run: %s or %s missing)\n", c.What, c.Product, c.Peer);
            continue;
        }
        const double nodes = Counter(*p, "nodes");
        const double ratio = p->Milliseconds / q->Milliseconds;
        // 1 ms is 1e6 ns, so 120 ms over 800,000 nodes give 150.0 ns. A node count of 0, which
        // also means the counter is absent, leaves the column blank.
        const std::string perNode = nodes ? Printf("%.1f ns", p->Milliseconds * 1e6 / nodes) : "";
        const std::string peer = std::string(c.PeerName) + ' ' + TimeText(q->Milliseconds);
        // The strings made inside this call live until the whole statement ends, so their c_str()
        // pointers are still good when Printf copies them.
        out << Printf("%-30s %12s %12s  %-26s %7.3f  %-8s %s\n", c.What,
                      TimeText(p->Milliseconds).c_str(), perNode.c_str(), peer.c_str(), ratio,
                      c.Target ? Printf("<= %.2f", *c.Target).c_str() : "-",
                      c.Target ? Verdict(ratio, *c.Target).c_str() : "");
    }
}

// The heap each node costs, against the peer and against the absolute limit.
void PrintMemory(std::ostream &out, const TResultCapture &results, int iLargest)
{
    const TResult *fill = results.Find("Product/Fill", iLargest);
    const TResult *q = results.Find("QTreeWidget/FillSort", iLargest);
    // Without the peer the absolute figure is left out as well, although it needs only the
    // product's counter.
    if (!fill || !q) return;
    const double bytes = Counter(*fill, "bytes_per_node");
    const double peerBytes = Counter(*q, "bytes_per_node");
    // 60 bytes against the peer's 300 give 0.20, which meets the 0.25 of the first row; the second
    // row judges the same 60 bytes against 100.
    const double ratio = bytes / peerBytes;
    out << Printf("%-30s %12.1f %12s  %-26s %7.3f  %-8s %s\n", "bytes per node (heap growth)",
                  bytes, "", Printf("QTreeWidget %.1f", peerBytes).c_str(), ratio, "<= 0.25",
                  Verdict(ratio, 0.25).c_str());
    out << Printf("%-30s %12.1f %12s  %-26s %7s  %-8s %s\n", "bytes per node, absolute", bytes, "",
                  "", "", "<= 100", Verdict(bytes, 100).c_str());
    // These are shown for information: the row has neither target nor verdict.
    const double sharedBytes = Counter(*fill, "bytes_per_node_shared");
    const double peerSharedBytes = Counter(*q, "bytes_per_node_shared");
    out << Printf("%-30s %12.1f %12s  %-26s %7.3f\n", "  the same, host texts shared", sharedBytes,
                  "", Printf("QTreeWidget %.1f", peerSharedBytes).c_str(),
                  sharedBytes / peerSharedBytes);
}

void PrintCustomDraw(std::ostream &out, const TResultCapture &results, int iLargest)
{
    if (const TResult *p = results.Find("Product/ItemTextColor40", iLargest))
        out << Printf("%-30s %12s %12s  (no peer)\n", "custom draw of 40 package rows",
                      TimeText(p->Milliseconds).c_str(), "");
}

// The viewer's operations next to the layers they are made of, each timed alone.
void PrintBreakdown(std::ostream &out, const TResultCapture &results, int iLargest)
{
    out << "\nWhere the time goes at " << iLargest << " packages (the layers alone, same nodes)\n";
    const auto part = [&](const char *what, std::optional<double> ms) {
        out << Printf("  %-52s %12s\n", what, ms ? TimeText(*ms).c_str() : "-");
    };
    const auto ms = [&](const char *family) { return Milliseconds(results, family, iLargest); };
    part("the viewer's fill and sort (IteratePackages)", ms("Product/Fill"));
    double layers = 0;
    // The rest is printed only when every layer ran, since a missing layer's time would otherwise
    // be counted into it.
    bool all = true;
    for (const TPart &p : FillParts) {
        part(p.What, ms(p.Family));
        layers += ms(p.Family).value_or(0);
        all = all && ms(p.Family);
    }
    // A fill of 100 ms with layers of 30 and 25 ms leaves 45 ms. The layers are timed in
    // benchmarks of their own, so this is an estimate and noise can even push it below zero.
    if (all && ms("Product/Fill"))
        part("the rest: host calls, Format, string lists, progress", *ms("Product/Fill") - layers);
    part("the viewer's find without a match (dlgFindFind)", ms("Product/FindNoMatch"));
    for (const TPart &p : FindParts)
        part(p.What, ms(p.Family));
    part("PCRE2-JIT floor (no match context, packed texts)", ms("Floor/PcreJitWalk"));
    part("the viewer's close (window and tree destroyed)", ms("Product/Close"));
    // Read at the first package count, unlike the other lines of this section.
    part("of it, the four settings written (SaveSettings)",
         Milliseconds(results, "Product/SaveSettings", PackageCounts[0]));
}

// One family's line of the growth table; empty when it ran at no two package counts.
std::string GrowthLine(const TResultCapture &results, const char *family)
{
    std::string line = Printf("%-26s", family);
    bool any = false;
    // Each step pairs a count with the one before it, so the table has one pair of columns fewer
    // than there are counts.
    for (std::size_t i = 1; i < std::size(PackageCounts); ++i) {
        const TResult *a = results.Find(family, PackageCounts[i - 1]);
        const TResult *b = results.Find(family, PackageCounts[i]);
        // A gap still fills both columns, which keeps the later ones under their headings. An
        // earlier time of 0 cannot be a divisor.
        if (!a || !b || a->Milliseconds <= 0) {
            line += Printf(" %13s %10s", "-", "-");
            continue;
        }
        any = true;
        const double factor = b->Milliseconds / a->Milliseconds;
        // From 1000 to 4000 packages there are 2 doublings: a time 5 times as long gives 5^(1/2) =
        // 2.24 per doubling and gets the "!", while 4 times as long gives exactly 2 and does not.
        const double doublings = std::log2(double(PackageCounts[i]) / PackageCounts[i - 1]);
        const double perDoubling = std::pow(factor, 1 / doublings);
        // The target of 2 holds for the product alone; other families get a space in place of the
        // mark, so the width stays the same.
        const bool product = std::string_view(family).starts_with("Product/");
        line +=
            Printf(" %13.2f %9.2f%s", factor, perDoubling, product && perDoubling > 2 ? "!" : " ");
    }
    // The empty string tells PrintGrowth to leave the family out.
    return any ? line : std::string();
}

void PrintGrowth(std::ostream &out, const TResultCapture &results)
{
    out << "\nGrowth: time at the larger package count / time at the smaller; per doubling = that\n"
           "factor ^ (1 / log2 of the package ratio); the product's target is at most 2 per "
           "doubling\n\n";
    out << Printf("%-26s", "benchmark");
    for (std::size_t i = 1; i < std::size(PackageCounts); ++i)
        out << Printf(" %13s %10s",
                      Printf("%d->%d", PackageCounts[i - 1], PackageCounts[i]).c_str(),
                      "/doubling");
    out << '\n';
    for (const char *family : GrowthFamilies)
        if (const std::string line = GrowthLine(results, family); !line.empty())
            out << line << '\n';
    out << "(\"!\": more than 2 per doubling)\n";
}

} // namespace

void PrintSummary(std::ostream &out, const TResultCapture &results)
{
    // Taken by position, so PackageCounts has to be in ascending order.
    const int iLargest = *std::rbegin(PackageCounts);
    PrintHeading(out, results, iLargest);
    PrintComparisons(out, results, iLargest);
    PrintMemory(out, results, iLargest);
    PrintCustomDraw(out, results, iLargest);
    PrintBreakdown(out, results, iLargest);
    PrintGrowth(out, results);
}
