// The package module CwbDataDcl250.bpl: puts the Cwb Data components on the IDE's palette and
// announces the library on the IDE's splash screen and in its About box.

#include "Components.hpp"

#include <host/PackageModule.hpp>
#include <host/ToolsAPI.hpp>
#include <rtl/ModuleResources.hpp>
#include <rtl/Windows.hpp>

BPL_PACKAGE_INFO("Description=Cobbleworth Data Access Components: design-time support\n"
                 "Options=designtime\n"
                 "Requires=rtl250,designide250,CwbDataRtl250\n"
                 "Contains=CwbDataDcl250,CwbData.Reg\n")

namespace {
// Index that AddPluginInfo returned, needed to take the entry out again; -1 while there is none to
// remove.
int aboutBoxIndex = -1;

QString Title()
{
    return QStringLiteral("Cobbleworth Data Access Components 2.4");
}

void Register()
{
    RegisterComponents(QStringLiteral("Cwb Data"),
                       {TCwbConnection::ClassName(), TCwbQuery::ClassName(), TCwbTable::ClassName(),
                        TCwbDataSource::ClassName()});
    // Loading the package again repeats this call. The splash services drop an entry equal to one
    // they hold and delete its duplicate bitmap, so the image is handed over here and not freed.
    interface_cast<IOTASplashScreenServices>(SplashScreenServices)
        ->AddPluginBitmap(Title(), LoadBitmapW(HInstance, u"CwbData24"), false,
                          QStringLiteral("Registered"), QString());
    aboutBoxIndex =
        interface_cast<IOTAAboutBoxServices>(BorlandIDEServices)
            ->AddPluginInfo(Title(),
                            QStringLiteral("Connections, queries and tables for "
                                           "Firebird, PostgreSQL and SQLite."),
                            LoadBitmapW(HInstance, u"CwbData48"), false,
                            QStringLiteral("Registered"), QStringLiteral("Professional"), 0);
}

void RemoveAboutBoxEntry()
{
    // Still -1 if Register never ran or failed before the index was stored.
    if (aboutBoxIndex < 0) return;
    // Reset before the call, so that a second run returns at the check above instead of removing
    // the same index twice, even if RemovePluginInfo throws.
    const int index = std::exchange(aboutBoxIndex, -1);
    interface_cast<IOTAAboutBoxServices>(BorlandIDEServices)->RemovePluginInfo(index);
}
} // namespace

BPL_UNIT_REGISTER(CwbData_Reg, Register)
BPL_UNIT_FINALIZATION(CwbData_Reg, RemoveAboutBoxEntry)
