/*
 * Implements the application object with its error and message boxes, and a top-level form on
 * QWidget whose Left, Top, Width and Height speak of the outer frame. The frame is unknown until
 * the window system reports it, so the setters apply a request at once, remember it as pending,
 * and event() and showEvent() settle it once the margins are known. Exceptions from OnShow are
 * parked in a pointer while Qt is on the stack and rethrown after show() returns. ShowModal runs a
 * local event loop that hideEvent ends, so closing, hiding and setting a modal result all lead out
 * the same way.
 */
#include "FormPrivate.hpp"

#include "Anchors.hpp"

#include <rtl/SysUtils.hpp>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>

#include <algorithm>

using namespace Qt::StringLiterals;

TApplication *Application = nullptr;

// TApplication

TApplication::TApplication() : FTitle(QGuiApplication::applicationDisplayName()) {}

std::unique_ptr<TApplication> TApplication::Create()
{
    // One object at a time: the global pointer is the test, and the destructor clears it, so a new
    // object can be created after the old one has gone. The caller owns the result; Application
    // only refers to it.
    if (Application)
        throw EInvalidOperation(u"An application object exists already; there can be only one"_s);
    std::unique_ptr<TApplication> app(new TApplication());
    Application = app.get();
    return app;
}

TApplication::~TApplication()
{
    // Only the object that the global names may clear it.
    if (Application == this) Application = nullptr;
}

QString TApplication::ExceptionMessage(std::exception_ptr e)
{
    // The leading :: picks the free function; without it the name would find this method again and
    // recurse without end.
    return ::ExceptionMessage(e);
}

void TApplication::HandleException(std::exception_ptr e) noexcept
{
    // The function is noexcept, so anything thrown while the message is composed or shown has to
    // be caught here, or the program would terminate.
    try {
        MessageBox({FTitle, ::ExceptionMessage(e), mtError, {mbOK}});
    } catch (...) {
        // The error display itself failed (out of memory, a failing hook): log what we can.
        qCritical("An error could not be shown");
    }
}

namespace {

QMessageBox::Icon IconOf(TMsgDlgType kind)
{
    switch (kind) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtInformation: return QMessageBox::Information;
    case mtConfirmation: return QMessageBox::Question;
    case mtCustom: break;
    }
    // Reached by mtCustom and by any value outside the enumeration: the box then has no icon.
    return QMessageBox::NoIcon;
}

// Read in both directions by MessageBox: from the requested buttons to Qt's, and from Qt's answer
// back to a modal result. A button without a row here could be neither shown nor answered.
const struct {
    TMsgDlgBtn Button;
    QMessageBox::StandardButton Standard;
    TModalResult Result;
} ButtonMap[] = {
    {mbYes, QMessageBox::Yes, mrYes},
    {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},
    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
    {mbClose, QMessageBox::Close, mrClose},
    {mbHelp, QMessageBox::Help, mrHelp},
};

} // namespace

int TApplication::MessageBox(const TMessageBoxRequest &request)
{
    // An installed hook answers in place of the box, so no window opens and nothing waits for the
    // user.
    if (FMessageBoxHook) return FMessageBoxHook(request);
    QMessageBox::StandardButtons buttons;
    for (const auto &b : ButtonMap)
        if (request.Buttons.Contains(b.Button)) buttons |= b.Standard;
    // A request that names no button in the table still gets OK, so the user has something to
    // answer with.
    if (!buttons) buttons = QMessageBox::Ok;
    // The active modal window comes first, because a box parented to a window that is itself
    // blocked could end up behind the one blocking it. The main form is the last resort, and it
    // may be null too.
    QWidget *parent = QApplication::activeModalWidget();
    if (!parent) parent = QApplication::activeWindow();
    if (!parent) parent = FMainForm;
    QMessageBox box(IconOf(request.Kind), request.Caption, request.Text, buttons, parent);
    const int answer = box.exec();
    for (const auto &b : ButtonMap)
        if (answer == b.Standard) return b.Result;
    // An answer that matches no row counts as a cancel.
    return mrCancel;
}

