// Devices to driving controls: keys, gamepad sticks, triggers and buttons,
// touch buttons, and the strongest-input-wins combination.

#include "platform/input/control_mapping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace ot {
namespace {

// The label names the failing row, since the tables are checked in loops.
void expectControls(const PlayerControls& actual, const PlayerControls& expected, const std::string& label) {
    EXPECT_NEAR(actual.steer, expected.steer, 1e-5f) << label;
    EXPECT_NEAR(actual.throttle, expected.throttle, 1e-5f) << label;
    EXPECT_NEAR(actual.brake, expected.brake, 1e-5f) << label;
}

TEST(ControlMapping, KeyboardKeysSteerDriveAndBrake) {
    struct Case {
        const char* label;
        KeyboardState keys;
        PlayerControls want;
    };
    // Expected values are steer, throttle and brake, with left negative. Opposite steering keys
    // add up to 0, but two keys for the same side still give -1 and not -2. The pedals are
    // independent, so both can be fully pressed at once.
    const std::vector<Case> cases{
        {"nothing held", {}, {0, 0, 0}},
        {"Left", {Key::Left}, {-1, 0, 0}},
        {"A", {Key::A}, {-1, 0, 0}},
        {"Right", {Key::Right}, {1, 0, 0}},
        {"D", {Key::D}, {1, 0, 0}},
        {"Left and Right cancel", {Key::Left, Key::Right}, {0, 0, 0}},
        {"A and Right cancel", {Key::A, Key::Right}, {0, 0, 0}},
        {"Left and A are one direction", {Key::Left, Key::A}, {-1, 0, 0}},
        {"Up", {Key::Up}, {0, 1, 0}},
        {"W", {Key::W}, {0, 1, 0}},
        {"Down", {Key::Down}, {0, 0, 1}},
        {"S", {Key::S}, {0, 0, 1}},
        {"Space", {Key::Space}, {0, 0, 1}},
        {"both pedals", {Key::Up, Key::Down}, {0, 1, 1}},
        {"steer while accelerating", {Key::D, Key::W}, {1, 1, 0}},
    };
    for (const Case& c : cases) expectControls(controlsFromKeyboard(c.keys), c.want, c.label);
}

TEST(ControlMapping, GamepadStickHasADeadZoneAndKeepsItsFullRange) {
    struct Case {
        const char* label;
        GamepadState pad;
        PlayerControls want;
    };
    // Undoes the rescaling from the dead zone's edge to full deflection. With a dead zone of 0.2,
    // say, this is 0.6, and (0.6 - 0.2) / (1 - 0.2) is 0.5 again.
    const float half = kStickDeadZone + (1.0f - kStickDeadZone) * 0.5f;
    const float halfTrigger = kTriggerDeadZone + (1.0f - kTriggerDeadZone) * 0.5f;
    // Fields not named in a row keep their defaults. Digital inputs override analogue ones: a
    // stick at 0.5 to the right with d-pad left gives -1, and a trigger at 0.3 with A held gives
    // 1. Both d-pad sides together cancel, and the stick counts again. The NaN row matters because
    // NaN fails every ordered comparison, so a plain range check could let it through.
    const std::vector<Case> cases{
        {"at rest", {}, {0, 0, 0}},
        {"stick inside the dead zone", {.leftX = kStickDeadZone * 0.9f}, {0, 0, 0}},
        {"stick on the dead zone's edge", {.leftX = -kStickDeadZone}, {0, 0, 0}},
        {"stick half way out of the dead zone", {.leftX = half}, {0.5f, 0, 0}},
        {"stick half way left", {.leftX = -half}, {-0.5f, 0, 0}},
        {"stick fully left", {.leftX = -1.0f}, {-1, 0, 0}},
        {"d-pad left steers fully", {.leftX = 0.5f, .dpadLeft = true}, {-1, 0, 0}},
        {"d-pad right steers fully", {.dpadRight = true}, {1, 0, 0}},
        {"both d-pad sides leave the stick",
         {.leftX = -1.0f, .dpadLeft = true, .dpadRight = true},
         {-1, 0, 0}},
        {"resting triggers",
         {.leftTrigger = kTriggerDeadZone, .rightTrigger = kTriggerDeadZone * 0.5f},
         {0, 0, 0}},
        {"right trigger half way", {.rightTrigger = halfTrigger}, {0, 0.5f, 0}},
        {"left trigger fully", {.leftTrigger = 1.0f}, {0, 0, 1}},
        {"A holds the throttle", {.rightTrigger = 0.3f, .buttonA = true}, {0, 1, 0}},
        {"B holds the brake", {.buttonB = true}, {0, 0, 1}},
        {"a broken axis reads as centred", {.leftX = std::numeric_limits<float>::quiet_NaN()}, {0, 0, 0}},
    };
    for (const Case& c : cases) expectControls(controlsFromGamepad(c.pad), c.want, c.label);
}

TEST(ControlMapping, RawAxisReadingsCoverMinusOneToOne) {
    // The raw range is not symmetrical: -32768 / 32767 would be slightly below -1, yet both ends
    // have to come out as exactly one.
    EXPECT_FLOAT_EQ(axisToUnit(-32768), -1.0f);
    EXPECT_FLOAT_EQ(axisToUnit(32767), 1.0f);
    EXPECT_FLOAT_EQ(axisToUnit(0), 0.0f);
    // The tolerance accepts a divisor of 32767 or 32768, as 16384 / 32767 is about 0.500015.
    EXPECT_NEAR(axisToUnit(16384), 0.5f, 1e-4f);
}

TEST(ControlMapping, TouchButtonsHoldFullValues) {
    expectControls(controlsFromTouch({}), {0, 0, 0}, "none");
    expectControls(controlsFromTouch({.steerLeft = true, .throttle = true}), {-1, 1, 0}, "left and throttle");
    expectControls(controlsFromTouch({.steerRight = true, .brake = true}), {1, 0, 1}, "right and brake");
    // Both steering buttons cancel, just as opposite keys do.
    expectControls(controlsFromTouch({.steerLeft = true, .steerRight = true}), {0, 0, 0},
                   "both steer buttons");
}

TEST(ControlMapping, TheStrongestInputPerAxisWins) {
    struct Case {
        const char* label;
        std::vector<PlayerControls> devices;
        PlayerControls want;
    };
    // Steering is chosen by size and keeps its sign, so -0.7 beats 0.4. Each pedal is chosen on
    // its own: from (0.2, 0.9) and (0.6, 0.1) come throttle 0.6 and brake 0.9, one from each
    // device. Nothing is summed, so using two devices at once cannot go beyond full range, and an
    // empty list gives all zeros.
    const std::vector<Case> cases{
        {"no device", {}, {0, 0, 0}},
        {"a resting gamepad leaves the keyboard", {{-1, 1, 0}, {0, 0, 0}}, {-1, 1, 0}},
        {"a resting keyboard leaves the gamepad", {{0, 0, 0}, {-0.3f, 0.4f, 0.2f}}, {-0.3f, 0.4f, 0.2f}},
        {"the larger steer wins, either side", {{0.4f, 0, 0}, {-0.7f, 0, 0}}, {-0.7f, 0, 0}},
        {"pedals take the largest", {{0, 0.2f, 0.9f}, {0, 0.6f, 0.1f}}, {0, 0.6f, 0.9f}},
        {"axes mix across devices", {{1, 0, 0}, {0, 0, 1}, {0, 0.5f, 0}}, {1, 0.5f, 1}},
    };
    for (const Case& c : cases) expectControls(combineControls(c.devices), c.want, c.label);
}

}  // namespace
}  // namespace ot
