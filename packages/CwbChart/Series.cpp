/*
 * Range checks and minimum/maximum queries over a series' points: a bad index or an empty series
 * ends in an exception that carries the series title, and the extremes are found by a fresh scan
 * on each call.
 */
#include "Series.hpp"

#include <rtl/SysUtils.hpp>

#include <algorithm>

namespace {
[[noreturn]] void RaiseEmpty(const QString &title)
{
    throw EInvalidOperation(
        Format(QStringLiteral("The chart series \"%s\" has no points"), {title}));
}

bool ByY(const TCwbChartPoint &a, const TCwbChartPoint &b)
{
    return a.Y < b.Y;
}
} // namespace

const TCwbChartPoint &TCwbChartSeries::Point(int index) const
{
    if (index < 0 || index >= Count())
        throw EArgumentOutOfRangeException(
            Format(QStringLiteral("Point index %d is out of range for the chart series \"%s\" "
                                  "(%d points)"),
                   {index, Title, Count()}));
    return FPoints[std::size_t(index)];
}

double TCwbChartSeries::MinY() const
{
    // On an empty vector min_element returns end(), which must not be dereferenced. For (1, 5) and
    // (2, 3) the result is 3.
    if (FPoints.empty()) RaiseEmpty(Title);
    return std::min_element(FPoints.begin(), FPoints.end(), ByY)->Y;
}

double TCwbChartSeries::MaxY() const
{
    if (FPoints.empty()) RaiseEmpty(Title);
    return std::max_element(FPoints.begin(), FPoints.end(), ByY)->Y;
}
