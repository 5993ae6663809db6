/*
 * Runs the tree view by keeping its own record of the selection and open branches in step with
 * Qt's selection model and view. User changes come in through the selection model's signal, update
 * FSelected and raise OnChange, while SetSelected pushes a node the other way with
 * FSyncingSelection muting the echo. Expand and collapse signals are stored as flags on the nodes,
 * and AfterReset replays those flags and FSelected once the model has been reset. Painting goes
 * through one shared style that asks the tree whether its selection shows, and through CustomDraw,
 * which lets a handler change the canvas font.
 */
#include "TreeViewPrivate.hpp"

#include "TreeItemDelegate.hpp"
#include "TreeModel.hpp"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPointer>
#include <QProxyStyle>
#include <QToolTip>

#include <memory>
#include <vector>

namespace {

// The application's style, with the tree's own rules for its selection: drawn across the whole
// row with RowSelect, not drawn at all while HideSelection hides it.
class TTreeStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        // Asked of the tree at each call and not stored here, because trees with different
        // RowSelect settings share this one style.
        if (hint == SH_ItemView_ShowDecorationSelected)
            if (const TTreeView *tree = TreeOf(widget)) return tree->RowSelect();
        return QProxyStyle::styleHint(hint, option, widget, data);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element == PE_PanelItemViewRow || element == PE_PanelItemViewItem) {
            if (const QStyleOption *shown = Unselected(option, widget)) {
                QProxyStyle::drawPrimitive(element, shown, painter, widget);
                return;
            }
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    // The widget may be the tree itself or its viewport, whose parent is the tree. Anything else,
    // null included, gives nullptr and the base style's behaviour.
    static const TTreeView *TreeOf(const QWidget *widget)
    {
        if (auto *tree = qobject_cast<const TTreeView *>(widget)) return tree;
        return widget ? qobject_cast<const TTreeView *>(widget->parentWidget()) : nullptr;
    }

    // The option without its selected state when the tree hides its selection, else nullptr.
    const QStyleOption *Unselected(const QStyleOption *option, const QWidget *widget) const
    {
        const TTreeView *tree = TreeOf(widget);
        const auto *item = qstyleoption_cast<const QStyleOptionViewItem *>(option);
        if (!tree || !item || tree->ShowsSelection() || !(option->state & State_Selected))
            return nullptr;
        // The caller's option is const, so the flag is cleared in a copy. The returned pointer
        // holds only until the next call overwrites FCopy, which is enough for the one
        // drawPrimitive call that uses it.
        FCopy = *item;
        FCopy.state &= ~State_Selected;
        return &FCopy;
    }

    mutable QStyleOptionViewItem FCopy;
};

