#include "TreeNodeStore.hpp"

#include <rtl/SysUtils.hpp>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

namespace {

// Node chunks double from FirstChunkNodes (8 KiB, enough for a small tree) up to MaxChunkNodes
// (512 KiB), so a million nodes take about 60 chunks and a small tree wastes little.
constexpr std::uint32_t FirstChunkNodes = 256;
constexpr std::uint32_t MaxChunkNodes = 16384;
// Texts share 64 KiB chunks; a text longer than a quarter of one gets a chunk of its own, so
// the rest of the current chunk is not wasted on it.
constexpr std::size_t TextChunkChars = 32768;
constexpr std::size_t LongTextChars = TextChunkChars / 4;
// Child arrays up to LargeArraySlots slots (8 KiB) are carved from 128 KiB chunks; larger ones,
// which few parents have, are allocated alone.
constexpr std::size_t ArrayChunkSlots = 16384;
constexpr std::uint32_t LargeArraySlots = 1024;
// Node indexes among siblings have 29 bits (TTreeNodeImpl::FIndex).
constexpr std::uint32_t MaxChildren = (1u << 29) - 1;
// Chunks start on a cache line, so no 32-byte node spans two.
constexpr std::align_val_t NodeAlignment{64};

std::uint32_t ChildCapacity(std::uint32_t count) noexcept
{
    return count ? std::bit_ceil(count) : 0;
}

// The size class of a power-of-two capacity: log2.
unsigned SizeClassOf(std::uint32_t capacity) noexcept
{
    return unsigned(std::countr_zero(capacity));
}

// Freed memory is poisoned under ASan: reading a deleted node through a stale pointer is
// reported at the read.
void Poison(const void *at, std::size_t bytes) noexcept
{
#ifdef VU_TREE_STORE_ASAN
    ASAN_POISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

void Unpoison(const void *at, std::size_t bytes) noexcept
{
#ifdef VU_TREE_STORE_ASAN
    ASAN_UNPOISON_MEMORY_REGION(at, bytes);
#else
    (void)at;
    (void)bytes;
#endif
}

static_assert(sizeof(TTreeNodeImpl) == 32, "a node must fit half a cache line");

} // namespace

TTreeNodeStore::TTreeNodeStore(TTreeNodesImpl *owner) : FRoot(owner)
{
    FRoot.FIsRoot = 1;
}

TTreeNodeStore::~TTreeNodeStore()
{
    ReleaseAll();
}

TTreeNodeImpl *TTreeNodeStore::NewNode()
{
    if (FFreeNodes) {
        TTreeNodeImpl *node = FFreeNodes;
        Unpoison(node, sizeof(TTreeNodeImpl));
        FFreeNodes = node->FParent;
        return new (node) TTreeNodeImpl();
    }
    if (FChunks.empty() || FChunks.back().Used == FChunks.back().Capacity) {
        const std::uint32_t capacity = FChunks.empty()
                                           ? FirstChunkNodes
                                           : std::min(MaxChunkNodes, FChunks.back().Capacity * 2);
        FChunks.reserve(FChunks.size() + 1);
        auto *nodes = static_cast<TTreeNodeImpl *>(
            ::operator new(capacity * sizeof(TTreeNodeImpl), NodeAlignment));
        Poison(nodes, capacity * sizeof(TTreeNodeImpl));
        FChunks.push_back({nodes, capacity, 0});
    }
    TChunk &chunk = FChunks.back();
    TTreeNodeImpl *node = &chunk.Nodes[chunk.Used++];
    Unpoison(node, sizeof(TTreeNodeImpl));
    return new (node) TTreeNodeImpl();
}

TTreeNodeImpl **TTreeNodeStore::AllocateArray(unsigned sizeClass)
{
    const std::uint32_t slots = 1u << sizeClass;
    if (slots > LargeArraySlots) {
        auto *large = static_cast<TLargeArray *>(
            ::operator new(sizeof(TLargeArray) + std::size_t(slots) * sizeof(TTreeNodeImpl *)));
        large->Prev = nullptr;
        large->Next = FLargeArrays;
        if (FLargeArrays) FLargeArrays->Prev = large;
        FLargeArrays = large;
        FLargeArrayBytes += sizeof(TLargeArray) + std::size_t(slots) * sizeof(TTreeNodeImpl *);
        return reinterpret_cast<TTreeNodeImpl **>(large + 1);
    }
    if (TTreeNodeImpl **array = FFreeArrays[sizeClass]) {
        Unpoison(array, slots * sizeof(TTreeNodeImpl *));
        FFreeArrays[sizeClass] = reinterpret_cast<TTreeNodeImpl **>(array[0]);
        return array;
    }
    if (FArrayChunks.empty() || ArrayChunkSlots - FArrayUsed < slots) {
        // The rest of a full chunk is kept as smaller free arrays, so no slot is lost.
        FArrayChunks.reserve(FArrayChunks.size() + 1);
        auto *chunk = static_cast<TTreeNodeImpl **>(
            ::operator new(ArrayChunkSlots * sizeof(TTreeNodeImpl *)));
        Poison(chunk, ArrayChunkSlots * sizeof(TTreeNodeImpl *));
        if (!FArrayChunks.empty()) {
            TTreeNodeImpl **rest = FArrayChunks.back() + FArrayUsed;
            std::size_t left = ArrayChunkSlots - FArrayUsed;
            while (left) {
                const unsigned c = unsigned(std::bit_width(left) - 1);
                Unpoison(rest, sizeof(TTreeNodeImpl *)); // ReleaseArray links through slot 0
                ReleaseArray(rest, c);
                rest += std::size_t(1) << c;
                left -= std::size_t(1) << c;
            }
        }
        FArrayChunks.push_back(chunk);
        FArrayUsed = 0;
    }
    TTreeNodeImpl **array = FArrayChunks.back() + FArrayUsed;
    FArrayUsed += slots;
    Unpoison(array, slots * sizeof(TTreeNodeImpl *));
    return array;
}

void TTreeNodeStore::ReleaseArray(TTreeNodeImpl **array, unsigned sizeClass) noexcept
{
    if ((1u << sizeClass) > LargeArraySlots) {
        auto *large = reinterpret_cast<TLargeArray *>(array) - 1;
        if (large->Prev)
            large->Prev->Next = large->Next;
        else
            FLargeArrays = large->Next;
        if (large->Next) large->Next->Prev = large->Prev;
        FLargeArrayBytes -=
            sizeof(TLargeArray) + (std::size_t(1) << sizeClass) * sizeof(TTreeNodeImpl *);
        ::operator delete(large);
        return;
    }
    array[0] = reinterpret_cast<TTreeNodeImpl *>(FFreeArrays[sizeClass]);
    FFreeArrays[sizeClass] = array;
    Poison(array, (std::size_t(1) << sizeClass) * sizeof(TTreeNodeImpl *));
}

void TTreeNodeStore::FreeNode(TTreeNodeImpl *node) noexcept
{
    if (node->FChildren) ReleaseArray(node->FChildren, SizeClassOf(ChildCapacity(node->FCount)));
    if (node->FHasData) FData.erase(node);
    node->~TTreeNodeImpl();
    new (node) TTreeNodeImpl();
    node->FParent = FFreeNodes;
    FFreeNodes = node;
    Poison(node, sizeof(TTreeNodeImpl));
}

TTreeNodeStore::TFreed TTreeNodeStore::FreeSubtree(TTreeNodeImpl *node) noexcept
{
    // Children before their parent, by the links the nodes already have (nothing to allocate,
    // no recursion): down to the first leaf, then each next sibling's first leaf, then the
    // parent whose last child is gone. A parent's list stays readable until it is freed.
    auto firstLeaf = [](TTreeNodeImpl *n) {
        while (n->FCount)
            n = n->FChildren[0];
        return n;
    };
    TFreed freed;
    TTreeNodeImpl *n = firstLeaf(node);
    for (;;) {
        TTreeNodeImpl *parent = n->FParent;
        const std::uint32_t next = n->FIndex + 1u;
        ++freed.Nodes;
        if (n->FExpanded) ++freed.Expanded;
        const bool last = n == node;
        FreeNode(n);
        if (last) return freed;
        n = next < parent->FCount ? firstLeaf(parent->FChildren[next]) : parent;
    }
}

const char16_t *TTreeNodeStore::StoreText(QStringView text)
{
    const std::size_t n = std::size_t(text.size());
    if (n == 0) return nullptr;
    const std::size_t units = TTreeNodeImpl::TextLengthUnits + n;
    char16_t *at;
    if (FTexts.empty() || FTexts.back().Capacity - FTextUsed < units) {
        // A long text gets a chunk of its own, so the current chunk's rest is not wasted.
        const std::size_t capacity = std::max(units, TextChunkChars);
        FTexts.reserve(FTexts.size() + 1);
        auto *chars = static_cast<char16_t *>(::operator new(capacity * sizeof(char16_t)));
        if (units > LongTextChars && !FTexts.empty()) {
            FTexts.insert(FTexts.end() - 1, {chars, capacity});
            at = chars;
        } else {
            FTexts.push_back({chars, capacity});
            FTextUsed = units;
            at = chars;
        }
    } else {
        at = FTexts.back().Chars + FTextUsed;
        FTextUsed += units;
    }
    const auto length = std::uint32_t(n);
    std::memcpy(at, &length, sizeof length);
    std::memcpy(at + TTreeNodeImpl::TextLengthUnits, text.utf16(), n * sizeof(char16_t));
    return at + TTreeNodeImpl::TextLengthUnits;
}

void TTreeNodeStore::PackTexts(std::span<TTreeNodeImpl *const> nodes) noexcept
{
    const auto count = std::uint32_t(nodes.size());
    constexpr int L = TTreeNodeImpl::TextLengthUnits;
    // Addresses as numbers: the texts may lie in different chunks, which pointers may not
    // compare.
    const char16_t *low = nullptr;
    std::uintptr_t lowAt = UINTPTR_MAX;
    std::uintptr_t highAt = 0;
    std::size_t units = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const TTreeNodeImpl *n = nodes[i];
        if (!n->FText) continue;
        const std::size_t length = std::size_t(n->Text().size());
        const auto start = reinterpret_cast<std::uintptr_t>(n->FText - L);
        if (start < lowAt) {
            lowAt = start;
            low = n->FText - L;
        }
        highAt = std::max(highAt, start + (L + length) * sizeof(char16_t));
        units += L + length;
    }
    // Texts never overlap, so a stretch exactly as long as they are together holds only them.
    if (!low || highAt - lowAt != units * sizeof(char16_t)) return;
    try {
        FPackBuffer.resize(units);
    } catch (...) {
        return;
    }
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const TTreeNodeImpl *n = nodes[i];
        if (!n->FText) continue;
        const std::size_t size = L + std::size_t(n->Text().size());
        std::memcpy(FPackBuffer.data() + at, n->FText - L, size * sizeof(char16_t));
        at += size;
    }
    auto *target = const_cast<char16_t *>(low); // the store's own chunk
    std::memcpy(target, FPackBuffer.data(), units * sizeof(char16_t));
    at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        TTreeNodeImpl *n = nodes[i];
        if (!n->FText) continue;
        n->FText = target + at + L; // the old place holds other texts now
        at += L + std::size_t(n->Text().size());
    }
}

