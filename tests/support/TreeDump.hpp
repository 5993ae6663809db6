#pragma once

// Trees written and read as indented text: one line per node, two blanks per level, " *N"
// after the text of a node that carries N (a package index).

#include <vcl/ComCtrls.hpp>

#include <QString>
#include <QStringList>

QString DumpTree(const TTreeNodes *items);
QString DumpTree(TTreeView *tree);
// The same for one node and what is under it.
QString DumpBranch(const TTreeNode *node);
// Adds the nodes of an indented text (as DumpTree writes it) to items, inside one lock.
void BuildTree(TTreeNodes *items, const QString &text);
// The texts in GetNext order from the first node.
QStringList PreOrder(const TTreeNodes *items);

// The node at a path of texts from the top level ("pkg/Properties/Contains"); null if none.
TTreeNode *FindNode(TTreeView *tree, const QString &path);
// The node's child with the text; null if none (or for a null node).
TTreeNode *FindChild(const TTreeNode *node, const QString &text);
// The texts of the node's children, in order; none for a null node.
QStringList ChildTexts(const TTreeNode *node);
