// The input system fed with SDL events built here (no window, no device):
// keys, focus loss, back presses, gamepads, the mouse and fingers on the
// touch controls, and handing the controls over to the autopilot.

#include "platform/input/input_system.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/engine/engine_test_support.h"
#include "platform/input/touch_controls.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_settings.h"

namespace ot {
namespace {

// SDL_Event is a union, so it is zeroed whole before the type is set. Whatever a builder below
// does not fill in therefore reads as 0, not as leftover memory.
SDL_Event blank(Uint32 type) {
    SDL_Event e;
    SDL_zero(e);
    e.type = type;
    return e;
}

// Only the scancode is filled in, the key's place on the keyboard; the layout-dependent key symbol
// stays 0. SDL marks the key-downs it sends while a key is held with repeat.
SDL_Event key(bool down, SDL_Scancode code, bool repeat = false) {
    SDL_Event e = blank(down ? SDL_KEYDOWN : SDL_KEYUP);
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat ? 1 : 0;
    e.key.keysym.scancode = code;
    return e;
}

SDL_Event focusLost() {
    SDL_Event e = blank(SDL_WINDOWEVENT);
    e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    return e;
}

// Sticks run from -32768 to 32767 and triggers from 0 to 32767. The pad is named by its instance
// id, which need not belong to a real device.
SDL_Event padAxis(SDL_JoystickID pad, SDL_GameControllerAxis axis, Sint16 value) {
    SDL_Event e = blank(SDL_CONTROLLERAXISMOTION);
    e.caxis.which = pad;
    e.caxis.axis = static_cast<Uint8>(axis);
    e.caxis.value = value;
    return e;
}

SDL_Event padButton(SDL_JoystickID pad, SDL_GameControllerButton button, bool down) {
    SDL_Event e = blank(down ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP);
    e.cbutton.which = pad;
    e.cbutton.button = static_cast<Uint8>(button);
    e.cbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    return e;
}

SDL_Event padRemoved(SDL_JoystickID pad) {
    SDL_Event e = blank(SDL_CONTROLLERDEVICEREMOVED);
    e.cdevice.which = pad;
    return e;
}

// Mouse coordinates in window units.
SDL_Event mouseButton(bool down, float x, float y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
    SDL_Event e = blank(down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP);
    // A real mouse is 0 here; SDL_TOUCH_MOUSEID marks mouse events that SDL makes up from a
    // finger.
    e.button.which = which;
    e.button.button = button;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    // SDL's mouse events carry whole numbers, so the fraction is cut off. Aim well inside a
    // button, not at its edge.
    e.button.x = static_cast<Sint32>(x);
    e.button.y = static_cast<Sint32>(y);
    return e;
}

// The event's button state stays 0, so a drag works only if the input system remembers the earlier
// press by itself.
SDL_Event mouseMotion(float x, float y) {
    SDL_Event e = blank(SDL_MOUSEMOTION);
    e.motion.x = static_cast<Sint32>(x);
    e.motion.y = static_cast<Sint32>(y);
    return e;
}

// Finger coordinates normalised to the window (0..1).
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 1) {
    SDL_Event e = blank(type);
    // Tells real touch devices from SDL_MOUSE_TOUCHID, under which SDL reports touches made up
    // from the mouse.
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// Tests send a frame's events through send() and then read the result from the engine: the
// controls, back presses and interruptions. Keys, pads and pointers stay held from one send() to
// the next until an event lets go of them, so later steps of a test build on earlier ones.
class Input : public test::EngineTest {
protected:
    // Hands the events out as the window does, then ends the frame's input.
    void send(std::initializer_list<SDL_Event> events) {
        // EXPECT and not ASSERT, so that a failure still lets the frame's input be finished below.
        for (const SDL_Event& e : events) EXPECT_FALSE(input_.onEvent(e));
        input_.afterEvents();
    }
    // Returns a copy. A test that wants to write the controls has to go through engine_.controls()
    // itself.
    [[nodiscard]] PlayerControls controls() { return engine_.controls(); }
    [[nodiscard]] bool logged(const std::string& text) {
        // Searches the whole log, whatever the entry's level, for a part of the message.
        for (const auto& e : engine_.log().entries())
            if (e.message.find(text) != std::string::npos) return true;
        return false;
    }

    // A scene whose player car uses the touch controls, with them shown.
    void mobileScene() {
        loadNow("race", [](Scene& s) {
            TouchControls::create(s, 100);
            s.createObject("Player").addComponent<CarController>().isPlayerVehicle = true;
            VehicleSettings::of(s).controlScheme = ControlScheme::Mobile;
        });
        // The scheme was chosen while the scene was being built; a frame runs before the controls
        // are expected to be shown.
        engine_.frame(test::kFrame);
        // A failed ASSERT in a helper leaves only the helper, so the calling test would still go
        // on.
        ASSERT_TRUE(TouchControls::of(*engine_.scenes().activeScene())->shown());
    }

    // Being a member of the derived class, it is built after the engine it is given and destroyed
    // before it.
    InputSystem input_{engine_};
};

// Steering adds up what is held: left gives -1, right gives 1, both give 0. Two keys of the same
// action count once, and the action lasts until the last of them is up.
TEST_F(Input, KeysHoldTheirControlsUntilReleased) {
    send({key(true, SDL_SCANCODE_LEFT), key(true, SDL_SCANCODE_W)});
    EXPECT_FLOAT_EQ(controls().steer, -1.0f);
    EXPECT_FLOAT_EQ(controls().throttle, 1.0f);
    send({key(true, SDL_SCANCODE_LEFT, /*repeat*/ true)});
    EXPECT_FLOAT_EQ(controls().steer, -1.0f);
    send({key(false, SDL_SCANCODE_LEFT), key(true, SDL_SCANCODE_D), key(true, SDL_SCANCODE_SPACE)});
    EXPECT_FLOAT_EQ(controls().steer, 1.0f);
    EXPECT_FLOAT_EQ(controls().brake, 1.0f);
    send({key(true, SDL_SCANCODE_RIGHT), key(false, SDL_SCANCODE_D)});
    EXPECT_FLOAT_EQ(controls().steer, 1.0f);  // Right still held
    // F5 has no part in driving, so of these two only Left matters. It joins the Right still held:
    // -1 + 1 = 0.
    send({key(true, SDL_SCANCODE_F5), key(true, SDL_SCANCODE_LEFT)});
    EXPECT_FLOAT_EQ(controls().steer, 0.0f);  // Left and Right
}

TEST_F(Input, LosingFocusReleasesEveryKeyAndTheMouse) {
    send({key(true, SDL_SCANCODE_UP), key(true, SDL_SCANCODE_A), mouseButton(true, 10, 10)});
    // The press counts as a pointer even with no scene loaded, so there is something for the focus
    // loss to release.
    EXPECT_EQ(input_.pointersDown(), 1);
    send({focusLost()});
    EXPECT_FLOAT_EQ(controls().steer, 0.0f);
    EXPECT_FLOAT_EQ(controls().throttle, 0.0f);
    EXPECT_EQ(input_.pointersDown(), 0);
    // Key-ups that arrive later change nothing.
    send({key(false, SDL_SCANCODE_UP)});
    EXPECT_FLOAT_EQ(controls().throttle, 0.0f);
}

TEST_F(Input, LosingFocusMinimisingOrUnpluggingThePadInUseInterrupts) {
    SDL_Event minimised = blank(SDL_WINDOWEVENT);
    minimised.window.event = SDL_WINDOWEVENT_MINIMIZED;
    send({focusLost(), minimised});
    // Losing focus and being minimised count separately, one interruption each.
    EXPECT_EQ(engine_.interruptions().pending(), 2);
    // Clears the count, so that the next check starts from 0.
    engine_.interruptions().lapse();

    // A pad that only drifted, or was never used, goes away unnoticed.
    send({padAxis(4, SDL_CONTROLLER_AXIS_LEFTX, 3000), padRemoved(4), padRemoved(9)});
    // 3000 of 32767 is about 0.09 of the stick's travel, too little to count as use. Pad 9 never
    // sent an event before it was removed.
    EXPECT_EQ(engine_.interruptions().pending(), 0);
    // The pad the player drives with does not.
    send({padAxis(5, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767), padRemoved(5)});
    EXPECT_EQ(engine_.interruptions().pending(), 1);
    engine_.interruptions().lapse();
    // Use is tracked per pad: the button makes pad 6 one in use, while 2000 on pad 7 is only
    // drift. Both are removed, and one interruption is left.
    send({padButton(6, SDL_CONTROLLER_BUTTON_A, true), padAxis(7, SDL_CONTROLLER_AXIS_LEFTX, 2000),
          padRemoved(7), padRemoved(6)});
    EXPECT_EQ(engine_.interruptions().pending(), 1);
}

// A press counts when it goes down. Repeats and releases add nothing, and neither does Y, which
// has no pause binding by default.
TEST_F(Input, EscAndGamepadStartOrBackArePressesOfBack) {
    send({key(true, SDL_SCANCODE_ESCAPE), key(true, SDL_SCANCODE_ESCAPE, /*repeat*/ true),
          key(false, SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(engine_.backPresses().pending(), 1);
    send({padButton(3, SDL_CONTROLLER_BUTTON_START, true), padButton(3, SDL_CONTROLLER_BUTTON_START, false),
          padButton(3, SDL_CONTROLLER_BUTTON_BACK, true), padButton(3, SDL_CONTROLLER_BUTTON_Y, true)});
    // One from Esc above, plus Start and Back.
    EXPECT_EQ(engine_.backPresses().pending(), 3);
    EXPECT_TRUE(engine_.backPresses().take());
    EXPECT_EQ(engine_.backPresses().pending(), 2);
}

TEST_F(Input, ABackPressIsSeenOnceInItsFrameAndThenLapses) {
    int taken = 0;
    loadNow("menu", [&](Scene& s) {
        auto& probe = s.createObject("Menu").addComponent<test::Probe>(journal_, "Menu");
        // Takes until nothing is left, so a press delivered twice would make the count 2.
        probe.update = [&](test::Probe& p) {
            while (p.engine().backPresses().take()) ++taken;
        };
    });
    send({key(true, SDL_SCANCODE_ESCAPE)});
    engine_.frame(test::kFrame);
    EXPECT_EQ(taken, 1);
    // Nobody takes this one: it is gone after its frame.
    loadNow("quiet", [](Scene&) {});
    // Esc is still down from the first part, so it is released before it is pressed again.
    send({key(false, SDL_SCANCODE_ESCAPE), key(true, SDL_SCANCODE_ESCAPE)});
    engine_.frame(test::kFrame);
    EXPECT_EQ(engine_.backPresses().pending(), 0);
}

TEST_F(Input, GamepadsDriveAndAPadAtRestLeavesTheKeyboard) {
    send(
        {padAxis(7, SDL_CONTROLLER_AXIS_LEFTX, -32768), padAxis(7, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767)});
    // -32768 lies one further from zero than 32767, yet full left must come out as -1 and not
    // slightly beyond.
    EXPECT_FLOAT_EQ(controls().steer, -1.0f);
    EXPECT_FLOAT_EQ(controls().throttle, 1.0f);
    // 1000 is about 0.03 of the travel and counts as rest, so the Right key alone decides the
    // steering. The left trigger brakes and stays pulled until the pad is removed.
    send({padAxis(7, SDL_CONTROLLER_AXIS_LEFTX, 1000), padAxis(7, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0),
          padAxis(7, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767), key(true, SDL_SCANCODE_RIGHT)});
    EXPECT_FLOAT_EQ(controls().steer, 1.0f);
    EXPECT_FLOAT_EQ(controls().throttle, 0.0f);
    EXPECT_FLOAT_EQ(controls().brake, 1.0f);
    send({key(false, SDL_SCANCODE_RIGHT), padButton(7, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true),
          padButton(8, SDL_CONTROLLER_BUTTON_A, true)});
    // All pads drive together: the D-pad of pad 7 steers while A on pad 8 throttles.
    EXPECT_FLOAT_EQ(controls().steer, -1.0f);
    EXPECT_FLOAT_EQ(controls().throttle, 1.0f);  // a second pad
    // An unplugged pad lets go of everything it held.
    send({padRemoved(7), padRemoved(8)});
    EXPECT_FLOAT_EQ(controls().steer, 0.0f);
    EXPECT_FLOAT_EQ(controls().throttle, 0.0f);
    EXPECT_FLOAT_EQ(controls().brake, 0.0f);
    EXPECT_TRUE(logged("Gamepad disconnected"));
    // Pads 7 and 8 were known only from their events and never announced as added, so none was
    // opened.
    EXPECT_EQ(input_.gamepadsOpen(), 0);
}

TEST_F(Input, APadThatCannotBeOpenedIsAWarning) {
    SDL_Event added = blank(SDL_CONTROLLERDEVICEADDED);
    // For an added device SDL gives a device index here, not the instance id that the other pad
    // events carry.
    added.cdevice.which = 99;  // no such device index here
    send({added});
    EXPECT_EQ(input_.gamepadsOpen(), 0);
    // The message can depend on whether the machine running the test has gamepad support at all,
    // so either one passes.
    EXPECT_TRUE(warned("A gamepad could not be opened") || warned("Gamepads are unavailable"));
    EXPECT_FALSE(logged("Gamepad connected"));
}

TEST_F(Input, WhileTheAutopilotDrivesTheControlsAreLeftAlone) {
    input_.setDrivingEnabled(false);
    // Stands in for what the autopilot would have written.
    engine_.controls() = {0.25f, 0.75f, 0.0f};
    send({key(true, SDL_SCANCODE_LEFT), key(true, SDL_SCANCODE_S)});
    EXPECT_FLOAT_EQ(controls().steer, 0.25f);
    EXPECT_FLOAT_EQ(controls().throttle, 0.75f);
    EXPECT_FLOAT_EQ(controls().brake, 0.0f);
    // The keys are still followed while driving is off, just not passed on.
    EXPECT_FLOAT_EQ(input_.held().steer, -1.0f);
    input_.setDrivingEnabled(true);
    // No new events: the keys pressed earlier take over as soon as the frame's input ends, and the
    // autopilot's throttle of 0.75 is replaced by 0.
    send({});
    EXPECT_FLOAT_EQ(controls().steer, -1.0f);
    EXPECT_FLOAT_EQ(controls().throttle, 0.0f);
    EXPECT_FLOAT_EQ(controls().brake, 1.0f);
}

// One round per window shape, all with the same scene and input system. Each round must let go of
// both pointers at its end, or the next would start with buttons held.
TEST_F(Input, PointersHoldTheTouchButtonsUnderThemAtAnyWindowSize) {
    mobileScene();
    TouchControls& touch = *TouchControls::of(*engine_.scenes().activeScene());
    const TouchLayout reference = TouchLayout::standard();
    // The mouse reports in window units (width, height), while the canvas is fitted to drawable
    // pixels. On a high-DPI screen the two differ.
    struct Viewport {
        const char* label;
        int width, height, drawableWidth, drawableHeight;
    };
    for (const Viewport& v : {Viewport{"the reference size", 1920, 1080, 1920, 1080},
                              Viewport{"high-DPI, twice the pixels", 1280, 720, 2560, 1440},
                              Viewport{"wider than the canvas", 2200, 1080, 2200, 1080},
                              Viewport{"taller than the canvas", 800, 900, 800, 900}}) {
        SCOPED_TRACE(v.label);
        input_.setViewport(v.width, v.height, v.drawableWidth, v.drawableHeight);
        const CanvasMapping map = CanvasMapping::fit(v.drawableWidth, v.drawableHeight);
        // The buttons keep to the window's bottom corners, whatever its shape.
        fitCanvases(*engine_.scenes().activeScene(), map);
        // Read only after the canvases are fitted, since fitting moves the buttons; the standard
        // layout would miss them in the wider and taller windows.
        const TouchLayout l = touch.layout();
        EXPECT_FLOAT_EQ(map.toWindow(l.steerLeft).x, reference.steerLeft.x * map.scale);
        // The throttle's right edge keeps its canvas distance from the window's right edge,
        // scaled. The brake is checked against the bottom edge in the same way.
        EXPECT_NEAR(map.toWindow(l.throttle).x + map.toWindow(l.throttle).width,
                    static_cast<float>(v.drawableWidth) -
                        (Widget::kCanvasWidth - reference.throttle.x - reference.throttle.width) * map.scale,
                    0.01f);
        EXPECT_NEAR(map.toWindow(l.brake).y + map.toWindow(l.brake).height,
                    static_cast<float>(v.drawableHeight) -
                        (Widget::kCanvasHeight - reference.brake.y - reference.brake.height) * map.scale,
                    0.01f);
        // For the high-DPI case 1280 / 2560 = 0.5, so pixel 400 is mouse position 200.
        const float toWindowX = static_cast<float>(v.width) / static_cast<float>(v.drawableWidth);
        const float toWindowY = static_cast<float>(v.height) / static_cast<float>(v.drawableHeight);
        // The centre of a button in window units (mouse) and normalised (fingers).
        const auto mouseAt = [&](const Rect& canvas) {
            const Rect r = map.toWindow(canvas);
            return std::pair{(r.x + r.width / 2) * toWindowX, (r.y + r.height / 2) * toWindowY};
        };
        const auto fingerAt = [&](const Rect& canvas) {
            const Rect r = map.toWindow(canvas);
            return std::pair{(r.x + r.width / 2) / static_cast<float>(v.drawableWidth),
                             (r.y + r.height / 2) / static_cast<float>(v.drawableHeight)};
        };

        const auto [lx, ly] = mouseAt(l.steerLeft);
        send({mouseButton(true, lx, ly)});
        EXPECT_FLOAT_EQ(controls().steer, -1.0f);
        EXPECT_TRUE(touch.pressed().steerLeft);
        EXPECT_FLOAT_EQ(touch.steerLeft->color.a, TouchControls::kPressedAlpha);

        // Sliding over to the other button switches.
        const auto [rx, ry] = mouseAt(l.steerRight);
        send({mouseMotion(rx, ry)});
        EXPECT_FLOAT_EQ(controls().steer, 1.0f);
        EXPECT_FALSE(touch.pressed().steerLeft);

        // A second pointer (a finger) adds the throttle, then slides to the brake.
        const auto [tx, ty] = fingerAt(l.throttle);
        send({finger(SDL_FINGERDOWN, 4, tx, ty)});
        EXPECT_FLOAT_EQ(controls().steer, 1.0f);
        EXPECT_FLOAT_EQ(controls().throttle, 1.0f);
        const auto [bx, by] = fingerAt(l.brake);
        send({finger(SDL_FINGERMOTION, 4, bx, by)});
        EXPECT_FLOAT_EQ(controls().throttle, 0.0f);
        EXPECT_FLOAT_EQ(controls().brake, 1.0f);

        // Off the buttons nothing is held, though the pointers stay down.
        send({mouseMotion(static_cast<float>(v.width) / 2, static_cast<float>(v.height) / 2),
              finger(SDL_FINGERMOTION, 4, 0.5f, 0.1f)});
        EXPECT_EQ(input_.pointersDown(), 2);
        EXPECT_EQ(input_.touchButtons(), TouchButtons{});

        // The mouse is released in the corner, away from where it was: letting go counts wherever
        // it happens.
        send({mouseButton(false, 0, 0), finger(SDL_FINGERUP, 4, 0.5f, 0.1f)});
        EXPECT_EQ(input_.pointersDown(), 0);
        EXPECT_FLOAT_EQ(controls().brake, 0.0f);
    }
}

TEST_F(Input, EachTapCountsOnceAndOnlyTheLeftMouseButtonTouches) {
    mobileScene();
    const TouchLayout l = TouchControls::of(*engine_.scenes().activeScene())->layout();
    // At the default viewport window pixels are canvas pixels.
    const float x = l.throttle.x + 5, y = l.throttle.y + 5;
    // A finger, and the mouse events SDL makes up from it.
    send({finger(SDL_FINGERDOWN, 1, x / 1920, y / 1080),
          mouseButton(true, x, y, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)});
    // The finger and its made-up mouse press are one touch; counted twice, the pointer total would
    // be 2.
    EXPECT_EQ(input_.pointersDown(), 1);
    send({finger(SDL_FINGERUP, 1, x / 1920, y / 1080),
          mouseButton(false, x, y, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID)});
    EXPECT_EQ(input_.pointersDown(), 0);
    // The mouse, and the touches SDL makes up from it.
    send({mouseButton(true, x, y), finger(SDL_FINGERDOWN, 1, x / 1920, y / 1080, SDL_MOUSE_TOUCHID)});
    EXPECT_EQ(input_.pointersDown(), 1);
    EXPECT_FLOAT_EQ(controls().throttle, 1.0f);
    // The right button goes down after the left is released and must not become a pointer, so the
    // total is 0.
    send({mouseButton(false, x, y), mouseButton(true, x, y, SDL_BUTTON_RIGHT)});
    EXPECT_EQ(input_.pointersDown(), 0);
    EXPECT_FLOAT_EQ(controls().throttle, 0.0f);
}

TEST_F(Input, PointersDoNothingWhileTheTouchControlsAreHidden) {
    send({mouseButton(true, 100, 900)});  // no scene at all
    EXPECT_FLOAT_EQ(controls().steer, 0.0f);
    // Lets go before the scene is loaded, so that no old pointer is left over for the second half.
    send({mouseButton(false, 100, 900)});
    mobileScene();
    VehicleSettings::of(*engine_.scenes().activeScene()).controlScheme = ControlScheme::Keyboard;
    // The new scheme gets a frame to hide the controls before the press.
    engine_.frame(test::kFrame);
    const TouchLayout l = TouchLayout::standard();
    // Five units inside the place where the button would be if it were shown.
    send({mouseButton(true, l.steerLeft.x + 5, l.steerLeft.y + 5)});
    EXPECT_FLOAT_EQ(controls().steer, 0.0f);
    EXPECT_EQ(input_.touchButtons(), TouchButtons{});
}

TEST_F(Input, ReboundKeysAndPadControlsDriveAndPause) {
    PlayerSettings settings = engine_.settings().get();
    // Refers into the local copy, so none of these changes counts until set() below.
    ControlBindings& b = settings.controls;
    b[DrivingAction::Throttle].keys = {static_cast<KeyCode>(SDL_SCANCODE_K)};
    b[DrivingAction::Pause].keys = {static_cast<KeyCode>(SDL_SCANCODE_P)};
    b[DrivingAction::Brake].pad = {PadControl::RightShoulder};
    b[DrivingAction::Pause].pad = {PadControl::Y, PadControl::LeftTrigger};
    engine_.settings().set(settings);

    send({key(true, SDL_SCANCODE_UP), key(true, SDL_SCANCODE_K)});
    EXPECT_FLOAT_EQ(controls().throttle, 1.0f);
    // Up stays down while K is released, which is what shows that Up no longer throttles.
    send({key(false, SDL_SCANCODE_K)});
    EXPECT_FLOAT_EQ(controls().throttle, 0.0f);  // Up throttles no longer

    // P pauses now, and Esc still goes back.
    send({key(true, SDL_SCANCODE_P), key(true, SDL_SCANCODE_ESCAPE)});
    // One from P and one from Esc, although Esc is no longer among the keys of Pause.
    EXPECT_EQ(engine_.backPresses().pending(), 2);
    engine_.backPresses().lapse();

    send({padButton(2, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true),
          padButton(2, SDL_CONTROLLER_BUTTON_B, true), padButton(2, SDL_CONTROLLER_BUTTON_START, true)});
    EXPECT_FLOAT_EQ(controls().brake, 1.0f);
    EXPECT_EQ(engine_.backPresses().pending(), 0);  // Start pauses no longer
    // B is still held here, so a brake of 0 shows that it is unbound.
    send({padButton(2, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, false)});
    EXPECT_FLOAT_EQ(controls().brake, 0.0f);  // nor does B brake
    // Y, and the left trigger once when pulled past half way.
    send({padButton(2, SDL_CONTROLLER_BUTTON_Y, true), padAxis(2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 8000),
          padAxis(2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 30000),
          padAxis(2, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767)});
    // Y gives one. The trigger gives one more at 30000, about 0.92 of its travel; 8000 is only
    // 0.24, and 32767 is the same pull going on.
    EXPECT_EQ(engine_.backPresses().pending(), 2);
}

TEST_F(Input, AnAwaitedPressGoesToTheBindingAndEscCancelsIt) {
    BindingCapture& capture = engine_.bindingCapture();
    // Only the chosen device can end the wait; presses on the other are passed over.
    capture.begin(BindingCapture::Device::Keyboard);
    // A pad press, a repeat and a release are not what the keyboard awaits.
    send({padButton(1, SDL_CONTROLLER_BUTTON_START, true), key(true, SDL_SCANCODE_J, /*repeat*/ true),
          key(false, SDL_SCANCODE_J)});
    EXPECT_TRUE(capture.waiting());
    send({key(true, SDL_SCANCODE_UP)});
    EXPECT_FALSE(capture.waiting());
    EXPECT_EQ(capture.takeKey(), static_cast<KeyCode>(SDL_SCANCODE_UP));
    EXPECT_FLOAT_EQ(controls().throttle, 0.0f);  // the key caught drives nothing
    // This also covers the Start press sent during the wait, which would otherwise have been a
    // back press.
    EXPECT_EQ(engine_.backPresses().pending(), 0);

    capture.begin(BindingCapture::Device::Keyboard);
    send({key(true, SDL_SCANCODE_ESCAPE)});
    EXPECT_FALSE(capture.waiting());
    // The wait has ended but there is no key to take, which is how a cancelled capture differs
    // from a finished one.
    EXPECT_FALSE(capture.takeKey());
    EXPECT_EQ(engine_.backPresses().pending(), 0);  // cancelling is no back press

    // The pad: a stick pushed past half way, by its direction.
    capture.begin(BindingCapture::Device::Pad);
    // W is on the wrong device, and -9000 is about 0.27 of the travel, short of half.
    send({key(true, SDL_SCANCODE_W), padAxis(1, SDL_CONTROLLER_AXIS_RIGHTY, -9000)});
    EXPECT_TRUE(capture.waiting());
    send({padAxis(1, SDL_CONTROLLER_AXIS_RIGHTY, -30000)});
    // Negative Y is up, so -30000 is taken as RightStickUp.
    EXPECT_EQ(capture.takePad(), PadControl::RightStickUp);
    capture.begin(BindingCapture::Device::Pad);
    // The stick is still pushed from before, but the new wait takes the button pressed after it
    // began.
    send({padButton(1, SDL_CONTROLLER_BUTTON_BACK, true)});
    EXPECT_EQ(capture.takePad(), PadControl::Back);
    EXPECT_EQ(engine_.backPresses().pending(), 0);
}

}  // namespace
}  // namespace ot
