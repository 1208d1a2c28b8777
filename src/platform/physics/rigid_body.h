#pragma once
// A dynamic rigid body. Its shape is made, at the first physics step after
// the component wakes, from the box colliders on its object and on child
// objects that have no body of their own (a compound of all of them,
// positioned relative to the body); trigger colliders are left out (they
// become trigger volumes of their own that follow their objects). A collider
// added or destroyed later remakes the shape. Objects with colliders but no
// RigidBody are static; so is a body of mass 0 (which game code may still
// move by its transform). Fast bodies are swept, so they do not tunnel
// through thin walls. Velocities set before the body exists apply when it
// is made; forces last one step.

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace ot {

class PhysicsWorld;

// What a copy of a body takes (clone()).
struct RigidBodySettings {
    float mass = 1.0f;  // kg
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    float friction = 0.5f;
    float restitution = 0.1f;
    // Offset of the centre of mass from the object's origin, in its own axes.
    Vector3 centerOfMass;
};

class RigidBody : public Component, public RigidBodySettings {
public:
    [[nodiscard]] bool isPassive() const override { return true; }
    RigidBody();
    ~RigidBody() override;

    // World velocity of the centre of mass, m/s.
    [[nodiscard]] Vector3 velocity() const;
    void setVelocity(Vector3 v);
    // World angular velocity, radians per second.
    [[nodiscard]] Vector3 angularVelocity() const;
    void setAngularVelocity(Vector3 w);
    // Velocity of the body's material at a world point.
    [[nodiscard]] Vector3 velocityAtPoint(Vector3 worldPoint) const;

    void addForce(Vector3 worldForce);
    void addTorque(Vector3 worldTorque);

    // Pose from the previous and the latest physics step, for rendering
    // between steps.
    [[nodiscard]] Vector3 previousPosition() const;
    [[nodiscard]] Quaternion previousRotation() const;
    // The world pose `alpha` (0 to 1) of the way from the previous step's
    // pose to the latest one: what the renderer draws between steps (see
    // FrameContext::alpha). A body moved by game code since the latest step
    // (a teleport), or one not yet made, is where its transform says.
    [[nodiscard]] Vector3 interpolatedPosition(float alpha) const;
    [[nodiscard]] Quaternion interpolatedRotation(float alpha) const;

    void onAwake() override;
    void onDestroy() override;
    [[nodiscard]] std::unique_ptr<Component> clone() const override;

    // Platform use only.
    struct Impl;
    [[nodiscard]] Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot
