#include "LoadedModule.hpp"

#include "PackageError.hpp"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

#include <dlfcn.h>
#include <link.h>

std::unique_ptr<TLoadedModule> TLoadedModule::Open(const QString &fileName)
{
    dlerror();
    void *handle = dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char *reason = dlerror();
        throw EPackageError(
            Format(QStringLiteral("the system cannot load the module: %s"),
                   {reason ? QString::fromLocal8Bit(reason) : QStringLiteral("unknown reason")}));
    }
    std::unique_ptr<TLoadedModule> module(new TLoadedModule(fileName, handle));
    // The loader finds a module that another one requires by comparing the required name
    // with each loaded module's names; a module opened by its path gets its SONAME on that
    // list only once someone asks for it by that name, and until then every search reads
    // the name from the module's own pages. A package's file name is its SONAME: asked for
    // by it once, without loading anything, it stays on the list.
    if (void *again = dlopen(QFile::encodeName(QFileInfo(fileName).fileName()).constData(),
                             RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))
        dlclose(again);
    // Where the module's own segments lie, asked once: telling its symbols from those of the
    // modules it needs is then a comparison, not a walk over every loaded object per symbol.
    link_map *map = nullptr;
    const ElfW(Phdr) *headers = nullptr;
    const int count = dlinfo(handle, RTLD_DI_PHDR, &headers);
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || count <= 0 || !headers)
        throw EPackageError(QStringLiteral("the system loader does not say where it mapped the "
                                           "module"));
    for (int i = 0; i < count; ++i)
        if (headers[i].p_type == PT_LOAD && headers[i].p_memsz > 0) {
            const std::uintptr_t begin = map->l_addr + headers[i].p_vaddr;
            module->FSegments.push_back({begin, begin + headers[i].p_memsz});
        }
    if (module->FSegments.empty())
        throw EPackageError(QStringLiteral("the system loader mapped no segment of the module"));
    module->FindSymbolTables(map->l_ld, map->l_addr);
    // HInstance in the module's code is then a lookup in these ranges, never dladdr, which
    // walks the module's whole symbol table: the package check does no such walk.
    module->FInstance = RegisterModule(fileName, module->FSegments);
    return module;
}

bool TLoadedModule::Holds(std::uintptr_t address, std::size_t size) const
{
    return std::any_of(FSegments.begin(), FSegments.end(), [&](const TModuleSegment &segment) {
        return address >= segment.Begin && address <= segment.End &&
               size <= segment.End - address;
    });
}

// The entry points are looked up in the module's own tables rather than with dlsym: dlsym
// waits for the system loader's lock, which the mapping ahead holds for each module it maps
// while the units of those mapped before start, and it searches every module this one needs
// for a unit that has no entry point of a kind.
void TLoadedModule::FindSymbolTables(const void *dynamic, std::uintptr_t base)
{
    FBase = base;
    if (!dynamic || !Holds(reinterpret_cast<std::uintptr_t>(dynamic), sizeof(ElfW(Dyn))))
        return;
    // The loader may have made the table addresses absolute, or left them as in the file.
    const auto address = [&](ElfW(Addr) value) -> std::uintptr_t {
        if (Holds(value, 1)) return value;
        if (Holds(base + value, 1)) return base + value;
        return 0;
    };
    std::uintptr_t hash = 0, symbols = 0, strings = 0, versions = 0;
    std::size_t stringsSize = 0, symbolSize = 0;
    for (auto *entry = static_cast<const ElfW(Dyn) *>(dynamic);
         Holds(reinterpret_cast<std::uintptr_t>(entry), sizeof *entry) && entry->d_tag != DT_NULL;
         ++entry)
        switch (entry->d_tag) {
        case DT_GNU_HASH: hash = address(entry->d_un.d_ptr); break;
        case DT_SYMTAB: symbols = address(entry->d_un.d_ptr); break;
        case DT_STRTAB: strings = address(entry->d_un.d_ptr); break;
        case DT_STRSZ: stringsSize = entry->d_un.d_val; break;
        case DT_SYMENT: symbolSize = entry->d_un.d_val; break;
        case DT_VERSYM: versions = address(entry->d_un.d_ptr); break;
        default: break;
        }
    // Anything missing or out of place, and the loader's own lookup answers.
    if (!hash || !symbols || !strings || symbolSize != sizeof(ElfW(Sym)) || stringsSize == 0 ||
        !Holds(strings, stringsSize) || !Holds(hash, 4 * sizeof(std::uint32_t)))
        return;
    FHash = hash;
    FSymbols = symbols;
    FStrings = strings;
    FStringsSize = stringsSize;
    FVersions = versions;
}

