/*
 * Describes the run-time library as a package through newline-separated Key=Value lines; Requires
 * stays empty, naming no other package.
 */
#include <rtl/ModuleResources.hpp>

BPL_PACKAGE_INFO("Description=Run-time library: interfaces and reference counting, strings and "
                 "formatting, per-user settings, regular expressions and module resources\n"
                 "Options=runtime,ide\n"
                 "Requires=\n"
                 "Contains=System,SysUtils,Classes,RegularExpressions,Registry,Windows,"
                 "ModuleResources\n")