void TTreeNodeStore::SetData(TTreeNodeImpl *node, std::optional<int> data)
{
    if (data) {
        FData.insert_or_assign(node, *data);
        node->FHasData = 1;
    } else if (node->FHasData) {
        FData.erase(node);
        node->FHasData = 0;
    }
}

int TTreeNodeStore::DataOf(const TTreeNodeImpl *node) const noexcept
{
    const auto it = FData.find(node);
    return it == FData.end() ? 0 : it->second;
}

TTreeNodeStore::TChildRoom TTreeNodeStore::ReserveChild(TTreeNodeImpl *parent)
{
    const std::uint32_t count = parent->FCount;
    if (count >= MaxChildren)
        throw EOutOfResources(
            QStringLiteral("A tree node cannot hold more than %1 children").arg(count));
    if (count != ChildCapacity(count)) return TChildRoom(this, parent, nullptr, 0);
    const unsigned grownClass = SizeClassOf(count ? count * 2 : 1);
    return TChildRoom(this, parent, AllocateArray(grownClass), grownClass);
}

void TTreeNodeStore::InsertChild(TChildRoom &room, std::uint32_t position,
                                 TTreeNodeImpl *child) noexcept
{
    TTreeNodeImpl *parent = room.FNode;
    const std::uint32_t count = parent->FCount;
    if (room.FArray) {
        if (count) {
            std::memcpy(room.FArray, parent->FChildren, count * sizeof(TTreeNodeImpl *));
            ReleaseArray(parent->FChildren, SizeClassOf(count));
        }
        parent->FChildren = std::exchange(room.FArray, nullptr);
    }
    TTreeNodeImpl **children = parent->FChildren;
    if (position < count) {
        std::memmove(children + position + 1, children + position,
                     (count - position) * sizeof(TTreeNodeImpl *));
        for (std::uint32_t i = position + 1; i <= count; ++i)
            children[i]->FIndex = i;
    }
    children[position] = child;
    child->FIndex = position;
    child->FParent = parent;
    parent->FCount = count + 1;
}

