/*
 * Turns pedal and steering inputs into motion by running a Bullet raycast vehicle on the car's
 * rigid body. Waking builds the vehicle and registers the car; from then on the inputs, written by
 * the player's controls or by an outside driver such as AiDriver, sit in public fields until the
 * step listener reads them before each physics step and turns them into engine, brake, steering,
 * drag, downforce and anti-roll forces. The wheels find the ground through a ray caster that
 * gathers nearby objects once for several rays. Physics objects are torn down through one detach
 * path, or earlier when the world or body goes first. Collisions add up to a damage value that is
 * capped at 1.
 */
#include "platform/vehicle/car_controller.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_registry.h"

namespace ot {

namespace {

constexpr float kGravity = 9.81f;
// Wheels are numbered front left, front right, rear left, rear right. The driven flags, the
// mounts, the steering test i < 2 and the anti-roll pairs all rely on this order.
constexpr int kWheels = 4;
// Rear-wheel drive.
constexpr std::array<bool, kWheels> kDriven{false, false, true, true};
// The engine force fades out over the last few per cent below top speed.
constexpr float kTopSpeedFade = 0.04f;
// Reverse uses the same fade as forward drive, so its force starts to drop at 28.8 km/h and is
// gone at 30.
constexpr float kReverseMaxKmh = 30.0f;
// Below this the car counts as standing, and the brake pedal may reverse.
constexpr float kStandstillKmh = 2.0f;
// Front wheels turn at most this fast (degrees per second).
constexpr float kSteerRate = 150.0f;
// Resistance to rolling (share of the weight) and air drag (N per (m/s)^2).
constexpr float kRollingResistance = 0.015f;
constexpr float kAirDrag = 0.35f;
// Anti-roll bar stiffness per axle, as a share of one wheel's spring rate.
constexpr float kAntiRoll = 0.6f;
// Suspension travel (share of the rest length) and force limit (multiples
// of the car's weight per wheel).
constexpr float kTravel = 0.8f;
constexpr float kMaxSuspensionForce = 6.0f;
// Impacts slower than this do no harm; one this fast wrecks a new car.
constexpr float kHarmlessImpact = 2.0f;
constexpr float kWreckingImpact = 50.0f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// 1 below top speed, fading to 0 at it.
float engineFade(float speedKmh, float topKmh) {
    // A top speed of zero would divide by zero below; such a car gets no drive at all.
    if (topKmh <= 0.0f) return 0.0f;
    // With a top speed of 200 the fade covers the last 8 km/h: full force up to 192, half at 196,
    // none from 200 on. The clamp keeps the engine from pulling backwards above top speed.
    return clamp01((topKmh - speedKmh) / (kTopSpeedFade * topKmh));
}

// Lands exactly on the target once it is within reach, so the value settles instead of swinging
// around it.
float moveTowards(float current, float target, float maxDelta) {
    if (std::abs(target - current) <= maxDelta) return target;
    return current + (target > current ? maxDelta : -maxDelta);
}

// Wheel rays see everything solid except the car itself: no triggers.
//
// A car casts one ray per wheel per step, all within a metre or two of its
// chassis. Instead of one search of the whole world per ray, the objects
// near the car are collected once and each ray is tested against those: the
// same objects a world ray test would reach, for a quarter of the searches.
class WheelRaycaster final : public btVehicleRaycaster {
public:
    WheelRaycaster(btDynamicsWorld& world, const btCollisionObject& chassis, int wheels)
        : world_(world), chassis_(chassis), wheels_(wheels) {}

