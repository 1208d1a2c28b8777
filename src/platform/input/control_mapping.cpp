/*
 * Turns a snapshot of one input device into steer, throttle and brake values, and merges several
 * such results into one. The functions keep no state, so a caller can map its devices separately,
 * collect the results in a list and pass that to combineControls.
 */
#include "platform/input/control_mapping.h"

#include <algorithm>
#include <cmath>

namespace ot {

namespace {

float direction(bool negative, bool positive) { return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f); }

}  // namespace

PlayerControls controlsFromKeyboard(const KeyboardState& keys) {
    const bool left = keys.held(Key::Left) || keys.held(Key::A);
    const bool right = keys.held(Key::Right) || keys.held(Key::D);
    const bool up = keys.held(Key::Up) || keys.held(Key::W);
    const bool down = keys.held(Key::Down) || keys.held(Key::S) || keys.held(Key::Space);
    return {direction(left, right), up ? 1.0f : 0.0f, down ? 1.0f : 0.0f};
}

PlayerControls controlsFromGamepad(const GamepadState& pad) {
    PlayerControls c;
    const float dpad = direction(pad.dpadLeft, pad.dpadRight);
    // The d-pad overrides the stick only while it gives a direction; left and right together
    // cancel to 0, and the stick counts again.
    c.steer = dpad != 0.0f ? dpad : applyDeadZone(pad.leftX, kStickDeadZone);
    c.throttle = std::max(applyDeadZone(pad.rightTrigger, kTriggerDeadZone), pad.buttonA ? 1.0f : 0.0f);
    c.brake = std::max(applyDeadZone(pad.leftTrigger, kTriggerDeadZone), pad.buttonB ? 1.0f : 0.0f);
    c.clamp();
    return c;
}

PlayerControls controlsFromTouch(const TouchButtons& buttons) {
    return {direction(buttons.steerLeft, buttons.steerRight), buttons.throttle ? 1.0f : 0.0f,
            buttons.brake ? 1.0f : 0.0f};
}

PlayerControls combineControls(std::span<const PlayerControls> devices) {
    PlayerControls out;
    for (const PlayerControls& d : devices) {
        // The strict comparison settles ties by list order: -1 followed by 1 stays -1.
        if (std::abs(d.steer) > std::abs(out.steer)) out.steer = d.steer;
        out.throttle = std::max(out.throttle, d.throttle);
        out.brake = std::max(out.brake, d.brake);
    }
    out.clamp();
    return out;
}

float applyDeadZone(float value, float deadZone) {
    // NaN from a broken driver reads as the centre.
    if (!(std::abs(value) > deadZone)) return 0.0f;
    // A stick at 0.6 with a dead zone of 0.2 gives 0.4 / 0.8 = 0.5.
    const float magnitude = std::min((std::abs(value) - deadZone) / (1.0f - deadZone), 1.0f);
    return value < 0.0f ? -magnitude : magnitude;
}

// -32768 / 32767 falls just below -1, hence the clamp.
float axisToUnit(int raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }

}  // namespace ot
