/*
 * Runs test actions from Qt's event loop by asking again, one zero timer after another, until a
 * window is ready. A shared flag ends the asking.
 */
#include "ModalPlayer.hpp"

#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// Each attempt posts a fresh timer instead of looping, so the event loop can show the window in
// between.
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
    // The modal window itself is left out, so a progress bar of its own does not hold up the
    // action.
    return std::any_of(windows.cbegin(), windows.cend(), [modal](const QWidget *w) {
        return w != modal && w->isVisible() && w->findChild<QProgressBar *>();
    });
}

} // namespace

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
            return modal && modal->isVisible() && !SomeWindowIsFilling(modal) ? modal : nullptr;
        },
        [act = std::move(act)](QWidget *modal) {
            // The action may close and delete the window itself; the pointer is then null and
            // close() is skipped.
            const QPointer<QWidget> window(modal);
            act(modal);
            if (window) window->close();
        });
}

bool EventLoopDelivers()
{
    bool posted = false;
    bool timed = false;
    // Declared after the flags and so destroyed before them: a delivery that comes too late is
    // dropped with its context and cannot write to dead locals.
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&] { posted = true; }, Qt::QueuedConnection);
    QTimer::singleShot(1, &context, [&] { timed = true; });
    return QTest::qWaitFor([&] { return posted && timed; }, 5000);
}
