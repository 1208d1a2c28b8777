/*
 * Keeps a RigidBody component and its Bullet body in step, in both directions. build() makes the
 * Bullet body once, when the scene is running; configure() gives it shape, mass and material, then
 * and whenever settings or colliders change. Around a step, syncBodyBeforeStep() carries game-side
 * moves and activation into Bullet, and writeBodyPose() carries the result back. Both record the
 * transform's local pose in writtenPosition and writtenRotation, and a later difference from that
 * record means game code moved the object. Bullet works in the centre of mass frame, transforms in
 * the object's frame, so each crossing applies centerOfMass.
 */
#include "platform/physics/rigid_body.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"

namespace ot {

namespace physics {
namespace {

constexpr float kDefaultMargin = 0.04f;

// World pose of the body's centre of mass frame.
Pose centreOfMassPose(const RigidBody& rb) {
    const Pose object = worldPose(rb.gameObject());
    return {object.position + object.rotation * rb.centerOfMass, object.rotation};
}

// A compound does not own its children, so parts must live as long as the compound does. empty
// stays true when the only child is the placeholder sphere.
struct Shape {
    std::unique_ptr<btCompoundShape> compound;
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    bool empty = true;
};

// A compound of the solid box colliders on the body's object and on child
// objects that no other body claims, placed relative to the centre of mass.
Shape makeShape(RigidBody& rb) {
    Shape s;
    s.compound = std::make_unique<btCompoundShape>();
    const btTransform bodyFrame = toBullet(centreOfMassPose(rb));
    const btTransform toBody = bodyFrame.inverse();
    std::vector<BoxCollider*> boxes;
    rb.gameObject().getComponentsInChildren<BoxCollider>(boxes);
    for (BoxCollider* box : boxes) {
        if (box->isTrigger || !box->enabled() || !box->gameObject().activeInHierarchy()) continue;
        if (owningBody(box->gameObject()) != &rb) continue;
        releaseColliderObject(*box);
        box->impl()->inBody = true;
        // Bullet takes half extents, and abs keeps them positive for a negative size.
        const btVector3 half(std::abs(box->size.x) * 0.5f, std::abs(box->size.y) * 0.5f,
                             std::abs(box->size.z) * 0.5f);
        // For example, a box 0.05 thick has a smallest half extent of 0.025 and gets a margin of
        // 0.0125; from a half extent of 0.08 upwards the margin stays at 0.04.
        auto part = std::make_unique<btBoxShape>(half);
        // Bullet's margin lies inside the box; a thin box gets a thinner one.
        part->setMargin(std::min(kDefaultMargin, half[half.minAxis()] * 0.5f));
        const Pose colliderPose = worldPose(box->gameObject());
        // Read right to left: box centre to collider object, to world, to centre of mass frame.
        // Without rotations, a centre of mass at height 0.5 and a collider at height 2 with centre
        // height 0.25 give a local height of 1.75.
        btTransform local = toBody * toBullet(colliderPose) * btTransform(btQuaternion::getIdentity(), toBullet(box->center));
        s.compound->addChildShape(local, part.get());
        s.parts.push_back(std::move(part));
        s.empty = false;
    }
    if (s.empty) {
        // A body without colliders still falls, but touches nothing (its
        // filter mask is empty); the tiny sphere only gives it bounds.
        auto part = std::make_unique<btSphereShape>(0.05f);
        s.compound->addChildShape(btTransform::getIdentity(), part.get());
        s.parts.push_back(std::move(part));
    }
    return s;
}

// Moves the body to its transform and leaves its velocities alone. The bounds are refreshed at
// once if it is in the world, and the pose is recorded so that the next sync does not take it for
// another move.
void placeFromTransform(RigidBody& rb) {
    RigidBody::Impl& im = *rb.impl();
    const btTransform t = toBullet(centreOfMassPose(rb));
    im.body->setWorldTransform(t);
    im.body->setInterpolationWorldTransform(t);
    im.body->activate(true);
    if (im.world && im.entry.inWorld) im.world->world->updateSingleAabb(im.body.get());
    im.writtenPosition = rb.transform().localPosition();
    im.writtenRotation = rb.transform().localRotation();
}

// Applies shape, mass and material to the existing Bullet body.
void configure(RigidBody& rb) {
    RigidBody::Impl& im = *rb.impl();
    const bool wasIn = im.entry.inWorld;
    // Group and mask are handed to Bullet on insertion, so the body leaves the world while they
    // and the shape change, and returns at the end.
    if (wasIn) im.world->setInWorld(im.entry, false);

    Shape s = makeShape(rb);
    // Zero or negative mass becomes 0, which Bullet treats as a static body.
    const float mass = rb.mass > 0.0f ? rb.mass : 0.0f;
    btVector3 inertia(0, 0, 0);
    if (mass > 0.0f) s.compound->calculateLocalInertia(mass, inertia);
    im.body->setCollisionShape(s.compound.get());
    im.body->setMassProps(mass, inertia);
    im.body->updateInertiaTensor();
    im.body->setDamping(rb.linearDamping, rb.angularDamping);
    im.body->setFriction(rb.friction);
    im.body->setRestitution(rb.restitution);
    // The body already points to the new compound, so the old one can go here, followed by its old
    // parts.
    im.shape = std::move(s.compound);
    im.parts = std::move(s.parts);

    // Fast bodies are swept so that they do not pass through thin walls.
    btVector3 aabbMin, aabbMax;
    im.shape->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
    const btVector3 extent = aabbMax - aabbMin;
    // A body whose thinnest side is 0.2 is swept once it moves more than 0.1 in a step, with a
    // sphere of radius 0.08. The floor of 0.02 keeps very thin bodies from getting a threshold
    // near zero; a threshold of exactly 0 turns sweeping off.
    const float smallest = std::max(0.02f, 0.5f * extent[extent.minAxis()]);
    im.body->setCcdMotionThreshold(mass > 0.0f && !s.empty ? smallest : 0.0f);
    im.body->setCcdSweptSphereRadius(smallest * 0.8f);

    im.entry.kind = Kind::Body;
    im.entry.object = &rb.gameObject();
    im.entry.component = &rb;
    im.entry.body = &rb;
    im.entry.collisionObject = im.body.get();
    im.entry.group = mass > 0.0f ? kDynamicGroup : kStaticGroup;
    im.entry.mask = s.empty ? 0 : (mass > 0.0f ? kAllGroups : (kDynamicGroup | kTriggerGroup));
    placeFromTransform(rb);
    im.previous = worldPose(rb.gameObject());
    if (wasIn) im.world->setInWorld(im.entry, true);
}

// Returns the existing body, or null while the scene is not running. The entry is filled by
// configure() before it is registered, and the body enters the world last, with its pending
// velocities already set.
btRigidBody* build(RigidBody& rb) {
    RigidBody::Impl& im = *rb.impl();
    if (im.body) return im.body.get();
    if (!rb.scene().isRunning()) return nullptr;
    PhysicsWorld& world = PhysicsWorld::of(rb.scene());
    im.world = &world.impl();
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, nullptr);
    im.body = std::make_unique<btRigidBody>(info);
    im.entry.collisionObject = im.body.get();
    configure(rb);
    im.world->registerEntry(im.entry);
    im.body->setLinearVelocity(toBullet(im.pendingVelocity));
    im.body->setAngularVelocity(toBullet(im.pendingAngularVelocity));
    im.velocityBeforeStep = im.pendingVelocity;
    im.world->setInWorld(im.entry, rb.gameObject().activeInHierarchy());
    return im.body.get();
}

void release(RigidBody::Impl& im) {
    if (!im.body) return;
    // The list is copied and cleared first, so a listener that removes itself inside bodyGone()
    // cannot disturb the loop. The Bullet body still exists while listeners are told.
    const auto listeners = im.listeners;
    im.listeners.clear();
    for (BodyListener* l : listeners) l->bodyGone();
    if (im.world) im.world->unregisterEntry(im.entry);
    im.world = nullptr;
    im.entry.collisionObject = nullptr;
    // Destroyed in order of use: the body refers to the compound, and the compound to its parts.
    im.body.reset();
    im.shape.reset();
    im.parts.clear();
}

}  // namespace

btRigidBody* bulletBody(RigidBody& body) { return build(body); }

void buildBody(RigidBody& body) { build(body); }

bool bodyBuilt(const RigidBody& body) { return body.impl()->body != nullptr; }

bool bodyInWorld(const RigidBody& body) { return body.impl()->entry.inWorld && body.impl()->world; }

// Builds the body if it does not exist yet, whereas rebuildBody() only touches one already built.
void applyBodySettings(RigidBody& body) {
    if (!build(body)) return;
    if (body.impl()->world) configure(body);
}

void rebuildBody(RigidBody& body) {
    if (bodyBuilt(body) && body.impl()->world) configure(body);
}

void addBodyListener(RigidBody& body, BodyListener& listener) {
    auto& list = body.impl()->listeners;
    if (std::find(list.begin(), list.end(), &listener) == list.end()) list.push_back(&listener);
}

void removeBodyListener(RigidBody& body, BodyListener& listener) { std::erase(body.impl()->listeners, &listener); }

void syncBodyBeforeStep(RigidBody& rb) {
    RigidBody::Impl& im = *rb.impl();
    if (!im.body || !im.world) return;
    const bool active = rb.gameObject().activeInHierarchy();
    if (active != im.entry.inWorld) {
        // Placed before it is added, so a reactivated body enters where its transform is now.
        if (active) placeFromTransform(rb);
        im.world->setInWorld(im.entry, active);
    }
    if (!im.entry.inWorld) return;
    const Transform& t = rb.transform();
    // Exact comparison works because the record was read back from the same transform.
    if (!(t.localPosition() == im.writtenPosition) || !(t.localRotation() == im.writtenRotation))
        placeFromTransform(rb);
    // Taken after any teleport, so interpolation does not sweep from the old place to the new one.
    im.previous = worldPose(rb.gameObject());
    im.velocityBeforeStep = fromBullet(im.body->getLinearVelocity());
}

void writeBodyPose(RigidBody& rb) {
    RigidBody::Impl& im = *rb.impl();
    if (!im.body || im.body->getInvMass() == 0.0f) return;
    const Pose com = fromBullet(im.body->getWorldTransform());
    Transform& t = rb.transform();
    // Undoes the offset of centreOfMassPose(): unrotated, a centre of mass at height 1 with
    // centerOfMass height 0.3 puts the object at 0.7.
    t.setPosition(com.position - com.rotation * rb.centerOfMass);
    t.setRotation(com.rotation);
    // Read back rather than computed, since converting world to local pose may round.
    im.writtenPosition = t.localPosition();
    im.writtenRotation = t.localRotation();
}

}  // namespace physics

