// The widget and runtime layers' share of the product's times, without the host, Format or the
// form: adding the nodes, sorting them, walking them, matching their texts. The nodes are
// those the viewer's fill adds, in the order it adds them (read from the unsorted peer).

#include "BenchSupport.hpp"
#include "TreeWidgetPeer.hpp"

#include <rtl/RegularExpressions.hpp>
#include <vcl/ComCtrls.hpp>

#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <map>
#include <memory>

namespace {

struct TRecordedNode {
    int Parent;                   // index of the parent in the recording; -1 for a top-level node
    std::uint32_t Offset, Length; // of the text in the recording's characters
    std::optional<int> Data;
};

// Pre-order of the tree the fill builds before it sorts (a parent before its children, and
// children in the order they were added), the texts packed in that order as a host keeps them.
struct TFillOrder {
    std::vector<TRecordedNode> Nodes;
    std::vector<char16_t> Chars;

    QStringView Text(const TRecordedNode &n) const { return {Chars.data() + n.Offset, n.Length}; }
};

const TFillOrder &FillOrder(int iPackages)
{
    static std::map<int, TFillOrder> recordings;
    TFillOrder &order = recordings[iPackages];
    if (!order.Nodes.empty()) return order;
    InstallHost(iPackages);
    std::unique_ptr<QTreeWidget> tree = BuildTreeWidget(TPeerOrder::AsGiven);
    std::map<QTreeWidgetItem *, int> index;
    for (QTreeWidgetItemIterator it(tree.get()); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const QString text = item->text(0);
        const QVariant data = item->data(0, Qt::UserRole);
        index[item] = int(order.Nodes.size());
        order.Nodes.push_back({item->parent() ? index.at(item->parent()) : -1,
                               std::uint32_t(order.Chars.size()), std::uint32_t(text.size()),
                               data.isValid() ? std::optional<int>(data.toInt()) : std::nullopt});
        order.Chars.insert(order.Chars.end(), text.utf16(), text.utf16() + text.size());
    }
    order.Chars.push_back(u'\0');
    return order;
}

std::unique_ptr<TTreeView> NewTree()
{
    auto tree = std::make_unique<TTreeView>();
    tree->SetSortType(stText);
    return tree;
}

void Replay(TTreeNodes *items, const TFillOrder &order)
{
    std::vector<TTreeNode *> added(order.Nodes.size());
    for (std::size_t i = 0; i < order.Nodes.size(); ++i) {
        const TRecordedNode &n = order.Nodes[i];
        TTreeNode *parent = n.Parent < 0 ? nullptr : added[std::size_t(n.Parent)];
        added[i] = n.Data ? items->AddChildObject(parent, order.Text(n), *n.Data)
                          : items->AddChild(parent, order.Text(n));
    }
}

// The sum of every text's length and first character, visiting the nodes in pre-order.
std::size_t WalkTexts(TTreeView *tree)
{
    std::size_t chars = 0;
    for (TTreeNode *n = tree->Items()->GetFirstNode(); n; n = n->GetNext()) {
        const QStringView text = n->Text();
        chars += std::size_t(text.size()) + (text.isEmpty() ? 0 : text.front().unicode());
    }
    return chars;
}

void AddNodes(benchmark::State &state)
{
    Guarded(state, [&] {
        const TFillOrder &order = FillOrder(int(state.range(0)));
        for (auto _ : state) {
            std::unique_ptr<TTreeView> tree = NewTree();
            state.SetIterationTime(SecondsOf([&] {
                TTreeNodes::TUpdateLock lock(tree->Items());
                Replay(tree->Items(), order);
            }));
        }
        state.counters["nodes"] = double(order.Nodes.size());
    });
}

void AlphaSort(benchmark::State &state)
{
    Guarded(state, [&] {
        const TFillOrder &order = FillOrder(int(state.range(0)));
        for (auto _ : state) {
            std::unique_ptr<TTreeView> tree = NewTree();
            TTreeNodes::TUpdateLock lock(tree->Items());
            Replay(tree->Items(), order);
            state.SetIterationTime(SecondsOf([&] { tree->AlphaSort(true); }));
        }
        state.counters["nodes"] = double(order.Nodes.size());
    });
}

void Walk(benchmark::State &state)
{
    Guarded(state, [&] {
        TTreeView *tree = SharedViewer(int(state.range(0))).Packages();
        for (auto _ : state)
            benchmark::DoNotOptimize(WalkTexts(tree));
        state.counters["nodes"] = tree->Items()->Count();
    });
}

// The same walk over the same nodes left in the order they were added: what the sort's
// reordering costs the walk, since the nodes stay where they were first stored.
void WalkAsAdded(benchmark::State &state)
{
    Guarded(state, [&] {
        const TFillOrder &order = FillOrder(int(state.range(0)));
        std::unique_ptr<TTreeView> tree = NewTree();
        {
            TTreeNodes::TUpdateLock lock(tree->Items());
            Replay(tree->Items(), order);
        }
        for (auto _ : state)
            benchmark::DoNotOptimize(WalkTexts(tree.get()));
        state.counters["nodes"] = tree->Items()->Count();
    });
}

void WalkMatch(benchmark::State &state)
{
    Guarded(state, [&] {
        TTreeView *tree = SharedViewer(int(state.range(0))).Packages();
        const TRegEx re(NoMatchPattern(), {roNotEmpty});
        for (auto _ : state) {
            int iMatches = 0;
            for (TTreeNode *n = tree->Items()->GetFirstNode(); n; n = n->GetNext())
                iMatches += re.IsMatch(n->Text());
            benchmark::DoNotOptimize(iMatches);
        }
        state.counters["nodes"] = tree->Items()->Count();
    });
}

// TRegEx over the texts packed in pre-order: the floor plus TRegEx's own cost per match.
void RegExPacked(benchmark::State &state)
{
    Guarded(state, [&] {
        const std::vector<QString> texts =
            PreOrderTexts(SharedViewer(int(state.range(0))).Packages());
        std::vector<char16_t> chars;
        std::vector<std::size_t> starts;
        for (const QString &t : texts) {
            starts.push_back(chars.size());
            chars.insert(chars.end(), t.utf16(), t.utf16() + t.size());
        }
        starts.push_back(chars.size());
        chars.push_back(u'\0');
        const TRegEx re(NoMatchPattern(), {roNotEmpty});
        for (auto _ : state) {
            int iMatches = 0;
            for (std::size_t i = 0; i + 1 < starts.size(); ++i)
                iMatches += re.IsMatch(
                    QStringView(chars.data() + starts[i], qsizetype(starts[i + 1] - starts[i])));
            benchmark::DoNotOptimize(iMatches);
        }
        state.counters["nodes"] = double(texts.size());
    });
}

} // namespace

void RegisterPlatformBenchmarks()
{
    RegisterFills("Platform/AddNodes", AddNodes);
    RegisterFills("Platform/AlphaSort", AlphaSort);
    RegisterEach("Platform/Walk", Walk, 0.2, benchmark::kMillisecond);
    RegisterEach("Platform/WalkAsAdded", WalkAsAdded, 0.2, benchmark::kMillisecond);
    RegisterEach("Platform/WalkMatch", WalkMatch, 0.2, benchmark::kMillisecond);
    RegisterEach("Platform/RegExPacked", RegExPacked, 0.2, benchmark::kMillisecond);
}
