#pragma once

#include "Controls.hpp"
#include "Graphics.hpp"
#include "VclExport.hpp"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <utility>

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

class TForm;
class TFormPrivate;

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
    // Sets the outer geometry from values that may come from anywhere (stored settings),
    // mended for the screens there are: at least the form's minimum size and at most a screen,
    // with 100 pixels of its title bar (or all of a narrower one) on a screen. A window that no
    // screen would show goes to fallback; usable values are kept as they are.
    void SetBoundsOnScreen(int left, int top, int width, int height, QPoint fallback);

    TBorderIcons BorderIcons() const;
    void SetBorderIcons(TBorderIcons icons);
    TFormBorderStyle BorderStyle() const;
    void SetBorderStyle(TFormBorderStyle style);
    TPosition Position() const;
    void SetPosition(TPosition position);
    TColor Color() const;
    void SetColor(TColor color);
    TFont *Font() noexcept;
    // Qt double-buffers every widget; the flag is kept for the forms that set it.
    bool DoubleBuffered() const;
    void SetDoubleBuffered(bool on);

    TModalResult ModalResult() const;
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
    bool Modal() const;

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
    std::unique_ptr<TFormPrivate> FPrivate; // the form's state: geometry, flags, showing
};
