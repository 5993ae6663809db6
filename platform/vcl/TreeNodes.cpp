#include "TreeNodesImpl.hpp"

#include "TextCollation.hpp"
#include "TreeModel.hpp"
#include "TreeNodeStore.hpp"
#include "TreeViewPrivate.hpp"

#include <rtl/SysUtils.hpp>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// 2^29 - 1 UTF-16 units (1 GiB): far beyond any name, well within the 32-bit length stored
// before each text and the int a message formats it as.
constexpr std::uint32_t MaxTextLength = (1u << 29) - 1;

// Sorts one parent's children at a time, reusing its buffer from list to list.
class TListSorter {
public:
    TListSorter(const TTextCollation &collation, TTreeNodeStore &store)
        : FCollation(collation), FStore(store)
    {
    }

    void Sort(TTreeNodeImpl *parent)
    {
        const auto children = parent->Children();
        if (children.size() <= 1) return;
        MakeEntries(children);
        OrderEntries();
        // Only now, sorted completely, do the nodes change; the texts of a list of leaves,
        // stored one after another as they were added, are stored again in the sorted order.
        FStore.Reorder(parent, [this](std::uint32_t i) { return FEntries[i].Node; });
    }

private:
    struct TEntry {
        TTextCollation::TSortKey Key;
        QStringView Text; // read without touching the node again
        TTreeNodeImpl *Node;
    };
    // How far ahead the keys' loop asks for the nodes and their texts: a node is needed
    // before its text, whose address it holds.
    static constexpr std::size_t NodePrefetch = 8;
    static constexpr std::size_t TextPrefetch = 4;
    // Lists up to this long are sorted by insertion, in place: fewer comparisons than a merge
    // sort for short lists, and no buffer.
    static constexpr std::size_t InsertionSortMax = 24;

    void MakeEntries(std::span<TTreeNodeImpl *const> children)
    {
        const std::size_t count = children.size();
        FEntries.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (i + NodePrefetch < count) __builtin_prefetch(children[i + NodePrefetch]);
            if (i + TextPrefetch < count)
                __builtin_prefetch(children[i + TextPrefetch]->TextAddress());
            TTreeNodeImpl *child = children[i];
            FEntries[i] = {FCollation.SortKey(child->Text()), child->Text(), child};
        }
    }

    // Stable: equal texts keep their order. A list that comes in order (as many do) costs
    // one pass.
    void OrderEntries()
    {
        auto less = [this](const TEntry &a, const TEntry &b) { return Less(a, b); };
        if (FEntries.size() <= InsertionSortMax) {
            for (std::size_t i = 1; i < FEntries.size(); ++i) {
                const TEntry moving = FEntries[i];
                std::size_t j = i;
                for (; j > 0 && Less(moving, FEntries[j - 1]); --j)
                    FEntries[j] = FEntries[j - 1];
                FEntries[j] = moving;
            }
        } else if (!std::is_sorted(FEntries.begin(), FEntries.end(), less)) {
            std::stable_sort(FEntries.begin(), FEntries.end(), less);
        }
    }

    // Keys hold the first characters' weights, so most comparisons read no text at all.
    bool Less(const TEntry &a, const TEntry &b) const
    {
        if (const int byKey = TTextCollation::CompareKeys(a.Key, b.Key)) return byKey < 0;
        if (a.Key.Valid && b.Key.Valid) return FCollation.CompareCovered(a.Text, b.Text) < 0;
        return FCollation.Compare(a.Text, b.Text) < 0;
    }

    const TTextCollation &FCollation;
    TTreeNodeStore &FStore;
    std::vector<TEntry> FEntries;
};

} // namespace

// TTreeNodeImpl

TTreeNodesImpl *TTreeNodeImpl::Owner() const noexcept
{
    const TTreeNodeImpl *n = this;
    while (n->FParent)
        n = n->FParent;
    return n->FIsRoot ? static_cast<const TTreeRootNode *>(n)->Owner : nullptr;
}

