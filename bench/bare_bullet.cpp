/*
 * Copies the figures of a scene's cars into plain structs and drives the same number of Bullet
 * vehicles round a flat ring with them. The constructor builds the road and then spaces the cars
 * evenly; after that each step works out steering and throttle from the bodies' present state
 * before it advances the world. The readings only look at the bodies and vehicles and change
 * nothing. Bullet holds plain pointers to the shapes, bodies and vertex arrays, so the order in
 * which they are declared and torn down matters throughout.
 */
#include "bare_bullet.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"

namespace ot::bench {

namespace {

// The ring: 1 200 quads round a circle, as wide as the game's road; the
// cars keep to the middle of its outer lane.
constexpr int kRingQuads = 1200;
// Centre line of the road. At this radius a quad is about 1.31 m long (2 pi * 250 / 1200).
constexpr float kRingRadius = 250.0f;
constexpr float kRoadHalfWidth = 6.6f;
constexpr float kLaneOffset = 2.0f;
constexpr float kTwoPi = 6.28318530718f;

// As CarController sets up its vehicle: travel a share of the rest length,
// the force limit in multiples of a wheel's share of the weight.
constexpr float kTravel = 0.8f;
constexpr float kMaxSuspensionForce = 6.0f;
constexpr float kGravity = 9.81f;

// Steering that holds each car on its circle, engine that holds its speed.
constexpr float kRadiusGain = 0.01f;      // radians per metre off the circle
constexpr float kRadialDamping = 0.015f;  // radians per m/s drifting off it
constexpr float kSpeedBand = 5.0f;        // km/h under the cruise speed for full throttle

btVector3 bt(Vector3 v) { return {v.x, v.y, v.z}; }

// The first box in component order that is not a trigger, or null if there is none. The car still
// owns it.
const BoxCollider* chassisBox(const GameObject& car) {
    for (const auto& c : car.components())
        if (const auto* box = dynamic_cast<const BoxCollider*>(c.get()); box && !box->isTrigger) return box;
    return nullptr;
}

// Members are destroyed from the last to the first: the vehicle goes before its raycaster and
// body, and the body before its shapes. Keep each member below what it points to.
struct Car {
    std::unique_ptr<btBoxShape> box;
    std::unique_ptr<btCompoundShape> shape;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btDefaultVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    float engineForce = 0.0f;
    float wheelBase = 0.0f;
};

}  // namespace

// Looks at root objects only and skips inactive ones and those lacking a controller, a rigid body
// or a solid box. Positions have the centre of mass subtracted, because a Bullet body's origin is
// its centre of mass.
std::vector<FloorCar> floorCarsOf(const Scene& race) {
    std::vector<FloorCar> out;
    for (const auto& root : race.roots()) {
        const auto* controller = root->getComponent<CarController>();
        const auto* rb = root->getComponent<RigidBody>();
        const BoxCollider* box = chassisBox(*root);
        if (!controller || !rb || !box || !root->activeSelf()) continue;
        const CarTuning& t = controller->tuning;
        FloorCar car;
        car.mass = t.mass;
        car.chassisSize = {std::abs(box->size.x), std::abs(box->size.y), std::abs(box->size.z)};
        car.chassisCentre = box->center - rb->centerOfMass;
        const float floorY = box->center.y - car.chassisSize.y * 0.5f;
        // Wheels 0 and 1 are the front pair (+z), 2 and 3 the rear, with even numbers on the -x
        // side. addCar and step rely on this order.
        for (int i = 0; i < 4; ++i) {
            const float side = i % 2 == 0 ? -1.0f : 1.0f;
            const float end = i < 2 ? 1.0f : -1.0f;
            car.wheelMounts[i] = Vector3{box->center.x + side * t.track * 0.5f, floorY + t.wheelRadius,
                                         box->center.z + end * t.wheelBase * 0.5f} -
                                 rb->centerOfMass;
        }
        car.linearDamping = rb->linearDamping;
        car.angularDamping = rb->angularDamping;
        car.friction = rb->friction;
        car.restitution = rb->restitution;
        car.wheelRadius = t.wheelRadius;
        car.restLength = t.suspensionRestLength;
        // Bullet takes the travel in centimetres: a rest length of 0.3 m gives 0.3 * 0.8 * 100 =
        // 24.
        car.maxTravelCm = t.suspensionRestLength * kTravel * 100.0f;
        car.maxSuspensionForce = kMaxSuspensionForce * t.mass * kGravity / 4.0f;
        car.stiffness = t.suspensionStiffness;
        car.compression = t.suspensionDamping;
        car.relaxation = t.suspensionRelaxation;
        car.wheelFriction = t.wheelFriction;
        car.rollInfluence = t.rollInfluence;
        // Torque over radius is the force at the road: 350 Nm on a 0.35 m wheel gives 1000 N.
        car.engineForce = t.engineTorque / t.wheelRadius;
        out.push_back(car);
    }
    return out;
}

// The world comes after the four parts it points to, so it is destroyed before them.
struct BareBulletRace::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};

    std::vector<float> roadVertices;
    std::vector<int> roadIndices;
    std::unique_ptr<btTriangleIndexVertexArray> roadData;
    std::unique_ptr<btBvhTriangleMeshShape> roadShape;
    std::unique_ptr<btRigidBody> road;
    std::vector<Car> cars;
    float circle = kRingRadius + kLaneOffset;

    // The road and cars are declared after the world and so die before it; they are taken out here
    // while everything still exists.
    ~Impl() {
        for (Car& c : cars) {
            world.removeAction(c.vehicle.get());
            world.removeRigidBody(c.body.get());
        }
        world.removeRigidBody(road.get());
    }

    // Each station adds its inner vertex (even index), then its outer one (odd). Both vectors must
    // be full before roadData is made: Bullet reads them in place, so growing them later would
    // leave it with dangling pointers.
    void buildRoad() {
        for (int i = 0; i < kRingQuads; ++i) {
            const float a = kTwoPi * static_cast<float>(i) / static_cast<float>(kRingQuads);
            for (const float r : {kRingRadius - kRoadHalfWidth, kRingRadius + kRoadHalfWidth})
                roadVertices.insert(roadVertices.end(), {r * std::cos(a), 0.0f, r * std::sin(a)});
        }
        for (int i = 0; i < kRingQuads; ++i) {
            // The last quad (1199) joins back to station 0 and closes the ring.
            const int j = (i + 1) % kRingQuads;
            // Inner and outer edge here and at the next station, wound so
            // that the faces point up.
            const int in0 = 2 * i, out0 = 2 * i + 1, in1 = 2 * j, out1 = 2 * j + 1;
            roadIndices.insert(roadIndices.end(), {in0, in1, out0, out0, in1, out1});
        }
        roadData = std::make_unique<btTriangleIndexVertexArray>(kRingQuads * 2, roadIndices.data(), 3 * sizeof(int),
                                                                static_cast<int>(roadVertices.size() / 3),
                                                                roadVertices.data(), 3 * sizeof(float));
        roadShape = std::make_unique<btBvhTriangleMeshShape>(roadData.get(), true);
        // Zero mass makes the body static.
        road = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(0.0f, nullptr, roadShape.get()));
        // The cars and the wheel rays are in Bullet's default group, so this mask lets both meet
        // the road.
        world.addRigidBody(road.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::DefaultFilter);
    }

    void addCar(const FloorCar& model, float angle) {
        Car car;
        const btVector3 half = bt(model.chassisSize * 0.5f);
        car.box = std::make_unique<btBoxShape>(half);
        // The usual 4 cm margin, but at most half the smallest half extent, so that a thin box is
        // not swallowed by it: a half extent of 0.05 m gives 0.025 m.
        car.box->setMargin(std::min(0.04f, half[half.minAxis()] * 0.5f));
        // The compound is there to hold the box off the body's origin.
        car.shape = std::make_unique<btCompoundShape>();
        car.shape->addChildShape(btTransform(btQuaternion::getIdentity(), bt(model.chassisCentre)), car.box.get());
        btVector3 inertia(0, 0, 0);
        car.shape->calculateLocalInertia(model.mass, inertia);
        btRigidBody::btRigidBodyConstructionInfo info(model.mass, nullptr, car.shape.get(), inertia);
        // Counter-clockwise seen from above, facing along the circle, the
        // wheels on the road.
        const btVector3 along(-std::sin(angle), 0.0f, std::cos(angle));
        const float yaw = std::atan2(along.x(), along.z());
        // Puts the wheels' lowest points at height 0 with the springs at rest length. With rest
        // length 0.3, radius 0.35 and mounts at -0.2, the body starts at 0.85 and the wheel
        // centres at 0.35.
        const btVector3 at(circle * std::cos(angle), model.restLength + model.wheelRadius - model.wheelMounts[0].y,
                           circle * std::sin(angle));
        info.m_startWorldTransform = btTransform(btQuaternion(btVector3(0, 1, 0), yaw), at);
        info.m_linearDamping = model.linearDamping;
        info.m_angularDamping = model.angularDamping;
        info.m_friction = model.friction;
        info.m_restitution = model.restitution;
        car.body = std::make_unique<btRigidBody>(info);
        btVector3 aabbMin, aabbMax;
        car.shape->getAabb(btTransform::getIdentity(), aabbMin, aabbMax);
        const btVector3 extent = aabbMax - aabbMin;
        // Half the thinnest extent, at least 2 cm. A car 1.2 m at its thinnest gets 0.6 m, while
        // 100 km/h covers about 0.46 m a step.
        const float smallest = std::max(0.02f, 0.5f * extent[extent.minAxis()]);
        car.body->setCcdMotionThreshold(smallest);
        car.body->setCcdSweptSphereRadius(smallest * 0.8f);
        car.body->setActivationState(DISABLE_DEACTIVATION);
        car.body->setLinearVelocity(along * (kCruiseKmh / 3.6f));
        world.addRigidBody(car.body.get());

        btRaycastVehicle::btVehicleTuning vt;
        vt.m_suspensionStiffness = model.stiffness;
        vt.m_suspensionCompression = model.compression;
        // Bullet's "damping" is the rebound rate, hence relaxation here and not the compression
        // figure.
        vt.m_suspensionDamping = model.relaxation;
        vt.m_maxSuspensionTravelCm = model.maxTravelCm;
        vt.m_frictionSlip = model.wheelFriction;
        vt.m_maxSuspensionForce = model.maxSuspensionForce;
        car.raycaster = std::make_unique<btDefaultVehicleRaycaster>(&world);
        car.vehicle = std::make_unique<btRaycastVehicle>(vt, car.body.get(), car.raycaster.get());
        // Right, up and forward are the x, y and z axes.
        car.vehicle->setCoordinateSystem(0, 1, 2);
        for (int i = 0; i < 4; ++i) {
            btWheelInfo& wheel = car.vehicle->addWheel(bt(model.wheelMounts[i]), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                                       model.restLength, model.wheelRadius, vt, i < 2);
            wheel.m_rollInfluence = model.rollInfluence;
        }
        car.vehicle->resetSuspension();
        for (int i = 0; i < 4; ++i) car.vehicle->updateWheelTransform(i, false);
        world.addAction(car.vehicle.get());
        car.engineForce = model.engineForce;
        // The centre of mass offset is in both mounts and cancels out.
        car.wheelBase = model.wheelMounts[0].z - model.wheelMounts[2].z;
        cars.push_back(std::move(car));
    }
};

