/*
 * Each call first updates the vsync judgement, then picks a rate and moves a deadline kept between
 * calls, so next() expects every frame once, in order.
 */
#include "app/frame_pacer.h"

namespace ot {

namespace {

FramePacer::Clock::duration periodOf(int framesPerSecond) {
    return std::chrono::duration_cast<FramePacer::Clock::duration>(
        std::chrono::duration<double>(1.0 / framesPerSecond));
}

}  // namespace

void FramePacer::judge(const Frame& frame, Clock::duration displayPeriod) {
    if (!frame.vsyncAsked) {
        holding_ = false;
        wasAsked_ = false;
        contrary_ = 0;
        return;
    }
    if (!wasAsked_) {
        // Switched back on: trusted until the frames say otherwise.
        holding_ = true;
        wasAsked_ = true;
        contrary_ = 0;
    }
    const bool quick = frame.busy < displayPeriod * kQuickShare;
    // Equal values are the disagreement: at 60 Hz the threshold is about 13.3 ms, so a 5 ms frame
    // counts against holding.
    if (quick != holding_) {
        contrary_ = 0;
        return;
    }
    if (++contrary_ >= kJudgedAfter) {
        holding_ = !holding_;
        contrary_ = 0;
    }
}

FramePacer::Clock::time_point FramePacer::next(const Frame& frame) {
    const int refreshRate = frame.refreshRate > 0 ? frame.refreshRate : kDefaultRefreshRate;
    if (frame.presented) judge(frame, periodOf(refreshRate));
    // A rate of 0 leaves the pace to the display.
    int rate = holding_ && frame.presented ? 0 : refreshRate;
    if (frame.frameLimit > 0 && (rate == 0 || frame.frameLimit < rate)) rate = frame.frameLimit;
    if (rate == 0) {
        paced_ = false;
        return frame.end;
    }
    const Clock::duration period = periodOf(rate);
    // The first paced frame counts from its start: 4 ms busy at 60 Hz leaves about 12.7 ms.
    const Clock::time_point due = (paced_ ? deadline_ : frame.end - frame.busy) + period;
    paced_ = true;
    // At 60 Hz, ending 10 ms late keeps the past deadline; 20 ms late restarts from the end.
    deadline_ = frame.end - due >= period ? frame.end : due;
    return deadline_;
}

}  // namespace ot
