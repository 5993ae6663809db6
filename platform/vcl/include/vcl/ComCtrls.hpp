#pragma once

#include "Controls.hpp"
#include "Graphics.hpp"
#include "VclExport.hpp"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QStringView>
#include <QTreeView>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

class TTreeNodes;
class TTreeView;
class TTreeModel;
class TTreeNodeStore;
class TTextCollation;
struct TTreeRootNode;

// One item of a tree. A plain class, not a QObject: it lives in its collection's node store at
// a fixed address for its whole life, so TTreeNode* stays valid until the node is deleted.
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

    TTreeNode *Parent() const noexcept { return IsTopLevel() ? nullptr : FParent; }
    TTreeNode *getFirstChild() const noexcept { return FCount ? FChildren[0] : nullptr; }
    TTreeNode *GetLastChild() const noexcept { return FCount ? FChildren[FCount - 1] : nullptr; }
    TTreeNode *getNextSibling() const noexcept;
    TTreeNode *getPrevSibling() const noexcept;
    // The next node in pre-order, collapsed branches included; nullptr after the last.
    TTreeNode *GetNext() const noexcept;
    // The index-th child (0-based); nullptr outside 0..Count()-1.
    TTreeNode *Item(int index) const noexcept;

    int Count() const noexcept { return int(FCount); }
    bool HasChildren() const noexcept { return FCount != 0; }
    // 0 for a top-level node.
    int Level() const noexcept;
    // Position among its siblings.
    int Index() const noexcept { return int(FIndex); }

    void Expand(bool recurse);
    void Collapse(bool recurse);
    bool Expanded() const noexcept { return FExpanded; }
    // Whether the node is the one the tree's keyboard focus (current item) is on.
    bool Focused() const;
    void SetFocused(bool focused);
    bool Selected() const;
    void SetSelected(bool selected);

    TTreeNodes *Owner() const noexcept;
    TTreeView *TreeView() const noexcept;

private:
    // The store is the only code that changes a node's fields; everything else reads them
    // through the accessors above.
    friend class TTreeNodeStore;

protected:
    // Nodes are made only by the store (the root node derives from this class).
    TTreeNode() = default;
    ~TTreeNode() = default;

private:
    bool IsTopLevel() const noexcept { return FParent && !FParent->FParent; }

    // The text's length, in the UTF-16 units just before its first character.
    static constexpr int TextLengthUnits = 2;

    // 32 bytes, stored 32-aligned: a million nodes must stay lean, and a walk that visits them
    // out of memory order reads one cache line per node, never two. The text's length lives
    // with the text (read together anyway) and the rare data value with the store, which is
    // what keeps it at 32. The store's root node (a TTreeRootNode, the only node without a
    // parent) knows the collection.
    TTreeNode *FParent = nullptr;
    const char16_t *FText = nullptr; // in the store's text chunks; nullptr for an empty text
    TTreeNode **FChildren = nullptr; // capacity is std::bit_ceil(FCount); owned by the store
    std::uint32_t FCount = 0;
    std::uint32_t FIndex : 29 = 0;
    std::uint32_t FHasData : 1 = 0; // the value is in the store
    std::uint32_t FExpanded : 1 = 0;
    std::uint32_t FIsRoot : 1 = 0;
};

// The items of one tree view. Adding, sorting and deleting are told to the view's model; inside
// a BeginUpdate lock the changes are batched into one reset at the last EndUpdate, and the view
// is not repainted.
class VCL_EXPORT TTreeNodes {
public:
    ~TTreeNodes();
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
    int UpdateCount() const noexcept { return FUpdateCount; }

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
    int Count() const noexcept { return FNodeCount; }
    int TopLevelCount() const noexcept;
    TTreeNode *TopLevelItem(int index) const noexcept;
    TTreeView *Owner() const noexcept { return FOwner; }

    // Sorts children ascending by text, stable for equal texts; recursively at every level with
    // recurse, else only the top level.
    void AlphaSort(bool recurse);
    void SortChildren(TTreeNode *parent, bool recurse);

    // Bytes held by nodes, child arrays and texts (for the benchmark).
    std::size_t MemoryUsed() const noexcept;

private:
    // The view makes, owns and shows the collection; a node hands its own changes over.
    friend class TTreeView;
    friend class TTreeNode;

