#include "LoadedModule.hpp"

#include "PackageError.hpp"

#include <QFile>
#include <QFileInfo>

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
    return module;
}

TLoadedModule::~TLoadedModule()
{
    dlclose(FHandle);
}

QByteArray TLoadedModule::EntryPointName(const QString &unit, TEntryKind kind)
{
    QString symbol = unit;
    symbol.replace(u'.', u'_');
    switch (kind) {
    case TEntryKind::Initialization: return "Bpl_" + symbol.toUtf8() + "_Initialization";
    case TEntryKind::Finalization: return "Bpl_" + symbol.toUtf8() + "_Finalization";
    case TEntryKind::Register: return "Bpl_" + symbol.toUtf8() + "_Register";
    }
    return {};
}

TBplEntryPoint TLoadedModule::EntryPoint(const QString &unit, TEntryKind kind) const
{
    const QByteArray name = EntryPointName(unit, kind);
    void *symbol = dlsym(FHandle, name.constData());
    if (!symbol) return nullptr;
    // dlsym also searches the modules this one needs; a unit belongs to one module only.
    const auto address = reinterpret_cast<std::uintptr_t>(symbol);
    for (const TSegment &segment : FSegments)
        if (address >= segment.Begin && address < segment.End)
            return reinterpret_cast<TBplEntryPoint>(symbol);
    return nullptr;
}
