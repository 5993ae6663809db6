#include <vcl/ComCtrls.hpp>

#include <vcl/Contrast.hpp>
#include "TreeModel.hpp"

#include <QApplication>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>

#include <memory>
#include <unordered_map>
#include <vector>

namespace {

QPalette::ColorGroup GroupOf(const QStyleOptionViewItem &option)
{
    if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
}

TColor DefaultTextColor(TCustomDrawState state)
{
    return state.Contains(cdsSelected) ? clHighlightText : clWindowText;
}

// The application's style, with the tree's own rules for its selection: drawn across the whole
// row with RowSelect, not drawn at all while HideSelection hides it.
class TTreeStyle final : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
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
    static QPointer<TTreeStyle> style;
    if (!style) {
        style = new TTreeStyle;
        style->setParent(QCoreApplication::instance());
    }
    return style;
}

} // namespace

// The texts of the rows on screen, laid out once. Laying out (shaping) its text is most of
// what painting a row costs, and a tree repaints the same rows again and again. A row is drawn
// as the style draws it: its panel, selection and focus by the style, then its text laid out
// and placed exactly as QCommonStyle does for a single line that fits. Anything else (a text
// that must be elided or wrapped, an icon, an editor, the focus frame) is left to the style.
class TTextLayouts {
public:
    // Draws the item of node in the option's state; false when the style must draw it.
    bool Draw(QPainter *painter, const QStyleOptionViewItem &opt, const TTreeNode *node,
              QStyle *style)
    {
        constexpr auto NotPlain = QStyleOptionViewItem::WrapText |
                                  QStyleOptionViewItem::HasCheckIndicator |
                                  QStyleOptionViewItem::HasDecoration;
        // The focus frame goes over the text (some styles tint the current item): that one row
        // is left to the style too.
        if ((opt.features & NotPlain) ||
            (opt.state & (QStyle::State_Editing | QStyle::State_HasFocus)) || opt.text.isEmpty())
            return false;
        const TEntry *entry = Find(opt, node, style);
        if (!entry) return false;

        QStyleOptionViewItem panel(opt);
        panel.text.clear();
        const QWidget *widget = opt.widget;
        style->drawControl(QStyle::CE_ItemViewItem, &panel, painter, widget);

        // The pen and the place QCommonStyle gives the text of CE_ItemViewItem.
        QPalette::ColorGroup group =
            opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(opt.state & QStyle::State_Active))
            group = QPalette::Inactive;
        painter->save();
        painter->setClipRect(opt.rect, Qt::IntersectClip);
        painter->setPen(opt.palette.color(group, opt.state & QStyle::State_Selected
                                                     ? QPalette::HighlightedText
                                                     : QPalette::Text));
        const QRect textRect = entry->TextRect.translated(opt.rect.topLeft());
        const QRect layoutRect =
            QStyle::alignedRect(opt.direction, opt.displayAlignment,
                                QSize(textRect.width(), int(entry->Height)), textRect);
        entry->Layout->draw(painter, QPointF(textRect.x(), layoutRect.y()));
        painter->restore();
        return true;
    }

private:
    struct TEntry {
        // What the layout and the text's place were made for.
        QString Text;
        QFont Font;
        QSize ItemSize;
        Qt::LayoutDirection Direction = Qt::LeftToRight;
        Qt::Alignment Alignment;
        bool ShowDecorationSelected = false;
        // The text's rectangle, from the item's top left corner, less the style's margins.
        QRect TextRect;
        std::unique_ptr<QTextLayout> Layout;
        qreal Height = 0;
    };
    // More than a screenful, so scrolling by a page lays out only the new rows.
    static constexpr std::size_t MaxEntries = 512;

    bool Matches(const TEntry &e, const QStyleOptionViewItem &opt) const
    {
        return e.Layout && e.ItemSize == opt.rect.size() && e.Direction == opt.direction &&
               e.Alignment == opt.displayAlignment &&
               e.ShowDecorationSelected == opt.showDecorationSelected && e.Text == opt.text &&
               e.Font == opt.font;
    }

    // The entry for node's text, laid out on a miss; nullptr for a text that does not fit one
    // line of its place (the style elides or wraps it).
    const TEntry *Find(const QStyleOptionViewItem &opt, const TTreeNode *node, QStyle *style)
    {
        if (const auto it = FEntries.find(node); it != FEntries.end()) {
            if (Matches(it->second, opt)) return &it->second;
            FEntries.erase(it);
        }
        if (FEntries.size() >= MaxEntries) FEntries.clear();
        const QWidget *widget = opt.widget;
        // As QCommonStyle places the text (which lays it out to measure it).
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                                   .adjusted(margin, 0, -margin, 0);
        QTextOption textOption;
        textOption.setWrapMode(QTextOption::ManualWrap);
        textOption.setTextDirection(opt.direction);
        textOption.setAlignment(QStyle::visualAlignment(opt.direction, opt.displayAlignment));
        auto layout = std::make_unique<QTextLayout>(opt.text, opt.font);
        layout->setTextOption(textOption);
        layout->beginLayout();
        QTextLine line = layout->createLine();
        if (!line.isValid()) {
            layout->endLayout();
            return nullptr;
        }
        line.setLineWidth(textRect.width());
        line.setPosition(QPointF(0, 0));
        const bool oneLine = !layout->createLine().isValid();
        layout->endLayout();
        if (!oneLine || line.naturalTextWidth() > textRect.width() ||
            line.height() > textRect.height())
            return nullptr;
        TEntry &entry = FEntries[node];
        entry = {opt.text,
                 opt.font,
                 opt.rect.size(),
                 opt.direction,
                 opt.displayAlignment,
                 opt.showDecorationSelected,
                 textRect.translated(-opt.rect.topLeft()),
                 std::move(layout),
                 line.height()};
        return &entry;
    }

    std::unordered_map<const TTreeNode *, TEntry> FEntries;
};

