/*
 * Passes the registrations that packages make on to the registrar the IDE has installed, and
 * defines the global service pointers. The registrar must be installed before a package registers
 * anything; until then both registration calls throw EInvalidOperation.
 */
#include <host/ToolsAPI.hpp>

#include <host/IDEHost.hpp>

#include <rtl/ModuleResources.hpp>
#include <rtl/SysUtils.hpp>

BPL_PACKAGE_INFO("Description=Open Tools API: the IDE's interfaces and services for experts and "
                 "design packages\n"
                 "Options=designtime,ide\n"
                 "Requires=rtl250\n"
                 "Contains=ToolsAPI,IDEHost\n")

InterfacePtr<IBorlandIDEServices> BorlandIDEServices;
InterfacePtr<IInterface> SplashScreenServices;

namespace {
TIDERegistrar *installedRegistrar = nullptr; // Not owned: the IDE that installed it.

// The text in what completes the sentence "Cannot ...", so callers pass a verb phrase such as
// "register the expert".
TIDERegistrar &RunningIDE(const QString &what)
{
    if (!installedRegistrar)
        throw EInvalidOperation(
            Format(QStringLiteral("Cannot %s: no IDE is running to take it"), {what}));
    return *installedRegistrar;
}
} // namespace

// Defined out of line so that the class's vtable is emitted in this library alone.
TIDERegistrar::~TIDERegistrar() = default;

TIDERegistrar *InstallIDERegistrar(TIDERegistrar *registrar) noexcept
{
    return std::exchange(installedRegistrar, registrar);
}

TIDERegistrar *InstalledIDERegistrar() noexcept
{
    return installedRegistrar;
}

void RegisterPackageWizard(const InterfacePtr<IOTAWizard> &wizard)
{
    // Checked first because the error text below already calls GetIDString on the expert.
    if (!wizard)
        throw EArgumentException(QStringLiteral("RegisterPackageWizard was given no expert"));
    RunningIDE(Format(QStringLiteral("register the expert \"%s\""), {wizard->GetIDString()}))
        .RegisterPackageWizard(wizard);
}

void RegisterComponents(const QString &page, const QStringList &componentNames)
{
    RunningIDE(Format(QStringLiteral("register the components %s on page \"%s\""),
                      {componentNames.join(QStringLiteral(", ")), page}))
        .RegisterComponents(page, componentNames);
}
