#include <rtl/Windows.hpp>

#include <rtl/ModuleResources.hpp>
#include <rtl/SysUtils.hpp>

#include <QFile>
#include <QFileInfo>

#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>

namespace {

using TResources = std::shared_ptr<const std::vector<TModuleResource>>;

QString ExecutablePath()
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    return n > 0 && std::size_t(n) < sizeof buffer ? QString::fromLocal8Bit(buffer, n) : QString();
}

std::uintptr_t PageSize()
{
    static const auto size = std::uintptr_t(::sysconf(_SC_PAGESIZE));
    return size;
}

struct MappedModule {
    HMODULE Module;
    const char *Name; // the loader's, valid while the module stays mapped; empty for the program
};

struct ModuleSearch {
    std::uintptr_t Address;
    std::optional<MappedModule> Found;
};

// Reads the program headers the loader keeps for each object, nothing of the objects' own.
int MatchModule(dl_phdr_info *info, std::size_t, void *context)
{
    auto *search = static_cast<ModuleSearch *>(context);
    bool holds = false;
    std::uintptr_t lowest = UINTPTR_MAX;
    for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        lowest = std::min(lowest, start & ~(PageSize() - 1));
        if (search->Address >= start && search->Address - start < segment.p_memsz) holds = true;
    }
    if (!holds) return 0;
    // Only FindHInstance's answer is made here: the path is made only when it is asked for.
    search->Found = MappedModule{reinterpret_cast<HMODULE>(lowest), info->dlpi_name};
    return 1;
}

std::optional<MappedModule> MappedModuleAt(std::uintptr_t address)
{
    ModuleSearch search{address, std::nullopt};
    dl_iterate_phdr(MatchModule, &search);
    return search.Found;
}

// The modules registered by the host, by the ranges of their segments.
class ModuleList {
public:
    HMODULE Add(const QString &fileName, std::span<const TModuleSegment> segments)
    {
        // Everything that allocates comes before anything changes.
        std::map<std::uintptr_t, Range> ranges;
        std::vector<TModuleSegment> own;
        std::uintptr_t lowest = UINTPTR_MAX;
        for (const TModuleSegment &segment : segments) {
            if (segment.End <= segment.Begin) continue;
            lowest = std::min(lowest, segment.Begin);
            own.push_back(segment);
        }
        if (own.empty())
            throw EArgumentException(
                Format(QStringLiteral("The module %s cannot be registered without its segments"),
                       {fileName}));
        const auto module = reinterpret_cast<HMODULE>(lowest & ~(PageSize() - 1));
        for (const TModuleSegment &segment : own)
            ranges.emplace(segment.Begin, Range{segment.End, module});
        Entry entry{QFileInfo(fileName).absoluteFilePath(), own, 1};

        const std::unique_lock lock(FMutex);
        if (const auto it = FModules.find(module);
            it != FModules.end() && it->second.Path == entry.Path && it->second.Segments == own) {
            ++it->second.Count;
            return module;
        }
        std::vector<HMODULE> stale;
        for (const TModuleSegment &segment : own)
            for (auto it = Overlapping(segment.Begin);
                 it != FRanges.end() && it->first < segment.End; ++it)
                if (it->second.End > segment.Begin) stale.push_back(it->second.Module);
        if (FModules.count(module)) stale.push_back(module);
        for (HMODULE gone : stale)
            Erase(gone);
        FModules.emplace(module, std::move(entry));
        FRanges.merge(ranges);
        return module;
    }

    void Remove(HMODULE module) noexcept
    {
        const std::unique_lock lock(FMutex);
        const auto it = FModules.find(module);
        if (it == FModules.end() || --it->second.Count > 0) return;
        Erase(module);
    }

    std::optional<HMODULE> Find(std::uintptr_t address) const
    {
        const std::shared_lock lock(FMutex);
        const auto it = Containing(address);
        if (!it) return std::nullopt;
        return (*it)->second.Module;
    }

