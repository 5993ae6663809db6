#pragma once

#include <vcl/Forms.hpp>

#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <exception>
#include <optional>

class QEventLoop;

// Where a window asked for at left, top with an outer size of width x height is shown, given
// the free areas of the screens (the primary one first): at least minimum and at most the
// screen in size, with its title bar (the top titleHeight pixels, at least 100 pixels of
// it, or all of a narrower one) on a screen. A window that no screen shows at all goes to
// fallback. A rectangle that is usable as asked comes back unchanged. The arithmetic is wide,
// so any int at all may be asked for. Exported for its test.
VCL_EXPORT QRect FitWindowToScreens(int left, int top, int width, int height, QSize minimum,
                                    const QList<QRect> &screens, int titleHeight, QPoint fallback);

// A form's state and the work behind its geometry, window flags and showing, kept out of
// TForm so that what packages are built against stays the form's calls.
class TFormPrivate {
public:
    explicit TFormPrivate(TForm *form) : FForm(form) {}

    void ApplyWindowFlags();
    // Applies the outer geometry asked for before the window system reported the frame.
    void ApplyPendingFrame();
    void PlaceOnFirstShow();
    void ResizeClient(int width, int height);
    void MoveFrame(QPoint topLeft);
    QMargins FrameMargins() const;
    // Shows the form; an exception from OnShow hides it again and is rethrown here.
    void ShowRethrowing();

    TForm *const FForm; // not owned: the form whose state this is
    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDesigned;
    TColor FColor = clBtnFace;
    TFont FFont;
    bool FDoubleBuffered = false;
    bool FConstructed = false;
    bool FDestroying = false;
    bool FShownModal = false; // a dialog-type window from its first ShowModal on
    TModalResult FModalResult = mrNone;
    QEventLoop *FModalLoop = nullptr;           // not owned: lives on ShowModal's stack
    std::exception_ptr *FShowFailure = nullptr; // not owned: set while Show/ShowModal runs
    // Outer geometry asked for before the window system reported the frame.
    std::optional<QPoint> FPendingPos;
    std::optional<int> FPendingOuterWidth;
    std::optional<int> FPendingOuterHeight;
};