    // Returns the body under the wheel, or null when the wheel has no ground. The hit distance
    // goes back as a fraction of the way from one ray end to the other.
    void* castRay(const btVector3& from, const btVector3& to, btVehicleRaycasterResult& result) override {
        // A full round of wheel rays makes the list stale, because the car and its surroundings
        // move between steps. A ray that leaves the gathered box also forces a new search, since
        // objects out there were not collected.
        if (castsSinceGather_ >= wheels_ || !inside(from) || !inside(to)) gather(from, to);
        ++castsSinceGather_;
        Callback callback(from, to, &chassis_);
        // The ray passes for a dynamic object, so whatever collides with dynamic bodies stops it,
        // except triggers, which the mask leaves out.
        callback.m_collisionFilterGroup = physics::kDynamicGroup;
        callback.m_collisionFilterMask = physics::kAllGroups & ~physics::kTriggerGroup;
        btTransform rayFrom = btTransform::getIdentity(), rayTo = btTransform::getIdentity();
        rayFrom.setOrigin(from);
        rayTo.setOrigin(to);
        for (const Near& n : near_) {
            btCollisionObject* object = n.object;
            // A world ray test would apply this filter itself; testing objects one by one means it
            // has to be asked here.
            if (!callback.needsCollision(object->getBroadphaseHandle())) continue;
            btScalar hitFraction = 1;
            btVector3 normal;
            // The fraction goes in as the furthest distance to accept, so it starts at 1, the
            // whole ray, for each object. Missing the bounds spares the costlier shape test.
            if (!btRayAabb(from, to, n.aabbMin, n.aabbMax, hitFraction, normal)) continue;
            // Both kinds of test report into the same callback, which keeps only the closest hit,
            // so the order of the gathered objects does not matter.
            if (n.grid)
                physics::rayTestGrid(*n.grid, *object, from, to, callback);
            else
                btCollisionWorld::rayTestSingle(rayFrom, rayTo, object, object->getCollisionShape(),
                                                object->getWorldTransform(), callback);
        }
        if (!callback.hasHit()) return nullptr;
        const btRigidBody* body = btRigidBody::upcast(callback.m_collisionObject);
        // The closest hit decides alone: if it is not a rigid body with contact response, the
        // wheel counts as off the ground.
        if (!body || !body->hasContactResponse()) return nullptr;
        result.m_hitPointInWorld = callback.m_hitPointWorld;
        result.m_hitNormalInWorld = callback.m_hitNormalWorld.normalized();
        result.m_distFraction = callback.m_closestHitFraction;
        return const_cast<btRigidBody*>(body);
    }

private:
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        Callback(const btVector3& from, const btVector3& to, const btCollisionObject* skip)
            : ClosestRayResultCallback(from, to), skip_(skip) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            // An object without a proxy is not in the broadphase and cannot be hit. The chassis is
            // skipped because the wheel rays start within or close to it.
            if (!proxy || proxy->m_clientObject == skip_) return false;
            return ClosestRayResultCallback::needsCollision(proxy);
        }
        const btCollisionObject* skip_;
    };

    struct Near {
        btCollisionObject* object;
        btVector3 aabbMin, aabbMax;    // the broadphase's bounds of the object
        const physics::RayGrid* grid;  // the object's triangles by where they lie, to test instead
    };

    struct Gather : btBroadphaseAabbCallback {
        explicit Gather(std::vector<Near>& out) : out_(out) {}
        bool process(const btBroadphaseProxy* proxy) override {
            auto* object = static_cast<btCollisionObject*>(proxy->m_clientObject);
            // Objects without an entry, or whose entry has no grid, get a null grid and go through
            // Bullet's general ray test.
            const auto* entry = static_cast<const physics::Entry*>(object->getUserPointer());
            out_.push_back({object, proxy->m_aabbMin, proxy->m_aabbMax, entry ? entry->rayGrid : nullptr});
            return true;
        }
        std::vector<Near>& out_;
    };

    // The bounds count as inside, so the ray end that stretched the box in gather passes this test
    // afterwards.
    [[nodiscard]] bool inside(const btVector3& p) const {
        return p.x() >= min_.x() && p.y() >= min_.y() && p.z() >= min_.z() && p.x() <= max_.x() &&
               p.y() <= max_.y() && p.z() <= max_.z();
    }

    // Everything whose bounds meet the chassis's, grown by a wheel ray's
    // reach and the ray that asked.
    void gather(const btVector3& from, const btVector3& to) {
        chassis_.getCollisionShape()->getAabb(chassis_.getWorldTransform(), min_, max_);
        const btVector3 reach(kReach, kReach, kReach);
        min_ -= reach;
        max_ += reach;
        // Stretching the box to both ray ends guarantees that the asking ray is covered, however
        // far it reaches beyond kReach.
        min_.setMin(from);
        min_.setMin(to);
        max_.setMax(from);
        max_.setMax(to);
        near_.clear();
        Gather gather(near_);
        // This also finds the chassis itself and triggers; castRay filters them out for each ray.
        world_.getBroadphase()->aabbTest(min_, max_, gather);
        castsSinceGather_ = 0;
    }

    // Room for the other wheels' rays and the car's movement in between. Too small a value costs
    // extra searches, not missed hits, because rays outside the box gather again.
    static constexpr btScalar kReach = 2.5f;  // m
    btDynamicsWorld& world_;
    const btCollisionObject& chassis_;
    int wheels_;
    // Starts far above any wheel count so that the first ray gathers before the empty list is
    // used.
    int castsSinceGather_ = 1 << 30;
    btVector3 min_{0, 0, 0}, max_{0, 0, 0};
    std::vector<Near> near_;
};

