#pragma once

#include "Controls.hpp"
#include "Graphics.hpp"
#include "VclExport.hpp"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QEventLoop;

using TModalResult = int;
constexpr TModalResult mrNone = 0;
constexpr TModalResult mrOk = 1;
constexpr TModalResult mrCancel = 2;
constexpr TModalResult mrAbort = 3;
constexpr TModalResult mrRetry = 4;
constexpr TModalResult mrIgnore = 5;
constexpr TModalResult mrYes = 6;
constexpr TModalResult mrNo = 7;
constexpr TModalResult mrClose = 8;
constexpr TModalResult mrHelp = 9;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbClose, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;

// Everything a message box shows; the answer is a modal result (mrOk, mrYes, ...).
struct TMessageBoxRequest {
    QString Caption;
    QString Text;
    TMsgDlgType Kind = mtInformation;
    TMsgDlgButtons Buttons{mbOK};
};

// The application object: title, main window, the default error display and the one path
// every message box takes. Whoever owns the QApplication creates it (the host IDE, a test).
class VCL_EXPORT TApplication {
public:
    // Creates the global Application; raises EInvalidOperation if one exists. The global is
    // cleared when the returned object dies.
    static std::unique_ptr<TApplication> Create();
    ~TApplication();
    TApplication(const TApplication &) = delete;
    TApplication &operator=(const TApplication &) = delete;

    QString Title() const { return FTitle; }
    void SetTitle(const QString &title) { FTitle = title; }
    QWidget *MainForm() const { return FMainForm; }
    void SetMainForm(QWidget *form) { FMainForm = form; }

    // The default error display: a modal error box titled with Title(), showing the
    // Exception's Message(), a std::exception's what(), or "An unknown error occurred.".
    // The application goes on. Never throws.
    void HandleException(std::exception_ptr e) noexcept;
    // The text HandleException shows for e: the runtime's ExceptionMessage.
    static QString ExceptionMessage(std::exception_ptr e);

    // Shows a message box and returns the answer. With a hook set, the hook answers instead
    // of a person (tests); otherwise a real QMessageBox is shown.
    int MessageBox(const TMessageBoxRequest &request);
    using TMessageBoxHook = std::function<int(const TMessageBoxRequest &)>;
    void SetMessageBoxHook(TMessageBoxHook hook) { FMessageBoxHook = std::move(hook); }

private:
    TApplication();

    QString FTitle;
    QPointer<QWidget> FMainForm; // not owned
    TMessageBoxHook FMessageBoxHook;
};

VCL_EXPORT extern TApplication *Application;

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TSet<TBorderIcon>;
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TPosition { poDesigned, poScreenCenter, poDesktopCenter, poMainFormCenter, poOwnerFormCenter };

// Where a window asked for at left, top with an outer size of width x height is shown, given
// the free areas of the screens (the primary one first): at least minimum and at most the
// screen in size, with its title bar (the top titleHeight pixels, at least 100 pixels of
// it, or all of a narrower one) on a screen. A window that no screen shows at all goes to
// fallback. A rectangle that is usable as asked comes back unchanged. The arithmetic is wide,
// so any int at all may be asked for.
VCL_EXPORT QRect FitWindowToScreens(int left, int top, int width, int height, QSize minimum,
                                    const QList<QRect> &screens, int titleHeight, QPoint fallback);

class TForm;

// Deletes a form the way the platform frees one: OnDestroy first, while the derived object is
// still whole, then the object.
struct VCL_EXPORT TFormDeleter {
    void operator()(TForm *form) const noexcept;
};
template <class F> using TFormPtr = std::unique_ptr<F, TFormDeleter>;

// A top-level window (not a QDialog: Escape does nothing unless the form adds it).
class VCL_EXPORT TForm : public QWidget {
    Q_OBJECT

public:
    // owner: QObject parent (lifetime) and transient parent of the window; may be nullptr.
    explicit TForm(QWidget *owner);
    ~TForm() override;

    // Constructs F, applies the designed anchors, then raises OnCreate (a base constructor
    // cannot call into the derived class).
    template <class F, class... A> static TFormPtr<F> Create(A &&...args)
    {
        TFormPtr<F> form(new F(std::forward<A>(args)...));
        form->AfterConstruction();
        return form;
    }

    QString Caption() const { return windowTitle(); }
    void SetCaption(const QString &caption) { setWindowTitle(caption); }

    // Outer (frame) geometry in screen pixels. Setters work before the window is shown; the
    // frame is taken into account once the window system reports it.
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width);
    void SetHeight(int height);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientWidth(int width);
    void SetClientHeight(int height);
    // Sets the outer geometry from values that may come from anywhere (stored settings):
    // mended by FitWindowToScreens over the screens there are, with the form's minimum size.
    void SetBoundsOnScreen(int left, int top, int width, int height, QPoint fallback);

    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons icons);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle style);
    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition position) { FPosition = position; }
    TColor Color() const { return FColor; }
    void SetColor(TColor color);
    TFont *Font() noexcept { return &FFont; }
    // Qt double-buffers every widget; the flag is kept for the forms that set it.
    bool DoubleBuffered() const { return FDoubleBuffered; }
    void SetDoubleBuffered(bool on) { FDoubleBuffered = on; }

    TModalResult ModalResult() const { return FModalResult; }
    // While ShowModal runs, a result other than mrNone closes the window and ends the loop.
    void SetModalResult(TModalResult result);

    // Shows the window modal over the application and runs its own event loop until the window
    // is closed (close box, Close(), SetModalResult); returns the modal result (mrCancel when
    // closed without one). If showing fails (OnShow throws), the window is closed and that
    // exception is rethrown here, after the loop is left.
    int ShowModal();
    // Non-modal; an exception from OnShow is rethrown here as well.
    void Show();
    void Hide();
    void Close();
    bool Modal() const { return FModalLoop != nullptr; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TNotifyEvent OnClose;
    TNotifyEvent OnDestroy;

protected:
    void AfterConstruction();
    void BeforeDestruction() noexcept;

    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    friend struct TFormDeleter;

    void ApplyWindowFlags();
    void ApplyPendingFrame();
    void PlaceOnFirstShow();
    void ResizeClient(int width, int height);
    void MoveFrame(QPoint topLeft);
    QMargins FrameMargins() const;
    void ShowRethrowing();

    TBorderIcons FBorderIcons{biSystemMenu, biMinimize, biMaximize};
    TFormBorderStyle FBorderStyle = bsSizeable;
    TPosition FPosition = poDesigned;
    TColor FColor = clBtnFace;
    TFont FFont;
    bool FDoubleBuffered = false;
    bool FConstructed = false;
    bool FDestroying = false;
    bool FPlaced = false;
    bool FShownModal = false; // a dialog-type window from its first ShowModal on
    TModalResult FModalResult = mrNone;
    QEventLoop *FModalLoop = nullptr;           // not owned: lives on ShowModal's stack
    std::exception_ptr *FShowFailure = nullptr; // not owned: set while Show/ShowModal runs
    // Outer geometry asked for before the window system reported the frame.
    std::optional<QPoint> FPendingPos;
    std::optional<int> FPendingOuterWidth;
    std::optional<int> FPendingOuterHeight;
};
