/*
 * Exports a symbol even when the build hides symbols by default.
 */
#pragma once

#define DESIGNIDE_EXPORT __attribute__((visibility("default")))
