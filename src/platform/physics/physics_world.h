#pragma once
// The physics of one scene, on Bullet: rigid bodies, static triangle-mesh
// colliders, box colliders, trigger volumes, and the two event kinds the
// game needs, delivered on the main thread after each physics step:
//
//  - collision-enter: a pair of bodies that did not touch in the previous
//    step touches now (some contact point lies inside). Both objects'
//    components get onCollisionEnter with the other object, the relative
//    velocity of the two bodies at the moment of impact (this body's
//    velocity minus the other's, both taken before the step resolved the
//    contact) and the contact normal. A pair that keeps touching, or
//    touches again within 0.2 s at a closing speed under 2 m/s (a bounce,
//    a resting contact that flickers), reports nothing new. A static
//    collider's own object is the one told; so is a body's object when one
//    of its child colliders was hit.
//  - trigger-enter: a body, or a trigger riding on a body, starts
//    overlapping a trigger volume. The components of the trigger's object
//    get onTriggerEnter(other) and the other object's components get
//    onTriggerEnter(trigger object). A trigger says nothing about the body
//    it rides on; triggers ignore static colliders, and two triggers that
//    ride on no body ignore each other. Leaving for less than three steps
//    is no exit.
// Triggers are delivered before collisions, in the order the objects were
// made; every component of an active object gets them, enabled or not.
//
// Triggers sit in their own collision group; wheel rays and raycast() with
// `includeTriggers` false ignore them. Game code sees no Bullet type.
//
// The world is a scene service, made on first use by PhysicsWorld::of(scene)
// and stepped by the engine after the fixed updates of every fixed step:
// one engine step is one Bullet step, so a scene replays bit for bit.
// Bodies and colliders that woke since the last step are made at the start
// of the next one (or at a raycast), so settings given right after adding a
// component at run time count. Objects switched off leave the world and come
// back, where their transforms say, when switched on.
// Transforms: after each step every dynamic body writes its pose to its
// object's transform; before each step a transform that game code moved
// since (a teleport) is written back to its body, which then keeps its
// velocity unless the caller zeroes it. Triggers follow their objects every
// step; static colliders stay where they were made.

#include <memory>
#include <optional>

#include "platform/engine/math.h"
#include "platform/engine/scene.h"

namespace ot {

class GameObject;
class RigidBody;
class Collider;

struct RaycastHit {
    GameObject* object = nullptr;  // the object carrying the body that was hit
    Vector3 point;
    Vector3 normal;
    float distance = 0.0f;
};

class PhysicsWorld : public SceneService {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;

    // The scene's world, made on first use.
    static PhysicsWorld& of(Scene& scene);

    void fixedStep(float dt) override;

    // The closest body hit by a ray from `from` along `direction` (any
    // length) within `maxDistance` metres; `ignore` is skipped.
    [[nodiscard]] std::optional<RaycastHit> raycast(Vector3 from, Vector3 direction, float maxDistance,
                                                    const GameObject* ignore = nullptr,
                                                    bool includeTriggers = false) const;

    Vector3 gravity{0.0f, -9.81f, 0.0f};

    [[nodiscard]] long long stepCount() const { return steps_; }

    // Platform use only (vehicle package): the Bullet world behind this one.
    struct Impl;
    [[nodiscard]] Impl& impl() const { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
    long long steps_ = 0;
};

}  // namespace ot
