/*
 * Spins the event loop until a queued call and a timer have both fired, or time runs out.
 */
#include "ModalPlayer.hpp"

#include <QMetaObject>
#include <QTest>
#include <QTimer>

bool EventLoopDelivers()
{
    bool posted = false;
    bool timed = false;
    // Declared after the flags so it dies first, cancelling callbacks still pending after a
    // timeout.
    QObject context;
    QMetaObject::invokeMethod(
        &context, [&] { posted = true; }, Qt::QueuedConnection);
    QTimer::singleShot(1, &context, [&] { timed = true; });
    return QTest::qWaitFor([&] { return posted && timed; }, 5000);
}
