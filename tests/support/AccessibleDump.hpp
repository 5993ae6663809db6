#pragma once

// What assistive technology reads of a window, as indented text: one line per accessible
// object, two blanks per level: its role, its name in quotes, then " [disabled]", " [invisible]"
// or " [focused]" when it is so, and " -- description" when it has one.

#include <QAccessible>
#include <QString>
#include <QWidget>

#include <functional>

QString AccessibleRoleName(QAccessible::Role role);
// The interface and what is under it, maxDepth levels deep (0: the interface alone).
QString DumpAccessible(QAccessibleInterface *iface, int maxDepth = 8);
QString DumpAccessible(QWidget *widget, int maxDepth = 8);

// Visits the interface and every one under it, with its depth below the first.
void ForEachAccessible(QAccessibleInterface *iface,
                       const std::function<void(QAccessibleInterface *, int depth)> &visit,
                       int maxDepth = 8);

// The accessible object under root with the role and name; nullptr if there is none.
QAccessibleInterface *FindAccessible(QWidget *root, QAccessible::Role role, const QString &name);

// What is wrong with how the window presents itself to assistive technology, one line each: a
// control a user works (a button, field, list, tree, image...) that has no name or was given
// its internal object name as its name, and any column header of a view whose header is hidden.
QString AccessibilityProblems(QWidget *window);
