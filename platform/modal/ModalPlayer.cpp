/*
 * Waits for a modal window to be ready and then acts in it, from zero-delay timers that also fire
 * inside the window's own nested event loop. WhenReady and WhenModalShown poll for one window
 * through PostWhenReady and share a cancel flag with the caller. TModalPlayer instead watches the
 * application's Show events and polls separately for each modal window it sees. Both ways use
 * ModalWindowReady as the test.
 */
#include <modal/ModalPlayer.hpp>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <algorithm>

namespace {

// Each failed try posts the next one, moving both callables along, so other events run between
// tries. The flag is read before ready(), so a cancelled wait calls neither function again.
void PostWhenReady(std::function<QWidget *()> ready, std::function<void(QWidget *)> act,
                   std::shared_ptr<bool> cancelled)
{
    QTimer::singleShot(0, [ready = std::move(ready), act = std::move(act), cancelled]() mutable {
        if (*cancelled) return;
        if (QWidget *window = ready())
            act(window);
        else
            PostWhenReady(std::move(ready), std::move(act), cancelled);
    });
}

bool SomeWindowIsFilling(const QWidget *modal)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.cbegin(), windows.cend(), [modal](const QWidget *w) {
        return w != modal && w->isVisible() && w->findChild<QProgressBar *>();
    });
}

} // namespace

bool ModalWindowReady(const QWidget *window)
{
    return window && window->isVisible() && QApplication::activeModalWidget() == window &&
           !SomeWindowIsFilling(window);
}

std::shared_ptr<bool> WhenReady(std::function<QWidget *()> ready,
                                std::function<void(QWidget *)> act)
{
    auto cancelled = std::make_shared<bool>(false);
    PostWhenReady(std::move(ready), std::move(act), cancelled);
    return cancelled;
}

std::shared_ptr<bool> WhenModalShown(std::function<void(QWidget *)> act)
{
    return WhenReady(
        []() -> QWidget * {
            QWidget *modal = QApplication::activeModalWidget();
            return ModalWindowReady(modal) ? modal : nullptr;
        },
        [act = std::move(act)](QWidget *modal) {
            // act may close or delete the window itself; the guarded pointer is then null and
            // close() is skipped.
            const QPointer<QWidget> window(modal);
            act(modal);
            if (window) window->close();
        });
}

TModalPlayer::TModalPlayer(std::function<void(QWidget *)> play,
                           std::function<bool(QWidget *)> settled)
    : FPlay(std::move(play)), FSettled(std::move(settled))
{
    qApp->installEventFilter(this);
}

TModalPlayer::~TModalPlayer()
{
    qApp->removeEventFilter(this);
}

bool TModalPlayer::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto *window = static_cast<QWidget *>(watched);
    if (!window->isWindow() || !window->isModal()) return false;
    // Posted, so that it runs once the window has finished showing and filled itself.
    Take(window);
    return false;
}

void TModalPlayer::Take(QWidget *window)
{
    // With the player as context, a pending try is dropped when the player is destroyed.
    QTimer::singleShot(0, this, [this, target = QPointer<QWidget>(window)] {
        if (!target || !target->isVisible()) return;
        if (!ModalWindowReady(target) || (FSettled && !FSettled(target))) {
            Take(target);
            return;
        }
        FPlay(target);
    });
}
