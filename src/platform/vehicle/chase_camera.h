#pragma once
// The chase-camera rig: follows a car smoothly from behind and above and
// looks a little ahead of it. It moves its own object (the camera) every
// late update, easing towards the resting pose at `smoothing` per second of
// game time (a newly set target is joined at once); the renderer draws the
// scene from that object. It follows the car's pose as drawn between
// physics steps (RigidBody::interpolatedPosition at the frame's fixed-step
// alpha), so car and view move together. The pose follows the car's
// heading in the ground plane, not its pitch or roll.
// `target` must outlive the camera or be cleared first.

#include <memory>

#include "platform/engine/component.h"

namespace ot {

class CarController;

// What a copy of the rig takes (clone()).
struct ChaseCameraSettings {
    CarController* target = nullptr;
    float distance = 7.0f;     // m behind the car
    float height = 2.6f;       // m above the car
    float lookAhead = 6.0f;    // m ahead of the car the camera looks at
    float smoothing = 6.0f;    // 1/s: higher follows tighter
    float fieldOfView = 60.0f; // degrees, vertical
};

class ChaseCamera : public Component, public ChaseCameraSettings {
public:
    void onLateUpdate() override;
    // Jumps straight to the resting pose behind the target's latest stepped
    // pose.
    void snap();
    [[nodiscard]] std::unique_ptr<Component> clone() const override;

private:
    const CarController* followed_ = nullptr;
};

}  // namespace ot
