#pragma once

// Symbols of rtl250.bpl that other modules link against.
#define RTL_EXPORT __attribute__((visibility("default")))