// One style serves every tree; it lives as long as the application, so a tree never has to
// hand its style back (which would lay out all its rows again) when it is destroyed.
QStyle *TreeStyle()
{
    // The QPointer turns null when the application deletes the style with its other children, so a
    // later call makes a new style and does not return a dangling one.
    static QPointer<TTreeStyle> style;
    if (!style) {
        style = new TTreeStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

// TTreeViewPrivate

TTreeViewPrivate::TTreeViewPrivate(TTreeView *view)
    : FView(view), FItems(std::make_unique<TTreeNodesImpl>(view))
{
}

void TTreeViewPrivate::SelectionChanged()
{
    if (FDestroying || FSyncingSelection) return;
    const QModelIndexList selected = FView->selectionModel()->selectedIndexes();
    TTreeNode *now = selected.isEmpty() ? nullptr : FView->NodeAt(selected.first());
    // The selection model can signal without the selected node being a different one; OnChange is
    // raised only for a real change.
    if (now == FSelected) return;
    FSelected = now;
    RaiseChange();
}

void TTreeViewPrivate::RaiseChange()
{
    if (FDestroying || !FView->OnChange) return;
    Guarded([this] { FView->OnChange(FView, FSelected); });
}

// Walks from the selected node up through its parents until it meets node. With C selected under B
// under A, a call for A passes C and B, matches A and clears the selection; a call for a sibling
// of B runs out of parents and leaves it. OnChange is not raised here, the result tells the
// caller.
bool TTreeViewPrivate::DropSelectionIn(const TTreeNodeImpl *node) noexcept
{
    if (!FSelected) return false;
    bool inside = !node;
    for (const TTreeNodeImpl *n = TTreeNodeImpl::Of(FSelected); n && !inside; n = n->Parent())
        inside = n == node;
    if (inside) FSelected = nullptr;
    return inside;
}

void TTreeViewPrivate::AfterReset()
{
    // A reset forgets what was open and selected; the nodes remember it.
    FSyncingSelection = true;
    if (FItems->HasExpandedNodes()) {
        // An explicit stack replaces recursion, so a deep tree cannot exhaust the call stack.
        // Children of collapsed nodes are visited too, which restores a branch left open beneath a
        // closed one.
        std::vector<TTreeNodeImpl *> pending;
        for (TTreeNodeImpl *n = FItems->GetFirstNode(); n; n = n->getNextSibling())
            if (n->HasChildren()) pending.push_back(n);
        while (!pending.empty()) {
            TTreeNodeImpl *n = pending.back();
            pending.pop_back();
            if (n->Expanded()) FView->expand(FView->IndexOf(n));
            for (TTreeNodeImpl *c = n->getFirstChild(); c; c = c->getNextSibling())
                if (c->HasChildren()) pending.push_back(c);
        }
    }
    // FSelected already holds this node, so the sync flag keeps the restore from being taken for a
    // user's change.
    if (FSelected)
        FView->selectionModel()->setCurrentIndex(FView->IndexOf(FSelected),
                                                 QItemSelectionModel::ClearAndSelect);
    FSyncingSelection = false;
}

void TTreeViewPrivate::ApplyEditTriggers()
{
    FView->setEditTriggers(FReadOnly ? QAbstractItemView::NoEditTriggers
                                     : QAbstractItemView::SelectedClicked |
                                           QAbstractItemView::EditKeyPressed);
}

TCustomDrawState TTreeViewPrivate::DrawState(TTreeNode *node) const
{
    TCustomDrawState state;
    // A selection hidden by HideSelection is not reported as selected, so the text keeps its
    // normal colour and does not turn to the highlight colour on a plain background.
    if (node == FSelected && FView->ShowsSelection()) state.Include(cdsSelected);
    if (node->Focused() && FView->hasFocus()) state.Include(cdsFocused);
    return state;
}

// Expects OnAdvancedCustomDrawItem to be set, as calling an empty std::function throws. A null
// painter means a query for the font colour, without painting.
bool TTreeViewPrivate::CustomDraw(TTreeNode *node, TCustomDrawState state, QPainter *painter)
{
    // The canvas is shared by all nodes, so without this reset a colour set for one node would
    // carry over to the next.
    FCanvas.Font()->SetColor(DefaultTextColor(state));
    bool paintImages = true;
    bool defaultDraw = true;
    FCanvas.SetPainter(painter);
    try {
        FView->OnAdvancedCustomDrawItem(FView, node, state, cdPrePaint, paintImages, defaultDraw);
    } catch (...) {
        // The handler may have set this to false before it threw; true again, the item still gets
        // its default drawing.
        defaultDraw = true;
        // A message box must not open in the middle of a paint: report after it.
        if (painter)
            DeferException(std::current_exception());
        else
            HandleGuardedException(std::current_exception());
    }
    FCanvas.SetPainter(nullptr);
    return defaultDraw;
}

void TTreeViewPrivate::DeferException(std::exception_ptr e)
{
    // One report at a time: while it is shown, the tree repaints and would fail again.
    if (FExceptionPending) return;
    FExceptionPending = true;
    // Queued, so it runs from the event loop once the paint has returned. With FView as context,
    // Qt drops the call if the view is destroyed first. The flag falls only after the report
    // returns, so failures raised meanwhile are discarded.
    QMetaObject::invokeMethod(
        FView,
        [this, e] {
            HandleGuardedException(e);
            FExceptionPending = false;
        },
        Qt::QueuedConnection);
}

// TTreeView

TTreeView::TTreeView(QWidget *parent)
    : QTreeView(parent), FPrivate(std::make_unique<TTreeViewPrivate>(this))
{
    setStyle(TreeStyle());
    setModel(FPrivate->FItems->Model());
    setItemDelegate(new TTreeItemDelegate(this));
    setHeaderHidden(true);
    // Every row is one line of text; without this the view measures rows one by one.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(19);
    FPrivate->ApplyEditTriggers();

    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would listen to the old one.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { FPrivate->SelectionChanged(); });
    // The flags kept here are what AfterReset reads to reopen branches, since the view itself
    // loses its expanded state in a reset.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (TTreeNode *node = NodeAt(index))
            FPrivate->FItems->SetExpandedFlag(TTreeNodeImpl::Of(node), true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (TTreeNode *node = NodeAt(index))
            FPrivate->FItems->SetExpandedFlag(TTreeNodeImpl::Of(node), false);
    });
}

TTreeView::~TTreeView()
{
    // Set first, because deleting the model can make the selection model signal; SelectionChanged
    // and RaiseChange then return before touching nodes or calling a handler.
    FPrivate->FDestroying = true;
    FPrivate->FItems->DeleteModel();
    FPrivate->FItems.reset();
}

TTreeNodes *TTreeView::Items() const noexcept
{
    return FPrivate->FItems.get();
}

TTreeNode *TTreeView::Selected() const noexcept
{
    return FPrivate->FSelected;
}

QModelIndex TTreeView::IndexOf(const TTreeNode *node) const
{
    const TTreeModel *model = FPrivate->FItems->Model();
    return model ? model->IndexOf(node) : QModelIndex();
}

