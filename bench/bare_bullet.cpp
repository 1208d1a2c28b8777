/*
 * Drives a ring of Bullet raycast vehicles round the origin on a static triangle mesh. The
 * constructor builds the world, the ground and one car per start spot, and notes the spot's
 * distance from the origin as the circle to hold. step() reads each car's position and speed,
 * derives steering and engine force from them, then advances the world once. Bullet keeps raw
 * pointers to the shapes, bodies, vehicles and mesh arrays, so Impl owns them and takes bodies and
 * vehicles out of the world before they are freed.
 */
#include "bare_bullet.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

namespace ot::bench {

namespace {

// Part throttle up to a cruising speed, steering that keeps each car on
// the circle round the origin it started on: a procession that never ends.
constexpr float kThrottle = 0.4f;
constexpr float kCruiseKmh = 90.0f;
constexpr float kRadiusGain = 0.01f;      // radians per metre off the circle
constexpr float kRadialDamping = 0.015f;  // radians per m/s drifting off it

btVector3 bt(Vector3 v) { return {v.x, v.y, v.z}; }

// Destruction runs from the last member to the first, so the vehicle goes before the raycaster and
// body it points to, and the compound before its box.
struct Car {
    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btCompoundShape> shape;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    float circle = 0.0f;  // radius it keeps to
};

}  // namespace

// Member order matters: world is built from the four objects above it, and the ground and cars
// below it are destroyed while it still exists.
struct BareBulletVehicles::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

    std::shared_ptr<const Mesh> groundMesh;
    std::unique_ptr<btTriangleIndexVertexArray> groundData;
    std::unique_ptr<btBvhTriangleMeshShape> groundShape;
    std::unique_ptr<btRigidBody> ground;
    std::vector<Car> cars;
    CarTuning tuning;

    ~Impl() {
        for (Car& c : cars) {
            world.removeAction(c.vehicle.get());
            world.removeRigidBody(c.body.get());
        }
        world.removeRigidBody(ground.get());
    }
};

BareBulletVehicles::BareBulletVehicles(std::shared_ptr<const Mesh> groundMesh, const std::vector<StartSpot>& spots,
                                       const CarTuning& tuning)
    : impl_(std::make_unique<Impl>()) {
    Impl& w = *impl_;
    w.tuning = tuning;
    w.world.setGravity({0, -9.81f, 0});
    w.world.setForceUpdateAllAabbs(false);

    w.groundMesh = std::move(groundMesh);
    const Mesh& mesh = *w.groundMesh;
    // Points straight into the mesh's own index and vertex arrays without copying, which is why
    // Impl shares ownership of the mesh. Vector3 must start with x, y, z as btScalar for the cast
    // to hold.
    w.groundData = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(mesh.triangleCount()), reinterpret_cast<int*>(const_cast<std::uint32_t*>(mesh.indices.data())),
        static_cast<int>(3 * sizeof(std::uint32_t)), static_cast<int>(mesh.vertexCount()),
        reinterpret_cast<btScalar*>(const_cast<Vector3*>(mesh.positions.data())), static_cast<int>(sizeof(Vector3)));
    w.groundShape = std::make_unique<btBvhTriangleMeshShape>(w.groundData.get(), true);
    w.ground = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, w.groundShape.get()));
    w.world.addRigidBody(w.ground.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::DefaultFilter);

    btRaycastVehicle::btVehicleTuning vt;
    vt.m_suspensionStiffness = tuning.suspensionStiffness;
    vt.m_suspensionCompression = tuning.suspensionDamping;
    vt.m_suspensionDamping = tuning.suspensionRelaxation;
    // The rest length is in metres and this field in centimetres, so a factor of 80 allows travel
    // of 80% of it: 0.3 m gives 24 cm.
    vt.m_maxSuspensionTravelCm = tuning.suspensionRestLength * 80.0f;
    vt.m_frictionSlip = tuning.wheelFriction;
    // Caps a wheel at six times its quarter of the weight: 14715 N for a 1000 kg car.
    vt.m_maxSuspensionForce = 6.0f * tuning.mass * 9.81f / 4.0f;
    const Vector3 half = tuning.chassisSize * 0.5f;

    for (const StartSpot& spot : spots) {
        Car car;
        car.box = std::make_unique<btBoxShape>(bt(half));
        car.shape = std::make_unique<btCompoundShape>();
        car.shape->addChildShape(btTransform::getIdentity(), car.box.get());
        btVector3 inertia(0, 0, 0);
        car.shape->calculateLocalInertia(tuning.mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(tuning.mass, nullptr, car.shape.get(), inertia);
        info.m_startWorldTransform =
            btTransform(btQuaternion(btVector3(0, 1, 0), spot.yawDegrees * kDegToRad), bt(spot.position));
        car.body = std::make_unique<btRigidBody>(info);
        car.body->setActivationState(DISABLE_DEACTIVATION);
        w.world.addRigidBody(car.body.get());

        car.raycaster = std::make_unique<btDefaultVehicleRaycaster>(&w.world);
        car.vehicle = std::make_unique<btRaycastVehicle>(vt, car.body.get(), car.raycaster.get());
        car.vehicle->setCoordinateSystem(0, 1, 2);
        for (int i = 0; i < 4; ++i) {
            const float side = i % 2 == 0 ? -1.0f : 1.0f;
            const float end = i < 2 ? 1.0f : -1.0f;
            const btVector3 mount(side * tuning.track * 0.5f, -half.y + tuning.wheelRadius, end * tuning.wheelBase * 0.5f);
            btWheelInfo& wheel = car.vehicle->addWheel(mount, btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                                       tuning.suspensionRestLength, tuning.wheelRadius, vt, i < 2);
            wheel.m_rollInfluence = tuning.rollInfluence;
        }
        w.world.addAction(car.vehicle.get());
        car.circle = std::hypot(spot.position.x, spot.position.z);
        // Moves the pointers, not the objects, so the addresses Bullet holds stay valid even when
        // the vector grows.
        w.cars.push_back(std::move(car));
    }
}