// Paints each item through the tree's custom-draw event: the handler sees the canvas with
// the default colour and the text is drawn in the colour it leaves there. The option is made
// straight from the node: the model has no role but the text, so asking it for each role that
// QStyledItemDelegate reads (and copying the option once more) is work a screenful repeats
// for nothing.
class TTreeView::TItemDelegate final : public QStyledItemDelegate {
public:
    explicit TItemDelegate(TTreeView *view) : QStyledItemDelegate(view), FView(view) {}

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        QStyleOptionViewItem opt(option);
        if (!FView->ShowsSelection()) opt.state &= ~QStyle::State_Selected;
        TTreeNode *node = FView->NodeAt(index);
        if (!node) {
            MakeItemTextReadable(opt.palette, opt.state);
            QStyledItemDelegate::paint(painter, opt, index);
            return;
        }
        InitFromNode(&opt, index, node);
        if (FView->OnAdvancedCustomDrawItem && !CustomDraw(painter, &opt, node)) return;
        MakeItemTextReadable(opt.palette, opt.state);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        if (!FTexts.Draw(painter, opt, node, style))
            style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        if (TTreeNode *node = FView->NodeAt(index))
            InitFromNode(option, index, node);
        else
            QStyledItemDelegate::initStyleOption(option, index);
    }

private:
    // What QStyledItemDelegate::initStyleOption makes of an index of this model: the text
    // (a line break shown as a line separator, as displayText does), nothing else.
    static void InitFromNode(QStyleOptionViewItem *option, const QModelIndex &index,
                             const TTreeNode *node)
    {
        option->index = index;
        option->features |= QStyleOptionViewItem::HasDisplay;
        option->text = node->Text().toString();
        if (option->text.contains(u'\n')) option->text.replace(u'\n', QChar::LineSeparator);
        option->backgroundBrush = QBrush();
        option->styleObject = nullptr;
    }

    // Runs the handler; returns DefaultDraw, with the text colour it chose in the option.
    bool CustomDraw(QPainter *painter, QStyleOptionViewItem *opt, TTreeNode *node) const
    {
        TCustomDrawState state;
        if (opt->state & QStyle::State_Selected) state.Include(cdsSelected);
        if (opt->state & QStyle::State_HasFocus) state.Include(cdsFocused);
        if (opt->state & QStyle::State_MouseOver) state.Include(cdsHot);
        if (!(opt->state & QStyle::State_Enabled)) state.Include(cdsDisabled);

        painter->save();
        const bool defaultDraw = FView->CustomDraw(node, state, painter);
        painter->restore();
        if (!defaultDraw) return false;
        const TColor color = FView->Canvas()->Font()->Color();
        if (color != DefaultTextColor(state)) {
            opt->palette.setCurrentColorGroup(GroupOf(*opt));
            const QColor q = ColorToQColor(color, opt->palette);
            if (q.isValid()) {
                opt->palette.setColor(QPalette::Text, q);
                opt->palette.setColor(QPalette::HighlightedText, q);
            }
        }
        return true;
    }

    TTreeView *FView; // not owned: the view this delegate paints for (its QObject parent)
    mutable TTextLayouts FTexts;
};

TTreeView::TTreeView(QWidget *parent) : QTreeView(parent), FItems(new TTreeNodes(this))
{
    setStyle(TreeStyle());
    setModel(FItems->Model());
    setItemDelegate(new TItemDelegate(this));
    setHeaderHidden(true);
    // Every row is one line of text; without this the view measures rows one by one.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setIndentation(19);
    ApplyEditTriggers();

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { SelectionChanged(); });
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        if (TTreeNode *node = NodeAt(index)) FItems->SetExpandedFlag(node, true);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        if (TTreeNode *node = NodeAt(index)) FItems->SetExpandedFlag(node, false);
    });
}

TTreeView::~TTreeView()
{
    FDestroying = true;
    FItems->DeleteModel();
    FItems.reset();
}

QModelIndex TTreeView::IndexOf(const TTreeNode *node) const
{
    return FItems->Model() ? FItems->Model()->IndexOf(node) : QModelIndex();
}

