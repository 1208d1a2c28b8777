#include "platform/render/render_scale.h"

#include <algorithm>
#include <cmath>

namespace ot {

AutoRenderScale::AutoRenderScale(int startPercent) : percent_(std::clamp(startPercent, kMin, kMax)) {}

double AutoRenderScale::budgetFor(int refreshHz, int frameCap) {
    int rate = refreshHz > 0 ? refreshHz : 60;
    if (frameCap > 0) rate = std::min(rate, frameCap);
    return 1.0 / rate;
}

int AutoRenderScale::addFrame(double seconds, double budgetSeconds) {
    if (!(seconds >= 0.0) || !(budgetSeconds > 0.0)) return percent_;
    constexpr double kWeight = 1.0 / kSmoothing;
    smoothed_ = smoothed_ == 0.0 ? seconds : smoothed_ + (seconds - smoothed_) * kWeight;
    ++framesSinceChange_;
    if (noPayLeft_ > 0) --noPayLeft_;
    // The last few frames at full size, followed closely: the average
    // above lags behind a scene that just became heavier.
    if (percent_ == kMax) fullSeconds_ = fullSeconds_ == 0.0 ? seconds : (fullSeconds_ + seconds) * 0.5;
    if (onTrial_ && framesSinceChange_ >= kJudgeFrames) {
        onTrial_ = false;
        if (smoothed_ >= fullSeconds_) {
            // Smaller was no faster: back to full size, and leave it there.
            noPayWait_ = noPayWait_ == 0 ? kNoPayWait : std::min(noPayWait_ * 2, kLongestNoPayWait);
            noPayLeft_ = noPayWait_;
            smoothed_ = fullSeconds_;
            percent_ = kMax;
            framesSinceChange_ = 0;
            lastWasRaise_ = false;
            ++didNotPay_;
            return percent_;
        }
    }
    if (framesSinceChange_ < kSettleFrames) return percent_;

    const double share = smoothed_ / budgetSeconds;
    if (share > kLowerAbove && percent_ > kMin && noPayLeft_ == 0 && !onTrial_) {
        // Where the time would meet the target, the cost going with the
        // square of the scale; a whole number of steps down, one at least.
        const double wanted = percent_ * std::sqrt(kTarget / share);
        int next = static_cast<int>(std::floor(wanted / kStep)) * kStep;
        next = std::clamp(std::min(next, percent_ - kStep), kMin, kMax);
        if (lastWasRaise_ && framesSinceChange_ < raiseWait_) raiseWait_ = std::min(raiseWait_ * 2, kLongestRaiseWait);
        // The average now stands for the smaller picture.
        smoothed_ *= static_cast<double>(next * next) / static_cast<double>(percent_ * percent_);
        onTrial_ = percent_ == kMax;
        percent_ = next;
        framesSinceChange_ = 0;
        lastWasRaise_ = false;
        ++lowered_;
        return percent_;
    }
    if (framesSinceChange_ >= raiseWait_) {
        if (percent_ < kMax) {
            const int next = std::min(percent_ + kStep, kMax);
            const double grown = static_cast<double>(next * next) / static_cast<double>(percent_ * percent_);
            if (share * grown < kTarget) {
                smoothed_ *= grown;
                percent_ = next;
                framesSinceChange_ = 0;
                lastWasRaise_ = true;
                ++raised_;
                return percent_;
            }
        }
        // Held for twice the wait: the edge, if there was one, has passed.
        if (framesSinceChange_ >= 2 * raiseWait_) raiseWait_ = kRaiseAfterFrames;
    }
    return percent_;
}

}  // namespace ot