void HandleGuardedException(std::exception_ptr e) noexcept
{
    // With an application object the error goes to its handler, which shows a box; before one
    // exists or after it has gone, the error can only be logged.
    if (Application) {
        Application->HandleException(e);
        return;
    }
    try {
        // The message is passed as an argument to "%s", so a percent sign in it is not read as a
        // format.
        qCritical("%s", qUtf8Printable(ExceptionMessage(e)));
    } catch (...) {
        qCritical("An error occurred and could not be described");
    }
}

// Window geometry from outside

namespace {

// How much of a title bar must show for the user to reach it with the mouse.
constexpr qint64 TitleGrip = 100;

// Length shared by two spans on one axis, 0 when they are apart. A window at 1900 that is 800 wide
// on a screen from 0 to 1920 gives min(2700, 1920) - max(1900, 0) = 20.
qint64 Overlap(qint64 start, qint64 length, qint64 areaStart, qint64 areaLength)
{
    return std::max<qint64>(0, std::min(start + length, areaStart + areaLength) -
                                   std::max(start, areaStart));
}

} // namespace

QRect FitWindowToScreens(int left, int top, int width, int height, QSize minimum,
                         const QList<QRect> &screens, int titleHeight, QPoint fallback)
{
    // From here on the sums are 64-bit, since left + width may exceed an int. Sizes are raised to
    // at least 1, as an empty window would overlap no screen.
    qint64 x = left, y = top;
    qint64 w = std::max<qint64>({width, minimum.width(), 1});
    qint64 h = std::max<qint64>({height, minimum.height(), 1});
    if (screens.isEmpty())
        return {left, top, int(std::min<qint64>(w, QWIDGETSIZE_MAX)),
                int(std::min<qint64>(h, QWIDGETSIZE_MAX))};

    // The screen that shows most of the window; none at all sends it to the fallback place.
    const QRect *area = nullptr;
    qint64 best = 0;
    for (const QRect &s : screens) {
        // Visible area in pixels: a window beside or above the screen has one factor of 0 and so
        // counts as not shown. The strict comparison below leaves a tie with the earlier screen,
        // which favours the primary.
        const qint64 shown = Overlap(x, w, s.x(), s.width()) * Overlap(y, h, s.y(), s.height());
        if (shown > best) {
            best = shown;
            area = &s;
        }
    }
    if (!area) {
        area = &screens.front();
        x = fallback.x();
        y = fallback.y();
    }
    const qint64 areaW = std::max(area->width(), 1), areaH = std::max(area->height(), 1);
    // The lower bound is cut to the screen as well, because std::clamp needs its low limit not
    // above its high one. A minimum larger than the screen therefore yields the screen's size.
    w = std::clamp<qint64>(w, std::min<qint64>(minimum.width(), areaW), areaW);
    h = std::clamp<qint64>(h, std::min<qint64>(minimum.height(), areaH), areaH);
    const qint64 title = std::clamp<qint64>(titleHeight, 1, areaH);
    const qint64 grip = std::min(w, TitleGrip);
    // The top edge may not rise above the screen, and the title bar must fit above its bottom. On
    // a screen of 1920 x 1040 at 0, 0 with a title of 30, y stays within 0 to 1010.
    y = std::clamp<qint64>(y, area->y(), qint64(area->y()) + areaH - title);
    // At least grip pixels stay visible at either side. For a width of 800 on that 1920 screen x
    // stays within -700 to 1820, so a request for 1900 becomes 1820. Since grip <= w <= areaW, the
    // limits cannot cross.
    x = std::clamp<qint64>(x, qint64(area->x()) + grip - w, qint64(area->x()) + areaW - grip);
    return {int(x), int(y), int(w), int(h)};
}

// TFormPrivate