TTreeNodeImpl *TTreeNodeImpl::GetNext() const noexcept
{
    // A sorted tree is walked in no memory order, which no hardware prefetcher follows. So a
    // step into a node asks for its first children at once (they lie close together, added one
    // after another), and a step to a sibling asks for what the next ones need. The first
    // ChildrenAhead are plenty ahead; asking for more would make entering a huge list cost its
    // length.
    constexpr std::uint32_t ChildrenAhead = 64;
    // Children added right after their parent have their texts stored right after its text (a
    // sort keeps them there), so the stretch after it is what comes next: the texts of a
    // screenful of children or so.
    constexpr int TextBytesAhead = 1024;
    constexpr int CacheLine = 64;
    if (FCount) {
        for (std::uint32_t i = 1; i < std::min(FCount, ChildrenAhead); ++i)
            __builtin_prefetch(FChildren[i]);
        if (FText)
            for (int i = 0; i < TextBytesAhead; i += CacheLine)
                __builtin_prefetch(reinterpret_cast<const char *>(FText) + i);
        return FChildren[0];
    }
    for (const TTreeNodeImpl *n = this; n->FParent; n = n->FParent) {
        const TTreeNodeImpl *p = n->FParent;
        const std::uint32_t next = n->FIndex + 1;
        if (next >= p->FCount) continue;
        if (next + 1 < p->FCount) {
            // Two ahead, the node itself; one ahead (asked for a step ago), what it points to.
            if (next + 2 < p->FCount) __builtin_prefetch(p->FChildren[next + 2]);
            const TTreeNodeImpl *after = p->FChildren[next + 1];
            __builtin_prefetch(after->FText);
            __builtin_prefetch(after->FChildren);
        }
        return p->FChildren[next];
    }
    return nullptr;
}

int TTreeNodeImpl::Level() const noexcept
{
    int level = 0;
    for (const TTreeNodeImpl *n = this; !n->IsTopLevel() && n->FParent; n = n->FParent)
        ++level;
    return level;
}

// TTreeNode: what a package calls, answered by the node's fields.

TTreeNode *TTreeNode::Parent() const noexcept
{
    return TTreeNodeImpl::Of(this)->Parent();
}

TTreeNode *TTreeNode::getFirstChild() const noexcept
{
    return TTreeNodeImpl::Of(this)->getFirstChild();
}

TTreeNode *TTreeNode::GetLastChild() const noexcept
{
    return TTreeNodeImpl::Of(this)->GetLastChild();
}

TTreeNode *TTreeNode::getNextSibling() const noexcept
{
    return TTreeNodeImpl::Of(this)->getNextSibling();
}

TTreeNode *TTreeNode::getPrevSibling() const noexcept
{
    return TTreeNodeImpl::Of(this)->getPrevSibling();
}

TTreeNode *TTreeNode::GetNext() const noexcept
{
    return TTreeNodeImpl::Of(this)->GetNext();
}

TTreeNode *TTreeNode::Item(int index) const noexcept
{
    return TTreeNodeImpl::Of(this)->Item(index);
}

int TTreeNode::Count() const noexcept
{
    return TTreeNodeImpl::Of(this)->Count();
}

bool TTreeNode::HasChildren() const noexcept
{
    return TTreeNodeImpl::Of(this)->HasChildren();
}

int TTreeNode::Level() const noexcept
{
    return TTreeNodeImpl::Of(this)->Level();
}

int TTreeNode::Index() const noexcept
{
    return TTreeNodeImpl::Of(this)->Index();
}

bool TTreeNode::Expanded() const noexcept
{
    return TTreeNodeImpl::Of(this)->Expanded();
}

TTreeNodes *TTreeNode::Owner() const noexcept
{
    return TTreeNodeImpl::Of(this)->Owner();
}

TTreeView *TTreeNode::TreeView() const noexcept
{
    TTreeNodesImpl *owner = TTreeNodeImpl::Of(this)->Owner();
    return owner ? owner->Owner() : nullptr;
}

void TTreeNode::SetText(const QString &text)
{
    TTreeNodeImpl *self = TTreeNodeImpl::Of(this);
    self->Owner()->SetNodeText(self, text);
}

std::optional<int> TTreeNode::Data() const noexcept
{
    const TTreeNodeImpl *self = TTreeNodeImpl::Of(this);
    if (!self->HasData()) return std::nullopt;
    return self->Owner()->NodeData(self);
}

void TTreeNode::SetData(std::optional<int> data)
{
    TTreeNodeImpl *self = TTreeNodeImpl::Of(this);
    self->Owner()->SetNodeData(self, data);
}

