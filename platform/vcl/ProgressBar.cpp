#include <vcl/ComCtrls.hpp>

#include <QCoreApplication>
#include <QEventLoop>

TProgressBar::TProgressBar(QWidget *parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
}

TProgressBar::~TProgressBar() = default;

void TProgressBar::SetPosition(int position)
{
    if (position == value()) return;
    // QProgressBar repaints on every visible step by itself; the throttle below decides instead.
    const bool updates = updatesEnabled();
    setUpdatesEnabled(false);
    setValue(position);
    setUpdatesEnabled(updates);
    if (!isVisible() || !updates) return;
    if (FSinceRepaint.isValid() && FSinceRepaint.elapsed() < FRepaintInterval) return;
    // The caller keeps the GUI thread busy: paint the bar now, then let the window system map
    // and expose the window, with no user input, timers or sockets handled.
    repaint();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                    QEventLoop::ExcludeSocketNotifiers |
                                    QEventLoop::X11ExcludeTimers);
    FSinceRepaint.start();
}
