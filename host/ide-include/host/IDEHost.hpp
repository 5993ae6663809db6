#pragma once

// The IDE's side of the registrations that packages make through ToolsAPI: the running IDE
// installs its registrar at start-up and removes it at shutdown. Used by the IDE (and by
// in-process stand-ins for it in tests), never by packages.

#include <host/DesignIdeExport.hpp>

#include <rtl/System.hpp>

#include <QString>
#include <QStringList>

struct IOTAWizard;

class DESIGNIDE_EXPORT TIDERegistrar {
public:
    virtual ~TIDERegistrar();

    // Takes a reference to wizard, kept until the package that registered it unloads.
    virtual void RegisterPackageWizard(const InterfacePtr<IOTAWizard> &wizard) = 0;
    // Records component classes registered by the package now registering.
    virtual void RegisterComponents(const QString &page, const QStringList &componentNames) = 0;

protected:
    TIDERegistrar() = default;
};

// Installs registrar (not owned; nullptr removes it) and returns the one installed before.
DESIGNIDE_EXPORT TIDERegistrar *InstallIDERegistrar(TIDERegistrar *registrar) noexcept;
DESIGNIDE_EXPORT TIDERegistrar *InstalledIDERegistrar() noexcept;
