// What assistive technology (a screen reader, a GUI test robot) sees of this layer's windows and
// of the tree: forms as windows or dialogs, and the tree's rows nested as the tree shows them,
// so that a row's parent and level are those of its node.

#include <vcl/ComCtrls.hpp>
#include <vcl/Forms.hpp>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QWindow>

namespace {

class TTreeAccessible;

// A form is a dialog while it is a dialog-type window (as ShowModal makes it), a frame else.
class TFormAccessible final : public QAccessibleWidget {
public:
    explicit TFormAccessible(QWidget *form) : QAccessibleWidget(form, QAccessible::Window) {}

    QAccessible::Role role() const override
    {
        return widget()->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window;
    }
};

// One row of the tree: its node's text, its place among the rows the tree shows, its state.
// Lives until the row goes or the tree's interface is deleted.
class TTreeRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TTreeRowAccessible(TTreeAccessible *tree, const QModelIndex &index) : FTree(tree), FIndex(index)
    {
    }

    bool isValid() const override;
    QObject *object() const override { return nullptr; }
    QWindow *window() const override;
    QAccessibleInterface *parent() const override;
    QAccessibleInterface *child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::TreeItem; }
    QAccessible::State state() const override;
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface
                   ? static_cast<QAccessibleActionInterface *>(this)
                   : nullptr;
    }

    QStringList actionNames() const override;
    void doAction(const QString &actionName) override;
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    QModelIndex Index() const { return FIndex; }

private:
    TTreeView *View() const;

    TTreeAccessible *FTree; // not owned: the tree's interface, which deletes its rows
    QPersistentModelIndex FIndex;
};

// The tree: its children are the top-level rows, each row's children the rows under it while
// it is expanded. No header: the tree shows none.
class TTreeAccessible final : public QAccessibleWidget {
public:
    explicit TTreeAccessible(TTreeView *tree) : QAccessibleWidget(tree, QAccessible::Tree)
    {
        // A row interface outlives neither its row nor a reset of the model.
        QObject::connect(tree->model(), &QAbstractItemModel::modelAboutToBeReset, tree,
                         [this] { DropRows(); });
        QObject::connect(tree->model(), &QAbstractItemModel::rowsAboutToBeRemoved, tree,
                         [this] { FPurge = true; });
    }
    ~TTreeAccessible() override { DropRows(); }

    TTreeView *View() const { return static_cast<TTreeView *>(widget()); }

    // The interface of the row at index, made on first use; nullptr for an invalid index.
    QAccessibleInterface *Row(const QModelIndex &index) const
    {
        if (!index.isValid()) return nullptr;
        if (FPurge) Purge();
        const auto key = index.internalPointer();
        if (const auto it = FRows.constFind(key); it != FRows.cend()) {
            QAccessibleInterface *row = QAccessible::accessibleInterface(*it);
            if (row && row->isValid()) return row;
        }
        auto *row = new TTreeRowAccessible(const_cast<TTreeAccessible *>(this), index);
        FRows.insert(key, QAccessible::registerAccessibleInterface(row));
        return row;
    }

    // The rows under parent as the tree shows them: none while it is collapsed.
    int RowCount(const QModelIndex &parent) const
    {
        if (parent.isValid() && !View()->isExpanded(parent)) return 0;
        return View()->model()->rowCount(parent);
    }
    QAccessibleInterface *RowChild(const QModelIndex &parent, int i) const
    {
        if (i < 0 || i >= RowCount(parent)) return nullptr;
        return Row(View()->model()->index(i, 0, parent));
    }
    int IndexOfRow(const QModelIndex &parent, const QAccessibleInterface *child) const
    {
        const auto *row = dynamic_cast<const TTreeRowAccessible *>(child);
        if (!row) return -1;
        const QModelIndex index = row->Index();
        return index.isValid() && index.parent() == parent && RowCount(parent) > 0 ? index.row()
                                                                                   : -1;
    }
    // The child of parent (a row, or the root) that holds the row at the point, in screen
    // pixels; nullptr when no row under parent is there.
    QAccessibleInterface *RowAt(const QModelIndex &parent, int x, int y) const
    {
        const QPoint at = View()->viewport()->mapFromGlobal(QPoint(x, y));
        for (QModelIndex index = View()->indexAt(at); index.isValid(); index = index.parent())
            if (index.parent() == parent) return Row(index);
        return nullptr;
    }

    int childCount() const override { return RowCount({}); }
    QAccessibleInterface *child(int index) const override { return RowChild({}, index); }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return IndexOfRow({}, child);
    }
    QAccessibleInterface *childAt(int x, int y) const override { return RowAt({}, x, y); }
    QAccessibleInterface *focusChild() const override
    {
        return View()->hasFocus() ? Row(View()->currentIndex().siblingAtColumn(0)) : nullptr;
    }

    // Tells assistive technology what the view did: the current row moved, the selection or a
    // row's expanded state changed.
    void NotifyCurrent(const QModelIndex &current) const
    {
        if (!current.isValid() || !View()->hasFocus()) return;
        QAccessibleEvent event(Row(current.siblingAtColumn(0)), QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    }
    void NotifySelection(const QModelIndexList &indexes, QAccessible::Event type) const
    {
        for (const QModelIndex &index : indexes) {
            if (index.column() != 0) continue;
            QAccessibleEvent event(Row(index), type);
            QAccessible::updateAccessibility(&event);
        }
    }
    void NotifyExpanded(const QModelIndex &index) const
    {
        QAccessibleInterface *row = Row(index);
        if (!row) return;
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent stateEvent(row, changed);
        QAccessible::updateAccessibility(&stateEvent);
        QAccessibleEvent reorder(row, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&reorder);
    }

private:
    void DropRows() const
    {
        const auto ids = FRows;
        FRows.clear();
        FPurge = false;
        for (QAccessible::Id id : ids)
            if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
    }
    void Purge() const
    {
        FPurge = false;
        for (auto it = FRows.begin(); it != FRows.end();) {
            QAccessibleInterface *row = QAccessible::accessibleInterface(*it);
            if (row && row->isValid()) {
                ++it;
                continue;
            }
            if (row) QAccessible::deleteAccessibleInterface(*it);
            it = FRows.erase(it);
        }
    }

    // Row interfaces by the node their index points to.
    mutable QHash<void *, QAccessible::Id> FRows;
    mutable bool FPurge = false;
};

