/*
 * Copies a race scene once into a Bullet world of its own and steps that copy. The constructor
 * walks the scene for active mesh colliders, which become static bodies, then looks among the root
 * objects for cars and rebuilds each at its present pose and speed. The scene's objects are not
 * read again afterwards, so the two worlds part ways from there; the mesh data is shared and kept
 * alive. step() repeats the throttle and steering noted at construction and advances the world
 * once.
 */
#include "race_mirror.h"

#include <btBulletDynamicsCommon.h>

#include <vector>

#include "platform/engine/mesh.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"

namespace ot::bench {

namespace {

btVector3 bt(Vector3 v) { return {v.x, v.y, v.z}; }
btQuaternion bt(Quaternion q) { return {q.x, q.y, q.z, q.w}; }

struct StaticMesh {
    std::shared_ptr<const Mesh> mesh;
    std::unique_ptr<btTriangleIndexVertexArray> data;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::unique_ptr<btRigidBody> body;
};

// engineForce is per driven wheel and steering is in radians, both fixed when the mirror is built.
struct Car {
    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btCompoundShape> shape;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    float engineForce = 0.0f;
    float steering = 0.0f;
};

// Walks depth first. An inactive object ends the descent, so its children are left out too. The
// pointers belong to the scene and are used just during construction.
void collectMeshes(const GameObject& o, std::vector<const MeshCollider*>& out) {
    if (!o.activeInHierarchy()) return;
    if (const auto* m = o.getComponent<MeshCollider>()) out.push_back(m);
    for (const auto& c : o.children()) collectMeshes(*c, out);
}

}  // namespace

struct RaceMirror::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<StaticMesh> statics;
    std::vector<Car> cars;

    ~Impl() {
        for (Car& c : cars) {
            world.removeAction(c.vehicle.get());
            world.removeRigidBody(c.body.get());
        }
        for (StaticMesh& s : statics) world.removeRigidBody(s.body.get());
    }
};

RaceMirror::RaceMirror(const Scene& race) : impl_(std::make_unique<Impl>()) {
    Impl& w = *impl_;
    w.world.setGravity({0, -9.81f, 0});
    std::vector<const MeshCollider*> meshes;
    for (const auto& root : race.roots()) collectMeshes(*root, meshes);
    for (const MeshCollider* mc : meshes) {
        // Colliders without triangles get no body and do not count in staticMeshes().
        if (!mc->mesh || mc->mesh->empty()) continue;
        StaticMesh s;
        s.mesh = mc->mesh;
        const Mesh& m = *s.mesh;
        s.data = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(m.triangleCount()), reinterpret_cast<int*>(const_cast<std::uint32_t*>(m.indices.data())),
            static_cast<int>(3 * sizeof(std::uint32_t)), static_cast<int>(m.vertexCount()),
            reinterpret_cast<btScalar*>(const_cast<Vector3*>(m.positions.data())), static_cast<int>(sizeof(Vector3)));
        s.shape = std::make_unique<btBvhTriangleMeshShape>(s.data.get(), true);
        btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, s.shape.get());
        const Transform& t = mc->gameObject().transform();
        info.m_startWorldTransform = btTransform(bt(t.rotation()), bt(t.position()));
        s.body = std::make_unique<btRigidBody>(info);
        // The mask lets the mesh meet the DefaultFilter group, which holds the cars and also the
        // wheels' suspension rays.
        w.world.addRigidBody(s.body.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::DefaultFilter);
        w.statics.push_back(std::move(s));
    }
    for (const auto& root : race.roots()) {
        const auto* controller = root->getComponent<CarController>();
        const auto* rb = root->getComponent<RigidBody>();
        const auto* box = root->getComponent<BoxCollider>();
        // A car is an active root with all three components; one nested under another object is
        // not mirrored.
        if (!controller || !rb || !box || !root->activeSelf()) continue;
        const CarTuning& tuning = controller->tuning;
        Car car;
        car.box = std::make_unique<btBoxShape>(bt(box->size * 0.5f));
        car.shape = std::make_unique<btCompoundShape>();
        // Bullet puts a body's origin at its centre of mass, so the box is shifted back by it: box
        // centre y 0.6 and centre of mass y 0.3 place the child at 0.3. The start transform below
        // adds the same offset, rotated, and the box lands where the collider is.
        car.shape->addChildShape(btTransform(btQuaternion::getIdentity(), bt(box->center - rb->centerOfMass)),
                                 car.box.get());
        btVector3 inertia(0, 0, 0);
        car.shape->calculateLocalInertia(tuning.mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(tuning.mass, nullptr, car.shape.get(), inertia);
        const Transform& t = root->transform();
        info.m_startWorldTransform = btTransform(bt(t.rotation()), bt(t.position() + t.rotation() * rb->centerOfMass));
        car.body = std::make_unique<btRigidBody>(info);
        // A body that fell asleep would ignore the engine force, as setting that force does not
        // wake it.
        car.body->setActivationState(DISABLE_DEACTIVATION);
        car.body->setLinearVelocity(bt(rb->velocity()));
        w.world.addRigidBody(car.body.get());
        btRaycastVehicle::btVehicleTuning vt;
        vt.m_suspensionStiffness = tuning.suspensionStiffness;
        vt.m_suspensionCompression = tuning.suspensionDamping;
        vt.m_suspensionDamping = tuning.suspensionRelaxation;
        vt.m_frictionSlip = tuning.wheelFriction;
        car.raycaster = std::make_unique<btDefaultVehicleRaycaster>(&w.world);
        car.vehicle = std::make_unique<btRaycastVehicle>(vt, car.body.get(), car.raycaster.get());
        car.vehicle->setCoordinateSystem(0, 1, 2);
        // Underside of the box in the car's own space, one wheel radius below the mounts. Centre
        // 0.6, height 1.0, radius 0.35 and centre of mass 0.3 give a mount y of 0.45, which
        // becomes 0.15 in the body space addWheel works in.
        const float floorY = box->center.y - box->size.y * 0.5f;
        for (int i = 0; i < 4; ++i) {
            const float side = i % 2 == 0 ? -1.0f : 1.0f;
            const float end = i < 2 ? 1.0f : -1.0f;
            const Vector3 mount{side * tuning.track * 0.5f, floorY + tuning.wheelRadius, end * tuning.wheelBase * 0.5f};
            car.vehicle->addWheel(bt(mount - rb->centerOfMass), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                  tuning.suspensionRestLength, tuning.wheelRadius, vt, i < 2);
        }
        w.world.addAction(car.vehicle.get());
        car.engineForce = controller->throttle * tuning.engineTorque / tuning.wheelRadius * 0.5f;
        // The controller's steering scales the largest angle, given in degrees: 0.5 of 30 degrees
        // is 0.262 rad.
        car.steering = controller->steering * tuning.maxSteerAngle * kDegToRad;
        w.cars.push_back(std::move(car));
    }
}

RaceMirror::~RaceMirror() = default;

void RaceMirror::step() {
    for (Car& c : impl_->cars) {
        for (int i = 0; i < 4; ++i) {
            c.vehicle->setSteeringValue(i < 2 ? c.steering : 0.0f, i);
            c.vehicle->applyEngineForce(i >= 2 ? c.engineForce : 0.0f, i);
        }
    }
    // With zero substeps Bullet takes the 0.02 s as a single step.
    impl_->world.stepSimulation(0.02f, 0);
}

int RaceMirror::cars() const { return static_cast<int>(impl_->cars.size()); }
int RaceMirror::staticMeshes() const { return static_cast<int>(impl_->statics.size()); }

}  // namespace ot::bench
