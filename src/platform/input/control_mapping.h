#pragma once
// Pure mappings from the state of each input device to the player's driving
// controls, and the rule that combines devices. No SDL here: the input
// system translates SDL's events into these states.
//
// Keyboard: Left/A and Right/D steer fully, Up/W hold the throttle, Down/S
// and Space hold the brake (at a standstill the car itself turns a held
// brake into reverse when it may reverse). Opposite keys held together
// cancel out.
// Gamepad: the left stick's X axis steers, with a dead zone around the
// centre and the rest rescaled to the full range; d-pad left/right steer
// fully; the right trigger is the throttle, the left trigger the brake; A
// holds the throttle and B the brake fully.
// Devices combine per axis: the strongest input wins, so a device at rest
// never cancels another one.

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/input/player_controls.h"

namespace ot {

enum class Key : std::uint8_t { Left, Right, Up, Down, A, D, W, S, Space, Count };

// The driving keys held down.
class KeyboardState {
public:
    KeyboardState() = default;
    KeyboardState(std::initializer_list<Key> keys) {
        for (Key k : keys) set(k, true);
    }
    void set(Key key, bool down) { held_.set(static_cast<std::size_t>(key), down); }
    [[nodiscard]] bool held(Key key) const { return held_.test(static_cast<std::size_t>(key)); }
    void releaseAll() { held_.reset(); }
    [[nodiscard]] bool any() const { return held_.any(); }

private:
    std::bitset<static_cast<std::size_t>(Key::Count)> held_;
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

[[nodiscard]] PlayerControls controlsFromKeyboard(const KeyboardState& keys);
[[nodiscard]] PlayerControls controlsFromGamepad(const GamepadState& pad);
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
