// The package module CwbChartRtl250.bpl: the Cwb Chart run-time library.

#include <rtl/ModuleResources.hpp>

BPL_PACKAGE_INFO("Description=Cobbleworth Chart Components: run-time library\n"
                 "Options=runtime\n"
                 "Requires=rtl250\n"
                 "Contains=CwbChartRtl250,CwbChart.Series\n")
