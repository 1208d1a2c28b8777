/*
 * Records what SDL's events say about keys, pointers and gamepads, and turns that record into
 * driving controls once the events are in. onEvent passes each event to Impl, which updates the
 * held state and reports edges (back presses, interruptions, captured bindings) to the engine at
 * once. afterEvents then maps the pointers to touch buttons and combines the devices into held_,
 * so it has to run after the frame's events. held_ is refreshed even while driving is disabled;
 * only the copy into the engine's controls is skipped.
 */
#include "platform/input/input_system.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/input/touch_controls.h"
#include "platform/ui/widget.h"

namespace ot {

namespace {

// A game controller's button and where its state is kept.
struct PadButton {
    SDL_GameControllerButton button;
    PadControl control;
    // A pointer to member, so one handler can set the flag of whichever button the table search
    // finds.
    bool GamepadState::*state;
};

// A button without a row here changes no state and gives no press, though its event still marks
// the pad as the one in use.
constexpr PadButton kPadButtons[] = {
    {SDL_CONTROLLER_BUTTON_A, PadControl::A, &GamepadState::buttonA},
    {SDL_CONTROLLER_BUTTON_B, PadControl::B, &GamepadState::buttonB},
    {SDL_CONTROLLER_BUTTON_X, PadControl::X, &GamepadState::buttonX},
    {SDL_CONTROLLER_BUTTON_Y, PadControl::Y, &GamepadState::buttonY},
    {SDL_CONTROLLER_BUTTON_BACK, PadControl::Back, &GamepadState::back},
    {SDL_CONTROLLER_BUTTON_START, PadControl::Start, &GamepadState::start},
    {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadControl::LeftShoulder, &GamepadState::leftShoulder},
    {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadControl::RightShoulder, &GamepadState::rightShoulder},
    {SDL_CONTROLLER_BUTTON_LEFTSTICK, PadControl::LeftStickPress, &GamepadState::leftStickPress},
    {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PadControl::RightStickPress, &GamepadState::rightStickPress},
    {SDL_CONTROLLER_BUTTON_DPAD_UP, PadControl::DpadUp, &GamepadState::dpadUp},
    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadControl::DpadDown, &GamepadState::dpadDown},
    {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadControl::DpadLeft, &GamepadState::dpadLeft},
    {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadControl::DpadRight, &GamepadState::dpadRight},
};

// A game controller's axis, where its reading is kept, and the controls
// of its negative and positive travel (triggers have none below 0).
struct PadAxis {
    SDL_GameControllerAxis axis;
    float GamepadState::*state;
    // None marks a trigger; onGamepadAxis goes by it to cut off readings below 0.
    PadControl negative;
    PadControl positive;
};

constexpr PadAxis kPadAxes[] = {
    {SDL_CONTROLLER_AXIS_LEFTX, &GamepadState::leftX, PadControl::LeftStickLeft, PadControl::LeftStickRight},
    {SDL_CONTROLLER_AXIS_LEFTY, &GamepadState::leftY, PadControl::LeftStickUp, PadControl::LeftStickDown},
    {SDL_CONTROLLER_AXIS_RIGHTX, &GamepadState::rightX, PadControl::RightStickLeft,
     PadControl::RightStickRight},
    {SDL_CONTROLLER_AXIS_RIGHTY, &GamepadState::rightY, PadControl::RightStickUp, PadControl::RightStickDown},
    {SDL_CONTROLLER_AXIS_TRIGGERLEFT, &GamepadState::leftTrigger, PadControl::None, PadControl::LeftTrigger},
    {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, &GamepadState::rightTrigger, PadControl::None,
     PadControl::RightTrigger},
};

// How far a stick or trigger goes before it counts as a press (of pause,
// or of the control a binding is to take).
constexpr float kAxisPress = 0.5f;

// Both go back whatever pause is bound to, and both cancel a wait for a binding.
bool isBackKey(SDL_Scancode code) { return code == SDL_SCANCODE_ESCAPE || code == SDL_SCANCODE_AC_BACK; }

// The mouse gets a pointer of its own, apart from every touch device.
constexpr std::int64_t kMouseDevice = std::numeric_limits<std::int64_t>::min();

// A finger on the screen or the held left mouse button; it is in the list only while down. Finger
// ids are told apart per touch device, so it takes device and id together to name one.
struct Pointer {
    std::int64_t device = 0;
    std::int64_t id = 0;
    float x = 0.0f;  // drawable pixels
    float y = 0.0f;
};

// The state outlives single events: it holds the last reading of every control until another event
// changes it or the pad is removed.
struct Gamepad {
    SDL_GameController* handle = nullptr;  // null for a pad only heard of through events
    GamepadState state;
};

}  // namespace

