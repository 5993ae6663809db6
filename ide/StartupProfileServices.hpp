#pragma once

// IHearthStartupProfile of the IDE, answered from its package manager's start-up profile.

#include <host/ToolsAPI.hpp>

class TPackageManager;
struct TPackageStart;

class TStartupProfileServices final : public TInterfacedImpl<IHearthStartupProfile> {
public:
    // manager is not owned and must outlive every reference handed out.
    static InterfacePtr<TStartupProfileServices> Create(TPackageManager &manager);

    bool GetMeasured(int packageIndex) override;
    double GetPhaseMs(int packageIndex, THearthStartupPhase phase) override;
    double GetExclusiveMs(int packageIndex) override;
    double GetInclusiveMs(int packageIndex) override;
    QString GetLoadReason(int packageIndex) override;
    bool GetLoadedAtStart(int packageIndex) override;
    double GetReadyMs() override;

private:
    explicit TStartupProfileServices(TPackageManager &manager) : FManager(manager) {}
    ~TStartupProfileServices() override = default;

    // The package's latest start while it is loaded; nullptr for none. Raises for an index
    // the package services do not have.
    const TPackageStart *Start(int packageIndex) const;

    TPackageManager &FManager;
};
