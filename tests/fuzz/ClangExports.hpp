#pragma once

// Forced into every file of the fuzz build. clang accepts no GNU attribute in front of a
// standard one, as in "RTL_EXPORT [[noreturn]] void RaiseInterfaceCastError(...)"; the
// standard spelling of the same export may stand anywhere, so the runtime builds unchanged.
#include "../../platform/rtl/RtlExport.hpp"

#undef RTL_EXPORT
#define RTL_EXPORT [[gnu::visibility("default")]]