QMargins TFormPrivate::FrameMargins() const
{
    // Frame and client rectangle are equal until the frame is reported, so null margins serve as
    // the sign for "not known yet" throughout this class. A frameless window has null margins as
    // well.
    const QRect outer = FForm->frameGeometry();
    const QRect inner = FForm->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

void TFormPrivate::MoveFrame(QPoint topLeft)
{
    // move() places a window's frame, not its client area, once the frame is known; before
    // that Qt may place the client there, so the position is asked for again later.
    FForm->move(topLeft);
    if (FrameMargins().isNull())
        FPendingPos = topLeft;
    else
        FPendingPos.reset();
}

void TFormPrivate::ResizeClient(int width, int height)
{
    // Subtracting the margins from a small outer size can give a negative client size, which is
    // cut to 0 here.
    width = std::max(0, width);
    height = std::max(0, height);
    const bool fixed = FBorderStyle == bsSingle || FBorderStyle == bsDialog ||
                       FBorderStyle == bsToolWindow || FBorderStyle == bsNone;
    // A fixed style pins minimum and maximum to the new size, so a plain resize() would be held at
    // the old one.
    if (fixed)
        FForm->setFixedSize(width, height);
    else
        FForm->resize(width, height);
    UpdateAnchoredControls(FForm);
}

void TFormPrivate::ApplyPendingFrame()
{
    if (!FPendingPos && !FPendingOuterWidth && !FPendingOuterHeight) return;
    const QMargins m = FrameMargins();
    if (m.isNull()) return;
    if (FPendingPos) {
        const QPoint at = *FPendingPos;
        // Cleared before move(), because the resulting Move event can come back into this method
        // through event(). Such a nested call may also settle the pending sizes, which is why they
        // are tested again below.
        FPendingPos.reset();
        if (FForm->frameGeometry().topLeft() != at) FForm->move(at);
    }
    if (!FPendingOuterWidth && !FPendingOuterHeight) return;
    // An outer width of 800 with side margins of 8 each gives a client width of 784. A dimension
    // that was not asked for keeps its present client size.
    const int w = FPendingOuterWidth ? *FPendingOuterWidth - m.left() - m.right() : FForm->width();
    const int h =
        FPendingOuterHeight ? *FPendingOuterHeight - m.top() - m.bottom() : FForm->height();
    FPendingOuterWidth.reset();
    FPendingOuterHeight.reset();
    ResizeClient(w, h);
}

void TFormPrivate::ApplyWindowFlags()
{
    const bool tool = FBorderStyle == bsToolWindow || FBorderStyle == bsSizeToolWin;
    // A modal window is a dialog for the window manager and assistive technology, transient
    // for its owner's window, so it is kept above the window it blocks and announced as such.
    const bool dialog = FBorderStyle == bsDialog || FShownModal;
    // A tool style takes precedence over the dialog type, even after the form has been shown
    // modally.
    Qt::WindowFlags flags = tool ? Qt::Tool : dialog ? Qt::Dialog : Qt::Window;
    if (FBorderStyle == bsNone) {
        flags |= Qt::FramelessWindowHint;
    } else {
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
        const bool minMax = FBorderStyle == bsSizeable || FBorderStyle == bsSingle;
        if (FBorderIcons.Contains(biSystemMenu))
            flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if (minMax && FBorderIcons.Contains(biMinimize)) flags |= Qt::WindowMinimizeButtonHint;
        if (minMax && FBorderIcons.Contains(biMaximize)) flags |= Qt::WindowMaximizeButtonHint;
        // The help button is added only when neither minimise nor maximise is present.
        if (FBorderIcons.Contains(biHelp) && !(flags & Qt::WindowMinMaxButtonsHint))
            flags |= Qt::WindowContextHelpButtonHint;
    }
    // Equal flags end the work here. Going on would hide and show a visible form again, and that
    // passes through showEvent and so raises OnShow once more.
    if (FForm->windowFlags() == flags) return;
    // Changing the flags of a shown window hides it.
    const bool visible = FForm->isVisible();
    FForm->setWindowFlags(flags);
    if (visible) FForm->show();
}

void TFormPrivate::PlaceOnFirstShow()
{
    QRect around;
    switch (FPosition) {
    case poDesigned: return;
    case poMainFormCenter:
        if (Application && Application->MainForm() && Application->MainForm() != FForm)
            around = Application->MainForm()->window()->frameGeometry();
        break;
    case poOwnerFormCenter:
        if (FForm->parentWidget()) around = FForm->parentWidget()->window()->frameGeometry();
        break;
    case poDesktopCenter:
        if (QScreen *s = FForm->screen()) around = s->virtualGeometry();
        break;
    case poScreenCenter: break;
    }
    // Centre of the screen is also the fallback when there is no other main form or no owner
    // window to centre on.
    if (around.isNull())
        if (QScreen *s = FForm->screen()) around = s->availableGeometry();
    if (around.isNull()) return;
    const QRect outer = FForm->frameGeometry();
    // Centres the outer frame: on an area of 1920 x 1040 at 0, 0 the centre is 959, 519, so a
    // frame of 800 x 600 goes to 559, 219.
    MoveFrame(around.center() - QPoint(outer.width() / 2, outer.height() / 2));
}

void TFormPrivate::ShowRethrowing()
{
    std::exception_ptr failure;
    // While this pointer is set, showEvent stores the exception here instead of letting it travel
    // through Qt's event delivery. The previous value is put back afterwards, so nested calls each
    // keep their own slot.
    std::exception_ptr *outer = std::exchange(FShowFailure, &failure);
    FForm->show();
    FShowFailure = outer;
    ApplyPendingFrame();
    if (failure) {
        FForm->hide();
        std::rethrow_exception(failure);
    }
}

// TForm

void TFormDeleter::operator()(TForm *form) const noexcept
{
    if (!form) return;
    // Runs while the object is still whole, so an OnDestroy handler can use members of derived
    // forms; in the base destructor those would be gone already.
    form->BeforeDestruction();
    delete form;
}

TForm::TForm(QWidget *owner)
    : QWidget(owner, Qt::Window), FPrivate(std::make_unique<TFormPrivate>(this))
{
    // Colour and font are copied in before OnChange is attached, so these first assignments do not
    // run the handler.
    TFont &designed = FPrivate->FFont;
    designed.Assign(font());
    designed.SetColor(clWindowText);
    designed.OnChange = [this] {
        const TFont &f = FPrivate->FFont;
        setFont(f.ToQFont());
        if (f.Color() != clWindowText && f.Color() != clDefault) {
            QPalette p = palette();
            p.setColor(QPalette::WindowText, ColorToQColor(f.Color(), p));
            setPalette(p);
        }
    };
    FPrivate->ApplyWindowFlags();
    SetColor(FPrivate->FColor);
}

TForm::~TForm()
{
    FPrivate->FDestroying = true;
    if (FPrivate->FModalLoop) FPrivate->FModalLoop->exit();
}

void TForm::AfterConstruction()
{
    ApplyDesignedAnchors(this);
    // A font from the layout whose family is not installed gets the platform's sans family.
    if (testAttribute(Qt::WA_SetFont) && !QFontDatabase::hasFamily(font().family())) {
        QFont f = font();
        f.setFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
        setFont(f);
    }
    // Set before OnCreate is raised. BeforeDestruction raises OnDestroy only for a form that got
    // this far.
    FPrivate->FConstructed = true;
    RaiseNotify(OnCreate, this);
}

void TForm::BeforeDestruction() noexcept
{
    // FDestroying makes a second call do nothing, so OnDestroy is raised at most once.
    if (!FPrivate->FConstructed || FPrivate->FDestroying) return;
    FPrivate->FDestroying = true;
    RaiseNotify(OnDestroy, this);
}

int TForm::Left() const
{
    return frameGeometry().x();
}

int TForm::Top() const
{
    return frameGeometry().y();
}

int TForm::Width() const
{
    return frameGeometry().width();
}

int TForm::Height() const
{
    return frameGeometry().height();
}

void TForm::SetLeft(int left)
{
    FPrivate->MoveFrame({left, Top()});
}

void TForm::SetTop(int top)
{
    FPrivate->MoveFrame({Left(), top});
}

void TForm::SetWidth(int width)
{
    // Before the frame is known Width() is the client width: setting it back changes nothing,
    // so a window keeps its designed client size until a different outer size is asked for.
    if (width == Width()) return;
    const QMargins m = FPrivate->FrameMargins();
    FPrivate->ResizeClient(width - m.left() - m.right(), height());
    // Until the window system reports the frame, remember the outer size asked for.
    if (m.isNull())
        FPrivate->FPendingOuterWidth = width;
    else
        FPrivate->FPendingOuterWidth.reset();
}

void TForm::SetHeight(int height)
{
    if (height == Height()) return;
    const QMargins m = FPrivate->FrameMargins();
    FPrivate->ResizeClient(width(), height - m.top() - m.bottom());
    if (m.isNull())
        FPrivate->FPendingOuterHeight = height;
    else
        FPrivate->FPendingOuterHeight.reset();
}

void TForm::SetClientWidth(int width)
{
    // A client size replaces an outer one still waiting; otherwise the frame's arrival would
    // overwrite it.
    FPrivate->FPendingOuterWidth.reset();
    FPrivate->ResizeClient(width, height());
}

void TForm::SetClientHeight(int height)
{
    FPrivate->FPendingOuterHeight.reset();
    FPrivate->ResizeClient(width(), height);
}

void TForm::SetBoundsOnScreen(int left, int top, int width, int height, QPoint fallback)
{
    QList<QRect> screens;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        screens.append(primary->availableGeometry());
    for (const QScreen *s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen()) screens.append(s->availableGeometry());
    // Before the frame is known, the style's title bar height stands in for the top margin.
    const QMargins m = FPrivate->FrameMargins();
    const int title =
        m.isNull() ? style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this) : m.top();
    // The form's minimum is a client size, while the fitting works on outer sizes, so the margins
    // are added.
    const QSize minimum = minimumSize().grownBy(m);
    const QRect fit =
        FitWindowToScreens(left, top, width, height, minimum, screens, title, fallback);
    // Going through the setters lets each value be remembered as pending if the frame is not known
    // yet.
    SetTop(fit.top());
    SetLeft(fit.left());
    SetHeight(fit.height());
    SetWidth(fit.width());
}

