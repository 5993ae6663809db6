#pragma once

#include "Controls.hpp"
#include "Graphics.hpp"
#include "VclExport.hpp"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QStringView>
#include <QTreeView>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

class TTreeNodes;
class TTreeView;

// One item of a tree. It lives in its collection's node store at a fixed address for its whole
// life, so TTreeNode* stays valid until the node is deleted. Only the library makes nodes; a
// node is known by its pointer and read through the calls below.
class VCL_EXPORT TTreeNode {
public:
    TTreeNode(const TTreeNode &) = delete;
    TTreeNode &operator=(const TTreeNode &) = delete;

    // The text lives in the collection's text store; the view stays valid until the node's
    // text is changed, the node is deleted or its siblings are sorted. Copy it (toString()) to
    // keep it longer.
    QStringView Text() const noexcept
    {
        if (!FText) return {};
        std::uint32_t length;
        std::memcpy(&length, FText - TextLengthUnits, sizeof length);
        return QStringView(FText, qsizetype(length));
    }
    void SetText(const QString &text);
    // The value given to AddChildObject; a node added without one has none, which is told
    // apart from every int, 0 included.
    std::optional<int> Data() const noexcept;
    void SetData(std::optional<int> data);

    TTreeNode *Parent() const noexcept;
    TTreeNode *getFirstChild() const noexcept;
    TTreeNode *GetLastChild() const noexcept;
    TTreeNode *getNextSibling() const noexcept;
    TTreeNode *getPrevSibling() const noexcept;
    // The next node in pre-order, collapsed branches included; nullptr after the last.
    TTreeNode *GetNext() const noexcept;
    // The index-th child (0-based); nullptr outside 0..Count()-1.
    TTreeNode *Item(int index) const noexcept;

    int Count() const noexcept;
    bool HasChildren() const noexcept;
    // 0 for a top-level node.
    int Level() const noexcept;
    // Position among its siblings.
    int Index() const noexcept;

    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Expanded() const noexcept;
    // Whether the node is the one the tree's keyboard focus (current item) is on.
    bool Focused() const;
    void SetFocused(bool focused);
    bool Selected() const;
    void SetSelected(bool selected);

    TTreeNodes *Owner() const noexcept;
    TTreeView *TreeView() const noexcept;

protected:
    // The library's nodes derive from this class and hold the other fields.
    TTreeNode() = default;
    ~TTreeNode() = default;

    // The one field read outside the library, by Text() above: a find walks a million nodes
    // and cannot afford a call per text. UTF-16 in the collection's text store, the length (32
    // bits) in the TextLengthUnits units just before the first character; nullptr for an empty
    // text.
    static constexpr int TextLengthUnits = 2;
    const char16_t *FText = nullptr;
};

// The items of one tree view. Adding, sorting and deleting are told to the view's model; inside
// a BeginUpdate lock the changes are batched into one reset at the last EndUpdate, and the view
// is not repainted. The view makes and owns its collection.
class VCL_EXPORT TTreeNodes {
public:
    TTreeNodes(const TTreeNodes &) = delete;
    TTreeNodes &operator=(const TTreeNodes &) = delete;

    // parent nullptr adds a top-level node. Unlocked, with the view's SortType stText, the node
    // is placed at its sorted position among its siblings (after equal texts); otherwise it is
    // appended.
    TTreeNode *AddChild(TTreeNode *parent, QStringView text);
    TTreeNode *AddChildObject(TTreeNode *parent, QStringView text, int data);
    // Deletes node and its subtree.
    void Delete(TTreeNode *node);
    void Clear();

    void BeginUpdate();
    // Raises EInvalidOperation when not locked.
    void EndUpdate();
    int UpdateCount() const noexcept;

    // BeginUpdate for the life of the lock, EndUpdate on every way out.
    class TUpdateLock {
    public:
        explicit TUpdateLock(TTreeNodes *nodes) : FNodes(nodes) { FNodes->BeginUpdate(); }
        ~TUpdateLock() { FNodes->EndUpdate(); }
        TUpdateLock(const TUpdateLock &) = delete;
        TUpdateLock &operator=(const TUpdateLock &) = delete;

    private:
        TTreeNodes *FNodes; // not owned
    };

    TTreeNode *GetFirstNode() const noexcept;
    // All nodes, at every level.
    int Count() const noexcept;
    int TopLevelCount() const noexcept;
    TTreeNode *TopLevelItem(int index) const noexcept;
    TTreeView *Owner() const noexcept;

    // Sorts children ascending by text, stable for equal texts; recursively at every level with
    // recurse, else only the top level.
    void AlphaSort(bool recurse);
    void SortChildren(TTreeNode *parent, bool recurse);

    // Bytes held by nodes, child arrays and texts (for the benchmark).
    std::size_t MemoryUsed() const noexcept;

protected:
    // The library's collection derives from this class and holds the fields.
    TTreeNodes() = default;
    ~TTreeNodes() = default;
};

