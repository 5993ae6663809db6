#pragma once

#include <QStyledItemDelegate>

#include <memory>

class TTextLayouts;
class TTreeNode;
class TTreeView;

// Paints each item of a tree through its custom-draw event: the handler sees the canvas with
// the default colour and the text is drawn in the colour it leaves there. The option is made
// straight from the node: the model has no role but the text, so asking it for each role that
// QStyledItemDelegate reads (and copying the option once more) is work a screenful repeats
// for nothing.
class TTreeItemDelegate final : public QStyledItemDelegate {
public:
    explicit TTreeItemDelegate(TTreeView *view);
    ~TTreeItemDelegate() override;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    // Runs the handler; returns DefaultDraw, with the text colour it chose in the option.
    bool CustomDraw(QPainter *painter, QStyleOptionViewItem *opt, TTreeNode *node) const;

    TTreeView *FView; // not owned: the view this delegate paints for (its QObject parent)
    std::unique_ptr<TTextLayouts> FTexts;
};
