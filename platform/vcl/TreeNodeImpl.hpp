#pragma once

#include <vcl/ComCtrls.hpp>

#include <cstdint>
#include <span>

class TTreeNodesImpl;
class TTreeNodeStore;

// A node as the library keeps it: the fields behind the TTreeNode a package holds, all but the
// text (TTreeNode::FText). The store makes every node as one of these, so the library reads a
// node's fields inline (a walk over a million nodes cannot afford a call per read) while a
// package's accessors, the text's aside, are calls into the library; so the fields may change
// without changing what packages are built against.
class TTreeNodeImpl : public TTreeNode {
public:
    static TTreeNodeImpl *Of(TTreeNode *node) noexcept
    {
        return static_cast<TTreeNodeImpl *>(node);
    }
    static const TTreeNodeImpl *Of(const TTreeNode *node) noexcept
    {
        return static_cast<const TTreeNodeImpl *>(node);
    }

    // What TTreeNode's accessors answer, inline (Text() is inline for everyone).
    TTreeNodeImpl *Parent() const noexcept { return IsTopLevel() ? nullptr : FParent; }
    TTreeNodeImpl *getFirstChild() const noexcept { return FCount ? FChildren[0] : nullptr; }
    TTreeNodeImpl *GetLastChild() const noexcept
    {
        return FCount ? FChildren[FCount - 1] : nullptr;
    }
    TTreeNodeImpl *getNextSibling() const noexcept
    {
        const std::uint32_t next = FIndex + 1u;
        return FParent && next < FParent->FCount ? FParent->FChildren[next] : nullptr;
    }
    TTreeNodeImpl *getPrevSibling() const noexcept
    {
        return FParent && FIndex > 0 ? FParent->FChildren[FIndex - 1] : nullptr;
    }
    TTreeNodeImpl *GetNext() const noexcept;
    TTreeNodeImpl *Item(int index) const noexcept
    {
        return index >= 0 && std::uint32_t(index) < FCount ? FChildren[index] : nullptr;
    }
    int Count() const noexcept { return int(FCount); }
    bool HasChildren() const noexcept { return FCount != 0; }
    int Level() const noexcept;
    int Index() const noexcept { return int(FIndex); }
    bool Expanded() const noexcept { return FExpanded; }
    // Whether the node has a data value (kept by the store).
    bool HasData() const noexcept { return FHasData; }
    // The collection; nullptr for a node in no tree (freed, or not yet inserted).
    TTreeNodesImpl *Owner() const noexcept;

    // The parent: the root for a top-level node, nullptr for a node in no list.
    TTreeNodeImpl *ParentOrRoot() const noexcept { return FParent; }
    bool IsRoot() const noexcept { return FIsRoot; }
    std::span<TTreeNodeImpl *const> Children() const noexcept { return {FChildren, FCount}; }
    // Where the text lies, for a prefetch: reading Text() would wait for the memory.
    const void *TextAddress() const noexcept { return FText; }

    using TTreeNode::TextLengthUnits;

protected:
    // Made only by the store (the root node derives from this class).
    TTreeNodeImpl() = default;
    ~TTreeNodeImpl() = default;

private:
    // The store is the only code that changes a node's fields.
    friend class TTreeNodeStore;

    bool IsTopLevel() const noexcept { return FParent && !FParent->FParent; }

    // 32 bytes with the text (TTreeNode::FText, in the store's text chunks), stored 32-aligned:
    // a million nodes must stay lean, and a walk that visits them out of memory order reads one
    // cache line per node, never two. The text's length lives with the text (read together
    // anyway) and the rare data value with the store, which is what keeps it at 32. The store's
    // root node (a TTreeRootNode, the only node without a parent) knows the collection.
    TTreeNodeImpl *FParent = nullptr;
    TTreeNodeImpl **FChildren = nullptr; // capacity is std::bit_ceil(FCount); owned by the store
    std::uint32_t FCount = 0;
    std::uint32_t FIndex : 29 = 0;
    std::uint32_t FHasData : 1 = 0; // the value is in the store
    std::uint32_t FExpanded : 1 = 0;
    std::uint32_t FIsRoot : 1 = 0;
};

// The root of a collection's tree: parent of the top-level nodes, knows its collection.
struct TTreeRootNode : TTreeNodeImpl {
    explicit TTreeRootNode(TTreeNodesImpl *owner) : Owner(owner) {}
    TTreeNodesImpl *Owner; // not owned: the collection that owns the store holding this root
};