void TTreeNode::Expand(bool recurse)
{
    TTreeNodesImpl *owner = TTreeNodeImpl::Of(this)->Owner();
    TTreeView *view = owner->Owner();
    const bool batched = owner->ResetPending();
    std::vector<TTreeNodeImpl *> pending{TTreeNodeImpl::Of(this)};
    while (!pending.empty()) {
        TTreeNodeImpl *n = pending.back();
        pending.pop_back();
        // A node without children cannot be expanded.
        if (!n->HasChildren()) continue;
        owner->SetExpandedFlag(n, true);
        if (view && !batched) view->expand(view->IndexOf(n));
        if (!recurse) continue;
        const auto children = n->Children();
        pending.insert(pending.end(), children.begin(), children.end());
    }
}

void TTreeNode::Collapse(bool recurse)
{
    TTreeNodeImpl *self = TTreeNodeImpl::Of(this);
    TTreeNodesImpl *owner = self->Owner();
    TTreeView *view = owner->Owner();
    const bool batched = owner->ResetPending();
    auto collapseOne = [&](TTreeNodeImpl *n) {
        owner->SetExpandedFlag(n, false);
        if (view && !batched) view->collapse(view->IndexOf(n));
    };
    collapseOne(self);
    if (!recurse) return;
    const auto children = self->Children();
    std::vector<TTreeNodeImpl *> pending(children.begin(), children.end());
    while (!pending.empty()) {
        TTreeNodeImpl *n = pending.back();
        pending.pop_back();
        if (!n->HasChildren()) continue;
        collapseOne(n);
        const auto below = n->Children();
        pending.insert(pending.end(), below.begin(), below.end());
    }
}

bool TTreeNode::Focused() const
{
    TTreeView *view = TreeView();
    return view && view->NodeAt(view->currentIndex()) == this;
}

void TTreeNode::SetFocused(bool focused)
{
    TTreeView *view = TreeView();
    if (!view || TTreeNodeImpl::Of(this)->Owner()->ResetPending()) return;
    if (focused)
        view->selectionModel()->setCurrentIndex(view->IndexOf(this), QItemSelectionModel::NoUpdate);
    else if (Focused())
        view->selectionModel()->setCurrentIndex({}, QItemSelectionModel::NoUpdate);
}

bool TTreeNode::Selected() const
{
    TTreeView *view = TreeView();
    return view && view->Selected() == this;
}

void TTreeNode::SetSelected(bool selected)
{
    TTreeView *view = TreeView();
    if (!view) return;
    if (selected)
        view->SetSelected(this);
    else if (view->Selected() == this)
        view->SetSelected(nullptr);
}

// TTreeNodesImpl

TTreeNodesImpl::TTreeNodesImpl(TTreeView *owner)
    : FOwner(owner), FStore(std::make_unique<TTreeNodeStore>(this)),
      FCollation(std::make_unique<TTextCollation>()), FModel(new TTreeModel(this, owner))
{
}

TTreeNodesImpl::~TTreeNodesImpl()
{
    DeleteModel();
}

void TTreeNodesImpl::DeleteModel() noexcept
{
    delete std::exchange(FModel, nullptr);
}

TTreeNodeImpl *TTreeNodesImpl::ParentOrRoot(TTreeNode *parent) const
{
    if (!parent) return FStore->Root();
    CheckNode(parent, u"AddChild");
    return TTreeNodeImpl::Of(parent);
}

void TTreeNodesImpl::CheckNode(const TTreeNode *node, const char16_t *operation) const
{
    if (!node) throw EArgumentException(Format(u"%s: no tree node was given"_s, {operation}));
    const TTreeNodeImpl *n = TTreeNodeImpl::Of(node);
    if (n->IsRoot() || n->Owner() != this)
        throw EInvalidOperation(Format(u"%s: the node \"%s\" does not belong to this tree"_s,
                                       {operation, n->Text().toString()}));
}

bool TTreeNodesImpl::EnterBatch()
{
    if (FUpdateCount == 0 || !FModel) return FUpdateCount != 0;
    if (!FResetPending) {
        FModel->BeginReset();
        FResetPending = true;
    }
    return true;
}