BareBulletVehicles::~BareBulletVehicles() = default;

void BareBulletVehicles::step() {
    Impl& w = *impl_;
    // Wheel force is torque over radius, halved between the two rear wheels: torque 1000 and
    // radius 0.4 give 0.4 * 1000 / 0.4 * 0.5 = 500 per wheel.
    const float force = kThrottle * w.tuning.engineTorque / w.tuning.wheelRadius * 0.5f;
    for (Car& c : w.cars) {
        const float engine = c.vehicle->getCurrentSpeedKmHour() < kCruiseKmh ? force : 0.0f;
        const btVector3 p = c.body->getCenterOfMassPosition();
        // At least 1 m, so that a car at the origin does not cause a division by zero below.
        const float r = std::max(std::hypot(p.x(), p.z()), 1.0f);
        const btVector3 v = c.body->getLinearVelocity();
        // Speed along the line from the origin, positive when leaving it. With wheelbase 2.5,
        // circle 150, r 160 and 2 m/s outwards, steer comes to -0.017 - 0.1 - 0.03 = -0.147 rad.
        const float outwards = (v.x() * p.x() + v.z() * p.z()) / r;
        // Outside the circle or drifting out: steer harder left (negative).
        const float steer = -std::atan(w.tuning.wheelBase / std::max(c.circle, 1.0f)) -
                            kRadiusGain * (r - c.circle) - kRadialDamping * outwards;
        for (int i = 0; i < 4; ++i) {
            c.vehicle->setSteeringValue(i < 2 ? std::clamp(steer, -0.5f, 0.5f) : 0.0f, i);
            c.vehicle->applyEngineForce(i >= 2 ? engine : 0.0f, i);
            c.vehicle->setBrake(0.0f, i);
        }
    }
    // Zero substeps makes Bullet advance by exactly kStep in one go, with no leftover time carried
    // between calls.
    w.world.stepSimulation(kStep, 0);
}

int BareBulletVehicles::cars() const { return static_cast<int>(impl_->cars.size()); }

Vector3 BareBulletVehicles::carPosition(int i) const {
    const btVector3 p = impl_->cars[static_cast<std::size_t>(i)].body->getCenterOfMassPosition();
    return {p.x(), p.y(), p.z()};
}

float BareBulletVehicles::carSpeedKmh(int i) const {
    return impl_->cars[static_cast<std::size_t>(i)].vehicle->getCurrentSpeedKmHour();
}

}  // namespace ot::bench
