#pragma once
// The game window's driving input: keyboard, gamepads (SDL game
// controllers, hot-plugged), the mouse as a touch pointer, and real
// fingers. It receives the window's SDL events and, once per frame after
// them, writes the combined driving controls into engine.controls() (see
// engine.bindings() for which key, stick or button does what, and
// control_mapping.h for how they combine) and reports the pointers held on
// the on-screen touch controls.
//
// Wiring, in a windowed run:
//     InputSystem input(engine);
//     window->addEventHandler(input);   // remove it before `input` dies
//     input.setDrivingEnabled(!autopilotDrives);
// Only game controllers opened here produce "Gamepad connected: <name>" /
// "Gamepad disconnected" in the log; a missing game-controller subsystem is
// a warning and the keyboard and pointers still work. Esc, the phone's back
// key and the keys and pad controls bound to pause (a gamepad's Start or
// Back by default; a stick or trigger when pulled past half way) count as
// back presses (engine.backPresses()). While engine.bindingCapture() waits,
// the next press goes to it instead (binding_capture.h). Losing keyboard
// focus releases every held key and the mouse. onEvent never consumes an
// event.

#include <memory>

#include "platform/input/control_mapping.h"
#include "platform/render/window.h"

union SDL_Event;

namespace ot {

class Engine;

class InputSystem final : public WindowEventHandler {
public:
    // Opens SDL's game-controller subsystem; gamepads already plugged in
    // announce themselves through the first events pumped.
    explicit InputSystem(Engine& engine);
    ~InputSystem() override;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    bool onEvent(const SDL_Event& event) override;
    void afterEvents() override;

    // While off (the autopilot drives), engine.controls() is left alone;
    // devices are still tracked and the touch buttons still look pressed.
    void setDrivingEnabled(bool on) { drivingEnabled_ = on; }
    [[nodiscard]] bool drivingEnabled() const { return drivingEnabled_; }

    // The window and drawable sizes used to place pointers, for events whose
    // window SDL does not know (synthetic events). Events from a real window
    // use that window's sizes. Until set: 1920x1080 for both, one drawable
    // pixel per canvas pixel.
    void setViewport(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);

    // What the devices held at the last afterEvents, whether or not it was
    // written to the engine.
    [[nodiscard]] PlayerControls held() const { return held_; }
    // The touch buttons held at the last afterEvents.
    [[nodiscard]] TouchButtons touchButtons() const { return touch_; }
    // Gamepads opened and not yet unplugged.
    [[nodiscard]] int gamepadsOpen() const;
    // Pointers (mouse button, fingers) held down now.
    [[nodiscard]] int pointersDown() const;

private:
    struct Impl;
    Engine& engine_;
    std::unique_ptr<Impl> impl_;
    bool drivingEnabled_ = true;
    PlayerControls held_;
    TouchButtons touch_;
};

}  // namespace ot
