#pragma once

// A chart series: points in the order added, with the range an axis needs to show them all.

#include "CwbChartExport.hpp"

#include <QString>

#include <vector>

struct TCwbChartPoint {
    double X = 0;
    double Y = 0;
};

class CWBCHART_EXPORT TCwbChartSeries {
public:
    QString Title;

    void Add(double x, double y) { FPoints.push_back({x, y}); }
    void Clear() { FPoints.clear(); }
    int Count() const { return int(FPoints.size()); }
    const TCwbChartPoint &Point(int index) const;

    // Raise EInvalidOperation naming the series when it has no points.
    double MinY() const;
    double MaxY() const;

private:
    std::vector<TCwbChartPoint> FPoints;
};
