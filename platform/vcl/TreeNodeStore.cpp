#include "TreeNodeStore.hpp"

#include <rtl/SysUtils.hpp>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::uint32_t FirstChunkNodes = 256;
constexpr std::uint32_t MaxChunkNodes = 16384;
constexpr std::size_t TextChunkChars = 32768;

std::uint32_t ChildCapacity(std::uint32_t count) noexcept
{
    return count ? std::bit_ceil(count) : 0;
}

} // namespace

TTreeNodeStore::TTreeNodeStore(TTreeNodes *owner) : FRoot(owner) {}

TTreeNodeStore::~TTreeNodeStore()
{
    ReleaseAll();
}

TTreeNode *TTreeNodeStore::NewNode()
{
    if (FFreeNodes) {
        TTreeNode *node = FFreeNodes;
        FFreeNodes = node->FParent;
        return new (node) TTreeNode();
    }
    if (FChunks.empty() || FChunks.back().Used == FChunks.back().Capacity) {
        const std::uint32_t capacity = FChunks.empty()
                                           ? FirstChunkNodes
                                           : std::min(MaxChunkNodes, FChunks.back().Capacity * 2);
        FChunks.reserve(FChunks.size() + 1);
        auto *nodes = static_cast<TTreeNode *>(::operator new(capacity * sizeof(TTreeNode)));
        FChunks.push_back({nodes, capacity, 0});
    }
    TChunk &chunk = FChunks.back();
    return new (&chunk.Nodes[chunk.Used++]) TTreeNode();
}

void TTreeNodeStore::FreeNode(TTreeNode *node) noexcept
{
    std::free(node->FChildren);
    FChildBytes -= ChildCapacity(node->FCount) * sizeof(TTreeNode *);
    node->FChildren = nullptr;
    node->FCount = 0;
    node->FParent = FFreeNodes;
    node->FText = nullptr;
    node->FTextLength = 0;
    FFreeNodes = node;
}

const char16_t *TTreeNodeStore::StoreText(QStringView text)
{
    const std::size_t n = std::size_t(text.size());
    if (n == 0) return nullptr;
    if (FTexts.empty() || FTexts.back().Capacity - FTextUsed < n) {
        // A long text gets a chunk of its own, so the current chunk's rest is not wasted.
        const std::size_t capacity = std::max(n, TextChunkChars);
        FTexts.reserve(FTexts.size() + 1);
        auto *chars = static_cast<char16_t *>(::operator new(capacity * sizeof(char16_t)));
        if (n > TextChunkChars / 4 && !FTexts.empty()) {
            FTexts.insert(FTexts.end() - 1, {chars, capacity});
            std::memcpy(chars, text.utf16(), n * sizeof(char16_t));
            return chars;
        }
        FTexts.push_back({chars, capacity});
        FTextUsed = 0;
    }
    char16_t *at = FTexts.back().Chars + FTextUsed;
    std::memcpy(at, text.utf16(), n * sizeof(char16_t));
    FTextUsed += n;
    return at;
}

void TTreeNodeStore::ReserveChild(TTreeNode *parent)
{
    const std::uint32_t count = parent->FCount;
    if (count != ChildCapacity(count)) return;
    if (count > (UINT32_MAX >> 1))
        throw EOutOfResources(
            QStringLiteral("A tree node cannot hold more than %1 children").arg(count));
    const std::uint32_t capacity = count ? count * 2 : 1;
    void *grown = std::realloc(parent->FChildren, std::size_t(capacity) * sizeof(TTreeNode *));
    if (!grown) throw std::bad_alloc();
    parent->FChildren = static_cast<TTreeNode **>(grown);
    FChildBytes += (capacity - count) * sizeof(TTreeNode *);
}

void TTreeNodeStore::InsertChild(TTreeNode *parent, std::uint32_t position,
                                 TTreeNode *child) noexcept
{
    const std::uint32_t count = parent->FCount;
    TTreeNode **children = parent->FChildren;
    if (position < count) {
        std::memmove(children + position + 1, children + position,
                     (count - position) * sizeof(TTreeNode *));
        for (std::uint32_t i = position + 1; i <= count; ++i)
            children[i]->FIndex = i;
    }
    children[position] = child;
    child->FIndex = position;
    child->FParent = parent;
    parent->FCount = count + 1;
}

void TTreeNodeStore::RemoveChild(TTreeNode *parent, std::uint32_t position) noexcept
{
    const std::uint32_t count = parent->FCount;
    TTreeNode **children = parent->FChildren;
    std::memmove(children + position, children + position + 1,
                 (count - position - 1) * sizeof(TTreeNode *));
    for (std::uint32_t i = position; i + 1 < count; ++i)
        children[i]->FIndex = i;
    // Shrink to the capacity the smaller count implies, so the implicit capacity stays true.
    const std::uint32_t before = ChildCapacity(count);
    const std::uint32_t after = ChildCapacity(count - 1);
    parent->FCount = count - 1;
    if (after == 0) {
        std::free(children);
        parent->FChildren = nullptr;
    } else if (after < before) {
        if (void *shrunk = std::realloc(children, after * sizeof(TTreeNode *)))
            parent->FChildren = static_cast<TTreeNode **>(shrunk);
        else
            return; // the larger block stays; only the byte count below would be wrong
    }
    FChildBytes -= (before - after) * sizeof(TTreeNode *);
}

void TTreeNodeStore::ReleaseAll() noexcept
{
    for (const TChunk &chunk : FChunks) {
        for (std::uint32_t i = 0; i < chunk.Used; ++i)
            std::free(chunk.Nodes[i].FChildren);
        ::operator delete(chunk.Nodes);
    }
    for (const TTextChunk &text : FTexts)
        ::operator delete(text.Chars);
    std::free(FRoot.FChildren);
}

void TTreeNodeStore::Clear() noexcept
{
    ReleaseAll();
    FChunks.clear();
    FTexts.clear();
    FTextUsed = 0;
    FFreeNodes = nullptr;
    FChildBytes = 0;
    FRoot.FChildren = nullptr;
    FRoot.FCount = 0;
}

std::size_t TTreeNodeStore::MemoryUsed() const noexcept
{
    std::size_t bytes = sizeof(*this) + FChildBytes;
    bytes += FChunks.capacity() * sizeof(TChunk) + FTexts.capacity() * sizeof(TTextChunk);
    for (const TChunk &chunk : FChunks)
        bytes += chunk.Capacity * sizeof(TTreeNode);
    for (const TTextChunk &text : FTexts)
        bytes += text.Capacity * sizeof(char16_t);
    return bytes;
}