BareBulletRace::BareBulletRace(const std::vector<FloorCar>& cars) : impl_(std::make_unique<Impl>()) {
    Impl& w = *impl_;
    w.world.setGravity({0, -kGravity, 0});
    w.buildRoad();
    for (std::size_t i = 0; i < cars.size(); ++i)
        w.addCar(cars[i], kTwoPi * static_cast<float>(i) / static_cast<float>(cars.size()));
}

// Defined here because unique_ptr needs the complete Impl to delete it.
BareBulletRace::~BareBulletRace() = default;

// The controls are set first, since the vehicles, added to the world as actions, use them during
// stepSimulation.
void BareBulletRace::step() {
    Impl& w = *impl_;
    for (Car& c : w.cars) {
        const float speed = c.vehicle->getCurrentSpeedKmHour();
        // Full throttle at 95 km/h and below, 0.4 at 98, none from 100 up.
        const float throttle = std::clamp((kCruiseKmh - speed) / kSpeedBand, 0.0f, 1.0f);
        const btVector3 p = c.body->getCenterOfMassPosition();
        // At least 1 m, so that the division below holds even at the ring's centre.
        const float r = std::max(std::hypot(p.x(), p.z()), 1.0f);
        const btVector3 v = c.body->getLinearVelocity();
        const float outwards = (v.x() * p.x() + v.z() * p.z()) / r;
        // Outside the circle or drifting out: steer harder left (negative).
        const float steer = -std::atan(c.wheelBase / w.circle) - kRadiusGain * (r - w.circle) - kRadialDamping * outwards;
        // Only the front wheels steer and only the rear ones drive, each with half the force. With
        // a 2.6 m wheelbase the steady angle is about -0.0103 rad; 1 m outside and drifting out at
        // 1 m/s makes it about -0.0353.
        for (int i = 0; i < 4; ++i) {
            c.vehicle->setSteeringValue(i < 2 ? std::clamp(steer, -0.5f, 0.5f) : 0.0f, i);
            c.vehicle->applyEngineForce(i >= 2 ? throttle * c.engineForce * 0.5f : 0.0f, i);
            c.vehicle->setBrake(0.0f, i);
        }
    }
    // With 0 substeps Bullet advances by exactly the time given, with no accumulator or
    // interpolation.
    w.world.stepSimulation(kStep, 0);
}