std::uintptr_t TLoadedModule::LookUpOwn(const QByteArray &name) const
{
    std::uint32_t h = 5381;
    for (const char c : name)
        h = h * 33 + static_cast<unsigned char>(c);
    const auto *header = reinterpret_cast<const std::uint32_t *>(FHash);
    const std::uint32_t buckets = header[0], firstSymbol = header[1], bloomWords = header[2],
                        shift = header[3];
    constexpr std::uint32_t wordBits = 8 * sizeof(ElfW(Addr));
    const std::uintptr_t bloom = FHash + 4 * sizeof(std::uint32_t);
    const std::uintptr_t bucketTable = bloom + std::uintptr_t(bloomWords) * sizeof(ElfW(Addr));
    if (buckets == 0 || bloomWords == 0 || shift >= wordBits ||
        !Holds(bloom, std::size_t(bloomWords) * sizeof(ElfW(Addr))) ||
        !Holds(bucketTable, std::size_t(buckets) * sizeof(std::uint32_t)))
        return 0;
    const ElfW(Addr) word = reinterpret_cast<const ElfW(Addr) *>(bloom)[(h / wordBits) % bloomWords];
    const ElfW(Addr) mask = (ElfW(Addr)(1) << (h % wordBits)) |
                            (ElfW(Addr)(1) << ((h >> shift) % wordBits));
    if ((word & mask) != mask) return 0;
    std::uint32_t index = reinterpret_cast<const std::uint32_t *>(bucketTable)[h % buckets];
    if (index < firstSymbol) return 0;
    const std::uintptr_t chain = bucketTable + std::uintptr_t(buckets) * sizeof(std::uint32_t);
    for (;; ++index) {
        const std::uintptr_t link = chain + std::uintptr_t(index - firstSymbol) * 4;
        const std::uintptr_t entry = FSymbols + std::uintptr_t(index) * sizeof(ElfW(Sym));
        if (!Holds(link, 4) || !Holds(entry, sizeof(ElfW(Sym)))) return 0;
        const std::uint32_t chained = *reinterpret_cast<const std::uint32_t *>(link);
        const auto &symbol = *reinterpret_cast<const ElfW(Sym) *>(entry);
        if ((chained | 1) == (h | 1) && symbol.st_name < FStringsSize &&
            FStringsSize - symbol.st_name > std::size_t(name.size()) &&
            std::memcmp(reinterpret_cast<const char *>(FStrings) + symbol.st_name, name.constData(),
                        std::size_t(name.size()) + 1) == 0) {
            const unsigned type = ELF64_ST_TYPE(symbol.st_info);
            const unsigned binding = ELF64_ST_BIND(symbol.st_info);
            const std::uintptr_t versionEntry = FVersions + std::uintptr_t(index) * 2;
            const bool hidden = FVersions && (!Holds(versionEntry, 2) ||
                                              (*reinterpret_cast<const std::uint16_t *>(
                                                   versionEntry) & 0x8000) != 0);
            if (symbol.st_shndx != SHN_UNDEF && type == STT_FUNC && !hidden &&
                (binding == STB_GLOBAL || binding == STB_WEAK || binding == STB_GNU_UNIQUE))
                return FBase + symbol.st_value;
        }
        if (chained & 1) return 0;
    }
}

TLoadedModule::~TLoadedModule()
{
    // Off the list before the pages go: a module mapped next may take its addresses.
    if (FInstance) UnregisterModule(FInstance);
    dlclose(FHandle);
}

QByteArray TLoadedModule::EntryPointName(const QString &unit, TEntryKind kind)
{
    QByteArrayView suffix;
    switch (kind) {
    case TEntryKind::Initialization: suffix = "_Initialization"; break;
    case TEntryKind::Finalization: suffix = "_Finalization"; break;
    case TEntryKind::Register: suffix = "_Register"; break;
    }
    // Written in one buffer: every unit of every package is looked up at each load and unload.
    constexpr QByteArrayView prefix = "Bpl_";
    QStringEncoder utf8(QStringEncoder::Utf8);
    QByteArray name(prefix.size() + utf8.requiredSpace(unit.size()) + suffix.size(),
                    Qt::Uninitialized);
    char *const start = name.data();
    std::memcpy(start, prefix.data(), std::size_t(prefix.size()));
    char *const end = utf8.appendToBuffer(start + prefix.size(), unit);
    std::replace(start + prefix.size(), end, '.', '_');
    std::memcpy(end, suffix.data(), std::size_t(suffix.size()));
    name.truncate(end - start + suffix.size());
    return name;
}

TBplEntryPoint TLoadedModule::EntryPoint(const QString &unit, TEntryKind kind) const
{
    const QByteArray name = EntryPointName(unit, kind);
    void *symbol = FHash ? reinterpret_cast<void *>(LookUpOwn(name))
                         : dlsym(FHandle, name.constData());
    if (!symbol) return nullptr;
    // dlsym also searches the modules this one needs; a unit belongs to one module only.
    const auto address = reinterpret_cast<std::uintptr_t>(symbol);
    for (const TModuleSegment &segment : FSegments)
        if (address >= segment.Begin && address < segment.End)
            return reinterpret_cast<TBplEntryPoint>(symbol);
    return nullptr;
}