struct InputSystem::Impl {
    Engine& engine;
    // Set only once SDL's controller subsystem has started. It decides whether pads may be opened
    // and whether the destructor has a subsystem to shut down.
    bool gamepadsReady = false;
    KeyboardState keys;
    // Keyed by SDL's instance id, which stays with a pad while it is connected, unlike the device
    // index.
    std::map<SDL_JoystickID, Gamepad> pads;
    // The pad that last gave a press or a clear push of a stick or trigger.
    std::optional<SDL_JoystickID> padInUse;
    std::vector<Pointer> pointers;
    // Reused every frame.
    std::vector<CanvasPoint> points;
    std::vector<PlayerControls> devices;
    // The canvas size stands in until a window event or setViewport supplies real sizes.
    int windowWidth = static_cast<int>(Widget::kCanvasWidth);
    int windowHeight = static_cast<int>(Widget::kCanvasHeight);
    int drawableWidth = static_cast<int>(Widget::kCanvasWidth);
    int drawableHeight = static_cast<int>(Widget::kCanvasHeight);

    explicit Impl(Engine& e) : engine(e) {}

    // An id of 0 or of an unknown window leaves the last sizes in place, so values given through
    // setViewport survive events that belong to no window.
    void refreshViewport(Uint32 windowId) {
        SDL_Window* window = windowId ? SDL_GetWindowFromID(windowId) : nullptr;
        if (!window) return;
        SDL_GetWindowSize(window, &windowWidth, &windowHeight);
        SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    }

    // Mouse coordinates are in window units; on a high-DPI screen the
    // drawable has more pixels than that.
    [[nodiscard]] float mouseX(int x) const { return toDrawable(x, drawableWidth, windowWidth); }
    [[nodiscard]] float mouseY(int y) const { return toDrawable(y, drawableHeight, windowHeight); }
    // In a window 800 units wide with 1600 drawable pixels, 400 becomes 400 * 1600 / 800 = 800. A
    // window size of 0 returns the value unscaled, avoiding a division by zero.
    [[nodiscard]] static float toDrawable(int v, int drawable, int window) {
        const float f = static_cast<float>(v);
        return window > 0 ? f * static_cast<float>(drawable) / static_cast<float>(window) : f;
    }

    // A second down event for a pointer already in the list only moves it, so pointersDown counts
    // it once.
    void hold(std::int64_t device, std::int64_t id, float x, float y) {
        for (Pointer& p : pointers) {
            if (p.device == device && p.id == id) {
                p.x = x;
                p.y = y;
                return;
            }
        }
        pointers.push_back({device, id, x, y});
    }
    // Unknown pointers are ignored, which keeps a mouse moving with no button held from acting as
    // a touch.
    void move(std::int64_t device, std::int64_t id, float x, float y) {
        for (Pointer& p : pointers) {
            if (p.device == device && p.id == id) {
                p.x = x;
                p.y = y;
            }
        }
    }
    void release(std::int64_t device, std::int64_t id) {
        std::erase_if(pointers, [&](const Pointer& p) { return p.device == device && p.id == id; });
    }

