#pragma once

// Symbols of vcl250.bpl that other modules link against.
#define VCL_EXPORT __attribute__((visibility("default")))
