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
        accumulator_ -= step;
        ++steps;
    }
    if (steps > kMaxFixedStepsPerFrame) {
        // A long stall: drop the backlog instead of spiralling.
        steps = kMaxFixedStepsPerFrame;
        accumulator_ = 0.0;
    }
    if (accumulator_ < 0.0) accumulator_ = 0.0;
    return steps;
}

}  // namespace ot