    // The order matters: repeats are dropped first, then a wait for a binding gets the press, and
    // only what is left can count as a back press and be recorded as held.
    void onKey(const SDL_KeyboardEvent& key) {
        const bool down = key.type == SDL_KEYDOWN;
        // Otherwise holding Esc would give a new back press with every repeat.
        if (down && key.repeat) return;
        const SDL_Scancode code = key.keysym.scancode;
        BindingCapture& capture = engine.bindingCapture();
        // Releases skip this branch and reach keys.set below, so a key already held when the wait
        // began does not stay held.
        if (down && capture.waiting()) {
            if (isBackKey(code))
                capture.cancel();
            else if (!keyName(static_cast<KeyCode>(code)).empty())  // a key that can be stored
                capture.offerKey(static_cast<KeyCode>(code));
            // The press ends here even when it was refused or cancelled the wait: it is neither a
            // back press nor recorded as held.
            return;
        }
        // A single condition, so Esc gives one press even when it is bound to pause as well.
        if (down &&
            (isBackKey(code) || engine.bindings()[DrivingAction::Pause].hasKey(static_cast<KeyCode>(code))))
            engine.backPresses().press();
        keys.set(static_cast<KeyCode>(code), down);
    }

    // SDL also makes mouse events out of touches; these are skipped because onFinger already
    // handles the same touch.
    void onMouseButton(const SDL_MouseButtonEvent& button) {
        if (button.which == SDL_TOUCH_MOUSEID || button.button != SDL_BUTTON_LEFT) return;
        // Sizes are refreshed before the position is converted, as the conversion scales by them.
        refreshViewport(button.windowID);
        if (button.type == SDL_MOUSEBUTTONDOWN)
            hold(kMouseDevice, 0, mouseX(button.x), mouseY(button.y));
        else
            release(kMouseDevice, 0);
    }

    void onMouseMotion(const SDL_MouseMotionEvent& motion) {
        if (motion.which == SDL_TOUCH_MOUSEID) return;
        refreshViewport(motion.windowID);
        move(kMouseDevice, 0, mouseX(motion.x), mouseY(motion.y));
    }

    void onFinger(const SDL_TouchFingerEvent& finger) {
        // Touches SDL made up from the mouse are already the mouse pointer.
        if (finger.touchId == SDL_MOUSE_TOUCHID) return;
        refreshViewport(finger.windowID);
        // SDL gives finger positions as 0 to 1 of the window, so multiplying by the drawable size
        // yields pixels directly: 0.5 of 1600 is 800.
        const float x = finger.x * static_cast<float>(drawableWidth);
        const float y = finger.y * static_cast<float>(drawableHeight);
        if (finger.type == SDL_FINGERDOWN)
            hold(finger.touchId, finger.fingerId, x, y);
        else if (finger.type == SDL_FINGERMOTION)
            move(finger.touchId, finger.fingerId, x, y);
        else
            release(finger.touchId, finger.fingerId);
    }

