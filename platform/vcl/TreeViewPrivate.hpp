#pragma once

#include "TreeNodeImpl.hpp"
#include "TreeNodesImpl.hpp"

#include <vcl/ComCtrls.hpp>

#include <exception>
#include <memory>

class QPainter;

// The default text colour of an item drawn in state.
inline TColor DefaultTextColor(TCustomDrawState state) noexcept
{
    return state.Contains(cdsSelected) ? clHighlightText : clWindowText;
}

// A tree view's state and the work behind it, which its collection and its delegate share:
// the items, the selection the view reports, the custom draw. Kept out of TTreeView so that
// what packages are built against stays the view's calls.
class TTreeViewPrivate {
public:
    explicit TTreeViewPrivate(TTreeView *view);

    static TTreeViewPrivate *Of(TTreeView *view) noexcept { return view->FPrivate.get(); }
    static const TTreeViewPrivate *Of(const TTreeView *view) noexcept
    {
        return view->FPrivate.get();
    }

    // The view's selection model changed the selection.
    void SelectionChanged();
    void RaiseChange();
    // Clears the selection when it is node or under it (any node for nullptr); returns
    // whether it did.
    bool DropSelectionIn(const TTreeNodeImpl *node) noexcept;
    // Restores what a reset of the model forgot: the expanded nodes and the selection.
    void AfterReset();
    void ApplyEditTriggers();
    TCustomDrawState DrawState(TTreeNode *node) const;
    // Resets the canvas font for node and runs the handler; returns DefaultDraw. An exception
    // from the handler is handed over after the paint when painting, at once otherwise.
    bool CustomDraw(TTreeNode *node, TCustomDrawState state, QPainter *painter);

    TTreeView *const FView; // not owned: the view whose state this is
    std::unique_ptr<TTreeNodesImpl> FItems;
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

private:
    void DeferException(std::exception_ptr e);
};
