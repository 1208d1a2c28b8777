// The on-screen touch controls: which canvas points hold which button, and
// when the buttons are on screen.

#include "platform/input/touch_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine_test_support.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_settings.h"

namespace ot {
namespace {

// Used only in failure messages; names the held buttons in a fixed order, or none.
std::string describe(const TouchButtons& b) {
    std::string s;
    if (b.steerLeft) s += "left ";
    if (b.steerRight) s += "right ";
    if (b.throttle) s += "throttle ";
    if (b.brake) s += "brake ";
    return s.empty() ? "none" : s;
}

// touchButtonsAt takes a layout and points in canvas units, so the rules for hits can be checked
// without a scene or an engine.
TEST(TouchLayout, CanvasPointsHoldTheButtonsUnderThem) {
    const TouchLayout l = TouchLayout::standard();
    const auto centre = [](const Rect& r) { return CanvasPoint{r.x + r.width / 2, r.y + r.height / 2}; };
    struct Case {
        const char* label;
        std::vector<CanvasPoint> points;
        TouchButtons want;
    };
    // A button owns its left and top edges but not its right and bottom ones: with x 100 and width
    // 200 it holds 100 up to just below 300. Two points on one button count as one press. Both
    // steer buttons may be held at once, as the result reports what is touched and does not
    // choose.
    const std::vector<Case> cases{
        {"no pointer", {}, {}},
        {"centre of steer left", {centre(l.steerLeft)}, {.steerLeft = true}},
        {"centre of steer right", {centre(l.steerRight)}, {.steerRight = true}},
        {"centre of the throttle", {centre(l.throttle)}, {.throttle = true}},
        {"centre of the brake", {centre(l.brake)}, {.brake = true}},
        {"top-left corner is inside", {{l.steerLeft.x, l.steerLeft.y}}, {.steerLeft = true}},
        {"right edge is outside", {{l.throttle.x + l.throttle.width, l.throttle.y + 10}}, {}},
        {"bottom edge is outside", {{l.brake.x + 10, l.brake.y + l.brake.height}}, {}},
        {"just inside the bottom-right corner",
         {{l.steerRight.x + l.steerRight.width - 0.5f, l.steerRight.y + l.steerRight.height - 0.5f}},
         {.steerRight = true}},
        {"between the steer buttons",
         {{(l.steerLeft.x + l.steerLeft.width + l.steerRight.x) / 2, centre(l.steerLeft).y}},
         {}},
        {"between the pedals", {{(l.brake.x + l.brake.width + l.throttle.x) / 2, centre(l.throttle).y}}, {}},
        {"above the buttons", {{centre(l.steerLeft).x, l.steerLeft.y - 1}}, {}},
        {"middle of the screen", {{960, 540}}, {}},
        {"off the canvas", {{-20, 1100}}, {}},
        {"two fingers: steer and throttle",
         {centre(l.steerRight), centre(l.throttle)},
         {.steerRight = true, .throttle = true}},
        {"two fingers on one button", {centre(l.brake), {l.brake.x + 1, l.brake.y + 1}}, {.brake = true}},
        {"fingers on both steer buttons",
         {centre(l.steerLeft), centre(l.steerRight)},
         {.steerLeft = true, .steerRight = true}},
    };
    for (const Case& c : cases) {
        const TouchButtons got = touchButtonsAt(l, c.points);
        EXPECT_EQ(got, c.want) << c.label << ": got " << describe(got);
    }
}

TEST(TouchLayout, ButtonsSitInTheBottomCornersApart) {
    const TouchLayout l = TouchLayout::standard();
    for (const Rect& r : {l.steerLeft, l.steerRight, l.throttle, l.brake}) {
        EXPECT_GT(r.y, Widget::kCanvasHeight / 2);
        EXPECT_LE(r.y + r.height, Widget::kCanvasHeight);
    }
    // Read together, these fix the order from left to right: steer left, steer right, brake,
    // throttle. The strict comparisons leave a gap between neighbours, so no point can hold two
    // buttons.
    EXPECT_LT(l.steerLeft.x + l.steerLeft.width, l.steerRight.x);
    EXPECT_LT(l.steerRight.x + l.steerRight.width, Widget::kCanvasWidth / 2);
    EXPECT_GT(l.brake.x, Widget::kCanvasWidth / 2);
    EXPECT_LT(l.brake.x + l.brake.width, l.throttle.x);
    EXPECT_LE(l.throttle.x + l.throttle.width, Widget::kCanvasWidth);
}

// Builds a scene through the engine and lets frames drive the controls. A change to the scheme or
// the car is followed by a frame, since visibility is worked out there.
class TouchControlsScene : public test::EngineTest {
protected:
    // A scene with the touch controls and, optionally, a player car.
    void build(bool withPlayerCar) {
        loadNow("touch", [withPlayerCar](Scene& s) {
            TouchControls::create(s, 100);
            if (!withPlayerCar) return;
            auto& car = s.createObject("Player").addComponent<CarController>();
            car.isPlayerVehicle = true;
        });
    }
    Scene& scene() { return *engine_.scenes().activeScene(); }
    // Dereferences the lookup, so it may be used only while the controls exist; the test that
    // destroys them calls TouchControls::of itself.
    TouchControls& controls() { return *TouchControls::of(scene()); }
    bool buttonsActive() {
        for (const char* name : {TouchControls::kSteerLeftName, TouchControls::kSteerRightName,
                                 TouchControls::kThrottleName, TouchControls::kBrakeName}) {
            // Each button is looked up by its path below the controls' object. A missing one fails
            // the test and also ends the loop, so false means that at least one button is not
            // active.
            GameObject* o = scene().findByPath(std::string(TouchControls::kObjectName) + "/" + name);
            EXPECT_NE(o, nullptr) << name;
            if (!o || !o->activeInHierarchy()) return false;
        }
        return true;
    }
};

TEST_F(TouchControlsScene, ShownOnlyForTheMobileSchemeWithAPlayerCar) {
    build(/*withPlayerCar*/ true);
    ASSERT_NE(TouchControls::of(scene()), nullptr);
    EXPECT_EQ(scene().find(TouchControls::kObjectName)->getComponent<Canvas>()->sortOrder, 100);
    engine_.frame(test::kFrame);
    EXPECT_FALSE(controls().shown());  // the keyboard scheme
    EXPECT_FALSE(buttonsActive());

    VehicleSettings::of(scene()).controlScheme = ControlScheme::Mobile;
    engine_.frame(test::kFrame);
    EXPECT_TRUE(controls().shown());
    EXPECT_TRUE(buttonsActive());

    // The car stays in the scene but is switched off. An inactive player car must count as none,
    // so the buttons go away although the scheme is still Mobile.
    scene().find("Player")->setActive(false);
    engine_.frame(test::kFrame);
    EXPECT_FALSE(controls().shown());
    EXPECT_FALSE(buttonsActive());
}

TEST_F(TouchControlsScene, HiddenWithoutAPlayerCar) {
    build(/*withPlayerCar*/ false);
    VehicleSettings::of(scene()).controlScheme = ControlScheme::Mobile;
    engine_.frame(test::kFrame);
    EXPECT_FALSE(controls().shown());
    EXPECT_FALSE(buttonsActive());
}

TEST_F(TouchControlsScene, HeldButtonsLookPressedAndNothingIsHeldWhileHidden) {
    build(/*withPlayerCar*/ true);
    VehicleSettings::of(scene()).controlScheme = ControlScheme::Mobile;
    engine_.frame(test::kFrame);
    TouchControls& c = controls();
    c.setPressed({.steerLeft = true, .throttle = true});
    // No frame runs between setPressed and these checks, so the alpha has to change in the call
    // itself.
    EXPECT_FLOAT_EQ(c.steerLeft->color.a, TouchControls::kPressedAlpha);
    EXPECT_FLOAT_EQ(c.throttle->color.a, TouchControls::kPressedAlpha);
    EXPECT_FLOAT_EQ(c.steerRight->color.a, TouchControls::kIdleAlpha);
    EXPECT_FLOAT_EQ(c.brake->color.a, TouchControls::kIdleAlpha);

    VehicleSettings::of(scene()).controlScheme = ControlScheme::Keyboard;
    engine_.frame(test::kFrame);
    // Hiding must drop held buttons. Otherwise steer left and the throttle would still be held
    // after the switch to the keyboard.
    EXPECT_EQ(c.pressed(), TouchButtons{});
    EXPECT_FLOAT_EQ(c.steerLeft->color.a, TouchControls::kIdleAlpha);
    // Hidden controls must refuse new presses too, not just let go of old ones.
    c.setPressed({.brake = true});
    EXPECT_EQ(c.pressed(), TouchButtons{});
}

TEST_F(TouchControlsScene, ForgottenOnceDestroyed) {
    build(/*withPlayerCar*/ false);
    scene().destroy(*scene().find(TouchControls::kObjectName));
    // The lookup is checked after a frame, by which time the destroy call must have taken effect.
    // It then has to give null and not a pointer to the destroyed component.
    engine_.frame(test::kFrame);
    EXPECT_EQ(TouchControls::of(scene()), nullptr);
}

}  // namespace
}  // namespace ot
