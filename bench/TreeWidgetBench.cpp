// The QTreeWidget peer of the product's fill, find and close, over the same synthetic host.

#include "BenchSupport.hpp"
#include "TreeWidgetPeer.hpp"

#include <QImage>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

namespace {

// Walks the items themselves, so those in collapsed branches count too.
int ItemCount(QTreeWidget &tree)
{
    int iItems = 0;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        ++iItems;
    return iItems;
}

// Times the building of the tree, and takes its memory per item from the heap in use before and
// after.
void FillSort(benchmark::State &state)
{
    Guarded(state, [&] {
        FakeHost &host = InstallHost(int(state.range(0)));
        double bytesPerNode = 0;
        int iItems = 0;
        for (auto _ : state) {
            // Declared outside the timed lambda, so destroying the tree at the end of the
            // iteration is not measured as part of the fill.
            std::unique_ptr<QTreeWidget> tree;
            const std::size_t before = HeapInUse();
            state.SetIterationTime(SecondsOf([&] { tree = BuildTreeWidget(); }));
            // Read while the tree is alive and before anything else is done with it, so the
            // difference is what the fill left allocated.
            const std::size_t after = HeapInUse();
            iItems = ItemCount(*tree);
            // A tree with missing or extra items would make both the time and the bytes per node
            // incomparable, so the benchmark stops with an error.
            if (iItems != ViewerNodeCount(host.Packages)) {
                state.SkipWithError(
                    "the tree widget does not have the item count the host implies");
                break;
            }
            bytesPerNode = iItems ? double(after - before) / iItems : 0;
        }
        // Memory with the items' texts: one more fill, untimed, from a host whose answers are
        // copies of their own. Sharing the host's strings, the items above pay for none of
        // their names and lists, which a tree that copies its texts cannot be compared with.
        double freshBytesPerNode = 0;
        {
            // Declared before the tree, so it outlives it, and it ends with this block.
            TFreshAnswers fresh(host);
            const std::size_t before = HeapInUse();
            std::unique_ptr<QTreeWidget> tree = BuildTreeWidget();
            // The divisor is the item count from the timed loop, as the packages are the same.
            freshBytesPerNode = iItems ? double(HeapInUse() - before) / iItems : 0;
        }
        state.counters["nodes"] = iItems;
        state.counters["bytes_per_node"] = freshBytesPerNode;
        state.counters["bytes_per_node_shared"] = bytesPerNode;
    });
}

void Teardown(benchmark::State &state)
{
    Guarded(state, [&] {
        InstallHost(int(state.range(0)));
        int iItems = 0;
        for (auto _ : state) {
            std::unique_ptr<QTreeWidget> tree = BuildTreeWidget();
            // Counted before the reset, after which there is no tree left to count. Only the reset
            // is timed.
            iItems = ItemCount(*tree);
            state.SetIterationTime(SecondsOf([&] { tree.reset(); }));
        }
        state.counters["nodes"] = iItems;
    });
}

void FindNoMatch(benchmark::State &state)
{
    Guarded(state, [&] {
        QTreeWidget &tree = SharedTreeWidget(int(state.range(0)));
        // With no current item, the search does not depend on where an earlier benchmark left the
        // selection.
        tree.setCurrentItem(nullptr);
        const QString pattern = NoMatchPattern();
        // A match would end the search early and time only part of the tree, so it counts as an
        // error.
        for (auto _ : state)
            if (FindNextItem(tree, pattern)) {
                state.SkipWithError("the pattern that should match nothing matched");
                break;
            }
        state.counters["nodes"] = ItemCount(tree);
    });
}

QTreeWidgetItem *LastItem(QTreeWidget &tree)
{
    QTreeWidgetItem *last = nullptr;
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        last = *it;
    return last;
}

void FindLastNode(benchmark::State &state)
{
    Guarded(state, [&] {
        QTreeWidget &tree = SharedTreeWidget(int(state.range(0)));
        QTreeWidgetItem *last = LastItem(tree);
        if (!last) {
            state.SkipWithError("the tree is empty");
            return;
        }
        // The pattern comes from the last item's own text. Should an earlier item match it too,
        // the search stops there and the check in the loop reports it.
        const QString pattern = ExactPattern(last->text(0));
        // Closes each ancestor of the last item, so that a branch opened by one find is closed
        // again for the next.
        auto collapseBranch = [&] {
            for (QTreeWidgetItem *i = last->parent(); i; i = i->parent())
                i->setExpanded(false);
        };
        for (auto _ : state) {
            // Both resets stay outside the timed lambda, and without them a later iteration would
            // start at the item already found.
            tree.setCurrentItem(nullptr);
            collapseBranch();
            QTreeWidgetItem *found = nullptr;
            state.SetIterationTime(SecondsOf([&] { found = FindNextItem(tree, pattern); }));
            if (found != last) {
                state.SkipWithError("the find did not make the last item current");
                break;
            }
        }
        // The tree is shared, so it is handed back with no current item and the branch closed.
        tree.setCurrentItem(nullptr);
        collapseBranch();
        state.counters["nodes"] = ItemCount(tree);
    });
}

// The product's PaintViewport on the peer: the same size, the same first packages expanded.
void PaintViewport(benchmark::State &state)
{
    Guarded(state, [&] {
        QTreeWidget &tree = SharedTreeWidget(int(state.range(0)));
        // Remembers what gets opened, at most two packages and their direct children, so that the
        // same items can be closed at the end.
        std::vector<QTreeWidgetItem *> expanded;
        for (int i = 0; i < 2 && i < tree.topLevelItemCount(); ++i) {
            QTreeWidgetItem *p = tree.topLevelItem(i);
            expanded.push_back(p);
            for (int c = 0; c < p->childCount(); ++c)
                expanded.push_back(p->child(c));
        }
        for (QTreeWidgetItem *i : expanded)
            i->setExpanded(true);
        // An empty tree has no row to measure and yields a negative hint, hence the minimum of 1.
        const int iRowHeight = std::max(1, tree.sizeHintForRow(0));
        // The frame is added at top and bottom, so that it does not take height away from the
        // rows.
        tree.resize(480, ScreenRows * iRowHeight + 2 * tree.frameWidth());
        QImage image(tree.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        // One untimed render first, so work needed only after the expanding and resizing stays out
        // of the loop.
        tree.viewport()->render(&image);
        // Counted while the branches are still open, to match what the loop paints.
        const int iRows = VisibleRows(&tree);
        for (auto _ : state)
            tree.viewport()->render(&image);
        for (QTreeWidgetItem *i : expanded)
            i->setExpanded(false);
        state.counters["rows"] = iRows;
    });
}

} // namespace

// FillSort, Teardown and FindLastNode set their own iteration times, which the library uses only
// for benchmarks registered with manual time; the other two are timed over the whole loop body.
void RegisterTreeWidgetBenchmarks()
{
    RegisterFills("QTreeWidget/FillSort", FillSort);
    RegisterFills("QTreeWidget/Teardown", Teardown);
    RegisterEach("QTreeWidget/FindNoMatch", FindNoMatch, 0.2, benchmark::kMillisecond);
    RegisterEach("QTreeWidget/FindLastNode", FindLastNode, 0.2, benchmark::kMillisecond, true);
    RegisterEach("QTreeWidget/PaintViewport", PaintViewport, 0.1, benchmark::kMicrosecond);
}