TTreeView *TTreeRowAccessible::View() const
{
    return FTree->View();
}

bool TTreeRowAccessible::isValid() const
{
    return FIndex.isValid() && FTree->isValid();
}

QWindow *TTreeRowAccessible::window() const
{
    return FTree->window();
}

QAccessibleInterface *TTreeRowAccessible::parent() const
{
    const QModelIndex parent = FIndex.parent();
    return parent.isValid() ? FTree->Row(parent) : FTree;
}

QAccessibleInterface *TTreeRowAccessible::child(int index) const
{
    return isValid() ? FTree->RowChild(FIndex, index) : nullptr;
}

int TTreeRowAccessible::childCount() const
{
    return isValid() ? FTree->RowCount(FIndex) : 0;
}

int TTreeRowAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    return isValid() ? FTree->IndexOfRow(FIndex, child) : -1;
}

QAccessibleInterface *TTreeRowAccessible::childAt(int x, int y) const
{
    return isValid() ? FTree->RowAt(FIndex, x, y) : nullptr;
}

QString TTreeRowAccessible::text(QAccessible::Text t) const
{
    if (!isValid() || t != QAccessible::Name) return {};
    return FIndex.data(Qt::DisplayRole).toString();
}

QRect TTreeRowAccessible::rect() const
{
    if (!isValid()) return {};
    const QRect r = View()->visualRect(FIndex);
    if (r.isEmpty()) return {};
    return QRect(View()->viewport()->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::State TTreeRowAccessible::state() const
{
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    TTreeView *view = View();
    s.selectable = true;
    s.focusable = true;
    s.selected = view->selectionModel()->isSelected(FIndex);
    s.focused = view->hasFocus() && view->currentIndex() == FIndex;
    if (view->model()->hasChildren(FIndex)) {
        s.expandable = true;
        s.expanded = view->isExpanded(FIndex);
        s.collapsed = !s.expanded;
    }
    const QRect r = view->visualRect(FIndex);
    if (r.isEmpty() || !view->isVisible()) {
        // Under a collapsed row, or in a tree not shown: not on the screen at all.
        s.invisible = true;
        s.offscreen = true;
    } else if (!view->viewport()->rect().intersects(r)) {
        s.offscreen = true;
    }
    s.readOnly = view->ReadOnly();
    return s;
}

QStringList TTreeRowAccessible::actionNames() const
{
    QStringList names{setFocusAction()};
    if (isValid() && View()->model()->hasChildren(FIndex))
        names.append(View()->isExpanded(FIndex) ? decreaseAction() : increaseAction());
    return names;
}

void TTreeRowAccessible::doAction(const QString &actionName)
{
    if (!isValid()) return;
    TTreeView *view = View();
    if (actionName == setFocusAction()) {
        view->SetSelected(view->NodeAt(FIndex));
        view->setFocus();
    } else if (actionName == increaseAction()) {
        view->expand(FIndex);
    } else if (actionName == decreaseAction()) {
        view->collapse(FIndex);
    }
}

QAccessibleInterface *Factory(const QString &key, QObject *object)
{
    if (key == u"TTreeView") {
        auto *tree = static_cast<TTreeView *>(object);
        auto *iface = new TTreeAccessible(tree);
        QObject::connect(tree, &QTreeView::expanded, tree, [iface](const QModelIndex &index) {
            if (QAccessible::isActive()) iface->NotifyExpanded(index);
        });
        QObject::connect(tree, &QTreeView::collapsed, tree, [iface](const QModelIndex &index) {
            if (QAccessible::isActive()) iface->NotifyExpanded(index);
        });
        return iface;
    }
    if (key == u"TForm") return new TFormAccessible(static_cast<QWidget *>(object));
    return nullptr;
}

// Installed once for every program that loads this library.
struct TFactoryInstaller {
    TFactoryInstaller() { QAccessible::installFactory(&Factory); }
    ~TFactoryInstaller() { QAccessible::removeFactory(&Factory); }
} factoryInstaller;

TTreeAccessible *TreeInterface(TTreeView *tree)
{
    return dynamic_cast<TTreeAccessible *>(QAccessible::queryAccessibleInterface(tree));
}

} // namespace

// The tree's accessibility events name its rows through the interfaces above; QTreeView's own
// number the rows after a header cell that this tree does not expose.
void TTreeView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    if (!QAccessible::isActive()) return;
    if (TTreeAccessible *iface = TreeInterface(this)) iface->NotifyCurrent(current);
}

void TTreeView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QAbstractItemView::selectionChanged(selected, deselected);
    if (!QAccessible::isActive()) return;
    TTreeAccessible *iface = TreeInterface(this);
    if (!iface) return;
    iface->NotifySelection(deselected.indexes(), QAccessible::SelectionRemove);
    iface->NotifySelection(selected.indexes(), QAccessible::SelectionAdd);
}
