#pragma once
// The player's driving controls as held values: steer -1 (full left) to 1
// (full right), throttle and brake 0 to 1. Keyboard, gamepad and touch feed
// them in a window; headless, the console or the autopilot does. The
// player's car reads them every fixed step.

namespace ot {

struct PlayerControls {
    float steer = 0.0f;
    float throttle = 0.0f;
    float brake = 0.0f;

    void clamp() {
        steer = steer < -1.0f ? -1.0f : (steer > 1.0f ? 1.0f : steer);
        throttle = throttle < 0.0f ? 0.0f : (throttle > 1.0f ? 1.0f : throttle);
        brake = brake < 0.0f ? 0.0f : (brake > 1.0f ? 1.0f : brake);
    }
};

}  // namespace ot