// The car's own solid box collider, if it has one.
BoxCollider* chassisBox(const GameObject& object) {
    std::vector<BoxCollider*> boxes;
    object.getComponentsInChildren<BoxCollider>(boxes);
    // The search also returns boxes on child objects, which may be bodywork or sensors, so only a
    // solid box on the car's own object is taken.
    for (BoxCollider* box : boxes)
        if (&box->gameObject() == &object && !box->isTrigger) return box;
    return nullptr;
}

// Top of wheel i's suspension in the car's own axes: one wheel radius above
// the chassis floor.
Vector3 wheelMount(const CarTuning& t, Vector3 boxCenter, Vector3 boxSize, int i) {
    // Even wheels sit on the negative x side and the first two at positive z. With a track of 1.6,
    // a wheel base of 2.6 and a centred box, wheel 0 is at x -0.8, z 1.3 and wheel 3 at x 0.8, z
    // -1.3.
    const float side = i % 2 == 0 ? -1.0f : 1.0f;
    const float end = i < 2 ? 1.0f : -1.0f;
    const float floorY = boxCenter.y - std::abs(boxSize.y) * 0.5f;
    return {boxCenter.x + side * t.track * 0.5f, floorY + t.wheelRadius, boxCenter.z + end * t.wheelBase * 0.5f};
}

}  // namespace

// The physics side of the car. It registers its own address with the world and the body, so it
// must detach before it dies.
struct CarController::Impl final : physics::StepListener, physics::BodyListener {
    explicit Impl(CarController& c) : car(c) {}
    ~Impl() override { detach(); }

    CarController& car;
    PhysicsWorld* world = nullptr;
    RigidBody* body = nullptr;
    std::unique_ptr<WheelRaycaster> raycaster;
    // Holds a plain pointer to the ray caster, so it is declared after it and destroyed before it.
    std::unique_ptr<btRaycastVehicle> vehicle;
    // Mirrors whether the vehicle is in the world's action list, so that it is added and removed
    // exactly once.
    bool actionAdded = false;
    // The angle the front wheels have now, which trails the steering input at the limited rate.
    float steerDegrees = 0.0f;

    void build();
    void destroyVehicle() {
        // The world keeps a plain pointer to its actions, so the vehicle must leave the list
        // before it is freed.
        if (vehicle && actionAdded && world) physics::bulletWorld(*world).removeAction(vehicle.get());
        actionAdded = false;
        vehicle.reset();
        raycaster.reset();
    }
    // Runs from onDestroy and again from the destructor; the cleared pointers make the second run
    // do nothing. The vehicle goes first because removing its action still needs the world.
    void detach() {
        destroyVehicle();
        if (world) physics::removeStepListener(*world, *this);
        if (body) physics::removeBodyListener(*body, *this);
        world = nullptr;
        body = nullptr;
    }

    void beforeStep(float dt) override;
    void afterStep(float) override {}
    void worldGone() override {
        // The action is removed while the world pointer is still set. The body pointer stays, so
        // that detach can still remove the body listener.
        destroyVehicle();
        world = nullptr;
    }
    void bodyGone() override {
        destroyVehicle();
        body = nullptr;
    }
};

CarController::CarController() : impl_(std::make_unique<Impl>(*this)) {}
CarController::~CarController() = default;

