#pragma once

#include "TreeNodeImpl.hpp"

#include <QAbstractItemModel>

// The Qt model over a collection's nodes: one column, the node pointer in each index, the row
// kept in the node, so index() and parent() are O(1). It reads the nodes through their
// accessors only; the collection tells it of every change. A parent of nullptr is the top level.
class TTreeModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    TTreeModel(TTreeNodesImpl *nodes, QObject *parent);
    ~TTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    static TTreeNodeImpl *Node(const QModelIndex &index) noexcept
    {
        return static_cast<TTreeNodeImpl *>(index.internalPointer());
    }
    // The index of a node; invalid for nullptr.
    QModelIndex IndexOf(const TTreeNode *node) const;

    // The notifications the collection sends (the protected ones of QAbstractItemModel).
    void BeginInsert(const TTreeNode *parent, int row)
    {
        beginInsertRows(IndexOf(parent), row, row);
    }
    void EndInsert() { endInsertRows(); }
    void BeginRemove(const TTreeNodeImpl *node)
    {
        beginRemoveRows(IndexOf(node->Parent()), node->Index(), node->Index());
    }
    void EndRemove() { endRemoveRows(); }
    void BeginReset() { beginResetModel(); }
    void EndReset() { endResetModel(); }
    void TextChanged(const TTreeNode *node);
    // Sorting moves rows: persistent indexes (selection, expanded items) follow their nodes.
    void BeginLayoutChange();
    void EndLayoutChange();

private:
    TTreeNodesImpl *FNodes; // not owned: the collection this model shows
    QModelIndexList FLayoutIndexes;
    std::vector<TTreeNode *> FLayoutNodes;
};
