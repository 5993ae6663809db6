#pragma once

// The in-run peer: the viewer's fill, sort and find written over QTreeWidget, the way a Qt
// program would hold the same tree, against the same host and the same texts.

#include <QString>

#include <memory>

class QTreeWidget;
class QTreeWidgetItem;

// The same host calls, Format of the property lines and progress window as IteratePackages,
// the items built parent-first and handed to the tree in one addTopLevelItems (QTreeWidget's
// fast path), then sortItems over all levels with a QCollator of the default locale (the
// product's order) in each item's operator<. The package index is in Qt::UserRole. Unsorted,
// the items stay in the order the host gave them.
enum class TPeerOrder { Sorted, AsGiven };
std::unique_ptr<QTreeWidget> BuildTreeWidget(TPeerOrder order = TPeerOrder::Sorted);

// The viewer's find over QTreeWidgetItemIterator and QRegularExpression: starts after the
// current item (or the first item), makes the first match current, scrolled into view (which
// expands its ancestors), and returns it; nullptr when nothing matches.
QTreeWidgetItem *FindNextItem(QTreeWidget &tree, const QString &pattern);

// Every text of the tree in pre-order.
QStringList PreOrderTexts(QTreeWidget &tree);
