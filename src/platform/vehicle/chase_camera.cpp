#include "platform/vehicle/chase_camera.h"

#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"

namespace ot {

namespace {

struct Rig {
    Vector3 position;
    Vector3 lookAt;
};

// Behind and above the car along its heading in the ground plane, so that
// the camera neither pitches nor rolls with the car. The car is taken where
// the renderer draws it, `alpha` of the way between its last two physics
// steps: following the stepped pose instead makes the view judder against
// the car whenever a frame holds no step or two.
Rig restingRig(const ChaseCamera& camera, float alpha) {
    const RigidBody* body = camera.target->gameObject().getComponent<RigidBody>();
    const Transform& car = camera.target->transform();
    const Vector3 base = body ? body->interpolatedPosition(alpha) : car.position();
    const Vector3 forward = (body ? body->interpolatedRotation(alpha) : car.rotation()) * Vector3::forward();
    Vector3 heading{forward.x, 0.0f, forward.z};
    heading = heading.normalized();
    if (heading.sqrMagnitude() == 0.0f) heading = Vector3::forward();
    return {base - heading * camera.distance + Vector3::up() * camera.height, base + heading * camera.lookAhead};
}

void aim(Transform& camera, Vector3 position, Vector3 lookAt) {
    camera.setPosition(position);
    if ((lookAt - position).sqrMagnitude() > 1e-6f) camera.setRotation(Quaternion::lookRotation(lookAt - position));
}

}  // namespace

void ChaseCamera::onLateUpdate() {
    if (!target) return;
    // A new target is joined at once rather than flown to from wherever the
    // camera stood (across the whole map, at a race start).
    const Rig rig = restingRig(*this, engine().time().fixedStepAlpha());
    if (target != followed_) {
        followed_ = target;
        aim(transform(), rig.position, rig.lookAt);
        return;
    }
    const float dt = engine().time().deltaTime();
    // Exponential follow: the same feel at any frame rate.
    const float blend = smoothing > 0.0f ? 1.0f - std::exp(-smoothing * dt) : 1.0f;
    const Vector3 position = Vector3::lerp(transform().position(), rig.position, blend);
    aim(transform(), position, rig.lookAt);
}

void ChaseCamera::snap() {
    if (!target) return;
    const Rig rig = restingRig(*this, 1.0f);
    aim(transform(), rig.position, rig.lookAt);
}

std::unique_ptr<Component> ChaseCamera::clone() const {
    return cloneSettings<ChaseCamera, ChaseCameraSettings>(*this);
}

}  // namespace ot
