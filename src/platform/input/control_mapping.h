#pragma once
// Pure mappings from the state of each input device to the player's driving
// controls, and the rule that combines devices. No SDL here: the input
// system translates SDL's events into these states.
//
// The keys and pad controls of each action are the player's bindings
// (bindings.h; the defaults are listed there). A key or a pad button holds
// its action fully; a stick direction reads its travel past a dead zone
// around the centre, rescaled to the full range, and a trigger its pull
// past a small dead zone. Steering: the buttons of one side against those
// of the other (opposite ones held together cancel out) and, when they
// give no direction, the sticks the same way. Throttle and brake: the
// largest of their controls (at a standstill the car itself turns a held
// brake into reverse when it may reverse).
// Devices combine per axis: the strongest input wins, so a device at rest
// never cancels another one.

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/input/bindings.h"
#include "platform/input/player_controls.h"

namespace ot {

// The keys held down.
class KeyboardState {
public:
    KeyboardState() = default;
    KeyboardState(std::initializer_list<KeyCode> keys) {
        for (KeyCode k : keys) set(k, true);
    }
    // Keys past kMaxKeyCode are not held.
    void set(KeyCode key, bool down) {
        if (key < kMaxKeyCode) held_.set(key, down);
    }
    [[nodiscard]] bool held(KeyCode key) const { return key != 0 && key < kMaxKeyCode && held_.test(key); }
    void releaseAll() { held_.reset(); }
    [[nodiscard]] bool any() const { return held_.any(); }

private:
    std::bitset<kMaxKeyCode> held_;
};

// One gamepad as read from the device, before dead zones.
struct GamepadState {
    float leftX = 0.0f;         // -1 full left .. 1 full right
    float leftTrigger = 0.0f;   // 0 released .. 1 fully pulled
    float rightTrigger = 0.0f;  // 0 .. 1
    bool dpadLeft = false;
    bool dpadRight = false;
    bool buttonA = false;
    bool buttonB = false;
    float leftY = 0.0f;  // -1 up .. 1 down
    float rightX = 0.0f;
    float rightY = 0.0f;
    bool dpadUp = false;
    bool dpadDown = false;
    bool buttonX = false;
    bool buttonY = false;
    bool back = false;
    bool start = false;
    bool leftShoulder = false;
    bool rightShoulder = false;
    bool leftStickPress = false;
    bool rightStickPress = false;
};

// The on-screen touch buttons held by at least one pointer.
struct TouchButtons {
    bool steerLeft = false;
    bool steerRight = false;
    bool throttle = false;
    bool brake = false;
    bool operator==(const TouchButtons&) const = default;
};

// Share of the stick's travel around the centre that reads as 0.
inline constexpr float kStickDeadZone = 0.2f;
// Share of a trigger's travel that reads as released (worn triggers rest
// a little pulled).
inline constexpr float kTriggerDeadZone = 0.05f;

[[nodiscard]] PlayerControls controlsFromKeyboard(
    const KeyboardState& keys, const ControlBindings& bindings = ControlBindings::defaults());
[[nodiscard]] PlayerControls controlsFromGamepad(
    const GamepadState& pad, const ControlBindings& bindings = ControlBindings::defaults());
// How far `control` is worked, 0 .. 1, dead zones applied: a button 0 or 1.
[[nodiscard]] float padLevel(const GamepadState& pad, PadControl control);
[[nodiscard]] PlayerControls controlsFromTouch(const TouchButtons& buttons);

// Strongest per axis: the steer of the largest magnitude (the first of equal
// ones), the largest throttle and the largest brake.
[[nodiscard]] PlayerControls combineControls(std::span<const PlayerControls> devices);

// `value` with |value| <= deadZone as 0 and the rest rescaled so that the
// edge of the dead zone is 0 and full travel is still 1 (sign kept).
[[nodiscard]] float applyDeadZone(float value, float deadZone);
// A raw SDL axis reading (-32768 .. 32767) as -1 .. 1.
[[nodiscard]] float axisToUnit(int raw);

}  // namespace ot
