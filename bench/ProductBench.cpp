// The product measured through its own code: the viewer window's IteratePackages, dlgFindFind,
// custom draw and destruction, over the synthetic host.

#include "BenchSupport.hpp"

#include <vcl/ComCtrls.hpp>
#include <vcl/Dialogs.hpp>

#include <QImage>

using namespace Qt::StringLiterals;

namespace {

// Answers the find's message box, counting the texts it was asked to show.
class TMessageBoxAnswer {
public:
    explicit TMessageBoxAnswer(QString expected) : FExpected(std::move(expected))
    {
        // The hook captures this, so the object must stay at one address while it is installed;
        // that is why copying is deleted, which also rules out moves.
        Application->SetMessageBoxHook([this](const TMessageBoxRequest &request) {
            // The conditional picks one of the two counters as an lvalue and increments it, so
            // each request is counted exactly once.
            ++(request.Text == FExpected ? FExpectedShown : FOthersShown);
            return mrOk;
        });
    }
    // An empty hook is installed instead of whatever was set before, so two of these objects must
    // not overlap: the first to end would leave the other without its hook.
    ~TMessageBoxAnswer() { Application->SetMessageBoxHook({}); }
    TMessageBoxAnswer(const TMessageBoxAnswer &) = delete;
    TMessageBoxAnswer &operator=(const TMessageBoxAnswer &) = delete;

