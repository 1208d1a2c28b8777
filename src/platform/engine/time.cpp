#include "platform/engine/time.h"

namespace ot {

int Time::beginFrame(double realDt) {
    if (realDt < 0.0) realDt = 0.0;
    unscaledDeltaTime_ = realDt;
    deltaTime_ = realDt * static_cast<double>(timeScale_);
    time_ += deltaTime_;
    realTime_ += realDt;
    ++frameCount_;
    accumulator_ += deltaTime_;
    // A tiny tolerance keeps 50 frames of 1/50 s from losing a step to
    // rounding.
    constexpr double step = kFixedDeltaTime;
    int steps = 0;
    while (accumulator_ + 1e-9 >= step) {
        if (steps == kMaxFixedStepsPerFrame) {
            // A long stall (or a huge time scale): drop the backlog instead
            // of spiralling. Counting it step by step could take for ever:
            // past 2^53 steps' worth, subtracting one step changes nothing.
            accumulator_ = 0.0;
            break;
        }
        accumulator_ -= step;
        ++steps;
    }
    if (accumulator_ < 0.0) accumulator_ = 0.0;
    return steps;
}

}  // namespace ot