    // The event carries a device index, valid only for opening; the instance id used as key is
    // known once the pad is open.
    void onGamepadAdded(int deviceIndex) {
        if (!gamepadsReady) return;
        SDL_GameController* handle = SDL_GameControllerOpen(deviceIndex);
        if (!handle) {
            engine.log().warning(std::string("A gamepad could not be opened: ") + SDL_GetError());
            return;
        }
        const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(handle));
        // Finds the entry or creates it. An entry made earlier by a button or axis event has a
        // null handle and keeps its state when the handle is added below.
        Gamepad& pad = pads[id];
        if (pad.handle) {
            // Announced twice (plugged in while the subsystem started):
            // SDL counted a second open of the same pad.
            SDL_GameControllerClose(handle);
            return;
        }
        // The map entry owns the handle from here on; it is closed on removal or in the
        // destructor.
        pad.handle = handle;
        const char* name = SDL_GameControllerName(handle);
        // The name can be null or empty, and building a string from null is undefined.
        engine.log().info(std::string("Gamepad connected: ") + (name && *name ? name : "unnamed gamepad"));
    }

    // Erasing the entry also drops its held state, so a throttle that was down when the pad went
    // away stops driving the car.
    void onGamepadRemoved(SDL_JoystickID id) {
        auto it = pads.find(id);
        if (it == pads.end()) return;
        if (it->second.handle) SDL_GameControllerClose(it->second.handle);
        pads.erase(it);
        engine.log().info("Gamepad disconnected");
        // The player's pad went away mid-race: the race waits for them.
        if (padInUse && *padInUse == id) {
            padInUse.reset();
            engine.interruptions().press();
        }
    }

    // The strongest pull of a stick or trigger bound to pause.
    [[nodiscard]] float pauseAxisLevel(const GamepadState& pad) const {
        // Looks at all analog controls bound to pause, not just the one that moved: while one is
        // held past the threshold, pulling a second adds no press. Buttons are left out because
        // onGamepadButton handles them.
        float level = 0.0f;
        for (PadControl control : engine.bindings()[DrivingAction::Pause].pad)
            if (!isPadButton(control)) level = std::max(level, padLevel(pad, control));
        return level;
    }

    // Stores the reading, then offers it to a wait for a binding, then checks it as a pause press.
    // A pad not seen before gets an entry without a handle.
    void onGamepadAxis(const SDL_ControllerAxisEvent& axis) {
        GamepadState& pad = pads[axis.which].state;
        const float v = axisToUnit(axis.value);
        // A stick's drift at rest does not make a pad the player's.
        if (std::abs(v) > kAxisPress) padInUse = axis.which;
        const auto it =
            std::ranges::find(kPadAxes, static_cast<SDL_GameControllerAxis>(axis.axis), &PadAxis::axis);
        if (it == std::end(kPadAxes)) return;
        // Has to be read before the new value is stored, since a press is the step from below the
        // threshold to above it.
        const float before = pauseAxisLevel(pad);
        // Sticks keep their sign because each half is a control of its own; triggers are held at 0
        // or more.
        pad.*(it->state) = it->negative == PadControl::None ? std::max(v, 0.0f) : v;
        // This compares the raw reading, with no dead zone. A trigger reading below 0 would offer
        // None, which offerPad refuses. Returning on success keeps the movement that was caught
        // from counting as a back press too.
        if (std::abs(v) > kAxisPress &&
            engine.bindingCapture().offerPad(v < 0.0f ? it->negative : it->positive))
            return;
        // These levels have the dead zone applied, so a stick must reach about 0.6: (0.6 - 0.2) /
        // 0.8 = 0.5. Readings of 0.3, 0.7 and 0.9 give levels 0.125, 0.625 and 0.875, hence one
        // press, at the second; the next needs the level to fall below 0.5 first.
        if (before < kAxisPress && pauseAxisLevel(pad) >= kAxisPress && !engine.bindingCapture().waiting())
            engine.backPresses().press();
    }

    // Any button event, releases included, makes this the pad in use, whose removal then
    // interrupts the game.
    void onGamepadButton(const SDL_ControllerButtonEvent& button) {
        padInUse = button.which;
        const auto it = std::ranges::find(kPadButtons, static_cast<SDL_GameControllerButton>(button.button),
                                          &PadButton::button);
        if (it == std::end(kPadButtons)) return;
        const bool down = button.state == SDL_PRESSED;
        // Stored before the wait is checked, so the held state stays true to the pad even for a
        // press that is captured.
        pads[button.which].state.*(it->state) = down;
        if (!down) return;
        // Returns whether or not the press was accepted: during a wait for a key a pad button is
        // swallowed and gives no back press.
        if (engine.bindingCapture().waiting()) {
            engine.bindingCapture().offerPad(it->control);
            return;
        }
        if (engine.bindings()[DrivingAction::Pause].hasPad(it->control)) engine.backPresses().press();
    }

    void onWindow(const SDL_WindowEvent& window) {
        if (window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            // The key-up events go to whichever window has focus now.
            keys.releaseAll();
            // The mouse button's release may go to another window in the same way, which would
            // leave its pointer pressed.
            release(kMouseDevice, 0);
            engine.interruptions().press();
        } else if (window.event == SDL_WINDOWEVENT_MINIMIZED) {
            // Losing focus and being minimised may both arrive in one frame, leaving two
            // interruptions pending; those not taken lapse with the frame.
            engine.interruptions().press();
        } else if (window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            refreshViewport(window.windowID);
        }
    }
};

// A failed start of the controller subsystem is only logged: gamepadsReady stays false, no pad is
// opened and the other devices work on.
InputSystem::InputSystem(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>(engine)) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        engine.log().warning(std::string("Gamepads are unavailable (") + SDL_GetError() +
                             "); the keyboard and touch still drive.");
        return;
    }
    impl_->gamepadsReady = true;
}