// After onDestroy() this finds no body and does nothing.
RigidBody::Impl::~Impl() { physics::release(*this); }

RigidBody::RigidBody() : impl_(std::make_unique<Impl>()) {}
RigidBody::~RigidBody() = default;

void RigidBody::onAwake() { physics::requestBuild(*this); }
void RigidBody::onDestroy() {
    physics::cancelBuild(*this);
    physics::release(*impl_);
}

Vector3 RigidBody::velocity() const {
    return impl_->body ? physics::fromBullet(impl_->body->getLinearVelocity()) : impl_->pendingVelocity;
}

// Before the body exists the value is kept for build() to apply. Afterwards the body is also
// woken, because Bullet does not move a sleeping one.
void RigidBody::setVelocity(Vector3 v) {
    if (!impl_->body) {
        impl_->pendingVelocity = v;
        return;
    }
    impl_->body->setLinearVelocity(physics::toBullet(v));
    impl_->body->activate(true);
}

Vector3 RigidBody::angularVelocity() const {
    return impl_->body ? physics::fromBullet(impl_->body->getAngularVelocity()) : impl_->pendingAngularVelocity;
}

void RigidBody::setAngularVelocity(Vector3 w) {
    if (!impl_->body) {
        impl_->pendingAngularVelocity = w;
        return;
    }
    impl_->body->setAngularVelocity(physics::toBullet(w));
    impl_->body->activate(true);
}