// Creates what the car lacks, a body or a solid box, then the vehicle on top of them. When it
// stops early no vehicle exists, and the wheel queries answer with their fallbacks.
void CarController::Impl::build() {
    if (!car.scene().isRunning()) return;
    GameObject& object = car.gameObject();
    body = object.getComponent<RigidBody>();
    if (!body) body = &object.addComponent<RigidBody>();
    BoxCollider* box = chassisBox(object);
    if (!box) {
        box = &object.addComponent<BoxCollider>();
        box->size = car.tuning.chassisSize;
    }
    // The mass is written first because the next call passes the body's settings on to Bullet.
    body->mass = car.tuning.mass;
    physics::applyBodySettings(*body);
    btRigidBody* chassis = physics::bulletBody(*body);
    if (!chassis) {
        body = nullptr;
        return;
    }
    // Engine and wheel forces do not wake a sleeping body, so a parked car that fell asleep would
    // ignore the accelerator.
    chassis->setActivationState(DISABLE_DEACTIVATION);
    world = &PhysicsWorld::of(car.scene());
    btDiscreteDynamicsWorld& bw = physics::bulletWorld(*world);

    const CarTuning& t = car.tuning;
    btRaycastVehicle::btVehicleTuning vt;
    vt.m_suspensionStiffness = t.suspensionStiffness;
    // The names cross here: Bullet's compression value damps the spring as it is pushed in, its
    // damping value as it extends again.
    vt.m_suspensionCompression = t.suspensionDamping;
    vt.m_suspensionDamping = t.suspensionRelaxation;
    // Bullet wants centimetres: a rest length of 0.3 m gives 0.3 * 0.8 * 100 = 24 cm of travel.
    vt.m_maxSuspensionTravelCm = t.suspensionRestLength * kTravel * 100.0f;
    vt.m_frictionSlip = t.wheelFriction;
    // For a car of 1200 kg each wheel carries 2943 N at rest, so its spring may push with up to
    // 17658 N.
    vt.m_maxSuspensionForce = kMaxSuspensionForce * t.mass * kGravity / kWheels;

    raycaster = std::make_unique<WheelRaycaster>(bw, *chassis, kWheels);
    vehicle = std::make_unique<btRaycastVehicle>(vt, chassis, raycaster.get());
    // Right, up and forward are x, y and z, matching the basis columns that beforeStep reads.
    vehicle->setCoordinateSystem(0, 1, 2);
    for (int i = 0; i < kWheels; ++i) {
        const Vector3 mount = wheelMount(t, box->center, box->size, i);
        // Bullet places a body's origin at its centre of mass, while the mount is measured from
        // the object's origin.
        const btVector3 connection = physics::toBullet(mount - body->centerOfMass);
        btWheelInfo& wheel = vehicle->addWheel(connection, btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                               t.suspensionRestLength, t.wheelRadius, vt, i < 2);
        // Roll influence is not part of Bullet's shared vehicle tuning, so it is set on each
        // wheel.
        wheel.m_rollInfluence = t.rollInfluence;
    }
    // Puts the wheels at rest length and works out where they are, so that wheelPosition has an
    // answer before the first step.
    vehicle->resetSuspension();
    for (int i = 0; i < kWheels; ++i) vehicle->updateWheelTransform(i, false);
    physics::addStepListener(*world, *this);
    physics::addBodyListener(*body, *this);
    // A body that is not in the world yet gets its action later, from beforeStep.
    if (physics::bodyInWorld(*body)) {
        bw.addAction(vehicle.get());
        actionAdded = true;
    }
}

