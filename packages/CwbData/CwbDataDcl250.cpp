// The package module CwbDataDcl250.bpl: puts the Cwb Data components on the IDE's palette.

#include "Components.hpp"

#include <host/PackageModule.hpp>
#include <host/ToolsAPI.hpp>
#include <rtl/ModuleResources.hpp>

BPL_PACKAGE_INFO("Description=Cobbleworth Data Access Components: design-time support\n"
                 "Options=designtime\n"
                 "Requires=rtl250,designide250,CwbDataRtl250\n"
                 "Contains=CwbDataDcl250,CwbData.Reg\n")

namespace {
void Register()
{
    RegisterComponents(QStringLiteral("Cwb Data"),
                       {TCwbConnection::ClassName(), TCwbQuery::ClassName(),
                        TCwbTable::ClassName(), TCwbDataSource::ClassName()});
}
} // namespace

BPL_UNIT_REGISTER(CwbData_Reg, Register)
