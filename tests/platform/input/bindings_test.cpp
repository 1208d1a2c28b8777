// The driving bindings: the defaults drive as the fixed keys always did,
// rebound keys and pad controls drive instead, names read back, and keys
// or pad controls shared by two actions are found.

#include "platform/input/bindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/input/control_mapping.h"

namespace ot {
namespace {

using A = DrivingAction;

// Keys are tried by a sample and pad controls by walking the enum, so a pad control added before
// Count is covered without touching this test.
TEST(Bindings, EveryKeyAndPadControlNameReadsBack) {
    for (KeyCode k : {Key::Left, Key::Space, Key::Escape, Key::W, KeyCode{59} /* F2 */}) {
        const std::string name = keyName(k);
        // Stops the test here rather than look up an empty name, which would only add a second,
        // less clear failure.
        ASSERT_FALSE(name.empty()) << k;
        EXPECT_EQ(keyFromName(name), k) << name;
    }
    EXPECT_EQ(keyName(Key::Left), "Left");
    // The lookup takes a lower-case spelling too, although keyName writes its names with a
    // capital.
    EXPECT_EQ(keyFromName("space"), Key::Space);
    for (const char* bad : {"", "NoSuchKey"}) EXPECT_FALSE(keyFromName(bad)) << bad;
    EXPECT_EQ(keyName(0), "");

    // Starts at 1, so value 0 is not expected to have a name or label, and stops before Count,
    // which is the end marker.
    for (int i = 1; i < static_cast<int>(PadControl::Count); ++i) {
        const auto control = static_cast<PadControl>(i);
        EXPECT_EQ(padControlFromName(padControlName(control)), control) << i;
        EXPECT_FALSE(padControlLabel(control).empty()) << i;
    }
    EXPECT_FALSE(padControlFromName("Turbo"));
    EXPECT_FALSE(padControlFromName(""));
}

// Assigning a list replaces the whole of it, so the default keys and pad controls of that action
// go. The lists not assigned here keep their defaults.
TEST(Bindings, ReboundKeysAndPadControlsDriveAndTheOldOnesNoLonger) {
    ControlBindings b = ControlBindings::defaults();
    b[A::SteerLeft].keys = {Key::A};
    b[A::SteerRight].keys = {Key::D};
    b[A::Throttle].keys = {Key::Space};
    b[A::Brake].keys = {Key::S};
    b[A::Throttle].pad = {PadControl::RightShoulder, PadControl::LeftStickUp};
    b[A::SteerLeft].pad = {PadControl::X};
    b[A::SteerRight].pad = {PadControl::RightStickRight};

    // Three keys are held but only Space is bound now, so a default that survived the change would
    // show up in steer.
    const PlayerControls space = controlsFromKeyboard({Key::Space, Key::Left, Key::Up}, b);
    EXPECT_FLOAT_EQ(space.throttle, 1.0f);
    EXPECT_FLOAT_EQ(space.brake, 0.0f);  // Space brakes no longer
    EXPECT_FLOAT_EQ(space.steer, 0.0f);  // nor does Left steer

    // The trigger is pulled here too, but the next line pulls it alone and gets 0, so this 1 comes
    // from the shoulder button.
    EXPECT_FLOAT_EQ(controlsFromGamepad({.rightTrigger = 1.0f, .rightShoulder = true}, b).throttle, 1.0f);
    EXPECT_FLOAT_EQ(controlsFromGamepad({.rightTrigger = 1.0f}, b).throttle, 0.0f);
    // Stick Y is negative when pushed up, so -1 is LeftStickUp at full travel.
    EXPECT_FLOAT_EQ(controlsFromGamepad({.leftY = -1.0f}, b).throttle, 1.0f);
    EXPECT_FLOAT_EQ(controlsFromGamepad({.rightX = 1.0f}, b).steer, 1.0f);
    EXPECT_FLOAT_EQ(controlsFromGamepad({.leftX = -1.0f}, b).steer, 0.0f);
    // A button steering one way beats a stick steering the other.
    EXPECT_FLOAT_EQ(controlsFromGamepad({.rightX = 1.0f, .buttonX = true}, b).steer, -1.0f);
}

// Each case edits a fresh copy of the defaults and lists the actions expected to clash, separately
// for keyboard and pad. With W on the brake, Throttle and Brake are flagged for the keyboard and
// nothing for the pad.
TEST(Bindings, KeysOrPadControlsSharedByTwoActionsClashOnBothRows) {
    struct Case {
        const char* label;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*change)(ControlBindings&);
        std::vector<A> keyboard;
        std::vector<A> pad;
    };
    const std::vector<Case> cases{
        {"the defaults", [](ControlBindings&) {}, {}, {}},
        {"W throttles and brakes",
         [](ControlBindings& b) { b[A::Brake].keys = {Key::W}; },
         {A::Throttle, A::Brake},
         {}},
        {"Space pauses too",
         [](ControlBindings& b) {
             b[A::Pause].keys = {Key::Escape, Key::Space};
         },
         {A::Brake, A::Pause},
         {}},
        {"A on the pad steers left and throttles",
         [](ControlBindings& b) { b[A::SteerLeft].pad = {PadControl::A}; },
         {},
         {A::SteerLeft, A::Throttle}},
        {"twice within one action is no clash",
         [](ControlBindings& b) {
             b[A::Pause].pad = {PadControl::Y, PadControl::Y};
         },
         {},
         {}},
    };
    for (const Case& c : cases) {
        ControlBindings b = ControlBindings::defaults();
        c.change(b);
        const BindingClashes clashes = findClashes(b);
        // Goes through every action, not just the listed ones, so a clash reported on an
        // uninvolved row fails as well.
        for (A action : kDrivingActions) {
            const auto i = static_cast<std::size_t>(action);
            // Turns the list into the expected flag. Name an action only once per list: twice
            // would count 2 and read as no clash.
            EXPECT_EQ(clashes.keyboard[i], std::ranges::count(c.keyboard, action) == 1)
                << c.label << " " << i;
            EXPECT_EQ(clashes.pad[i], std::ranges::count(c.pad, action) == 1) << c.label << " " << i;
        }
        EXPECT_EQ(clashes.any(), !c.keyboard.empty() || !c.pad.empty()) << c.label;
    }
}

}  // namespace
}  // namespace ot