// Controllers are closed before their subsystem is shut down. SDL counts subsystem starts, so the
// quit has to be skipped when the start failed.
InputSystem::~InputSystem() {
    for (auto& [id, pad] : impl_->pads)
        if (pad.handle) SDL_GameControllerClose(pad.handle);
    if (impl_->gamepadsReady) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// The result is false for handled events as well, so it does not tell whether an event was
// recorded.
bool InputSystem::onEvent(const SDL_Event& event) {
    Impl& d = *impl_;
    switch (event.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            d.onKey(event.key);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            d.onMouseButton(event.button);
            break;
        case SDL_MOUSEMOTION:
            d.onMouseMotion(event.motion);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            d.onFinger(event.tfinger);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // For this event "which" is a device index; the other controller events carry the
            // instance id.
            d.onGamepadAdded(event.cdevice.which);
            break;
        case SDL_CONTROLLERDEVICEREMOVED:
            d.onGamepadRemoved(event.cdevice.which);
            break;
        case SDL_CONTROLLERAXISMOTION:
            d.onGamepadAxis(event.caxis);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            d.onGamepadButton(event.cbutton);
            break;
        case SDL_WINDOWEVENT:
            d.onWindow(event.window);
            break;
        default:
            break;
    }
    return false;
}

// Takes no events itself; it reads the state they left, so a key that stays down keeps driving
// frame after frame without further events.
void InputSystem::afterEvents() {
    Impl& d = *impl_;
    Scene* scene = engine_.scenes().activeScene();
    TouchControls* touch = scene ? TouchControls::of(*scene) : nullptr;
    // Cleared first, so that with no scene, hidden controls or no pointer down every touch button
    // reads as released.
    touch_ = {};
    if (touch && touch->shown() && !d.pointers.empty()) {
        // Pointers are kept in drawable pixels and converted here, with the same mapping the
        // canvases are fitted to, before the layout is read for the hit test.
        const CanvasMapping mapping = CanvasMapping::fit(d.drawableWidth, d.drawableHeight);
        fitCanvases(*scene, mapping);
        d.points.clear();
        for (const Pointer& p : d.pointers)
            d.points.push_back({mapping.toCanvasX(p.x), mapping.toCanvasY(p.y)});
        touch_ = touchButtonsAt(touch->layout(), d.points);
    }
    // Also runs when nothing is touched, so buttons released since the last frame are reported as
    // up.
    if (touch) touch->setPressed(touch_);

    // The order settles ties in steering: keyboard, then touch, then pads by ascending id. Full
    // left on the keyboard beats full right on a pad.
    d.devices.clear();
    const ControlBindings& bindings = engine_.bindings();
    d.devices.push_back(controlsFromKeyboard(d.keys, bindings));
    d.devices.push_back(controlsFromTouch(touch_));
    for (const auto& [id, pad] : d.pads) d.devices.push_back(controlsFromGamepad(pad.state, bindings));
    held_ = combineControls(d.devices);
    // held_ is already up to date at this point; the engine's controls keep whatever they held
    // before.
    if (!drivingEnabled_) return;
    PlayerControls& out = engine_.controls();
    out.steer = held_.steer;
    out.throttle = held_.throttle;
    out.brake = held_.brake;
}

// Sets the sizes without asking a window. A later event that names an existing window overwrites
// them.
void InputSystem::setViewport(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
    impl_->windowWidth = windowWidth;
    impl_->windowHeight = windowHeight;
    impl_->drawableWidth = drawableWidth;
    impl_->drawableHeight = drawableHeight;
}

// Pads known only through their events have no handle and are not counted, although they do drive.
int InputSystem::gamepadsOpen() const {
    return static_cast<int>(std::count_if(impl_->pads.begin(), impl_->pads.end(),
                                          [](const auto& entry) { return entry.second.handle != nullptr; }));
}

// Counts fingers and, while its left button is held, the mouse.
int InputSystem::pointersDown() const { return static_cast<int>(impl_->pointers.size()); }

}  // namespace ot
