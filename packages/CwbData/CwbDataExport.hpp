#pragma once

// Symbols of CwbDataRtl250.bpl that its design package and applications link against.
#define CWBDATA_EXPORT __attribute__((visibility("default")))