    // The file of module, or of the module whose segments hold that address.
    std::optional<QString> Path(HMODULE module) const
    {
        const std::shared_lock lock(FMutex);
        if (const auto it = FModules.find(module); it != FModules.end()) return it->second.Path;
        const auto range = Containing(reinterpret_cast<std::uintptr_t>(module));
        if (!range) return std::nullopt;
        return FModules.at((*range)->second.Module).Path;
    }

private:
    struct Range {
        std::uintptr_t End;
        HMODULE Module;
    };
    struct Entry {
        QString Path;
        std::vector<TModuleSegment> Segments;
        int Count;
    };
    using Ranges = std::map<std::uintptr_t, Range>;

    // The first range that may overlap one starting at begin.
    Ranges::iterator Overlapping(std::uintptr_t begin)
    {
        auto it = FRanges.upper_bound(begin);
        return it == FRanges.begin() ? it : std::prev(it);
    }

    std::optional<Ranges::const_iterator> Containing(std::uintptr_t address) const
    {
        auto it = FRanges.upper_bound(address);
        if (it == FRanges.begin()) return std::nullopt;
        --it;
        if (address >= it->second.End) return std::nullopt;
        return it;
    }

    void Erase(HMODULE module) noexcept
    {
        const auto it = FModules.find(module);
        if (it == FModules.end()) return;
        for (const TModuleSegment &segment : it->second.Segments)
            if (const auto range = FRanges.find(segment.Begin);
                range != FRanges.end() && range->second.Module == module)
                FRanges.erase(range);
        FModules.erase(it);
    }

    mutable std::shared_mutex FMutex;
    Ranges FRanges; // by start; they never overlap
    std::unordered_map<HMODULE, Entry> FModules;
};

ModuleList &Modules()
{
    static ModuleList list;
    return list;
}

// The file a module was loaded from; a null module stands for the program itself.
std::optional<QString> ModulePath(HMODULE module)
{
    if (!module) {
        QString path = ExecutablePath();
        return path.isEmpty() ? std::nullopt : std::optional<QString>(std::move(path));
    }
    if (std::optional<QString> path = Modules().Path(module)) return path;
    const std::optional<MappedModule> mapped =
        MappedModuleAt(reinterpret_cast<std::uintptr_t>(module));
    if (!mapped) return std::nullopt;
    // The main program is listed without a name.
    QString path = mapped->Name && *mapped->Name
                       ? QFileInfo(QString::fromLocal8Bit(mapped->Name)).absoluteFilePath()
                       : ExecutablePath();
    if (path.isEmpty()) return std::nullopt;
    return path;
}

TResources NoResources()
{
    static const TResources none = std::make_shared<const std::vector<TModuleResource>>();
    return none;
}

struct CachedResources {
    dev_t Device;
    ino_t Inode;
    off_t Size;
    timespec Modified;
    TResources Resources;
};

class ResourceCache {
public:
    // A module without resources and one that cannot be read both answer an empty list.
    TResources Get(const QString &path)
    {
        struct stat info = {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) return NoResources();
        const std::lock_guard lock(FMutex);
        auto it = FFiles.find(path);
        if (it != FFiles.end() && Same(it->second, info)) return it->second.Resources;
        std::optional<std::vector<TModuleResource>> read = ReadModuleResources(path, nullptr);
        TResources resources =
            read ? std::make_shared<const std::vector<TModuleResource>>(std::move(*read))
                 : NoResources();
        // A process loads few modules; the limit only guards against callers naming endless files.
        if (FFiles.size() >= 256) FFiles.clear();
        FFiles[path] = {info.st_dev, info.st_ino, info.st_size, info.st_mtim, resources};
        return resources;
    }

private:
    static bool Same(const CachedResources &cached, const struct stat &info)
    {
        return cached.Device == info.st_dev && cached.Inode == info.st_ino &&
               cached.Size == info.st_size && cached.Modified.tv_sec == info.st_mtim.tv_sec &&
               cached.Modified.tv_nsec == info.st_mtim.tv_nsec;
    }

    std::mutex FMutex;
    std::map<QString, CachedResources> FFiles;
};

TResources ResourcesOfFile(const QString &path)
{
    static ResourceCache cache;
    return cache.Get(path);
}

TResources ResourcesOfModule(HMODULE module)
{
    const std::optional<QString> path = ModulePath(module);
    return path ? ResourcesOfFile(*path) : NoResources();
}