TTreeNodeStore::TRemoval TTreeNodeStore::ReserveRemoval(TTreeNodeImpl *node)
{
    const TTreeNodeImpl *parent = node->FParent;
    const std::uint32_t before = ChildCapacity(parent->FCount);
    const std::uint32_t after = ChildCapacity(parent->FCount - 1);
    // Only a list leaving an array allocated alone moves; one in a chunk array gives back the
    // half it no longer needs, in place.
    if (after == 0 || after == before || before <= LargeArraySlots)
        return TRemoval(this, node, nullptr, 0);
    const unsigned smallerClass = SizeClassOf(after);
    return TRemoval(this, node, AllocateArray(smallerClass), smallerClass);
}

void TTreeNodeStore::Unlink(TRemoval &removal) noexcept
{
    TTreeNodeImpl *parent = removal.FNode->FParent;
    const std::uint32_t position = removal.FNode->FIndex;
    const std::uint32_t count = parent->FCount;
    TTreeNodeImpl **children = parent->FChildren;
    std::memmove(children + position, children + position + 1,
                 (count - position - 1) * sizeof(TTreeNodeImpl *));
    for (std::uint32_t i = position; i + 1 < count; ++i)
        children[i]->FIndex = i;
    // Shrink to the capacity the smaller count implies, so the implicit capacity stays true.
    const std::uint32_t before = ChildCapacity(count);
    const std::uint32_t after = ChildCapacity(count - 1);
    parent->FCount = count - 1;
    if (after == before) return;
    if (after == 0) {
        ReleaseArray(children, SizeClassOf(before));
        parent->FChildren = nullptr;
    } else if (removal.FArray) {
        std::memcpy(removal.FArray, children, (count - 1) * sizeof(TTreeNodeImpl *));
        ReleaseArray(children, SizeClassOf(before));
        parent->FChildren = std::exchange(removal.FArray, nullptr);
    } else {
        ReleaseArray(children + after, SizeClassOf(after));
    }
}