TBorderIcons TForm::BorderIcons() const
{
    return FPrivate->FBorderIcons;
}

void TForm::SetBorderIcons(TBorderIcons icons)
{
    FPrivate->FBorderIcons = icons;
    FPrivate->ApplyWindowFlags();
}

TFormBorderStyle TForm::BorderStyle() const
{
    return FPrivate->FBorderStyle;
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    FPrivate->FBorderStyle = style;
    FPrivate->ApplyWindowFlags();
    // Same size, new style: this pins the size when the style is a fixed one.
    FPrivate->ResizeClient(width(), height());
    // Lifts the limits that setFixedSize left behind, without which the user could not resize the
    // window. Any minimum set earlier goes too, so set one after the style.
    if (style == bsSizeable || style == bsSizeToolWin) {
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

TPosition TForm::Position() const
{
    return FPrivate->FPosition;
}

void TForm::SetPosition(TPosition position)
{
    // Only stored; it takes effect in the next showEvent that does not come from the window
    // system.
    FPrivate->FPosition = position;
}

TColor TForm::Color() const
{
    return FPrivate->FColor;
}

void TForm::SetColor(TColor color)
{
    FPrivate->FColor = color;
    setAutoFillBackground(true);
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    // A system colour follows the palette, so a palette change (dark mode) keeps it right.
    if (SystemColorRole(color, &group, &role) && group == QPalette::Current) {
        setBackgroundRole(role);
        return;
    }
    QPalette p = palette();
    const QColor q = ColorToQColor(color, p);
    // A colour that does not convert to a valid one leaves the palette's window colour as it was.
    if (q.isValid()) p.setColor(QPalette::Window, q);
    setPalette(p);
    setBackgroundRole(QPalette::Window);
}

TFont *TForm::Font() noexcept
{
    return &FPrivate->FFont;
}

bool TForm::DoubleBuffered() const
{
    return FPrivate->FDoubleBuffered;
}

void TForm::SetDoubleBuffered(bool on)
{
    FPrivate->FDoubleBuffered = on;
}

TModalResult TForm::ModalResult() const
{
    return FPrivate->FModalResult;
}

void TForm::SetModalResult(TModalResult result)
{
    FPrivate->FModalResult = result;
    // Closing hides the form, hideEvent ends the loop, and ShowModal returns this result. mrNone
    // only clears the result and leaves the form open.
    if (FPrivate->FModalLoop && result != mrNone) close();
}

bool TForm::Modal() const
{
    return FPrivate->FModalLoop != nullptr;
}

bool TForm::event(QEvent *e)
{
    // The base class goes first, so the pending frame is applied after Qt has dealt with the
    // event.
    const bool result = QWidget::event(e);
    switch (e->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowActivate: FPrivate->ApplyPendingFrame(); break;
    default: break;
    }
    return result;
}

void TForm::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (e->spontaneous()) return; // restored from minimised: not a new showing
    FPrivate->PlaceOnFirstShow();
    FPrivate->ApplyPendingFrame();
    if (!OnShow) return;
    try {
        OnShow(this);
    } catch (...) {
        // Show and ShowModal rethrow it to their caller; a show by Qt itself reports it.
        if (std::exception_ptr *failure = FPrivate->FShowFailure) {
            // The first failure is kept if OnShow fails more than once during one call.
            if (!*failure) *failure = std::current_exception();
        } else {
            HandleGuardedException(std::current_exception());
        }
    }
}

void TForm::closeEvent(QCloseEvent *e)
{
    // OnClose comes first, so a modal result chosen by its handler is kept; only a result still at
    // mrNone becomes mrCancel. The close is accepted in either case.
    RaiseNotify(OnClose, this);
    if (FPrivate->FModalLoop && FPrivate->FModalResult == mrNone) FPrivate->FModalResult = mrCancel;
    e->accept();
}

void TForm::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // A spontaneous hide, such as minimising, leaves the modal loop running.
    if (!e->spontaneous() && FPrivate->FModalLoop) FPrivate->FModalLoop->exit();
}

