// The package module MyWidgetsRtl250.bpl: the My Widgets run-time library.

#include "rtl.hpp"

#include <rtl/ModuleResources.hpp>
#include <rtl/SysUtils.hpp>

BPL_PACKAGE_INFO("Description=My Widgets: run-time library\n"
                 "Options=runtime\n"
                 "Requires=rtl250\n"
                 "Contains=MyWidgetsRtl250,MyWidgets.Controls\n")

QString TMyDial::ClassName()
{
    return QStringLiteral("TMyDial");
}

void TMyDial::SetPosition(int position)
{
    // Both ends are allowed: with the default 0 to 100, positions 0 and 100 pass and 101 raises.
    // The test comes before the assignment, so a refused position leaves the old one in place. Min
    // and Max are plain fields; changing them does not check FPosition again.
    if (position < Min || position > Max)
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("A dial from %d to %d cannot turn to %d"), {Min, Max, position}));
    FPosition = position;
}

QString TMyMeter::ClassName()
{
    return QStringLiteral("TMyMeter");
}

QString TMyMeter::Caption() const
{
    return Format(QStringLiteral("%s %s"), {QString::number(Value), Unit});
}