void TTreeNodeStore::ReleaseAll() noexcept
{
    // Whole chunks go at once: closing a tree of a million nodes visits none of them.
    for (const TChunk &chunk : FChunks)
        ::operator delete(chunk.Nodes, NodeAlignment);
    for (const TTextChunk &text : FTexts)
        ::operator delete(text.Chars);
    for (TTreeNodeImpl **chunk : FArrayChunks)
        ::operator delete(chunk);
    while (FLargeArrays) {
        TLargeArray *next = FLargeArrays->Next;
        ::operator delete(FLargeArrays);
        FLargeArrays = next;
    }
}

void TTreeNodeStore::Clear() noexcept
{
    ReleaseAll();
    FChunks.clear();
    FTexts.clear();
    FTextUsed = 0;
    FFreeNodes = nullptr;
    FArrayChunks.clear();
    FArrayUsed = 0;
    FLargeArrayBytes = 0;
    FData.clear();
    std::fill(std::begin(FFreeArrays), std::end(FFreeArrays), nullptr);
    FRoot.FChildren = nullptr;
    FRoot.FCount = 0;
}

std::size_t TTreeNodeStore::MemoryUsed() const noexcept
{
    std::size_t bytes = sizeof(*this);
    bytes += FChunks.capacity() * sizeof(TChunk) + FTexts.capacity() * sizeof(TTextChunk);
    bytes += FArrayChunks.capacity() * sizeof(TTreeNodeImpl **);
    bytes += FArrayChunks.size() * ArrayChunkSlots * sizeof(TTreeNodeImpl *) + FLargeArrayBytes;
    // A hash node holds the key, the value and a link; each bucket a pointer.
    bytes +=
        FData.size() * (2 * sizeof(void *) + sizeof(int)) + FData.bucket_count() * sizeof(void *);
    for (const TChunk &chunk : FChunks)
        bytes += chunk.Capacity * sizeof(TTreeNodeImpl);
    for (const TTextChunk &text : FTexts)
        bytes += text.Capacity * sizeof(char16_t);
    return bytes;
}
