/*
 * Computes driving controls from device states without keeping any state of its own. Each device
 * has a function that turns its state, and for keyboard and gamepad the bindings, into steer,
 * throttle and brake; combineControls then merges the results. Gamepad readings pass through
 * padLevel, which applies the dead zones, so the states handed in must be raw. Steering is
 * negative to the left and positive to the right throughout.
 */
#include "platform/input/control_mapping.h"

#include <algorithm>
#include <cmath>

namespace ot {

namespace {

// Gives -1, 0 or 1; both sides held give 1 - 1 = 0.
float direction(bool negative, bool positive) { return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f); }

}  // namespace

// Empty slots hold key 0, which KeyboardState never reports as held. Left and A together still
// steer -1, since an action is either held or not, while Left and D cancel to 0.
PlayerControls controlsFromKeyboard(const KeyboardState& keys, const ControlBindings& bindings) {
    const auto holds = [&](DrivingAction action) {
        return std::ranges::any_of(bindings[action].keys, [&](KeyCode k) { return keys.held(k); });
    };
    return {direction(holds(DrivingAction::SteerLeft), holds(DrivingAction::SteerRight)),
            holds(DrivingAction::Throttle) ? 1.0f : 0.0f, holds(DrivingAction::Brake) ? 1.0f : 0.0f};
}

// A stick axis serves two controls, each reading its own half and 0 on the other. With leftX at
// -0.6 the dead zone of 0.2 leaves -0.5, so LeftStickLeft reads 0.5 and LeftStickRight 0. Vertical
// axes are negative upwards, hence the minus on the Up controls.
float padLevel(const GamepadState& pad, PadControl control) {
    const auto button = [](bool down) { return down ? 1.0f : 0.0f; };
    const auto stick = [](float v) { return applyDeadZone(v, kStickDeadZone); };
    switch (control) {
        case PadControl::None:
        case PadControl::Count:
            return 0.0f;
        case PadControl::A:
            return button(pad.buttonA);
        case PadControl::B:
            return button(pad.buttonB);
        case PadControl::X:
            return button(pad.buttonX);
        case PadControl::Y:
            return button(pad.buttonY);
        case PadControl::Back:
            return button(pad.back);
        case PadControl::Start:
            return button(pad.start);
        case PadControl::LeftShoulder:
            return button(pad.leftShoulder);
        case PadControl::RightShoulder:
            return button(pad.rightShoulder);
        case PadControl::LeftStickPress:
            return button(pad.leftStickPress);
        case PadControl::RightStickPress:
            return button(pad.rightStickPress);
        case PadControl::DpadUp:
            return button(pad.dpadUp);
        case PadControl::DpadDown:
            return button(pad.dpadDown);
        case PadControl::DpadLeft:
            return button(pad.dpadLeft);
        case PadControl::DpadRight:
            return button(pad.dpadRight);
        case PadControl::LeftStickLeft:
            return std::max(-stick(pad.leftX), 0.0f);
        case PadControl::LeftStickRight:
            return std::max(stick(pad.leftX), 0.0f);
        case PadControl::LeftStickUp:
            return std::max(-stick(pad.leftY), 0.0f);
        case PadControl::LeftStickDown:
            return std::max(stick(pad.leftY), 0.0f);
        case PadControl::RightStickLeft:
            return std::max(-stick(pad.rightX), 0.0f);
        case PadControl::RightStickRight:
            return std::max(stick(pad.rightX), 0.0f);
        case PadControl::RightStickUp:
            return std::max(-stick(pad.rightY), 0.0f);
        case PadControl::RightStickDown:
            return std::max(stick(pad.rightY), 0.0f);
        case PadControl::LeftTrigger:
            return applyDeadZone(pad.leftTrigger, kTriggerDeadZone);
        case PadControl::RightTrigger:
            return applyDeadZone(pad.rightTrigger, kTriggerDeadZone);
    }
    return 0.0f;
}

// Keeps button and analog levels apart because steering ranks them: with d-pad right held and the
// stick fully left, the result is 1 and the stick is ignored. Throttle and brake have no such
// ranking and take the larger level.
PlayerControls controlsFromGamepad(const GamepadState& pad, const ControlBindings& bindings) {
    // The strongest of an action's buttons, and of its sticks and triggers.
    struct Levels {
        float buttons = 0.0f;
        float analog = 0.0f;
        [[nodiscard]] float strongest() const { return std::max(buttons, analog); }
    };
    const auto levels = [&](DrivingAction action) {
        Levels l;
        for (PadControl control : bindings[action].pad) {
            // An empty slot counts as analog here, but its level is 0 and so changes nothing.
            float& slot = isPadButton(control) ? l.buttons : l.analog;
            slot = std::max(slot, padLevel(pad, control));
        }
        return l;
    };
    const Levels left = levels(DrivingAction::SteerLeft);
    const Levels right = levels(DrivingAction::SteerRight);
    PlayerControls c;
    const float buttons = right.buttons - left.buttons;
    // Button levels are exactly 0 or 1, so comparing with 0 is exact. Both sides held also give 0,
    // and then the sticks decide.
    c.steer = buttons != 0.0f ? buttons : right.analog - left.analog;
    c.throttle = levels(DrivingAction::Throttle).strongest();
    c.brake = levels(DrivingAction::Brake).strongest();
    c.clamp();
    return c;
}

PlayerControls controlsFromTouch(const TouchButtons& buttons) {
    return {direction(buttons.steerLeft, buttons.steerRight), buttons.throttle ? 1.0f : 0.0f,
            buttons.brake ? 1.0f : 0.0f};
}

// The strict comparison keeps the earlier of equally strong steers: 0.7 followed by -0.7 stays
// 0.7. The order of the devices therefore matters for ties.
PlayerControls combineControls(std::span<const PlayerControls> devices) {
    PlayerControls out;
    for (const PlayerControls& d : devices) {
        if (std::abs(d.steer) > std::abs(out.steer)) out.steer = d.steer;
        out.throttle = std::max(out.throttle, d.throttle);
        out.brake = std::max(out.brake, d.brake);
    }
    out.clamp();
    return out;
}

// With a dead zone of 0.2, 0.2 gives 0, 0.6 gives 0.4 / 0.8 = 0.5 and 1 gives 1, so there is no
// jump at the edge. The dead zone must be below 1, since 1 - deadZone is the divisor.
float applyDeadZone(float value, float deadZone) {
    // NaN from a broken driver reads as the centre.
    if (!(std::abs(value) > deadZone)) return 0.0f;
    const float magnitude = std::min((std::abs(value) - deadZone) / (1.0f - deadZone), 1.0f);
    return value < 0.0f ? -magnitude : magnitude;
}

// Dividing by 32767 makes full positive travel exactly 1; -32768 would come out just below -1,
// which the clamp corrects.
float axisToUnit(int raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }

}  // namespace ot