enum TSortType { stNone, stData, stText, stBoth };
enum TCustomDrawStage { cdPrePaint, cdPostPaint, cdPreErase, cdPostErase };
// The states the tree's custom draw reports for an item.
enum TCustomDrawStateItem { cdsSelected, cdsDisabled, cdsFocused, cdsHot };
using TCustomDrawState = TSet<TCustomDrawStateItem>;

using TCustomTreeView = TTreeView;
using TTVChangedEvent = std::function<void(TObject *Sender, TTreeNode *Node)>;
using TTVAdvancedCustomDrawItemEvent =
    std::function<void(TCustomTreeView *Sender, TTreeNode *Node, TCustomDrawState State,
                       TCustomDrawStage Stage, bool &PaintImages, bool &DefaultDraw)>;

class TTreeViewPrivate;

// A tree view over its own node store. Settable from a .ui file through the dynamic properties
// below (stdset="0"): ReadOnly, RowSelect, HideSelection, Indent, ShowHint, SortText.
class VCL_EXPORT TTreeView : public QTreeView {
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool RowSelect READ RowSelect WRITE SetRowSelect)
    Q_PROPERTY(bool HideSelection READ HideSelection WRITE SetHideSelection)
    Q_PROPERTY(int Indent READ Indent WRITE SetIndent)
    Q_PROPERTY(bool ShowHint READ ShowHint WRITE SetShowHint)
    Q_PROPERTY(bool SortText READ SortText WRITE SetSortText)

public:
    explicit TTreeView(QWidget *parent = nullptr);
    ~TTreeView() override;

    TTreeNodes *Items() const noexcept;

    TTreeNode *Selected() const noexcept;
    // Makes node the selected and current item, expanding its ancestors and scrolling it into
    // view; nullptr clears the selection. Raises OnChange when the selection changes.
    void SetSelected(TTreeNode *node);

    TSortType SortType() const noexcept;
    // stText sorts the whole tree at once and keeps later additions in order.
    void SetSortType(TSortType sortType);
    bool SortText() const noexcept { return SortType() == stText; }
    void SetSortText(bool on) { SetSortType(on ? stText : stNone); }
    void AlphaSort(bool recurse) { Items()->AlphaSort(recurse); }

    bool ReadOnly() const noexcept;
    void SetReadOnly(bool on);
    bool RowSelect() const noexcept;
    void SetRowSelect(bool on);
    // false keeps the selection visible when the tree loses focus.
    bool HideSelection() const noexcept;
    void SetHideSelection(bool on);
    int Indent() const { return indentation(); }
    void SetIndent(int pixels) { setIndentation(pixels); }
    // Tooltips for item texts that do not fit.
    bool ShowHint() const noexcept;
    void SetShowHint(bool on);
    // Qt paints every widget through its window's backing store, which is what double
    // buffering gives: the tree never flickers, whatever this says. Kept for the callers that
    // set it.
    bool ParentDoubleBuffered() const noexcept;
    void SetParentDoubleBuffered(bool on);

    void Invalidate();
    TCanvas *Canvas() noexcept;
    // Whether the selection is drawn now: always, or only with focus under HideSelection.
    bool ShowsSelection() const;

    QModelIndex IndexOf(const TTreeNode *node) const;
    TTreeNode *NodeAt(const QModelIndex &index) const noexcept;

    // Runs the custom-draw path for node without painting and returns its text colour.
    QColor ItemTextColor(TTreeNode *node);

    TTVChangedEvent OnChange;
    TTVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;

protected:
    bool viewportEvent(QEvent *e) override;
    // Tell assistive technology of the current row and the selection.
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    friend class TTreeViewPrivate;
    std::unique_ptr<TTreeViewPrivate> FPrivate; // the view's state: its items, selection, flags
};

// A progress bar that advances visibly even while the GUI thread is busy filling something:
// SetPosition repaints synchronously when RepaintInterval ms have passed since its last
// repaint, and lets the window system map and expose the window (no user input is processed).
class VCL_EXPORT TProgressBar : public QProgressBar {
    Q_OBJECT

public:
    static constexpr int DefaultRepaintInterval = 30;

    explicit TProgressBar(QWidget *parent = nullptr);
    ~TProgressBar() override;

    int Min() const { return minimum(); }
    void SetMin(int value) { setMinimum(value); }
    int Max() const { return maximum(); }
    void SetMax(int value) { setMaximum(value); }
    int Position() const { return value(); }
    void SetPosition(int value);

    int RepaintInterval() const noexcept { return FRepaintInterval; }
    void SetRepaintInterval(int ms) noexcept { FRepaintInterval = ms; }

private:
    QElapsedTimer FSinceRepaint;
    int FRepaintInterval = DefaultRepaintInterval;
};
