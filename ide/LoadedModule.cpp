#include "LoadedModule.hpp"

#include "PackageError.hpp"

#include <QFile>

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
    return std::unique_ptr<TLoadedModule>(new TLoadedModule(fileName, handle));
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
    link_map *own = nullptr;
    link_map *found = nullptr;
    Dl_info info;
    if (dlinfo(FHandle, RTLD_DI_LINKMAP, &own) != 0 ||
        !dladdr1(symbol, &info, reinterpret_cast<void **>(&found), RTLD_DL_LINKMAP) || found != own)
        return nullptr;
    return reinterpret_cast<TBplEntryPoint>(symbol);
}