TTreeNodeImpl *TTreeNodesImpl::Add(TTreeNode *parent, QStringView text, std::optional<int> data)
{
    TTreeNodeImpl *p = ParentOrRoot(parent);
    if (std::size_t(text.size()) > MaxTextLength)
        throw EArgumentOutOfRangeException(
            Format(u"A tree node's text cannot be longer than %d characters (given: %d)"_s,
                   {int(MaxTextLength), int(text.size())}));
    // Everything that may fail comes first; a failure frees the new node and leaves the tree
    // as it was (a text already stored waits for Clear like a deleted node's).
    const char16_t *stored = FStore->StoreText(text);
    TTreeNodeImpl *node = FStore->NewNode();
    try {
        if (data) FStore->SetData(node, data);
        TTreeNodeStore::TChildRoom room = FStore->ReserveChild(p);
        TTreeNodeStore::SetText(node, stored);
        const bool batched = EnterBatch();
        auto position = std::uint32_t(p->Count());
        if (!batched && FOwner && FOwner->SortType() == stText) {
            // After the equal texts, as a stable sort would place it.
            const auto children = p->Children();
            position =
                std::uint32_t(std::upper_bound(children.begin(), children.end(), text,
                                               [this](QStringView t, const TTreeNodeImpl *n) {
                                                   return FCollation->Compare(t, n->Text()) < 0;
                                               }) -
                              children.begin());
        }
        if (!batched && FModel) FModel->BeginInsert(parent, int(position));
        FStore->InsertChild(room, position, node);
        ++FNodeCount;
        if (!batched && FModel) FModel->EndInsert();
    } catch (...) {
        if (!node->ParentOrRoot()) FStore->FreeSubtree(node);
        throw;
    }
    return node;
}

void TTreeNodesImpl::Delete(TTreeNode *node)
{
    CheckNode(node, u"Delete");
    TTreeNodeImpl *n = TTreeNodeImpl::Of(node);
    TTreeNodeStore::TRemoval removal = FStore->ReserveRemoval(n);
    TTreeViewPrivate *view = FOwner ? TTreeViewPrivate::Of(FOwner) : nullptr;
    // Forgotten before the model is told, so the view's own selection change is no news.
    const bool selectedInside = view && view->DropSelectionIn(n);
    const bool batched = EnterBatch();
    if (!batched && FModel) FModel->BeginRemove(n);
    FStore->Unlink(removal);
    const TTreeNodeStore::TFreed freed = FStore->FreeSubtree(n);
    FNodeCount -= freed.Nodes;
    FExpandedCount -= freed.Expanded;
    if (!batched && FModel) FModel->EndRemove();
    if (selectedInside) view->RaiseChange();
}

void TTreeNodesImpl::Clear()
{
    TTreeViewPrivate *view = FOwner ? TTreeViewPrivate::Of(FOwner) : nullptr;
    const bool hadSelection = view && view->DropSelectionIn(nullptr);
    const bool batched = EnterBatch();
    if (!batched && FModel) FModel->BeginReset();
    FStore->Clear();
    FNodeCount = 0;
    FExpandedCount = 0;
    if (!batched && FModel) FModel->EndReset();
    if (hadSelection) view->RaiseChange();
}

void TTreeNodesImpl::SetNodeText(TTreeNodeImpl *node, QStringView text)
{
    if (std::size_t(text.size()) > MaxTextLength)
        throw EArgumentOutOfRangeException(
            Format(u"A tree node's text cannot be longer than %d characters (given: %d)"_s,
                   {int(MaxTextLength), int(text.size())}));
    TTreeNodeStore::SetText(node, FStore->StoreText(text));
    if (EnterBatch()) return;
    if (FModel) FModel->TextChanged(node);
    if (FOwner && FOwner->SortType() == stText) SortChildren(node->Parent(), false);
}

std::optional<int> TTreeNodesImpl::NodeData(const TTreeNodeImpl *node) const noexcept
{
    return FStore->DataOf(node);
}

void TTreeNodesImpl::SetNodeData(TTreeNodeImpl *node, std::optional<int> data)
{
    FStore->SetData(node, data);
}

void TTreeNodesImpl::BeginUpdate()
{
    if (FUpdateCount++ == 0 && FOwner) {
        FUpdatesWereEnabled = FOwner->updatesEnabled();
        FOwner->setUpdatesEnabled(false);
    }
}

void TTreeNodesImpl::EndUpdate()
{
    if (FUpdateCount == 0)
        throw EInvalidOperation(u"EndUpdate of a tree's items without a matching BeginUpdate"_s);
    if (--FUpdateCount != 0) return;
    if (FResetPending) {
        FResetPending = false;
        if (FModel) FModel->EndReset();
        if (FOwner) TTreeViewPrivate::Of(FOwner)->AfterReset();
    }
    if (FOwner && FUpdatesWereEnabled) FOwner->setUpdatesEnabled(true);
}

TTreeNodeImpl *TTreeNodesImpl::GetFirstNode() const noexcept
{
    return FStore->Root()->getFirstChild();
}

