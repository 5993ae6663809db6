#pragma once

// GoogleTest shows Qt's texts as text, not as the bytes of the object. Every test program is
// compiled with this header included first (tests/support/CMakeLists.txt), so all its files
// print the same way.

#include <QString>
#include <QStringView>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(QStringView s, std::ostream *os)
{
    PrintTo(s.toString(), os);
}
