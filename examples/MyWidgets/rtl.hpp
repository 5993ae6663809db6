#pragma once

// The components of the My Widgets library, in its run-time package MyWidgetsRtl250.bpl.

#include <QString>

#define MYWIDGETS_EXPORT __attribute__((visibility("default")))

// A dial that turns from Min to Max.
class MYWIDGETS_EXPORT TMyDial {
public:
    static QString ClassName();

    int Min = 0;
    int Max = 100;

    int Position() const { return FPosition; }
    // Raises EArgumentOutOfRangeException when position lies outside Min..Max.
    void SetPosition(int position);

private:
    int FPosition = 0;
};

// A meter that shows a value with its unit.
class MYWIDGETS_EXPORT TMyMeter {
public:
    static QString ClassName();

    QString Unit;
    double Value = 0;

    QString Caption() const;
};
