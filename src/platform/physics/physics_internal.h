#pragma once
// What the physics and vehicle code share behind the public physics headers.
// Bullet's types are only named here (forward declarations); the code that
// uses them includes Bullet in its .cpp files.

#include <memory>
#include <vector>

#include "platform/engine/math.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

class btBroadphaseInterface;
struct btCollisionAlgorithmCreateFunc;
class btCollisionDispatcher;
class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btOverlapFilterCallback;
class btRigidBody;
class btSequentialImpulseConstraintSolver;
class btStridingMeshInterface;
class btQuaternion;
class btTransform;
class btVector3;

namespace ot::physics {

// Collision groups (Bullet's filter bits): dynamic bodies, static colliders
// and trigger volumes.
inline constexpr int kDynamicGroup = 1;
inline constexpr int kStaticGroup = 2;
inline constexpr int kTriggerGroup = 16;
inline constexpr int kAllGroups = -1;

enum class Kind { Body, Static, Trigger };

// A mesh collider's triangles listed by the cells of a grid over its ground
// plan (see MeshCollider::rayGridCell).
struct RayGrid;
// Bullet's ray test of a triangle mesh (btCollisionWorld::rayTestSingle),
// triangle for triangle, on the triangles the grid lists under the ray.
void rayTestGrid(const RayGrid& grid, const btCollisionObject& object, const btVector3& from, const btVector3& to,
                 btCollisionWorld::RayResultCallback& callback);

// False only when Bullet's contact search of the grid's mesh against a
// convex part of a body, standing at `partPose`, tests no triangle and keeps
// the part's collision algorithm (see btCompoundCollisionAlgorithm and
// btConvexConcaveCollisionAlgorithm).
bool mayTouch(const RayGrid& grid, const btCollisionShape& part, const btTransform& partPose);

// One collision object of the world as the event code sees it. Its Bullet
// object's user pointer points back here.
struct Entry {
    int id = 0;  // order of registration, for a stable event order
    Kind kind = Kind::Body;
    GameObject* object = nullptr;        // the object that gets the events
    Component* component = nullptr;      // the RigidBody or Collider behind it
    RigidBody* body = nullptr;           // for a body itself; for a trigger the body it rides on
    btCollisionObject* collisionObject = nullptr;
    const RayGrid* rayGrid = nullptr;      // a mesh that wheel rays search by its grid
    int group = 0;
    int mask = 0;
    bool inWorld = false;
};

// Code that must run around every physics step (the vehicles).
class StepListener {
public:
    virtual ~StepListener() = default;
    // After the fixed updates, before the Bullet step.
    virtual void beforeStep(float dt) = 0;
    // After the Bullet step and the pose write-back, before the events.
    virtual void afterStep(float dt) = 0;
    // The world is going: drop everything that lives in it.
    virtual void worldGone() = 0;
};

// Told before a body's Bullet object is freed.
class BodyListener {
public:
    virtual ~BodyListener() = default;
    virtual void bodyGone() = 0;
};

// The Bullet world of a scene.
btDiscreteDynamicsWorld& bulletWorld(PhysicsWorld& world);
void addStepListener(PhysicsWorld& world, StepListener& listener);
void removeStepListener(PhysicsWorld& world, StepListener& listener);

// The body's Bullet object, made now if the component has not woken yet;
// nullptr when the body cannot exist (its object is not in a running scene).
btRigidBody* bulletBody(RigidBody& body);
// Mass, damping, friction and restitution of the component applied to a
// body that already exists.
void applyBodySettings(RigidBody& body);
// True while the body takes part in the simulation.
bool bodyInWorld(const RigidBody& body);
void addBodyListener(RigidBody& body, BodyListener& listener);
void removeBodyListener(RigidBody& body, BodyListener& listener);

// The nearest RigidBody on `object` or above it, or nullptr.
RigidBody* owningBody(const GameObject& object);
// Remakes an existing body's shape and mass from its colliders and settings.
void rebuildBody(RigidBody& body);
[[nodiscard]] bool bodyBuilt(const RigidBody& body);

// Bodies and colliders are made in the world at the next step (or raycast)
// after they wake, so that settings given right after adding them at run
// time count.
void requestBuild(Component& bodyOrCollider);
void cancelBuild(Component& bodyOrCollider);
void buildBody(RigidBody& body);
void buildCollider(Collider& collider);

// The world's step, per object: before the step (switched on or off,
// teleported, triggers following their objects) and after it (poses).
void syncBodyBeforeStep(RigidBody& body);
void writeBodyPose(RigidBody& body);
void syncColliderBeforeStep(Collider& collider);
// Takes a collider out of the world as an object of its own (a body has
// taken it into its shape).
void releaseColliderObject(Collider& collider);

struct Pose {
    Vector3 position;
    Quaternion rotation;
};

// The engine's and Bullet's vectors and quaternions use the same axes and
// compose with the same formulas, so conversions copy the components.
btVector3 toBullet(Vector3 v);
btQuaternion toBullet(Quaternion q);
btTransform toBullet(const Pose& pose);
Vector3 fromBullet(const btVector3& v);
Quaternion fromBullet(const btQuaternion& q);
Pose fromBullet(const btTransform& t);

// World pose of an object.
Pose worldPose(const GameObject& object);

}  // namespace ot::physics

namespace ot {

struct PhysicsWorld::Impl {
    explicit Impl(Scene& s);
    ~Impl();

    Scene& scene;
    std::unique_ptr<btDefaultCollisionConfiguration> configuration;
    std::unique_ptr<btOverlapFilterCallback> pairFilter;
    std::unique_ptr<btCollisionAlgorithmCreateFunc> bodyMeshAlgorithm, meshBodyAlgorithm;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;

    // Every registered collision object, in registration order.
    std::vector<physics::Entry*> entries;
    std::vector<physics::StepListener*> listeners;
    int nextId = 1;
    Vector3 appliedGravity{0.0f, 0.0f, 0.0f};

    // Woken bodies and colliders not yet made, in the order they woke.
    std::vector<Component*> pending;
    void buildPending();

    void registerEntry(physics::Entry& e);
    void unregisterEntry(physics::Entry& e);
    // Adds or removes the entry's object from the Bullet world.
    void setInWorld(physics::Entry& e, bool in);

    struct Events;
    std::unique_ptr<Events> events;
};

struct RigidBody::Impl {
    ~Impl();

    PhysicsWorld::Impl* world = nullptr;  // null once the world has gone
    physics::Entry entry;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btCompoundShape> shape;
    std::vector<std::unique_ptr<btCollisionShape>> parts;
    std::vector<physics::BodyListener*> listeners;

    // The local pose this body last wrote to its transform: a transform
    // that differs before a step was moved by game code.
    Vector3 writtenPosition;
    Quaternion writtenRotation;
    physics::Pose previous;
    Vector3 velocityBeforeStep;

    // Settings asked for before the body existed.
    Vector3 pendingVelocity;
    Vector3 pendingAngularVelocity;
};

struct Collider::Impl {
    ~Impl();

    PhysicsWorld::Impl* world = nullptr;
    physics::Entry entry;  // a static collider or a trigger; unused when part of a body
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btStridingMeshInterface> meshData;
    std::shared_ptr<const Mesh> meshKeepAlive;
    std::unique_ptr<btCollisionObject> object;
    std::unique_ptr<physics::RayGrid> rayGrid;
    bool inBody = false;  // part of a body's shape instead
};

}  // namespace ot