// The block is laid out as on the original platform: a tree of nodes, each
//   WORD wLength (bytes of the node with its children), WORD wValueLength (in characters for a
//   text value, else in bytes), WORD wType (1 text, 0 binary), the key (UTF-16, NUL-ended),
//   padding to 4, the value, padding to 4, then the child nodes, each starting on a multiple of 4.
// The root "VS_VERSION_INFO" holds the VS_FIXEDFILEINFO; below it "StringFileInfo" holds string
// tables ("040904E4") of text values, and "VarFileInfo" the "Translation" value.

constexpr DWORD FixedFileInfoSignature = 0xFEEF04BDu;
constexpr std::size_t NodeHeaderBytes = 6;
constexpr int MaxNodeDepth = 8;

std::size_t Align4(std::size_t n)
{
    return (n + 3) & ~std::size_t(3);
}

std::uint16_t ReadWord(const unsigned char *p)
{
    std::uint16_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

struct VersionNode {
    std::size_t Start = 0;
    std::size_t End = 0; // Start + wLength
    std::size_t KeyOffset = 0;
    std::size_t KeyChars = 0; // without the NUL
    std::size_t ValueOffset = 0;
    std::size_t ValueBytes = 0;
    std::uint16_t ValueLength = 0; // as stored
    bool Text = false;
    std::size_t ChildrenOffset = 0;
};

// The node at start, which must lie within [start, limit) of block.
std::optional<VersionNode> ReadNode(const unsigned char *block, std::size_t start,
                                    std::size_t limit)
{
    if (start > limit || limit - start < NodeHeaderBytes) return std::nullopt;
    VersionNode node;
    node.Start = start;
    const std::size_t length = ReadWord(block + start);
    node.ValueLength = ReadWord(block + start + 2);
    const std::uint16_t type = ReadWord(block + start + 4);
    if (length < NodeHeaderBytes + 2 || length > limit - start || type > 1) return std::nullopt;
    node.End = start + length;
    node.Text = type == 1;
    node.KeyOffset = start + NodeHeaderBytes;
    std::size_t p = node.KeyOffset;
    while (p + 2 <= node.End && ReadWord(block + p) != 0)
        p += 2;
    if (p + 2 > node.End) return std::nullopt; // key without its NUL
    node.KeyChars = (p - node.KeyOffset) / 2;
    node.ValueOffset = Align4(p + 2);
    node.ValueBytes = node.Text ? std::size_t(node.ValueLength) * 2 : node.ValueLength;
    if (node.ValueBytes > 0 &&
        (node.ValueOffset > node.End || node.End - node.ValueOffset < node.ValueBytes))
        return std::nullopt;
    // A text value ends with its NUL, so a caller reading it as a C string stays inside.
    if (node.Text && node.ValueBytes > 0 &&
        ReadWord(block + node.ValueOffset + node.ValueBytes - 2) != 0)
        return std::nullopt;
    node.ChildrenOffset = Align4(node.ValueOffset + node.ValueBytes);
    return node;
}

// Calls visit(child) for each child of node, in order; false when one is damaged.
template <class Visit>
bool ForEachChild(const unsigned char *block, const VersionNode &node, Visit &&visit)
{
    for (std::size_t pos = node.ChildrenOffset; pos < node.End;) {
        if (node.End - pos < NodeHeaderBytes) return true; // trailing padding
        const std::optional<VersionNode> child = ReadNode(block, pos, node.End);
        if (!child) return false;
        if (!visit(*child)) return true;
        pos = Align4(child->End);
    }
    return true;
}

bool ValidTree(const unsigned char *block, const VersionNode &node, int depth)
{
    if (depth > MaxNodeDepth) return false;
    bool valid = true;
    const bool intact = ForEachChild(block, node, [&](const VersionNode &child) {
        valid = ValidTree(block, child, depth + 1);
        return valid;
    });
    return intact && valid;
}

// Keys match as CompareText matches texts. The block need not be aligned for its UTF-16 words,
// so its key is compared through a copy, a piece at a time (a lookup allocates nothing).
bool KeyIs(const unsigned char *block, const VersionNode &node, std::u16string_view key)
{
    if (node.KeyChars != key.size()) return false;
    char16_t piece[32];
    for (std::size_t done = 0; done < key.size(); done += std::size(piece)) {
        const std::size_t n = std::min(std::size(piece), key.size() - done);
        std::memcpy(piece, block + node.KeyOffset + 2 * done, 2 * n);
        if (CompareText(QStringView(piece, qsizetype(n)),
                        QStringView(key.data() + done, qsizetype(n))) != 0)
            return false;
    }
    return true;
}

// The root of a block whose bytes end at limit, with its fixed file information checked.
std::optional<VersionNode> ReadRoot(const unsigned char *block, std::size_t limit)
{
    std::optional<VersionNode> root = ReadNode(block, 0, limit);
    if (!root || root->Text || !KeyIs(block, *root, u"VS_VERSION_INFO") ||
        root->ValueBytes != sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    VS_FIXEDFILEINFO fixed;
    std::memcpy(&fixed, block + root->ValueOffset, sizeof fixed);
    if (fixed.dwSignature != FixedFileInfoSignature) return std::nullopt;
    return root;
}

bool ValidBlock(const QByteArray &data)
{
    const auto *block = reinterpret_cast<const unsigned char *>(data.constData());
    const std::optional<VersionNode> root = ReadRoot(block, std::size_t(data.size()));
    return root && ValidTree(block, *root, 0);
}

// The version block of the file, checked; nullptr when it has none or it is damaged.
const QByteArray *VersionBlock(const std::vector<TModuleResource> &resources)
{
    for (const TModuleResource &r : resources)
        if (r.Type == TResourceType::Version) return ValidBlock(r.Data) ? &r.Data : nullptr;
    return nullptr;
}

// Owns the image of every bitmap handed out, so a handle outlives the module it came from.
class BitmapTable {
public:
    HBITMAP Add(QByteArray bits)
    {
        const std::lock_guard lock(FMutex);
        const std::uintptr_t handle = FNext++;
        FBitmaps.emplace(handle, std::move(bits));
        return reinterpret_cast<HBITMAP>(handle);
    }
    QByteArray Bits(HBITMAP bitmap)
    {
        const std::lock_guard lock(FMutex);
        auto it = FBitmaps.find(reinterpret_cast<std::uintptr_t>(bitmap));
        return it == FBitmaps.end() ? QByteArray() : it->second;
    }
    bool Remove(HBITMAP bitmap)
    {
        const std::lock_guard lock(FMutex);
        return FBitmaps.erase(reinterpret_cast<std::uintptr_t>(bitmap)) > 0;
    }

private:
    std::mutex FMutex;
    std::unordered_map<std::uintptr_t, QByteArray> FBitmaps;
    std::uintptr_t FNext = 1;
};

BitmapTable &Bitmaps()
{
    static BitmapTable table;
    return table;
}

bool LooksLikeBmp(const QByteArray &data)
{
    // File header (14 bytes) and at least the smallest information header (12).
    return data.size() >= 26 && data.startsWith("BM");
}

} // namespace

HMODULE FindHInstance(const void *address) noexcept
{
    if (!address) return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    try {
        if (const std::optional<HMODULE> module = Modules().Find(at)) return *module;
        // The program, the libraries and the modules nobody registered.
        const std::optional<MappedModule> mapped = MappedModuleAt(at);
        return mapped ? mapped->Module : nullptr;
    } catch (...) {
        return nullptr;
    }
}

HMODULE RegisterModule(const QString &fileName, std::span<const TModuleSegment> segments)
{
    return Modules().Add(fileName, segments);
}

void UnregisterModule(HMODULE module) noexcept
{
    Modules().Remove(module);
}

DWORD GetModuleFileNameW(HMODULE module, char16_t *fileName, DWORD size) noexcept
{
    if (!fileName || size == 0) return 0;
    try {
        const std::optional<QString> path = ModulePath(module);
        if (!path) {
            fileName[0] = 0;
            return 0;
        }
        const DWORD length = DWORD(path->size());
        const DWORD copied = std::min(length, size - 1);
        std::memcpy(fileName, path->utf16(), copied * sizeof(char16_t));
        fileName[copied] = 0;
        return length < size ? length : size;
    } catch (...) {
        fileName[0] = 0;
        return 0;
    }
}

QString GetModuleName(HMODULE module)
{
    return ModulePath(module).value_or(QString());
}

DWORD GetFileVersionInfoSizeW(const char16_t *fileName, DWORD *handle) noexcept
{
    if (handle) *handle = 0;
    if (!fileName) return 0;
    try {
        const TResources resources = ResourcesOfFile(QString::fromUtf16(fileName));
        const QByteArray *block = VersionBlock(*resources);
        return block ? DWORD(block->size()) : 0;
    } catch (...) {
        return 0;
    }
}

BOOL GetFileVersionInfoW(const char16_t *fileName, DWORD, DWORD len, void *data) noexcept
{
    if (!fileName || !data) return 0;
    try {
        const TResources resources = ResourcesOfFile(QString::fromUtf16(fileName));
        const QByteArray *block = VersionBlock(*resources);
        // A shorter buffer would leave a block whose lengths point past its end.
        if (!block || len < DWORD(block->size())) return 0;
        std::memcpy(data, block->constData(), std::size_t(block->size()));
        return 1;
    } catch (...) {
        return 0;
    }
}

BOOL VerQueryValueW(const void *block, const char16_t *subBlock, void **buffer, UINT *len) noexcept
{
    if (!block || !subBlock || !buffer || !len) return 0;
    const auto *bytes = static_cast<const unsigned char *>(block);
    // The block's own length bounds every read: the caller's buffer holds at least that much.
    std::optional<VersionNode> node = ReadRoot(bytes, ReadWord(bytes));
    if (!node) return 0;
    std::u16string_view path(subBlock);
    // Values below StringFileInfo are texts: a binary node there is handed out as nothing,
    // since the caller reads it as a NUL-ended text counted in characters.
    bool stringTable = false;
    bool first = true;
    while (!path.empty()) {
        const std::size_t skip = path.find_first_not_of(u'\\');
        if (skip == std::u16string_view::npos) break;
        path.remove_prefix(skip);
        const std::u16string_view key = path.substr(0, path.find(u'\\'));
        path.remove_prefix(key.size());
        std::optional<VersionNode> found;
        if (!ForEachChild(bytes, *node,
                          [&](const VersionNode &child) {
                              if (!KeyIs(bytes, child, key)) return true;
                              found = child;
                              return false;
                          }) ||
            !found)
            return 0;
        node = found;
        if (first) stringTable = KeyIs(bytes, *node, u"StringFileInfo");
        first = false;
    }
    if (node->ValueBytes == 0 || (stringTable && !node->Text)) return 0;
    *buffer = const_cast<unsigned char *>(bytes + node->ValueOffset);
    *len = node->Text ? node->ValueLength : UINT(node->ValueBytes);
    return 1;
}

HBITMAP LoadBitmapW(HMODULE module, const char16_t *name) noexcept
{
    if (!name) return nullptr;
    try {
        const TResources resources = ResourcesOfModule(module);
        // As on the original platform, a "name" below 0x10000 is a numeric identifier.
        const auto id = reinterpret_cast<std::uintptr_t>(name);
        const TModuleResource *bitmap =
            id < 0x10000
                ? FindResource(*resources, TResourceType::Bitmap, std::uint32_t(id))
                : FindResource(*resources, TResourceType::Bitmap, QString::fromUtf16(name));
        if (!bitmap || !LooksLikeBmp(bitmap->Data)) return nullptr;
        return Bitmaps().Add(bitmap->Data);
    } catch (...) {
        return nullptr;
    }
}

QByteArray GetBitmapBits(HBITMAP bitmap)
{
    return bitmap ? Bitmaps().Bits(bitmap) : QByteArray();
}

BOOL DeleteObject(HBITMAP bitmap) noexcept
{
    try {
        return bitmap && Bitmaps().Remove(bitmap) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

QString LoadStr(HMODULE module, int ident)
{
    if (ident < 0) return QString();
    const TResources resources = ResourcesOfModule(module);
    const TModuleResource *text =
        FindResource(*resources, TResourceType::String, std::uint32_t(ident));
    return text ? QString::fromUtf8(text->Data) : QString();
}