TTreeNode *TTreeView::NodeAt(const QModelIndex &index) const noexcept
{
    return index.isValid() && index.model() == FItems->Model() ? TTreeModel::Node(index) : nullptr;
}

void TTreeView::SelectionChanged()
{
    if (FDestroying || FSyncingSelection) return;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    TTreeNode *now = selected.isEmpty() ? nullptr : NodeAt(selected.first());
    if (now == FSelected) return;
    FSelected = now;
    RaiseChange();
}

void TTreeView::RaiseChange()
{
    if (FDestroying || !OnChange) return;
    Guarded([this] { OnChange(this, FSelected); });
}

void TTreeView::SetSelected(TTreeNode *node)
{
    if (node) FItems->CheckNode(node, u"Selected");
    if (node == FSelected) return;
    // The platform shows a selected node: its ancestors open.
    if (node)
        for (TTreeNode *a = node->Parent(); a; a = a->Parent())
            a->Expand(false);
    if (!FItems->ResetPending()) {
        FSyncingSelection = true;
        if (node) {
            const QModelIndex index = IndexOf(node);
            selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            scrollTo(index);
        } else {
            selectionModel()->clearSelection();
        }
        FSyncingSelection = false;
    }
    FSelected = node;
    RaiseChange();
}

bool TTreeView::DropSelectionIn(const TTreeNode *node) noexcept
{
    if (!FSelected) return false;
    bool inside = !node;
    for (const TTreeNode *n = FSelected; n && !inside; n = n->Parent())
        inside = n == node;
    if (inside) FSelected = nullptr;
    return inside;
}

void TTreeView::AfterReset()
{
    // A reset forgets what was open and selected; the nodes remember it.
    FSyncingSelection = true;
    if (FItems->HasExpandedNodes()) {
        std::vector<TTreeNode *> pending;
        for (TTreeNode *n = FItems->GetFirstNode(); n; n = n->getNextSibling())
            if (n->HasChildren()) pending.push_back(n);
        while (!pending.empty()) {
            TTreeNode *n = pending.back();
            pending.pop_back();
            if (n->Expanded()) expand(IndexOf(n));
            for (TTreeNode *c = n->getFirstChild(); c; c = c->getNextSibling())
                if (c->HasChildren()) pending.push_back(c);
        }
    }
    if (FSelected)
        selectionModel()->setCurrentIndex(IndexOf(FSelected), QItemSelectionModel::ClearAndSelect);
    FSyncingSelection = false;
}

void TTreeView::SetSortType(TSortType sortType)
{
    FSortType = sortType;
    if (sortType == stText) FItems->AlphaSort(true);
}

void TTreeView::SetReadOnly(bool on)
{
    FReadOnly = on;
    ApplyEditTriggers();
}

void TTreeView::ApplyEditTriggers()
{
    setEditTriggers(FReadOnly
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
}

void TTreeView::SetRowSelect(bool on)
{
    FRowSelect = on;
    viewport()->update();
}

void TTreeView::SetHideSelection(bool on)
{
    FHideSelection = on;
    viewport()->update();
}

bool TTreeView::ShowsSelection() const
{
    return !FHideSelection || hasFocus();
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
    if (!FShowHint || !node) {
        QToolTip::hideText();
        return true;
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect rect = visualRect(index);
    option.rect = rect;
    const int needed = itemDelegate()->sizeHint(option, index).width();
    // Only a text that does not fit gets a hint.
    if (rect.left() + needed > viewport()->width() || needed > rect.width())
        QToolTip::showText(help->globalPos(), node->Text().toString(), viewport(), rect);
    else
        QToolTip::hideText();
    return true;
}

TCustomDrawState TTreeView::DrawState(TTreeNode *node) const
{
    TCustomDrawState state;
    if (node == FSelected && ShowsSelection()) state.Include(cdsSelected);
    if (node->Focused() && hasFocus()) state.Include(cdsFocused);
    return state;
}

bool TTreeView::CustomDraw(TTreeNode *node, TCustomDrawState state, QPainter *painter)
{
    FCanvas.Font()->SetColor(DefaultTextColor(state));
    bool paintImages = true;
    bool defaultDraw = true;
    FCanvas.SetPainter(painter);
    try {
        OnAdvancedCustomDrawItem(this, node, state, cdPrePaint, paintImages, defaultDraw);
    } catch (...) {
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

void TTreeView::DeferException(std::exception_ptr e)
{
    // One report at a time: while it is shown, the tree repaints and would fail again.
    if (FExceptionPending) return;
    FExceptionPending = true;
    QMetaObject::invokeMethod(
        this,
        [this, e] {
            HandleGuardedException(e);
            FExceptionPending = false;
        },
        Qt::QueuedConnection);
}

QColor TTreeView::ItemTextColor(TTreeNode *node)
{
    FItems->CheckNode(node, u"ItemTextColor");
    const TCustomDrawState state = DrawState(node);
    TColor color = DefaultTextColor(state);
    if (OnAdvancedCustomDrawItem) {
        CustomDraw(node, state, nullptr);
        color = FCanvas.Font()->Color();
    }
    return ColorToQColor(color, palette());
}
