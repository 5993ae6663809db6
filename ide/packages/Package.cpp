/*
 * Words a package problem for display, adding the package's name when it has one.
 */
#include "Package.hpp"

#include <rtl/SysUtils.hpp>

QString TPackageProblem::Text() const
{
    if (Package.isEmpty()) return Format(QStringLiteral("%s: %s"), {FileName, Reason});
    return Format(QStringLiteral("%s (%s): %s"), {Package, FileName, Reason});
}