void CarController::Impl::beforeStep(float dt) {
    if (!vehicle || !world || !body) return;
    const bool inWorld = physics::bodyInWorld(*body);
    // The body can enter or leave the world between steps, and the vehicle's action has to follow
    // it.
    if (inWorld != actionAdded) {
        if (inWorld)
            physics::bulletWorld(*world).addAction(vehicle.get());
        else
            physics::bulletWorld(*world).removeAction(vehicle.get());
        actionAdded = inWorld;
    }
    if (!inWorld) return;

    btRigidBody& chassis = *vehicle->getRigidBody();
    const btMatrix3x3& basis = chassis.getCenterOfMassTransform().getBasis();
    const btVector3 forward = basis.getColumn(2);
    const btVector3 up = basis.getColumn(1);
    const btVector3 velocity = chassis.getLinearVelocity();
    const float forwardSpeed = velocity.dot(forward);
    const float speedKmh = forwardSpeed * kMsToKmh;
    const CarTuning& t = car.tuning;
    const float radius = std::max(t.wheelRadius, 0.01f);

    float engineForce = 0.0f;
    float brakeForce = 0.0f;  // per wheel
    float steerTarget = 0.0f;
    // Without control the pedals count as released and the wheels turn back to straight, so the
    // car coasts rather than brakes.
    if (car.isActiveAndEnabled() && car.canControl) {
        float throttle = clamp01(car.throttle);
        float brake = clamp01(car.brake);
        const float steering = std::clamp(car.steering, -1.0f, 1.0f);
        steerTarget = steering * car.steerLimit();
        const float fullForce = t.engineTorque / radius;
        // Only the brake pedal alone reverses, from below 2 km/h, which includes already rolling
        // backwards. A driver that wants to stand still must therefore release it.
        const bool reversing = car.mayReverse && brake > 0.0f && throttle == 0.0f && speedKmh < kStandstillKmh;
        if (throttle > 0.0f && speedKmh < -kStandstillKmh) {
            // Rolling backwards: the accelerator brakes first.
            brake = std::max(brake, throttle);
            // Reversing was decided before the accelerator was turned into braking, so this
            // borrowed brake cannot select reverse.
            throttle = 0.0f;
        }
        if (reversing) {
            if (car.engineRunning) engineForce = -fullForce * brake * engineFade(-speedKmh, kReverseMaxKmh);
        } else {
            if (car.engineRunning) engineForce = fullForce * throttle * engineFade(speedKmh, t.maxSpeedKmh);
            // This is the force for each of the four wheels, not a total to share out like the
            // engine force. It works with the engine off as well.
            brakeForce = brake * t.brakeTorque / radius;
        }
    }
    // With a step of 0.02 s the wheels turn by at most 3 degrees, so reaching 30 degrees from
    // straight takes ten steps.
    steerDegrees = moveTowards(steerDegrees, steerTarget, kSteerRate * dt);

    int driven = 0;
    for (bool d : kDriven) driven += d ? 1 : 0;
    for (int i = 0; i < kWheels; ++i) {
        const auto w = static_cast<std::size_t>(i);
        vehicle->setSteeringValue(i < 2 ? steerDegrees * kDegToRad : 0.0f, i);
        vehicle->applyEngineForce(kDriven[w] ? engineForce / static_cast<float>(driven) : 0.0f, i);
        // Bullet's brake is the most impulse the wheel may take in one step.
        vehicle->setBrake(brakeForce * dt, i);
    }

    // Rolling resistance and drag, never more than stops the car.
    const float speed = velocity.length();
    if (speed > 0.01f) {
        const float mass = 1.0f / chassis.getInvMass();
        // A car of 1200 kg at 50 m/s meets about 177 N of rolling resistance and 875 N of drag.
        float resistance = kRollingResistance * mass * kGravity + kAirDrag * speed * speed;
        // Mass times speed over the step time is the force that stops the car within one step;
        // more would push it backwards.
        resistance = std::min(resistance, mass * speed / dt);
        chassis.applyCentralForce(velocity * (-resistance / speed));
    }
    // Downforce keeps a fast car planted.
    chassis.applyCentralForce(up * (-t.downforce * forwardSpeed * forwardSpeed));
    // Anti-roll bars: a more compressed side is pushed back up, the other
    // side down.
    const float barRate = kAntiRoll * t.suspensionStiffness / chassis.getInvMass();
    for (int axle = 0; axle < 2; ++axle) {
        const btWheelInfo& left = vehicle->getWheelInfo(axle * 2);
        const btWheelInfo& right = vehicle->getWheelInfo(axle * 2 + 1);
        // A wheel in the air counts as uncompressed, so the bar then works against the other
        // side's full compression.
        auto compression = [](const btWheelInfo& w) {
            return w.m_raycastInfo.m_isInContact ? w.getSuspensionRestLength() - w.m_raycastInfo.m_suspensionLength
                                                 : 0.0f;
        };
        // Positive when the left side is pressed in further. The two forces are equal and
        // opposite, so they resist roll without lifting the car. At stiffness 30 and 1200 kg, a
        // difference of 0.02 m gives 432 N.
        const float force = barRate * (compression(left) - compression(right));
        if (force == 0.0f) continue;
        const btVector3 centre = chassis.getCenterOfMassPosition();
        // Bullet takes the point of attack relative to the centre of mass, in world axes.
        chassis.applyForce(up * force, left.m_raycastInfo.m_hardPointWS - centre);
        chassis.applyForce(up * -force, right.m_raycastInfo.m_hardPointWS - centre);
    }
}

void CarController::onAwake() {
    impl_->build();
    CarRegistry::of(scene()).add(*this);
}

void CarController::onFixedUpdate() {
    // With an external controller the inputs are left alone, otherwise the player's controls would
    // overwrite what that driver set.
    if (!isPlayerVehicle || externalController) return;
    PlayerControls controls = engine().controls();
    controls.clamp();
    steering = controls.steer;
    throttle = controls.throttle;
    brake = controls.brake;
}

