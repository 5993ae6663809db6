#pragma once

#include "TreeNodeImpl.hpp"

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VU_TREE_STORE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VU_TREE_STORE_ASAN 1
#endif
#endif
#ifdef VU_TREE_STORE_ASAN
#include <sanitizer/asan_interface.h>
#endif

// Memory of a tree: nodes in chunks (fixed addresses, no per-node allocation), texts as UTF-16
// in shared chunks, one child array per parent with power-of-two capacity, carved from chunks
// of its own. The only code that changes a node's links, text or flags: the collection, its
// model and its view read nodes through TTreeNodeImpl's accessors and change them through here.
//
// Every step that may fail for lack of memory comes before any change (ReserveChild,
// ReserveRemoval, NewNode, StoreText, SetData); the steps that change the tree cannot fail.
// Under AddressSanitizer freed node slots and child arrays are poisoned, so a stale pointer to
// a deleted node is reported where it is used.
class TTreeNodeStore {
public:
    explicit TTreeNodeStore(TTreeNodesImpl *owner);
    ~TTreeNodeStore();
    TTreeNodeStore(const TTreeNodeStore &) = delete;
    TTreeNodeStore &operator=(const TTreeNodeStore &) = delete;

    TTreeRootNode *Root() noexcept { return &FRoot; }
    const TTreeRootNode *Root() const noexcept { return &FRoot; }

    // A node of its own, not yet in the tree: give it to InsertChild, or back to FreeSubtree.
    TTreeNodeImpl *NewNode();

    // Copies text into the text chunks. Texts of deleted nodes stay there until Clear: a tree
    // is filled once and lives as long as its window.
    const char16_t *StoreText(QStringView text);
    // Points node at a text from StoreText.
    static void SetText(TTreeNodeImpl *node, const char16_t *stored) noexcept
    {
        node->FText = stored;
    }

    // A node's data value, kept here for the few nodes that have one (the node's flag says
    // which). SetData may fail for lack of memory, leaving the node as it was.
    void SetData(TTreeNodeImpl *node, std::optional<int> data);
    int DataOf(const TTreeNodeImpl *node) const noexcept;

    // Whether the flag changed.
    static bool SetExpanded(TTreeNodeImpl *node, bool expanded) noexcept
    {
        if (bool(node->FExpanded) == expanded) return false;
        node->FExpanded = expanded;
        return true;
    }

    // A child array taken for a change before anything changes, so that the change itself
    // cannot fail; handed back on destruction unless the change used it. Without an array
    // (nullptr) the change needs none. Kind tells a room for a child from a removal.
    template <int Kind> class TReservation {
    public:
        ~TReservation()
        {
            if (FArray) FStore->ReleaseArray(FArray, FSizeClass);
        }
        TReservation(const TReservation &) = delete;
        TReservation &operator=(const TReservation &) = delete;

    private:
        friend class TTreeNodeStore;
        TReservation(TTreeNodeStore *store, TTreeNodeImpl *node, TTreeNodeImpl **array,
                     unsigned sizeClass) noexcept
            : FStore(store), FNode(node), FArray(array), FSizeClass(sizeClass)
        {
        }
        TTreeNodeStore *FStore; // not owned
        TTreeNodeImpl *FNode;   // not owned: the parent of a room, the node of a removal
        TTreeNodeImpl **FArray; // owned until the change takes it
        unsigned FSizeClass;
    };

    // Room for one more child of parent: a larger child array when the parent's is full.
    using TChildRoom = TReservation<0>;
    TChildRoom ReserveChild(TTreeNodeImpl *parent);
    // Inserts child at position (0..count) among the room's parent's children and renumbers
    // the ones after it.
    void InsertChild(TChildRoom &room, std::uint32_t position, TTreeNodeImpl *child) noexcept;

    // What taking node out of its parent's list needs: when the list leaves an array
    // allocated alone, the smaller array it moves to.
    using TRemoval = TReservation<1>;
    TRemoval ReserveRemoval(TTreeNodeImpl *node);
    // Takes the node out of its parent's list and renumbers the ones after it; the node and
    // its subtree stay as they are, for FreeSubtree.
    void Unlink(TRemoval &removal) noexcept;

