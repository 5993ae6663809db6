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
    // HInstance in the module's code is then a lookup in these ranges, never dladdr, which
    // walks the module's whole symbol table: the package check does no such walk.
    module->FInstance = RegisterModule(fileName, module->FSegments);
    return module;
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
    void *symbol = dlsym(FHandle, name.constData());
    if (!symbol) return nullptr;
    // dlsym also searches the modules this one needs; a unit belongs to one module only.
    const auto address = reinterpret_cast<std::uintptr_t>(symbol);
    for (const TModuleSegment &segment : FSegments)
        if (address >= segment.Begin && address < segment.End)
            return reinterpret_cast<TBplEntryPoint>(symbol);
    return nullptr;
}