TTreeNode *TTreeView::NodeAt(const QModelIndex &index) const noexcept
{
    // An index from another model is refused before Node reads it as one of this tree's.
    return index.isValid() && index.model() == FPrivate->FItems->Model() ? TTreeModel::Node(index)
                                                                         : nullptr;
}

void TTreeView::SetSelected(TTreeNode *node)
{
    TTreeViewPrivate &d = *FPrivate;
    // Checked before anything changes, so a node of another tree raises with the selection and the
    // expanded branches untouched.
    if (node) d.FItems->CheckNode(node, u"Selected");
    if (node == d.FSelected) return;
    // The platform shows a selected node: its ancestors open.
    if (node)
        for (TTreeNodeImpl *a = TTreeNodeImpl::Of(node)->Parent(); a; a = a->Parent())
            a->Expand(false);
    // While a batched reset is pending the view is left alone and only FSelected is recorded;
    // AfterReset selects the node later.
    if (!d.FItems->ResetPending()) {
        // Keeps SelectionChanged from also raising OnChange, which is raised once at the end.
        d.FSyncingSelection = true;
        if (node) {
            const QModelIndex index = IndexOf(node);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            scrollTo(index);
        } else {
            selectionModel()->clearSelection();
        }
        d.FSyncingSelection = false;
    }
    // Stored before the event, so a handler that reads Selected() sees the new node.
    d.FSelected = node;
    d.RaiseChange();
}

TSortType TTreeView::SortType() const noexcept
{
    return FPrivate->FSortType;
}

void TTreeView::SetSortType(TSortType sortType)
{
    FPrivate->FSortType = sortType;
    // Sorts every level from the top. Other sort types are only stored and leave the present order
    // as it is.
    if (sortType == stText) FPrivate->FItems->SortChildren(nullptr, true);
}

bool TTreeView::ReadOnly() const noexcept
{
    return FPrivate->FReadOnly;
}

void TTreeView::SetReadOnly(bool on)
{
    FPrivate->FReadOnly = on;
    FPrivate->ApplyEditTriggers();
}

bool TTreeView::RowSelect() const noexcept
{
    return FPrivate->FRowSelect;
}

void TTreeView::SetRowSelect(bool on)
{
    FPrivate->FRowSelect = on;
    // The style reads the setting while drawing, so a repaint is enough to apply it.
    viewport()->update();
}

bool TTreeView::HideSelection() const noexcept
{
    return FPrivate->FHideSelection;
}

void TTreeView::SetHideSelection(bool on)
{
    FPrivate->FHideSelection = on;
    viewport()->update();
}

bool TTreeView::ShowHint() const noexcept
{
    return FPrivate->FShowHint;
}

void TTreeView::SetShowHint(bool on)
{
    FPrivate->FShowHint = on;
}

bool TTreeView::ParentDoubleBuffered() const noexcept
{
    return FPrivate->FParentDoubleBuffered;
}

void TTreeView::SetParentDoubleBuffered(bool on)
{
    FPrivate->FParentDoubleBuffered = on;
}

TCanvas *TTreeView::Canvas() noexcept
{
    return &FPrivate->FCanvas;
}

bool TTreeView::ShowsSelection() const
{
    return !FPrivate->FHideSelection || hasFocus();
}

void TTreeView::Invalidate()
{
    viewport()->update();
}

bool TTreeView::viewportEvent(QEvent *e)
{
    if (e->type() != QEvent::ToolTip) return QTreeView::viewportEvent(e);
    auto *help = static_cast<QHelpEvent *>(e);
    const QModelIndex index = indexAt(help->pos());
    TTreeNode *node = NodeAt(index);
    // The event is consumed here too, so a tip left from another item disappears and the base
    // class shows none of its own.
    if (!FPrivate->FShowHint || !node) {
        QToolTip::hideText();
        return true;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect rect = visualRect(index);
    option.rect = rect;
    // The width the delegate wants is tested against both the viewport's edge and the item's own
    // rectangle. With left 40, rectangle width 160 and viewport 180, a needed width of 150 ends at
    // 190 and gets a hint; 120 ends at 160 and gets none.
    const int needed = itemDelegate()->sizeHint(option, index).width();
    // Only a text that does not fit gets a hint.
    if (rect.left() + needed > viewport()->width() || needed > rect.width())
        QToolTip::showText(help->globalPos(), node->Text().toString(), viewport(), rect);
    else
        QToolTip::hideText();
    return true;
}

QColor TTreeView::ItemTextColor(TTreeNode *node)
{
    TTreeViewPrivate &d = *FPrivate;
    d.FItems->CheckNode(node, u"ItemTextColor");
    const TCustomDrawState state = d.DrawState(node);
    TColor color = DefaultTextColor(state);
    if (OnAdvancedCustomDrawItem) {
        // The returned DefaultDraw is of no use here; the answer is the colour the handler leaves
        // in the canvas font, which CustomDraw first sets to the default for this state.
        d.CustomDraw(node, state, nullptr);
        color = d.FCanvas.Font()->Color();
    }
    return ColorToQColor(color, palette());
}
