#pragma once

#include <vcl/ComCtrls.hpp>

#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// The root of a collection's tree: parent of the top-level nodes, knows its collection.
struct TTreeRootNode : TTreeNode {
    explicit TTreeRootNode(TTreeNodes *owner) : Owner(owner) { FIsRoot = 1; }
    TTreeNodes *Owner; // not owned: the collection that owns the store holding this root
};

// Memory of a tree: nodes in chunks (fixed addresses, no per-node allocation), texts as UTF-16
// in shared chunks, one child array per parent with power-of-two capacity, carved from chunks
// of its own.
class TTreeNodeStore {
public:
    explicit TTreeNodeStore(TTreeNodes *owner);
    ~TTreeNodeStore();
    TTreeNodeStore(const TTreeNodeStore &) = delete;
    TTreeNodeStore &operator=(const TTreeNodeStore &) = delete;

    TTreeRootNode *Root() noexcept { return &FRoot; }

    TTreeNode *NewNode();
    // Returns node's slot for reuse; its children must be gone already.
    void FreeNode(TTreeNode *node) noexcept;

    // Copies text into the text chunks. Texts of deleted nodes stay there until Clear: a tree
    // is filled once and lives as long as its window.
    const char16_t *StoreText(QStringView text);

    // When the texts of nodes (a parent's children, just sorted) fill one stretch of a text
    // chunk between them, rewrites them there in the order given, so a walk in that order
    // reads them front to back. Otherwise, or without memory for the copy, changes nothing.
    // Views of those texts taken before then show other texts.
    void PackTexts(TTreeNode *const *nodes, std::uint32_t count) noexcept;

    // A node's data value, kept here for the few nodes that have one (the node's flag says
    // which). SetData may fail for lack of memory, leaving the node as it was.
    void SetData(TTreeNode *node, std::optional<int> data);
    int DataOf(const TTreeNode *node) const noexcept;

    // Makes room for one more child of parent.
    void ReserveChild(TTreeNode *parent);
    // Inserts child at position among parent's children (room reserved) and renumbers the
    // ones after it.
    void InsertChild(TTreeNode *parent, std::uint32_t position, TTreeNode *child) noexcept;
    // For removing one of parent's children: the smaller array its list moves to when it
    // leaves an array allocated alone, else nullptr. The only step of removing that may fail.
    TTreeNode **ReserveRemoval(TTreeNode *parent);
    // Removes the child at position, moving the list to smaller (from ReserveRemoval).
    void RemoveChild(TTreeNode *parent, std::uint32_t position, TTreeNode **smaller) noexcept;

    // Calls f(TTreeNode *) for every stored node in storage order, deleted ones included (they
    // have no children). The root is not one of them.
    template <class F> void ForEachNode(F &&f)
    {
        for (const TChunk &chunk : FChunks)
            for (std::uint32_t i = 0; i < chunk.Used; ++i)
                f(&chunk.Nodes[i]);
    }

    // Frees every node, child array and text.
    void Clear() noexcept;

    std::size_t MemoryUsed() const noexcept;

private:
    struct TChunk {
        TTreeNode *Nodes;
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
    static constexpr unsigned SizeClasses = 32;

    TTreeNode **AllocateArray(unsigned sizeClass);
    void ReleaseArray(TTreeNode **array, unsigned sizeClass) noexcept;
    void ReleaseAll() noexcept;

    TTreeRootNode FRoot;
    std::vector<TChunk> FChunks;
    TTreeNode *FFreeNodes = nullptr; // linked through FParent
    std::vector<TTextChunk> FTexts;
    std::size_t FTextUsed = 0; // chars used in FTexts.back()
    // Child arrays of up to LargeArraySlots slots come from these chunks, in the order they are
    // needed: a parent's array lies near its siblings' arrays, and none pays a malloc header.
    // Released arrays wait, one list per power of two, linked through their first slot.
    std::vector<TTreeNode **> FArrayChunks;
    std::size_t FArrayUsed = 0; // slots used in FArrayChunks.back()
    TTreeNode **FFreeArrays[SizeClasses] = {};
    TLargeArray *FLargeArrays = nullptr;
    std::unordered_map<const TTreeNode *, int> FData;
    std::vector<char16_t> FPackBuffer; // kept between calls: a sort packs many lists
    std::size_t FLargeArrayBytes = 0;
};