Vector3 RigidBody::velocityAtPoint(Vector3 worldPoint) const {
    if (!impl_->body) {
        const Vector3 centre = transform().position() + transform().rotation() * centerOfMass;
        // Linear velocity plus spin cross arm: a spin of (0, 2, 0) at an arm of (1, 0, 0) adds (0,
        // 0, -2).
        return impl_->pendingVelocity + Vector3::cross(impl_->pendingAngularVelocity, worldPoint - centre);
    }
    const btVector3 rel = physics::toBullet(worldPoint) - impl_->body->getCenterOfMassPosition();
    return physics::fromBullet(impl_->body->getVelocityInLocalPoint(rel));
}

void RigidBody::addForce(Vector3 worldForce) {
    // Unlike velocities, forces and torques given before the body exists are dropped.
    if (!impl_->body) return;
    impl_->body->applyCentralForce(physics::toBullet(worldForce));
    impl_->body->activate(true);
}

void RigidBody::addTorque(Vector3 worldTorque) {
    if (!impl_->body) return;
    impl_->body->applyTorque(physics::toBullet(worldTorque));
    impl_->body->activate(true);
}

Vector3 RigidBody::previousPosition() const {
    return impl_->body ? impl_->previous.position : transform().position();
}

Quaternion RigidBody::previousRotation() const {
    return impl_->body ? impl_->previous.rotation : transform().rotation();
}

namespace {

// Between two steps a body still stands where its last step left it, unless
// game code has moved it since.
bool stillAtSteppedPose(const RigidBody& rb) {
    const RigidBody::Impl& im = *rb.impl();
    return im.body && im.body->getInvMass() != 0.0f && rb.transform().localPosition() == im.writtenPosition &&
           rb.transform().localRotation() == im.writtenRotation;
}

}  // namespace

// Blends from the pose before the last step (alpha 0) to the current one (alpha 1): from x = 2 to
// x = 4, alpha 0.25 gives 2.5. A body moved by game code shows its new position at once.
Vector3 RigidBody::interpolatedPosition(float alpha) const {
    if (!stillAtSteppedPose(*this)) return transform().position();
    return Vector3::lerp(impl_->previous.position, transform().position(), std::clamp(alpha, 0.0f, 1.0f));
}

Quaternion RigidBody::interpolatedRotation(float alpha) const {
    // The same test as for position, so both switch together after a teleport.
    if (!stillAtSteppedPose(*this)) return transform().rotation();
    return Quaternion::slerp(impl_->previous.rotation, transform().rotation(), std::clamp(alpha, 0.0f, 1.0f));
}

std::unique_ptr<Component> RigidBody::clone() const {
    return cloneSettings<RigidBody, RigidBodySettings>(*this);
}

}  // namespace ot