    // What FreeSubtree freed.
    struct TFreed {
        int Nodes = 0;
        int Expanded = 0;
    };
    // Returns a node that is in no list (unlinked, or never inserted) and its subtree to the
    // free slots, without allocating: a tree deep enough for any recursion to overflow is freed
    // too.
    TFreed FreeSubtree(TTreeNodeImpl *node) noexcept;

    // Writes the children of parent in the order nodeAt(0), nodeAt(1)... (a permutation of
    // them) and renumbers them. When their texts fill one stretch of a text chunk between
    // them, also rewrites the texts there in that order, so a walk in that order reads them
    // front to back; views of those texts taken before then show other texts.
    template <class F> void Reorder(TTreeNodeImpl *parent, F &&nodeAt) noexcept
    {
        bool moved = false;
        for (std::uint32_t i = 0; i < parent->FCount; ++i) {
            TTreeNodeImpl *node = nodeAt(i);
            moved |= parent->FChildren[i] != node;
            parent->FChildren[i] = node;
            node->FIndex = i;
        }
        if (moved) PackTexts(parent->Children());
    }

    // Calls f(TTreeNodeImpl *) for every stored node that has children, in storage order. The
    // root is not one of them.
    template <class F> void ForEachParent(F &&f)
    {
        for (const TChunk &chunk : FChunks)
            for (std::uint32_t i = 0; i < chunk.Used; ++i) {
                TTreeNodeImpl *node = &chunk.Nodes[i];
                // A free slot has no children; under ASan it may not even be read.
                if (!SlotIsFree(node) && node->FCount) f(node);
            }
    }

    // Frees every node, child array and text.
    void Clear() noexcept;

    std::size_t MemoryUsed() const noexcept;

private:
    struct TChunk {
        TTreeNodeImpl *Nodes;
        std::uint32_t Capacity;
        std::uint32_t Used;
    };
    struct TTextChunk {
        char16_t *Chars;
        std::size_t Capacity;
    };
    // A child array too large for the array chunks, allocated alone; linked so Clear finds it.
    struct TLargeArray {
        TLargeArray *Prev;
        TLargeArray *Next;
    };
    // One free list per power of two a child array can have: 2^0 .. 2^31 slots.
    static constexpr unsigned SizeClasses = 32;

    static bool SlotIsFree(const TTreeNodeImpl *node) noexcept
    {
#ifdef VU_TREE_STORE_ASAN
        return __asan_address_is_poisoned(node);
#else
        (void)node;
        return false; // never read: a free slot's count is 0
#endif
    }
    void FreeNode(TTreeNodeImpl *node) noexcept;
    TTreeNodeImpl **AllocateArray(unsigned sizeClass);
    void ReleaseArray(TTreeNodeImpl **array, unsigned sizeClass) noexcept;
    void PackTexts(std::span<TTreeNodeImpl *const> nodes) noexcept;
    void ReleaseAll() noexcept;

    TTreeRootNode FRoot;
    std::vector<TChunk> FChunks;
    TTreeNodeImpl *FFreeNodes = nullptr; // linked through FParent
    std::vector<TTextChunk> FTexts;
    std::size_t FTextUsed = 0; // chars used in FTexts.back()
    // Child arrays of up to LargeArraySlots slots come from these chunks, in the order they are
    // needed: a parent's array lies near its siblings' arrays, and none pays a malloc header.
    // Released arrays wait, one list per power of two, linked through their first slot.
    std::vector<TTreeNodeImpl **> FArrayChunks;
    std::size_t FArrayUsed = 0; // slots used in FArrayChunks.back()
    TTreeNodeImpl **FFreeArrays[SizeClasses] = {};
    TLargeArray *FLargeArrays = nullptr;
    std::unordered_map<const TTreeNodeImpl *, int> FData;
    std::vector<char16_t> FPackBuffer; // kept between calls: a sort packs many lists
    std::size_t FLargeArrayBytes = 0;
};
