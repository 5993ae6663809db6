/*
 * Answers Qt's item-view queries directly from the node tree and turns the collection's changes
 * into model signals. Top-level rows come from the collection, deeper ones from their parent node.
 * Nodes are remembered here only during a layout change: BeginLayoutChange must run before the
 * nodes are reordered and EndLayoutChange after, with none of them freed in between.
 */
#include "TreeModel.hpp"

#include "TreeNodesImpl.hpp"

TTreeModel::TTreeModel(TTreeNodesImpl *nodes, QObject *parent)
    : QAbstractItemModel(parent), FNodes(nodes)
{
}

TTreeModel::~TTreeModel() = default;

QModelIndex TTreeModel::IndexOf(const TTreeNode *node) const
{
    if (!node) return {};
    const TTreeNodeImpl *n = TTreeNodeImpl::Of(node);
    return createIndex(n->Index(), 0, const_cast<TTreeNodeImpl *>(n));
}

QModelIndex TTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0 || (parent.isValid() && parent.column() != 0)) return {};
    // Item gives nullptr for a row past the last child, which becomes an invalid index.
    TTreeNodeImpl *child = parent.isValid() ? Node(parent)->Item(row) : FNodes->TopLevelItem(row);
    return child ? createIndex(row, 0, child) : QModelIndex();
}

QModelIndex TTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid()) return {};
    // Parent() is nullptr for a top-level node, so the hidden root never gets an index.
    return IndexOf(Node(child)->Parent());
}

int TTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid()) return FNodes->TopLevelCount();
    return parent.column() == 0 ? Node(parent)->Count() : 0;
}

int TTreeModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() && parent.column() != 0 ? 0 : 1;
}

bool TTreeModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant TTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return Node(index)->Text().toString();
    return {};
}

bool TTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || role != Qt::EditRole) return false;
    // Set only once SetText has returned, so an edit that throws answers false.
    bool done = false;
    // An in-place edit by the user: a failure is reported, not thrown into the view.
    Guarded([&] {
        Node(index)->SetText(value.toString());
        done = true;
    });
    return done;
}

Qt::ItemFlags TTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (FNodes->Owner() && !FNodes->Owner()->ReadOnly()) f |= Qt::ItemIsEditable;
    return f;
}

void TTreeModel::TextChanged(const TTreeNode *node)
{
    const QModelIndex i = IndexOf(node);
    Q_EMIT dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

void TTreeModel::BeginLayoutChange()
{
    // Views may create persistent indexes in response to this signal, so the list is read only
    // afterwards.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    FLayoutIndexes = persistentIndexList();
    FLayoutNodes.clear();
    FLayoutNodes.reserve(std::size_t(FLayoutIndexes.size()));
    for (const QModelIndex &i : FLayoutIndexes)
        FLayoutNodes.push_back(Node(i));
}

void TTreeModel::EndLayoutChange()
{
    QModelIndexList moved;
    moved.reserve(FLayoutIndexes.size());
    // IndexOf reads each node's new row: one sorted from row 4 to row 0 yields row 0. The order
    // must match FLayoutIndexes, as the two lists are paired by position.
    for (TTreeNode *node : FLayoutNodes)
        moved.append(IndexOf(node));
    changePersistentIndexList(FLayoutIndexes, moved);
    FLayoutIndexes.clear();
    FLayoutNodes.clear();
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