void CarController::onCollisionEnter(const Collision& collision) {
    // With a normal only the speed into the surface counts, so scraping along a wall does little
    // harm. Without one the whole relative speed is used.
    const bool withNormal = collision.normal.sqrMagnitude() > 0.0f;
    const float impact = withNormal ? std::abs(Vector3::dot(collision.relativeVelocity, collision.normal))
                                    : collision.relativeVelocity.magnitude();
    if (impact <= kHarmlessImpact) return;
    // An impact at 26 m/s adds (26 - 2) / 48 = 0.5, so two of them wreck a new car.
    damage_ = std::min(1.0f, damage_ + (impact - kHarmlessImpact) / (kWreckingImpact - kHarmlessImpact));
}

void CarController::onDestroy() {
    impl_->detach();
    if (auto* registry = scene().service<CarRegistry>()) registry->remove(*this);
}

// Signed, in km/h: negative while rolling backwards, and 0 without a body.
float CarController::currentSpeed() const {
    const RigidBody* rb = impl_->body ? impl_->body : gameObject().getComponent<RigidBody>();
    if (!rb) return 0.0f;
    return Vector3::dot(rb->velocity(), transform().forward()) * kMsToKmh;
}

float CarController::steerLimit() const {
    const float top = std::max(tuning.maxSpeedKmh, 1.0f);
    const float t = clamp01(std::abs(currentSpeed()) / top);
    // With limits of 35 and 10 degrees, half the top speed allows 22.5. Above top speed the limit
    // stays at the high-speed angle.
    return tuning.maxSteerAngle + (tuning.highSpeedSteerAngle - tuning.maxSteerAngle) * t;
}

RigidBody& CarController::body() const {
    RigidBody* rb = impl_->body ? impl_->body : gameObject().getComponent<RigidBody>();
    if (!rb) throw std::logic_error("CarController on " + gameObject().path() + " has no RigidBody");
    return *rb;
}

void CarController::placeAt(Vector3 position, Quaternion rotation) {
    transform().setPosition(position);
    transform().setRotation(rotation);
    // Without this the car would carry its old motion on from the new spot. Damage and the current
    // wheel angle are kept.
    body().setVelocity(Vector3::zero());
    body().setAngularVelocity(Vector3::zero());
}

float CarController::wheelSteerAngle(int i) const {
    if (!impl_->vehicle || i < 0 || i >= kWheels) return 0.0f;
    return impl_->vehicle->getWheelInfo(i).m_steering * kRadToDeg;
}

float CarController::wheelSpinAngle(int i) const {
    if (!impl_->vehicle || i < 0 || i >= kWheels) return 0.0f;
    float degrees = std::fmod(impl_->vehicle->getWheelInfo(i).m_rotation * kRadToDeg, 360.0f);
    // The remainder keeps the sign of the rotation, so a wheel turned by -90 degrees is reported
    // as 270.
    if (degrees < 0.0f) degrees += 360.0f;
    return degrees;
}

Vector3 CarController::wheelPosition(int i) const {
    if (i < 0 || i >= kWheels) return transform().position();
    if (impl_->vehicle) return physics::fromBullet(impl_->vehicle->getWheelInfo(i).m_worldTransform.getOrigin());
    // Not on the road yet: where the wheel hangs at full extension.
    const BoxCollider* box = chassisBox(gameObject());
    // No centre-of-mass shift is needed here, because the mount is applied to the object's own
    // position.
    const Vector3 mount = wheelMount(tuning, box ? box->center : Vector3::zero(),
                                     box ? box->size : tuning.chassisSize, i) -
                          Vector3{0, tuning.suspensionRestLength, 0};
    return transform().position() + transform().rotation() * mount;
}

GameObject* CarController::audioSources() const { return gameObject().findChild(kAudioSourcesName); }

std::unique_ptr<Component> CarController::clone() const {
    return cloneSettings<CarController, CarControllerSettings>(*this);
}

CarController& spawnCar(const CarController& templateCar, Vector3 position, Quaternion rotation,
                        bool registerAsPlayerVehicle, bool controllable, bool engineRunning) {
    Scene& scene = templateCar.scene();
    GameObject& copy = scene.instantiate(templateCar.gameObject());
    // Placed and set up before it wakes, so that its body starts here.
    copy.setActive(false);
    copy.transform().setPosition(position);
    copy.transform().setRotation(rotation);
    auto* car = copy.getComponent<CarController>();
    if (!car) throw std::logic_error("spawnCar: the copy of " + templateCar.gameObject().path() + " has no CarController");
    car->isPlayerVehicle = registerAsPlayerVehicle;
    car->canControl = controllable;
    car->engineRunning = engineRunning;
    // Waking comes last because the build reads the transform and settings as they stand at that
    // moment.
    copy.setActive(true);
    return *car;
}

}  // namespace ot
