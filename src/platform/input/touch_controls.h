#pragma once
// On-screen driving controls for the Mobile control scheme: two steer
// buttons at the bottom left and the brake and throttle pedals at the
// bottom right, usable with fingers or the mouse.
//
// They are plain widgets, drawn like any other: a Canvas object
// "TouchControls" carrying this component, with four semi-transparent Image
// children "SteerLeft", "SteerRight", "Brake" and "Throttle". The four
// images are active only while the scene's VehicleSettings says
// ControlScheme::Mobile and a player car is in the scene (decided every
// late update); the canvas object itself stays active. A held button shows
// more opaque. The input system hit-tests pointers against them (see
// touchButtonsAt) and reports what is held through setPressed.

#include <array>
#include <span>

#include "platform/engine/component.h"
#include "platform/input/control_mapping.h"
#include "platform/ui/widget.h"

namespace ot {

class Scene;

// A point on the 1920x1080 reference canvas.
struct CanvasPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// Where the four buttons are, in reference-canvas pixels.
struct TouchLayout {
    Rect steerLeft;
    Rect steerRight;
    Rect throttle;
    Rect brake;

    // The game's layout: steer buttons bottom left, pedals bottom right.
    [[nodiscard]] static TouchLayout standard();
};

// The buttons under at least one of `points` (each point holds every
// button whose rectangle contains it; Rect::contains, so a rectangle's
// right and bottom edges are outside it).
[[nodiscard]] TouchButtons touchButtonsAt(const TouchLayout& layout, std::span<const CanvasPoint> points);

class TouchControls : public Component {
public:
    static constexpr const char* kObjectName = "TouchControls";
    static constexpr const char* kSteerLeftName = "SteerLeft";
    static constexpr const char* kSteerRightName = "SteerRight";
    static constexpr const char* kThrottleName = "Throttle";
    static constexpr const char* kBrakeName = "Brake";
    // Colour alpha of a button at rest and while held.
    static constexpr float kIdleAlpha = 0.3f;
    static constexpr float kPressedAlpha = 0.7f;

    // Builds the "TouchControls" canvas (drawn above canvases of a lower
    // sortOrder) with the four buttons at TouchLayout::standard(), hidden.
    static TouchControls& create(Scene& scene, int sortOrder);
    // The touch controls of `scene` once awake, or null.
    [[nodiscard]] static TouchControls* of(const Scene& scene);

    // Set by create(); found by name on waking when left null.
    Image* steerLeft = nullptr;
    Image* steerRight = nullptr;
    Image* throttle = nullptr;
    Image* brake = nullptr;

    // True while the buttons are on screen.
    [[nodiscard]] bool shown() const { return shown_; }
    // The buttons' rectangles on the canvas as they are now.
    [[nodiscard]] TouchLayout layout() const;
    // What the pointers hold (none while hidden); sets the pressed look.
    void setPressed(TouchButtons buttons);
    [[nodiscard]] TouchButtons pressed() const { return pressed_; }
    // Whether the buttons belong on screen in `scene` now.
    [[nodiscard]] static bool wanted(Scene& scene);

    void onAwake() override;
    void onLateUpdate() override;
    void onDestroy() override;

private:
    void show(bool on);
    [[nodiscard]] std::array<Image*, 4> images() const { return {steerLeft, steerRight, throttle, brake}; }

    bool shown_ = false;
    TouchButtons pressed_;
};

}  // namespace ot
