#pragma once
// Which keys and gamepad controls work each driving action, as data the
// player can change on the Settings screen. No SDL here: a key is the
// number of its physical position (the USB usage number SDL's scancodes
// use), a pad control one of the game controller's buttons or one
// direction of its sticks and triggers.
//
// Per action: up to kKeysPerAction keys and kPadPerAction pad controls; a
// slot holding 0 / PadControl::None is empty. The defaults:
//     steer left   Left, A          d-pad left, left stick left
//     steer right  Right, D         d-pad right, left stick right
//     throttle     Up, W            right trigger, A
//     brake        Down, S, Space   left trigger, B
//     pause        Esc              Start, Back
// Esc (and a phone's back key) always go back, whatever pause is bound to:
// binding pause to another key adds a way back, it never takes Esc away.
// The same key or pad control may work two actions (a clash): the player
// is shown it and decides; nothing is taken from the other action.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ot {

enum class DrivingAction : std::uint8_t { SteerLeft, SteerRight, Throttle, Brake, Pause };
inline constexpr std::array<DrivingAction, 5> kDrivingActions{
    DrivingAction::SteerLeft, DrivingAction::SteerRight, DrivingAction::Throttle, DrivingAction::Brake,
    DrivingAction::Pause};
// "SteerLeft", "SteerRight", "Throttle", "Brake", "Pause": stored names.
[[nodiscard]] std::string_view actionName(DrivingAction action);

// A physical key: SDL's scancode numbering (USB HID usage numbers); 0 none.
using KeyCode = std::uint16_t;
inline constexpr KeyCode kMaxKeyCode = 512;
// A key's name as SDL gives it ("Left", "Space", "W"), the same whatever
// the keyboard layout; empty for 0 or a number SDL has no name for.
[[nodiscard]] std::string keyName(KeyCode key);
// The key of a name keyName gives (case-insensitive); nullopt for others.
[[nodiscard]] std::optional<KeyCode> keyFromName(std::string_view name);
// The keys of the default bindings.
struct Key {
    static constexpr KeyCode A = 4;
    static constexpr KeyCode D = 7;
    static constexpr KeyCode S = 22;
    static constexpr KeyCode W = 26;
    static constexpr KeyCode Escape = 41;
    static constexpr KeyCode Space = 44;
    static constexpr KeyCode Right = 79;
    static constexpr KeyCode Left = 80;
    static constexpr KeyCode Down = 81;
    static constexpr KeyCode Up = 82;
};

// A gamepad button, or one direction of a stick or a trigger's pull.
enum class PadControl : std::uint8_t {
    None,
    A,
    B,
    X,
    Y,
    Back,
    Start,
    LeftShoulder,
    RightShoulder,
    LeftStickPress,
    RightStickPress,
    DpadUp,
    DpadDown,
    DpadLeft,
    DpadRight,
    LeftStickLeft,
    LeftStickRight,
    LeftStickUp,
    LeftStickDown,
    RightStickLeft,
    RightStickRight,
    RightStickUp,
    RightStickDown,
    LeftTrigger,
    RightTrigger,
    Count
};
// Held or not (buttons), against a stick's or trigger's travel.
[[nodiscard]] bool isPadButton(PadControl control);
// Stored name ("DpadLeft", "RightTrigger"); empty for None.
[[nodiscard]] std::string_view padControlName(PadControl control);
[[nodiscard]] std::optional<PadControl> padControlFromName(std::string_view name);
// What the screen shows: the pad's own marks ("A", "LT", "D-pad ←").
[[nodiscard]] std::string_view padControlLabel(PadControl control);

struct ActionBinding {
    static constexpr std::size_t kKeysPerAction = 3;
    static constexpr std::size_t kPadPerAction = 2;
    std::array<KeyCode, kKeysPerAction> keys{};
    std::array<PadControl, kPadPerAction> pad{};

    [[nodiscard]] bool hasKey(KeyCode key) const;
    [[nodiscard]] bool hasPad(PadControl control) const;
    bool operator==(const ActionBinding&) const = default;
};

struct ControlBindings {
    std::array<ActionBinding, kDrivingActions.size()> actions{};

    [[nodiscard]] static const ControlBindings& defaults();
    [[nodiscard]] ActionBinding& operator[](DrivingAction a) { return actions[static_cast<std::size_t>(a)]; }
    [[nodiscard]] const ActionBinding& operator[](DrivingAction a) const {
        return actions[static_cast<std::size_t>(a)];
    }
    bool operator==(const ControlBindings&) const = default;
};

// Actions that share a key (keyboard) or a pad control (pad) with another
// action, by action.
struct BindingClashes {
    std::array<bool, kDrivingActions.size()> keyboard{};
    std::array<bool, kDrivingActions.size()> pad{};
    [[nodiscard]] bool any() const;
};
[[nodiscard]] BindingClashes findClashes(const ControlBindings& bindings);

}  // namespace ot
