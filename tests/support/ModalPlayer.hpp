#pragma once

// Plays the user in modal windows: the test's actions run from inside the window's own modal
// loop, as a person's clicks would.

#include <QWidget>

#include <functional>
#include <memory>

// Runs act(window) from the event loop as soon as ready() names a window, asking again at each
// turn of the loop until then. Setting the returned flag stops the wait (for a window that
// never comes).
std::shared_ptr<bool> WhenReady(std::function<QWidget *()> ready,
                                std::function<void(QWidget *)> act);

// Plays the user in the next modal window: once one is active and no window is still being
// filled (a top-level window with a progress bar is showing), act(window) runs from inside its
// modal loop, then the window is closed as a user closes it.
std::shared_ptr<bool> WhenModalShown(std::function<void(QWidget *)> act);

// Whether the event loop still delivers: a posted call and a timer, each within a few seconds.
bool EventLoopDelivers();
