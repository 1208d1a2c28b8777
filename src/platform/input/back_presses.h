#pragma once
// Presses of "back": Esc on the keyboard, Start or Back on a gamepad (and,
// later, the phone's back button). Game code asks for them without knowing
// the device: a pause button in the HUD, "back" in a menu.
//
// A press is an edge, not a held state, and is consumed once:
//     if (engine().backPresses().take()) openPauseMenu();
// Presses made while polling input are visible to every callback of that
// frame (fixed steps, updates, coroutines, late updates); a press nobody
// took lapses at the end of the frame, so a press in one screen never
// reaches the next one. A press made between frames (the console) counts
// in the next frame.
//
// Interruptions work alike: the window lost focus or was minimised, or the
// gamepad in use was unplugged. A running race takes one to pause; on
// every other screen it lapses.

namespace ot {

// Edges of one kind counted within a frame.
class FramePresses {
public:
    // Input side: one more press this frame.
    void press() { ++pending_; }
    // True, once per press, while a press of this frame is pending.
    [[nodiscard]] bool take() {
        if (pending_ == 0) return false;
        --pending_;
        return true;
    }
    // Presses of this frame not yet taken.
    [[nodiscard]] int pending() const { return pending_; }
    // Engine loop only: end of frame, untaken presses lapse.
    void lapse() { pending_ = 0; }

private:
    int pending_ = 0;
};

using BackPresses = FramePresses;
using Interruptions = FramePresses;

}  // namespace ot
