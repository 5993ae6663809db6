#pragma once

// IOTAPackageServices and IOTAPackageInfo of the IDE, answered from its package manager, and
// the IDE's own IHearthPackageStates beside them.

#include <host/ToolsAPI.hpp>

class TPackageManager;

class TPackageServices final : public TInterfacedImpl<IOTAPackageServices> {
public:
    // manager is not owned and must outlive every reference handed out.
    static InterfacePtr<TPackageServices> Create(TPackageManager &manager);

    // Also answers IHearthPackageStates, with an object of its own.
    HRESULT QueryInterface(const TGUID &iid, void **object) override;

    int GetPackageCount() override;
    QString GetPackageName(int index) override;
    int GetComponentCount(int packageIndex) override;
    QString GetComponentName(int packageIndex, int componentIndex) override;
    InterfacePtr<IOTAPackageInfo> GetPackage(int index) override;

private:
    explicit TPackageServices(TPackageManager &manager) : FManager(manager) {}
    ~TPackageServices() override = default;

    TPackageManager &FManager;
};
