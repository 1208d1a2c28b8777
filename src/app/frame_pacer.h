#pragma once
// When the window's next frame may begin.
//
// While vsync holds the frames, presenting one waits for the display, and
// the loop needs no pacing of its own. Where vsync is not in effect (off in
// the settings, the offscreen driver, a driver that ignores the swap
// interval) the loop would draw as fast as it can and burn whole cores on
// frames nobody sees: the pacer then holds it to the display's refresh
// rate, and the loop sleeps the spare time. The player's frame limit holds
// whether vsync does or not, and wins where it is lower.
//
// Whether vsync holds is judged from the frames: a frame's busy time (from
// the end of the loop's wait to the end of its present) lasts one display
// period, give or take the scheduler's jitter, when each present waits for
// the display's next refresh, and only as long as the frame's own work when
// swaps return at once. The judgement starts at "holding" and changes only
// after kJudgedAfter frames in a row say otherwise, so one quick or slow
// frame does not flip it.
//
// Frames are paced to deadlines one period apart, not by a fixed sleep
// after each frame, so the cadence stays steady whatever each frame cost.
// A frame that overruns its deadline is followed at once and the next
// deadline stays where it was (one frame caught up); one that overran by a
// whole period more (a scene build, a stall) starts the cadence again from
// its end instead of rushing the frames it missed.
//
// A frame the window did not present (nothing on screen changed) waited for
// nothing: it is paced like a frame without vsync, and says nothing about
// whether vsync holds.

#include <chrono>

namespace ot {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int kDefaultRefreshRate = 60;  // Hz, when the display does not say
    static constexpr int kJudgedAfter = 3;          // frames
    // A frame busy for less than this share of a display period did not wait
    // for the display.
    static constexpr double kQuickShare = 0.8;

    struct Frame {
        Clock::time_point end;   // when the frame had presented
        Clock::duration busy{};  // how long it ran since the loop's last wait
        int refreshRate = 0;     // the display's, Hz; <= 0 when unknown (60 is taken)
        int frameLimit = 0;      // the player's most frames per second; <= 0 for none
        bool vsyncAsked = true;  // false when vsync is off: nothing to judge
        bool presented = true;   // false when the window left the frame before on screen
    };

    // The time the next frame should begin at: `frame.end` or earlier when
    // there is nothing to wait for.
    [[nodiscard]] Clock::time_point next(const Frame& frame);

    // The judgement so far (see above).
    [[nodiscard]] bool vsyncHolding() const { return holding_; }

private:
    void judge(const Frame& frame, Clock::duration displayPeriod);

    bool holding_ = true;
    bool wasAsked_ = true;
    int contrary_ = 0;  // frames in a row that disagreed with holding_
    bool paced_ = false;
    Clock::time_point deadline_{};  // when the frame just ended was due to begin
};

}  // namespace ot
