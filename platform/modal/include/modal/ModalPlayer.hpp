#pragma once

// Plays the user in modal windows: what acts in one runs from inside the window's own modal
// loop, as a person's clicks would, once the window is ready for them. For scripts that drive
// an application without a person, and for tests.

#include <QObject>
#include <QWidget>

#include <functional>
#include <memory>

// Whether a user can act in window now: it is shown, it is the active modal window, and no
// other top-level window is still being filled (none with a progress bar is showing).
bool ModalWindowReady(const QWidget *window);

// Runs act(window) from the event loop as soon as ready() names a window, asking again at each
// turn of the loop until then. Setting the returned flag stops the wait (for a window that
// never comes).
std::shared_ptr<bool> WhenReady(std::function<QWidget *()> ready,
                                std::function<void(QWidget *)> act);

// Plays the user in the next modal window: once one is ready (ModalWindowReady), act(window)
// runs from inside its modal loop, then the window is closed as a user closes it.
std::shared_ptr<bool> WhenModalShown(std::function<void(QWidget *)> act);

// Plays the user in every modal window shown while the player lives: once a window is ready
// (ModalWindowReady) and settled(window) agrees, play(window) runs from inside its modal loop,
// once. A window hidden or gone before then is passed over.
class TModalPlayer final : public QObject {
public:
    explicit TModalPlayer(std::function<void(QWidget *)> play,
                          std::function<bool(QWidget *)> settled = {});
    ~TModalPlayer() override;
    TModalPlayer(const TModalPlayer &) = delete;
    TModalPlayer &operator=(const TModalPlayer &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Take(QWidget *window);

    std::function<void(QWidget *)> FPlay;
    std::function<bool(QWidget *)> FSettled;
};
