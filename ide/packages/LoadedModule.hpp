#pragma once

// A package module mapped into the process: dlopen on creation, dlclose on destruction; on the
// runtime's module list (RegisterModule) while it is mapped.

#include <host/PackageModule.hpp>

#include <rtl/Windows.hpp>

#include <QString>

#include <cstddef>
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

    // Whether [address, address + size) lies inside one of the module's own segments.
    bool Holds(std::uintptr_t address, std::size_t size) const;
    // Finds the module's symbol tables in its dynamic section, when they are where a lookup
    // can trust them.
    void FindSymbolTables(const void *dynamic, std::uintptr_t base);
    // The address of a function the module itself defines under that name, from its own
    // GNU hash table; 0 when it defines none.
    std::uintptr_t LookUpOwn(const QByteArray &name) const;

    QString FFileName;
    void *FHandle;                         // from dlopen; closed by the destructor
    std::vector<TModuleSegment> FSegments; // the module's own loaded segments
    HMODULE FInstance = nullptr;           // registered; taken back by the destructor
    // The module's own symbol tables, as mapped; FHash is 0 when there are none to trust, and
    // then dlsym answers.
    std::uintptr_t FBase = 0;
    std::uintptr_t FHash = 0;
    std::uintptr_t FSymbols = 0;
    std::uintptr_t FStrings = 0;
    std::size_t FStringsSize = 0;
    std::uintptr_t FVersions = 0; // 0 without symbol versions
};
