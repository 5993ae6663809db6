// The package module CwbDataRtl250.bpl: the Cwb Data run-time library.

#include <rtl/ModuleResources.hpp>

BPL_PACKAGE_INFO("Description=Cobbleworth Data Access Components: run-time library\n"
                 "Options=runtime\n"
                 "Requires=rtl250\n"
                 "Contains=CwbDataRtl250,CwbData.Drivers,CwbData.Components\n")
