/*
 * Backs the binding data with its lookups: pad control names and labels come from one table, key
 * names from SDL, and the default bindings are built once on first use. Names are looked up in
 * both directions, and whatever has no name gives an empty string or nullopt instead of an error.
 * The membership tests never match an empty slot, and the clash search is built on them, so two
 * actions that both have free slots do not clash over those.
 */
#include "platform/input/bindings.h"

#include <SDL.h>

#include <algorithm>
#include <string>

namespace ot {

namespace {

// The header writes key numbers as plain integers to stay free of SDL; the build stops here if one
// of them differs from SDL's scancode.
static_assert(Key::A == SDL_SCANCODE_A && Key::D == SDL_SCANCODE_D && Key::S == SDL_SCANCODE_S &&
              Key::W == SDL_SCANCODE_W && Key::Escape == SDL_SCANCODE_ESCAPE &&
              Key::Space == SDL_SCANCODE_SPACE && Key::Right == SDL_SCANCODE_RIGHT &&
              Key::Left == SDL_SCANCODE_LEFT && Key::Down == SDL_SCANCODE_DOWN && Key::Up == SDL_SCANCODE_UP);
// KeyboardState sizes its bitset by kMaxKeyCode, so the limit has to match SDL's whole scancode
// range.
static_assert(kMaxKeyCode == SDL_NUM_SCANCODES);

struct PadRow {
    PadControl control;
    std::string_view name;
    std::string_view label;
};

// padControlFromName compares with the middle column, so renaming an entry there makes bindings
// stored under the old name unreadable. The last column is only shown and may change freely.
constexpr PadRow kPadRows[] = {
    {PadControl::A, "A", "A"},
    {PadControl::B, "B", "B"},
    {PadControl::X, "X", "X"},
    {PadControl::Y, "Y", "Y"},
    {PadControl::Back, "Back", "Back"},
    {PadControl::Start, "Start", "Start"},
    {PadControl::LeftShoulder, "LeftShoulder", "LB"},
    {PadControl::RightShoulder, "RightShoulder", "RB"},
    {PadControl::LeftStickPress, "LeftStickPress", "L3"},
    {PadControl::RightStickPress, "RightStickPress", "R3"},
    {PadControl::DpadUp, "DpadUp", "D-pad \xE2\x86\x91"},
    {PadControl::DpadDown, "DpadDown", "D-pad \xE2\x86\x93"},
    {PadControl::DpadLeft, "DpadLeft", "D-pad \xE2\x86\x90"},
    {PadControl::DpadRight, "DpadRight", "D-pad \xE2\x86\x92"},
    {PadControl::LeftStickLeft, "LeftStickLeft", "LS \xE2\x86\x90"},
    {PadControl::LeftStickRight, "LeftStickRight", "LS \xE2\x86\x92"},
    {PadControl::LeftStickUp, "LeftStickUp", "LS \xE2\x86\x91"},
    {PadControl::LeftStickDown, "LeftStickDown", "LS \xE2\x86\x93"},
    {PadControl::RightStickLeft, "RightStickLeft", "RS \xE2\x86\x90"},
    {PadControl::RightStickRight, "RightStickRight", "RS \xE2\x86\x92"},
    {PadControl::RightStickUp, "RightStickUp", "RS \xE2\x86\x91"},
    {PadControl::RightStickDown, "RightStickDown", "RS \xE2\x86\x93"},
    {PadControl::LeftTrigger, "LeftTrigger", "LT"},
    {PadControl::RightTrigger, "RightTrigger", "RT"},
};
// None has no row and Count is one past the last control: 25 - 1 = 24 rows. Adding a control to
// the enum without a row stops the build.
static_assert(std::size(kPadRows) == static_cast<std::size_t>(PadControl::Count) - 1);

// Null for None, Count and values outside the enum; the callers turn that into an empty view.
const PadRow* padRow(PadControl control) {
    for (const PadRow& r : kPadRows)
        if (r.control == control) return &r;
    return nullptr;
}

// Slots not listed stay value-initialised, which means empty: steering left fills two of its three
// key slots and the third remains 0.
ControlBindings makeDefaults() {
    ControlBindings b;
    b[DrivingAction::SteerLeft] = {{Key::Left, Key::A}, {PadControl::DpadLeft, PadControl::LeftStickLeft}};
    b[DrivingAction::SteerRight] = {{Key::Right, Key::D},
                                    {PadControl::DpadRight, PadControl::LeftStickRight}};
    b[DrivingAction::Throttle] = {{Key::Up, Key::W}, {PadControl::RightTrigger, PadControl::A}};
    b[DrivingAction::Brake] = {{Key::Down, Key::S, Key::Space}, {PadControl::LeftTrigger, PadControl::B}};
    b[DrivingAction::Pause] = {{Key::Escape}, {PadControl::Start, PadControl::Back}};
    return b;
}

}  // namespace

std::string_view actionName(DrivingAction action) {
    switch (action) {
        case DrivingAction::SteerLeft:
            return "SteerLeft";
        case DrivingAction::SteerRight:
            return "SteerRight";
        case DrivingAction::Throttle:
            return "Throttle";
        case DrivingAction::Brake:
            return "Brake";
        case DrivingAction::Pause:
            return "Pause";
    }
    // Reached only by a value that is no enumerator, such as a number cast to the type.
    return "";
}

// SDL gives an empty string, not null, for a scancode without a name. Key capture relies on the
// empty result to turn down keys that could not be stored by name.
std::string keyName(KeyCode key) {
    if (key == 0 || key >= kMaxKeyCode) return {};
    return SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
}

std::optional<KeyCode> keyFromName(std::string_view name) {
    if (name.empty()) return std::nullopt;
    // SDL wants a zero-terminated string, which a string_view need not be, hence the copy.
    const SDL_Scancode code = SDL_GetScancodeFromName(std::string(name).c_str());
    if (code == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    return static_cast<KeyCode>(code);
}

// Depends on the order of the enum: buttons stand before LeftStickLeft, sticks and triggers from
// there on. A new button must be inserted ahead of LeftStickLeft or it is treated as analog.
bool isPadButton(PadControl control) {
    return control != PadControl::None && control < PadControl::LeftStickLeft;
}

std::string_view padControlName(PadControl control) {
    const PadRow* r = padRow(control);
    return r ? r->name : std::string_view{};
}

// Exact match, case included, unlike keyFromName.
std::optional<PadControl> padControlFromName(std::string_view name) {
    for (const PadRow& r : kPadRows)
        if (r.name == name) return r.control;
    return std::nullopt;
}

std::string_view padControlLabel(PadControl control) {
    const PadRow* r = padRow(control);
    return r ? r->label : std::string_view{};
}

// Free slots hold 0, so without the first test key 0 would be found in every action that has one.
bool ActionBinding::hasKey(KeyCode key) const {
    return key != 0 && std::find(keys.begin(), keys.end(), key) != keys.end();
}

bool ActionBinding::hasPad(PadControl control) const {
    return control != PadControl::None && std::find(pad.begin(), pad.end(), control) != pad.end();
}

const ControlBindings& ControlBindings::defaults() {
    static const ControlBindings kDefaults = makeDefaults();
    return kDefaults;
}

bool BindingClashes::any() const {
    return std::ranges::any_of(keyboard, [](bool b) { return b; }) ||
           std::ranges::any_of(pad, [](bool b) { return b; });
}

// Compares each pair of actions once and marks both sides. If Throttle (index 2) is given Space
// while Brake (index 3) keeps it, keyboard[2] and keyboard[3] become true. The default bindings
// give no clash.
BindingClashes findClashes(const ControlBindings& bindings) {
    BindingClashes out;
    for (std::size_t i = 0; i < bindings.actions.size(); ++i) {
        for (std::size_t j = i + 1; j < bindings.actions.size(); ++j) {
            const ActionBinding& a = bindings.actions[i];
            const ActionBinding& b = bindings.actions[j];
            if (std::ranges::any_of(a.keys, [&](KeyCode k) { return b.hasKey(k); }))
                out.keyboard[i] = out.keyboard[j] = true;
            if (std::ranges::any_of(a.pad, [&](PadControl p) { return b.hasPad(p); }))
                out.pad[i] = out.pad[j] = true;
        }
    }
    return out;
}

}  // namespace ot