    int ExpectedShown() const { return FExpectedShown; }
    int OthersShown() const { return FOthersShown; }

private:
    QString FExpected;
    int FExpectedShown = 0;
    int FOthersShown = 0;
};

void SetNodeCounters(benchmark::State &state, int iNodes)
{
    state.counters["nodes"] = iNodes;
}

void Fill(benchmark::State &state)
{
    // The work runs in a lambda, so a return inside it ends only the lambda.
    Guarded(state, [&] {
        const int iPackages = int(state.range(0));
        FakeHost &host = InstallHost(iPackages);
        double bytesPerNode = 0;
        double storeBytesPerNode = 0;
        int iNodes = 0;
        for (auto _ : state) {
            // Each iteration fills a new, unfilled viewer. Creating and destroying it fall outside
            // the time handed to SetIterationTime, which covers IteratePackages alone.
            auto viewer = TForm::Create<TfrmQVRVorizevUzuvid>(Application->MainForm());
            // Taken once the form exists, so that the difference holds what the fill allocated and
            // not the form itself.
            const std::size_t before = HeapInUse();
            state.SetIterationTime(SecondsOf([&] { viewer->IteratePackages(); }));
            const std::size_t after = HeapInUse();
            TTreeNodes *items = viewer->Packages()->Items();
            iNodes = items->Count();
            // A fill that built the wrong tree must not yield a time, so the count is checked
            // against the host's packages in every iteration.
            if (iNodes != ViewerNodeCount(host.Packages)) {
                state.SkipWithError(
                    "the viewer's tree does not have the node count the host implies");
                break;
            }
            // Overwritten in each iteration, so the counters report the last fill. An empty tree
            // gives 0 instead of a division by zero.
            bytesPerNode = iNodes ? double(after - before) / iNodes : 0;
            storeBytesPerNode = iNodes ? double(items->MemoryUsed()) / iNodes : 0;
        }
        // One more fill, untimed, from a host whose answers are copies of their own, as the
        // peer's memory is measured: the tree copies its texts either way.
        double freshBytesPerNode = 0;
        {
            TFreshAnswers fresh(host);
            auto viewer = TForm::Create<TfrmQVRVorizevUzuvid>(Application->MainForm());
            const std::size_t before = HeapInUse();
            viewer->IteratePackages();
            // Divides by the node count of the timed loop, which holds because the same host is
            // listed again.
            freshBytesPerNode = iNodes ? double(HeapInUse() - before) / iNodes : 0;
        }
        SetNodeCounters(state, iNodes);
        // The plain name carries the untimed fill with fresh answers; the "_shared" one carries
        // the last timed fill.
        state.counters["bytes_per_node"] = freshBytesPerNode;
        state.counters["bytes_per_node_shared"] = bytesPerNode;
        state.counters["store_bytes_per_node"] = storeBytesPerNode;
    });
}

void Close(benchmark::State &state)
{
    Guarded(state, [&] {
        const int iPackages = int(state.range(0));
        int iNodes = 0;
        for (auto _ : state) {
            TFormPtr<TfrmQVRVorizevUzuvid> viewer = OpenViewer(iPackages);
            // Read before the reset, since the tree goes with the form.
            iNodes = viewer->Packages()->Items()->Count();
            // reset() destroys the form inside the timed call; opening and filling it stay
            // outside.
            state.SetIterationTime(SecondsOf([&] { viewer.reset(); }));
        }
        SetNodeCounters(state, iNodes);
    });
}

void FindNoMatch(benchmark::State &state)
{
    Guarded(state, [&] {
        TfrmQVRVorizevUzuvid &viewer = SharedViewer(int(state.range(0)));
        TTreeView *tree = viewer.Packages();
        // The viewer is shared, so a selection may remain from earlier use. Clearing it also lets
        // the check after the loop tell that no find selected anything.
        tree->SetSelected(nullptr);
        viewer.FindDialog()->SetFindText(NoMatchPattern());
        TMessageBoxAnswer answer(Format(u"Find text \"%s\" not found!"_s, {NoMatchPattern()}));
        for (auto _ : state)
            viewer.dlgFindFind(viewer.FindDialog());
        // Each iteration must show the expected text once: 50 iterations need a count of 50, no
        // other text and still no selection.
        if (answer.ExpectedShown() != int(state.iterations()) || answer.OthersShown() ||
            tree->Selected())
            state.SkipWithError("the find did not end in its \"not found\" message");
        SetNodeCounters(state, tree->Items()->Count());
    });
}

void FindLastNode(benchmark::State &state)
{
    Guarded(state, [&] {
        TfrmQVRVorizevUzuvid &viewer = SharedViewer(int(state.range(0)));
        TTreeView *tree = viewer.Packages();
        TTreeNode *last = LastNode(tree);
        // Checked before the node's text and parents are used below.
        if (!last) {
            state.SkipWithError("the tree is empty");
            return;
        }
        viewer.FindDialog()->SetFindText(ExactPattern(last->Text()));
        TMessageBoxAnswer answer(QString{});
        for (auto _ : state) {
            // Each find starts from nothing selected and the match's branch collapsed.
            tree->SetSelected(nullptr);
            // Without this, the second iteration would find the branch already open from the
            // first. Walking up from the parent closes every ancestor, one level each; for a node
            // at level 2 those are its parents at levels 1 and 0.
            for (TTreeNode *n = last->Parent(); n; n = n->Parent())
                n->Collapse(false);
            state.SetIterationTime(SecondsOf([&] { viewer.dlgFindFind(viewer.FindDialog()); }));
            if (tree->Selected() != last || !last->Focused()) {
                state.SkipWithError("the find did not select the last node");
                break;
            }
        }
        // Leaves the shared tree as each iteration found it, for the benchmarks that use it next.
        tree->SetSelected(nullptr);
        for (TTreeNode *n = last->Parent(); n; n = n->Parent())
            n->Collapse(false);
        if (answer.OthersShown()) state.SkipWithError("the find showed a message box");
        SetNodeCounters(state, tree->Items()->Count());
    });
}

// The package nodes at the top of the sorted tree, as a screenful shows them.
std::vector<TTreeNode *> FirstPackages(TTreeView *tree, int iRows)
{
    std::vector<TTreeNode *> rows;
    // Follows siblings only, so children are skipped even when expanded. A tree with fewer than
    // iRows packages gives a shorter list.
    for (TTreeNode *n = tree->Items()->GetFirstNode(); n && int(rows.size()) < iRows;
         n = n->getNextSibling())
        rows.push_back(n);
    return rows;
}

void ItemTextColors(benchmark::State &state)
{
    Guarded(state, [&] {
        TTreeView *tree = SharedViewer(int(state.range(0))).Packages();
        const std::vector<TTreeNode *> rows = FirstPackages(tree, ScreenRows);
        // Resolved through the tree's own palette and outside the loop, so the lookup is not part
        // of the time.
        const QColor grey = ColorToQColor(clGrayText, tree->palette());
        int iGrey = 0;
        for (auto _ : state) {
            // Reset per pass so that the counter means rows, not rows times iterations: 12 grey
            // rows stay 12 after 1000 passes.
            iGrey = 0;
            for (TTreeNode *node : rows)
                iGrey += tree->ItemTextColor(node) == grey;
        }
        // Widened to 64 bits before multiplying; 1000 passes over 40 rows count as 40000 items.
        state.SetItemsProcessed(state.iterations() * std::int64_t(rows.size()));
        state.counters["rows"] = double(rows.size());
        state.counters["grey_rows"] = iGrey;
    });
}

// Renders the tree's viewport, sized for a screenful of rows, with the first packages and
// their properties expanded so that package and other rows mix.
void PaintViewport(benchmark::State &state)
{
    Guarded(state, [&] {
        TTreeView *tree = SharedViewer(int(state.range(0))).Packages();
        const std::vector<TTreeNode *> expanded = FirstPackages(tree, 2);
        for (TTreeNode *n : expanded) {
            // Expand(false) opens one level, so the loop below opens the children separately.
            n->Expand(false);
            for (TTreeNode *c = n->getFirstChild(); c; c = c->getNextSibling())
                c->Expand(false);
        }
        const int iRowHeight = std::max(1, tree->sizeHintForRow(0));
        // The frame takes its width at both top and bottom: with rows of 20 and a frame of 1, the
        // height is 20 times ScreenRows plus 2. The image is created afterwards because it copies
        // the viewport's size.
        tree->resize(480, ScreenRows * iRowHeight + 2 * tree->frameWidth());
        QImage image(tree->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        tree->viewport()->render(&image); // lays the rows out once
        // Counted after the first render, when the rows have their places.
        const int iRows = VisibleRows(tree);
        for (auto _ : state)
            tree->viewport()->render(&image);
        // Collapse(true) also closes the children opened above, so the shared tree does not keep
        // them expanded.
        for (TTreeNode *n : expanded)
            n->Collapse(true);
        state.counters["rows"] = iRows;
    });
}

// The part of closing that does not depend on the tree: the four geometry values written.
void SaveSettings(benchmark::State &state)
{
    Guarded(state, [&] {
        TfrmQVRVorizevUzuvid &viewer = SharedViewer(int(state.range(0)));
        for (auto _ : state)
            viewer.SaveSettings();
    });
}

} // namespace

void RegisterProductBenchmarks()
{
    RegisterFills("Product/Fill", Fill);
    RegisterFills("Product/Close", Close);
    // Registered at the first package count alone, as the cost does not depend on the tree.
    RegisterAt("Product/SaveSettings", SaveSettings, PackageCounts[0])
        ->MinTime(0.1)
        ->Unit(benchmark::kMillisecond);
    RegisterEach("Product/FindNoMatch", FindNoMatch, 0.2, benchmark::kMillisecond);
    // The only one of these RegisterEach calls to pass true, and the only one whose function
    // reports its own time through SetIterationTime.
    RegisterEach("Product/FindLastNode", FindLastNode, 0.2, benchmark::kMillisecond, true);
    RegisterEach("Product/ItemTextColor40", ItemTextColors, 0.1, benchmark::kMicrosecond);
    RegisterEach("Product/PaintViewport", PaintViewport, 0.1, benchmark::kMicrosecond);
}