void TForm::Show()
{
    if (!isVisible()) FPrivate->ShowRethrowing();
    raise();
}

void TForm::Hide()
{
    hide();
}

void TForm::Close()
{
    close();
}

int TForm::ShowModal()
{
    TFormPrivate &d = *FPrivate;
    if (d.FModalLoop)
        throw EInvalidOperation(
            Format(u"The window \"%s\" is shown modally already"_s, {windowTitle()}));
    if (isVisible())
        throw EInvalidOperation(
            Format(u"Cannot make the visible window \"%s\" modal"_s, {windowTitle()}));
    d.FModalResult = mrNone;
    QEventLoop loop;
    // Undoes the modal state on every way out, including an exception from OnShow. It is declared
    // after the loop and so destroyed before it, which keeps FModalLoop from pointing at a dead
    // loop.
    struct TRestore {
        TForm *Form;
        TFormPrivate *Private;
        ~TRestore()
        {
            Private->FModalLoop = nullptr;
            if (Form->isVisible()) Form->hide();
            Form->setWindowModality(Qt::NonModal);
        }
    } restore{this, &d};
    if (!d.FShownModal) {
        d.FShownModal = true;
        d.ApplyWindowFlags();
    }
    // Qt applies modality when a window is shown, so it must be set before ShowRethrowing.
    setWindowModality(Qt::ApplicationModal);
    // Set before showing, so a ModalResult assigned in OnShow already closes the form.
    d.FModalLoop = &loop;
    d.ShowRethrowing();
    // OnShow may have hidden the form or set a result already. Its exit() would then have come
    // before exec(), and a loop started now would have nothing left to end it.
    if (isVisible() && d.FModalResult == mrNone) loop.exec(QEventLoop::DialogExec);
    return d.FModalResult == mrNone ? mrCancel : d.FModalResult;
}
