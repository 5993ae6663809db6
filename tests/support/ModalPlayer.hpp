#pragma once

// Plays the user in modal windows (the player hostide's automation runs on), and checks that
// the event loop still delivers.

#include <modal/ModalPlayer.hpp>

// Whether the event loop still delivers: a posted call and a timer, each within a few seconds.
bool EventLoopDelivers();