    explicit TTreeNodes(TTreeView *owner);
    TTreeNode *Add(TTreeNode *parent, QStringView text, std::optional<int> data);
    TTreeNode *ParentOrRoot(TTreeNode *parent) const;
    // Inside a lock: starts the batched reset if it has not begun. Returns whether the change
    // is batched (the model hears of it at the last EndUpdate).
    bool EnterBatch();
    void CheckNode(const TTreeNode *node, const char16_t *operation) const;
    void SortLevel(TTreeNode *parent, bool recurse);

    // For the nodes.
    void SetNodeText(TTreeNode *node, QStringView text);
    std::optional<int> NodeData(const TTreeNode *node) const noexcept;
    void SetNodeData(TTreeNode *node, std::optional<int> data);

    // For the view.
    TTreeModel *Model() const noexcept { return FModel; }
    // The model goes before the nodes, so that nothing reads them while they are freed.
    void DeleteModel() noexcept;
    bool ResetPending() const noexcept { return FResetPending; }
    bool HasExpandedNodes() const noexcept { return FExpandedCount > 0; }
    void SetExpandedFlag(TTreeNode *node, bool expanded) noexcept;

    TTreeView *FOwner; // not owned: the view owns this collection
    std::unique_ptr<TTreeNodeStore> FStore;
    std::unique_ptr<TTextCollation> FCollation;
    TTreeModel *FModel; // owned here, a QObject child of FOwner (deleted first, with the nodes)
    int FNodeCount = 0;
    int FExpandedCount = 0;
    int FUpdateCount = 0;
    bool FResetPending = false;
    bool FUpdatesWereEnabled = true;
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

    TTreeNodes *Items() const noexcept { return FItems.get(); }

    TTreeNode *Selected() const noexcept { return FSelected; }
    // Makes node the selected and current item, expanding its ancestors and scrolling it into
    // view; nullptr clears the selection. Raises OnChange when the selection changes.
    void SetSelected(TTreeNode *node);

    TSortType SortType() const noexcept { return FSortType; }
    // stText sorts the whole tree at once and keeps later additions in order.
    void SetSortType(TSortType sortType);
    bool SortText() const noexcept { return FSortType == stText; }
    void SetSortText(bool on) { SetSortType(on ? stText : stNone); }
    void AlphaSort(bool recurse) { FItems->AlphaSort(recurse); }

    bool ReadOnly() const noexcept { return FReadOnly; }
    void SetReadOnly(bool on);
    bool RowSelect() const noexcept { return FRowSelect; }
    void SetRowSelect(bool on);
    // false keeps the selection visible when the tree loses focus.
    bool HideSelection() const noexcept { return FHideSelection; }
    void SetHideSelection(bool on);
    int Indent() const { return indentation(); }
    void SetIndent(int pixels) { setIndentation(pixels); }
    // Tooltips for item texts that do not fit.
    bool ShowHint() const noexcept { return FShowHint; }
    void SetShowHint(bool on) { FShowHint = on; }
    // Qt paints every widget through its window's backing store, which is what double
    // buffering gives: the tree never flickers, whatever this says. Kept for the callers that
    // set it.
    bool ParentDoubleBuffered() const noexcept { return FParentDoubleBuffered; }
    void SetParentDoubleBuffered(bool on) { FParentDoubleBuffered = on; }

    void Invalidate();
    TCanvas *Canvas() noexcept { return &FCanvas; }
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
    // Tell assistive technology of the current row and the selection (Accessibility.cpp).
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    // The collection clears the selection it deletes and restores the view after a reset.
    friend class TTreeNodes;
    class TItemDelegate;

    void SelectionChanged();
    void RaiseChange();
    // Clears the selection when it is node or under it; returns whether it did.
    bool DropSelectionIn(const TTreeNode *node) noexcept;
    void AfterReset();
    void ApplyEditTriggers();
    TCustomDrawState DrawState(TTreeNode *node) const;
    // Resets the canvas font for node and runs the handler; returns DefaultDraw. An exception
    // from the handler is handed over after the paint when painting, at once otherwise.
    bool CustomDraw(TTreeNode *node, TCustomDrawState state, QPainter *painter);
    void DeferException(std::exception_ptr e);

    std::unique_ptr<TTreeNodes> FItems;
    TCanvas FCanvas;
    TTreeNode *FSelected = nullptr; // not owned: a node of FItems
    TSortType FSortType = stNone;
    bool FReadOnly = false;
    bool FRowSelect = false;
    bool FHideSelection = true;
    bool FShowHint = false;
    bool FParentDoubleBuffered = true;
    bool FDestroying = false;
    bool FSyncingSelection = false;
    bool FExceptionPending = false;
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