int BareBulletRace::cars() const { return static_cast<int>(impl_->cars.size()); }

int BareBulletRace::roadTriangles() const { return static_cast<int>(impl_->roadIndices.size() / 3); }

// The height of a body's own y axis: 1 upright, 0 on its side, -1 upside down. Without cars it
// stays 1.
float BareBulletRace::lowestUp() const {
    float lowest = 1.0f;
    for (const Car& c : impl_->cars)
        lowest = std::min(lowest, c.body->getCenterOfMassTransform().getBasis().getColumn(1).y());
    return lowest;
}

float BareBulletRace::meanSpeedKmh() const {
    float sum = 0.0f;
    for (const Car& c : impl_->cars) sum += c.vehicle->getCurrentSpeedKmHour();
    return impl_->cars.empty() ? 0.0f : sum / static_cast<float>(impl_->cars.size());
}

// Counts drift inwards and outwards alike and ignores height. The road's outer edge is 4.6 m from
// the circle (256.6 - 252).
float BareBulletRace::worstDrift() const {
    float worst = 0.0f;
    for (const Car& c : impl_->cars) {
        const btVector3 p = c.body->getCenterOfMassPosition();
        worst = std::max(worst, std::abs(std::hypot(p.x(), p.z()) - impl_->circle));
    }
    return worst;
}

}  // namespace ot::bench
