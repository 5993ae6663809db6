#pragma once

#include <rtl/SysUtils.hpp>

// A package could not be found, loaded, unloaded or asked about.
class EPackageError : public Exception {
public:
    using Exception::Exception;
};