int TTreeNodesImpl::TopLevelCount() const noexcept
{
    return FStore->Root()->Count();
}

TTreeNodeImpl *TTreeNodesImpl::TopLevelItem(int index) const noexcept
{
    return FStore->Root()->Item(index);
}

void TTreeNodesImpl::SetExpandedFlag(TTreeNodeImpl *node, bool expanded) noexcept
{
    if (TTreeNodeStore::SetExpanded(node, expanded)) FExpandedCount += expanded ? 1 : -1;
}

void TTreeNodesImpl::SortChildren(TTreeNode *parent, bool recurse)
{
    if (parent) CheckNode(parent, u"AlphaSort");
    TTreeNodeImpl *p = parent ? TTreeNodeImpl::Of(parent) : FStore->Root();
    const bool batched = EnterBatch();
    if (!batched && FModel) FModel->BeginLayoutChange();
    try {
        SortLevel(p, recurse);
    } catch (...) {
        // Some levels may be sorted, the others are as they were: the view must hear of both.
        if (!batched && FModel) FModel->EndLayoutChange();
        throw;
    }
    if (!batched && FModel) FModel->EndLayoutChange();
}

void TTreeNodesImpl::SortLevel(TTreeNodeImpl *top, bool recurse)
{
    TListSorter sorter(*FCollation, *FStore);
    if (recurse && top == FStore->Root()) {
        // Every level of the whole tree: each parent's children are sorted on their own, so
        // parents are visited in the order they are stored, which reads memory front to back
        // (a parent's children were mostly added just after it) instead of jumping about.
        sorter.Sort(top);
        FStore->ForEachParent([&sorter](TTreeNodeImpl *p) { sorter.Sort(p); });
        return;
    }
    std::vector<TTreeNodeImpl *> pending{top};
    while (!pending.empty()) {
        TTreeNodeImpl *p = pending.back();
        pending.pop_back();
        sorter.Sort(p);
        if (!recurse) continue;
        for (TTreeNodeImpl *child : p->Children())
            if (child->HasChildren()) pending.push_back(child);
    }
}

std::size_t TTreeNodesImpl::MemoryUsed() const noexcept
{
    return sizeof(*this) + sizeof(TTextCollation) + FStore->MemoryUsed();
}

// TTreeNodes: what a package calls, done by the collection.

TTreeNode *TTreeNodes::AddChild(TTreeNode *parent, QStringView text)
{
    return TTreeNodesImpl::Of(this)->Add(parent, text, std::nullopt);
}

TTreeNode *TTreeNodes::AddChildObject(TTreeNode *parent, QStringView text, int data)
{
    return TTreeNodesImpl::Of(this)->Add(parent, text, data);
}

void TTreeNodes::Delete(TTreeNode *node)
{
    TTreeNodesImpl::Of(this)->Delete(node);
}

void TTreeNodes::Clear()
{
    TTreeNodesImpl::Of(this)->Clear();
}

void TTreeNodes::BeginUpdate()
{
    TTreeNodesImpl::Of(this)->BeginUpdate();
}

void TTreeNodes::EndUpdate()
{
    TTreeNodesImpl::Of(this)->EndUpdate();
}

int TTreeNodes::UpdateCount() const noexcept
{
    return TTreeNodesImpl::Of(this)->UpdateCount();
}

TTreeNode *TTreeNodes::GetFirstNode() const noexcept
{
    return TTreeNodesImpl::Of(this)->GetFirstNode();
}

int TTreeNodes::Count() const noexcept
{
    return TTreeNodesImpl::Of(this)->Count();
}

int TTreeNodes::TopLevelCount() const noexcept
{
    return TTreeNodesImpl::Of(this)->TopLevelCount();
}

TTreeNode *TTreeNodes::TopLevelItem(int index) const noexcept
{
    return TTreeNodesImpl::Of(this)->TopLevelItem(index);
}

TTreeView *TTreeNodes::Owner() const noexcept
{
    return TTreeNodesImpl::Of(this)->Owner();
}

void TTreeNodes::AlphaSort(bool recurse)
{
    TTreeNodesImpl::Of(this)->SortChildren(nullptr, recurse);
}

void TTreeNodes::SortChildren(TTreeNode *parent, bool recurse)
{
    TTreeNodesImpl::Of(this)->SortChildren(parent, recurse);
}

std::size_t TTreeNodes::MemoryUsed() const noexcept
{
    return TTreeNodesImpl::Of(this)->MemoryUsed();
}
