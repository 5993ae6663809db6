#include "TreeItemDelegate.hpp"

#include "TreeViewPrivate.hpp"

#include <vcl/Contrast.hpp>

#include <QApplication>
#include <QPainter>
#include <QTextLayout>

#include <memory>
#include <unordered_map>

namespace {

QPalette::ColorGroup GroupOf(const QStyleOptionViewItem &option)
{
    if (!(option.state & QStyle::State_Enabled)) return QPalette::Disabled;
    return option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
}

// What QStyledItemDelegate::initStyleOption makes of an index of the tree's model: the text
// (a line break shown as a line separator, as displayText does), nothing else.
void InitFromNode(QStyleOptionViewItem *option, const QModelIndex &index, const TTreeNode *node)
{
    option->index = index;
    option->features |= QStyleOptionViewItem::HasDisplay;
    option->text = node->Text().toString();
    if (option->text.contains(u'\n')) option->text.replace(u'\n', QChar::LineSeparator);
    option->backgroundBrush = QBrush();
    option->styleObject = nullptr;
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
        painter->save();
        painter->setClipRect(opt.rect, Qt::IntersectClip);
        painter->setPen(opt.palette.color(GroupOf(opt), opt.state & QStyle::State_Selected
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

TTreeItemDelegate::TTreeItemDelegate(TTreeView *view)
    : QStyledItemDelegate(view), FView(view), FTexts(std::make_unique<TTextLayouts>())
{
}

TTreeItemDelegate::~TTreeItemDelegate() = default;

void TTreeItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const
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
    if (!FTexts->Draw(painter, opt, node, style))
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
}

void TTreeItemDelegate::initStyleOption(QStyleOptionViewItem *option,
                                        const QModelIndex &index) const
{
    if (TTreeNode *node = FView->NodeAt(index))
        InitFromNode(option, index, node);
    else
        QStyledItemDelegate::initStyleOption(option, index);
}

bool TTreeItemDelegate::CustomDraw(QPainter *painter, QStyleOptionViewItem *opt,
                                   TTreeNode *node) const
{
    TCustomDrawState state;
    if (opt->state & QStyle::State_Selected) state.Include(cdsSelected);
    if (opt->state & QStyle::State_HasFocus) state.Include(cdsFocused);
    if (opt->state & QStyle::State_MouseOver) state.Include(cdsHot);
    if (!(opt->state & QStyle::State_Enabled)) state.Include(cdsDisabled);

    TTreeViewPrivate *view = TTreeViewPrivate::Of(FView);
    painter->save();
    const bool defaultDraw = view->CustomDraw(node, state, painter);
    painter->restore();
    if (!defaultDraw) return false;
    const TColor color = view->FCanvas.Font()->Color();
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
