#pragma once
// The game clock. Game time advances by real frame time times the time
// scale; a time scale of 0 stops it (and with it every fixed step and every
// wait in game time). All values are seconds.

namespace ot {

class Time {
public:
    static constexpr float kFixedDeltaTime = 0.02f;  // one physics step of game time
    static constexpr int kMaxFixedStepsPerFrame = 8;

    [[nodiscard]] float timeScale() const { return timeScale_; }
    // Negative values are treated as 0.
    void setTimeScale(float s) { timeScale_ = s < 0.0f ? 0.0f : s; }

    // Scaled length of the current frame.
    [[nodiscard]] float deltaTime() const { return static_cast<float>(deltaTime_); }
    [[nodiscard]] float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
    [[nodiscard]] float fixedDeltaTime() const { return kFixedDeltaTime; }
    // Game time since the engine started.
    [[nodiscard]] double time() const { return time_; }
    // Real time since the engine started.
    [[nodiscard]] double realtimeSinceStartup() const { return realTime_; }
    [[nodiscard]] long long frameCount() const { return frameCount_; }
    [[nodiscard]] long long fixedStepCount() const { return fixedSteps_; }
    // How much of the next fixed step the clock already holds (0 to 1): the
    // renderer draws moving things that far past their last stepped pose.
    [[nodiscard]] float fixedStepAlpha() const { return static_cast<float>(accumulator_ / kFixedDeltaTime); }

    // Engine loop only: begins a frame of `realDt` seconds and returns how
    // many fixed steps it holds.
    int beginFrame(double realDt);
    void countFixedStep() { ++fixedSteps_; }

private:
    float timeScale_ = 1.0f;
    double deltaTime_ = 0.0;
    double unscaledDeltaTime_ = 0.0;
    double time_ = 0.0;
    double realTime_ = 0.0;
    double accumulator_ = 0.0;
    long long frameCount_ = 0;
    long long fixedSteps_ = 0;
};

}  // namespace ot
