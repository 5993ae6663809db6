#pragma once

#include "TreeNodeImpl.hpp"

#include <vcl/ComCtrls.hpp>

#include <QStringView>

#include <memory>
#include <optional>

class TTextCollation;
class TTreeModel;
class TTreeNodeStore;

// A tree's collection as the library keeps it: the fields and the work behind the TTreeNodes a
// package holds. The view makes it (every TTreeNodes is one of these) and owns it; nodes hand
// their own changes over to it.
class TTreeNodesImpl final : public TTreeNodes {
public:
    explicit TTreeNodesImpl(TTreeView *owner);
    ~TTreeNodesImpl();

    static TTreeNodesImpl *Of(TTreeNodes *nodes) noexcept
    {
        return static_cast<TTreeNodesImpl *>(nodes);
    }
    static const TTreeNodesImpl *Of(const TTreeNodes *nodes) noexcept
    {
        return static_cast<const TTreeNodesImpl *>(nodes);
    }

    // What TTreeNodes's calls do.
    TTreeNodeImpl *Add(TTreeNode *parent, QStringView text, std::optional<int> data);
    void Delete(TTreeNode *node);
    void Clear();
    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const noexcept { return FUpdateCount; }
    TTreeNodeImpl *GetFirstNode() const noexcept;
    int Count() const noexcept { return FNodeCount; }
    int TopLevelCount() const noexcept;
    TTreeNodeImpl *TopLevelItem(int index) const noexcept;
    TTreeView *Owner() const noexcept { return FOwner; }
    void SortChildren(TTreeNode *parent, bool recurse);
    std::size_t MemoryUsed() const noexcept;

    // Raises EArgumentException for nullptr and EInvalidOperation for a node of another tree
    // (or the root), naming operation.
    void CheckNode(const TTreeNode *node, const char16_t *operation) const;

    // For the nodes.
    void SetNodeText(TTreeNodeImpl *node, QStringView text);
    std::optional<int> NodeData(const TTreeNodeImpl *node) const noexcept;
    void SetNodeData(TTreeNodeImpl *node, std::optional<int> data);

    // For the view.
    TTreeModel *Model() const noexcept { return FModel; }
    // The model goes before the nodes, so that nothing reads them while they are freed.
    void DeleteModel() noexcept;
    bool ResetPending() const noexcept { return FResetPending; }
    bool HasExpandedNodes() const noexcept { return FExpandedCount > 0; }
    void SetExpandedFlag(TTreeNodeImpl *node, bool expanded) noexcept;

private:
    TTreeNodeImpl *ParentOrRoot(TTreeNode *parent) const;
    // Inside a lock: starts the batched reset if it has not begun. Returns whether the change
    // is batched (the model hears of it at the last EndUpdate).
    bool EnterBatch();
    void SortLevel(TTreeNodeImpl *parent, bool recurse);

    TTreeView *FOwner; // not owned: the view owns this collection
    std::unique_ptr<TTreeNodeStore> FStore;
    std::unique_ptr<TTextCollation> FCollation;
    TTreeModel *FModel; // owned here, a QObject child of FOwner (deleted first, with the nodes)
    int FNodeCount = 0;
    int FExpandedCount = 0;
    int FUpdateCount = 0;
    bool FResetPending = false;
    bool FUpdatesWereEnabled = true;
};
