#pragma once

// Messages that list packages: a message box is as tall as its text, so a long list shows its
// first items and how many more there are, and the box with its buttons still fits the screen.

#include <rtl/SysUtils.hpp>

#include <QStringList>

// The most items a message lists before it says how many more there are.
constexpr qsizetype MessageListMost = 10;

inline QString MessageList(const QStringList &items, const QString &separator,
                           qsizetype most = MessageListMost)
{
    if (items.size() <= most) return items.join(separator);
    return Format(QStringLiteral("%s%sand %d more"),
                  {items.mid(0, most).join(separator), separator, int(items.size() - most)});
}
