// The package module MyWidgetsDcl250.bpl: puts the My Widgets components on the IDE's palette.

#include "rtl.hpp"

#include <host/PackageModule.hpp>
#include <host/ToolsAPI.hpp>
#include <rtl/ModuleResources.hpp>
#include <rtl/SysUtils.hpp>
#include <rtl/Windows.hpp>

BPL_PACKAGE_INFO("Description=My Widgets: design-time support\n"
                 "Options=designtime\n"
                 "Requires=rtl250,designide250,MyWidgetsRtl250\n"
                 "Contains=MyWidgetsDcl250,MyWidgets.Reg\n")

namespace {
// The palette page's name, in the string table of dcl.rc.
constexpr int PalettePageString = 1;

void Register()
{
    const QString page = LoadStr(HInstance, PalettePageString);
    if (page.isEmpty())
        throw Exception(
            QStringLiteral("MyWidgetsDcl250 has no palette page name: its resources are missing"));
    RegisterComponents(page, {TMyDial::ClassName(), TMyMeter::ClassName()});
}
} // namespace

BPL_UNIT_REGISTER(MyWidgets_Reg, Register)
