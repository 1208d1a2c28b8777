#pragma once
// How large the 3D scene is drawn, as a share of the window's pixels in
// each direction (the interface is always drawn at full size): a fixed
// percentage from 50 to 100, or "auto", which follows how long the frames
// take, as phone games do.
//
// AutoRenderScale is the automatic mode's choice, fed with the time each
// frame's work took (game logic and drawing, no sleeping or waiting for the
// display). It keeps a smoothed frame time (an exponential average over
// about kSmoothing frames) and assumes that a frame's cost goes with the
// pixels drawn, the square of the scale:
//  - when the smoothed time is over kLowerAbove of the budget, it lowers
//    the scale at once to where the time would be kTarget of the budget
//    (at least one step of kStep, never below kMin), and waits
//    kSettleFrames before it judges again;
//  - when the time one step higher would still be under kTarget of the
//    budget and the scale has held for kRaiseAfterFrames, it raises it by
//    one step (never above kMax).
// The gap between the two thresholds is the hysteresis: a raise lands
// below the point that would lower it again. A raise that has to be taken
// back before the scale held as long as the wait doubles the wait before
// the next raise (up to kLongestRaiseWait frames), so a scene that sits on
// the edge does not flicker between two sizes; a scale that then holds for
// twice the wait puts it back to kRaiseAfterFrames.
//
// Lowering has to pay: stretching the smaller picture over the window has
// a cost of its own (small on a graphics card, larger than the saving on a
// software renderer). When, kJudgeFrames after lowering from full size,
// the smoothed time is no less than the last frames at full size took
// (those, not the lagging average), the scale goes back
// to full size and is not lowered again for kNoPayWait frames (doubled
// each time it is found not to pay, up to kLongestNoPayWait).
//
// The budget is one frame of the display's refresh (60 Hz when unknown),
// or of the player's frame cap when that is lower.

// The setting itself is PlayerSettings::renderScale.

namespace ot {

class AutoRenderScale {
public:
    static constexpr int kMin = 50;
    static constexpr int kMax = 100;
    static constexpr int kStep = 5;
    static constexpr double kLowerAbove = 0.7;
    static constexpr double kTarget = 0.6;
    static constexpr int kSmoothing = 8;
    static constexpr int kSettleFrames = 12;
    static constexpr int kRaiseAfterFrames = 60;
    static constexpr int kLongestRaiseWait = 960;
    static constexpr int kJudgeFrames = 24;
    static constexpr int kNoPayWait = 600;
    static constexpr int kLongestNoPayWait = 9600;

    explicit AutoRenderScale(int startPercent = kMax);

    // One frame's work, in seconds, against a budget in seconds. Returns
    // the scale for the next frame, in percent.
    int addFrame(double seconds, double budgetSeconds);

    [[nodiscard]] int percent() const { return percent_; }
    // The smoothed frame time, seconds (0 before the first frame).
    [[nodiscard]] double smoothedSeconds() const { return smoothed_; }
    // How often the scale went down and up so far, and how often lowering
    // was found not to pay.
    [[nodiscard]] int lowered() const { return lowered_; }
    [[nodiscard]] int raised() const { return raised_; }
    [[nodiscard]] int didNotPay() const { return didNotPay_; }

    // The frame budget for a display of `refreshHz` (0: unknown, taken as
    // 60) and a frame cap (0: none).
    [[nodiscard]] static double budgetFor(int refreshHz, int frameCap);

private:
    int percent_;
    double smoothed_ = 0.0;
    int framesSinceChange_ = 0;
    int raiseWait_ = kRaiseAfterFrames;
    bool lastWasRaise_ = false;
    // The time of the last frames at full size, and whether the scale is
    // on trial below it.
    double fullSeconds_ = 0.0;
    bool onTrial_ = false;
    int noPayWait_ = 0, noPayLeft_ = 0;
    int lowered_ = 0, raised_ = 0, didNotPay_ = 0;
};

}  // namespace ot
