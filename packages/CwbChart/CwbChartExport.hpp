#pragma once

// Symbols of CwbChartRtl250.bpl that applications link against.
#define CWBCHART_EXPORT __attribute__((visibility("default")))
