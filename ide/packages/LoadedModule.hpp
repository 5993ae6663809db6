#pragma once

// A package module mapped into the process: dlopen on creation, dlclose on destruction; on the
// runtime's module list (RegisterModule) while it is mapped.

#include <host/PackageModule.hpp>

#include <rtl/Windows.hpp>

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TLoadedModule {
public:
    // Maps the module (RTLD_NOW | RTLD_LOCAL); raises EPackageError with the loader's reason.
    static std::unique_ptr<TLoadedModule> Open(const QString &fileName);
    ~TLoadedModule();
    TLoadedModule(const TLoadedModule &) = delete;
    TLoadedModule &operator=(const TLoadedModule &) = delete;

    enum class TEntryKind { Initialization, Finalization, Register };
    // The unit's entry point of that kind defined in this module itself (not in one it needs);
    // nullptr when the unit has none.
    TBplEntryPoint EntryPoint(const QString &unit, TEntryKind kind) const;

    // "Bpl_<unit with '.' as '_'>_<kind>".
    static QByteArray EntryPointName(const QString &unit, TEntryKind kind);

    const QString &FileName() const { return FFileName; }
    // What the module's own code gets for HInstance.
    HMODULE Instance() const { return FInstance; }

private:
    TLoadedModule(QString fileName, void *handle) : FFileName(std::move(fileName)), FHandle(handle)
    {
    }

    QString FFileName;
    void *FHandle;                         // from dlopen; closed by the destructor
    std::vector<TModuleSegment> FSegments; // the module's own loaded segments
    HMODULE FInstance = nullptr;           // registered; taken back by the destructor
};
