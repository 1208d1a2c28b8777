#include "platform/vehicle/ai_driver.h"

#include "platform/engine/engine.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_registry.h"
#include "platform/vehicle/driving_maths.h"
#include "platform/vehicle/waypoint_container.h"

namespace ot {

namespace {

// Sideways acceleration the driver allows itself in bends (m/s^2) and the
// braking it plans with when slowing for one ahead.
constexpr float kLateralAcceleration = 7.0f;
constexpr float kPlannedBraking = 5.0f;
// How far ahead (m) bends are looked for, and in at most how many waypoints.
constexpr float kBendHorizon = 300.0f;
constexpr int kBendWaypoints = 8;
// Steering aims at a point this far along the road: a base plus a share of
// the speed (metres per m/s).
constexpr float kLookAheadBase = 6.0f;
constexpr float kLookAheadPerSpeed = 0.5f;
constexpr float kLookAheadMax = 45.0f;
// Gap kept to a car ahead (m, bumper to bumper), how fast a gap that has
// shrunk below it is opened again (1/s), and how far to the side of the car's path (m) another car
// still counts as in its lane.
constexpr float kFollowGap = 8.0f;
constexpr float kFollowGain = 0.5f;
constexpr float kLaneHalfWidth = 2.0f;
// Another car this far to the side (m) drives in the next lane.
constexpr float kNextLaneReach = 6.0f;
// Stuck: up axis more than about 70 degrees from vertical, or slower than
// this (m/s) while wanting three times as much.
constexpr float kTippedCosine = 0.35f;
constexpr float kStuckSpeed = 1.0f;
// A recovered car is dropped from this high (m), onto a spot this far (m)
// from every other car.
constexpr float kRecoverLift = 0.4f;
constexpr float kRecoverClearance = 7.0f;
// How far along its lane (m), in steps of how much, a recovered car looks
// for a clear spot when the one where it stands is held.
constexpr float kRecoverSearch = 100.0f;
constexpr float kRecoverStep = 5.0f;

// The road as one step of driving sees it. Waypoint positions are read
// from their transforms, each at most once per step: a step looks at the
// same dozen waypoints many times over.
class Road {
public:
    explicit Road(const std::vector<GameObject*>& waypoints) : waypoints_(waypoints) { keys_.fill(-1); }
    [[nodiscard]] int size() const { return static_cast<int>(waypoints_.size()); }
    [[nodiscard]] int wrap(int i) const { return ((i % size()) + size()) % size(); }
    [[nodiscard]] Vector3 at(int i) const {
        const int w = wrap(i);
        const auto slot = static_cast<std::size_t>(w) % kSlots;
        if (keys_[slot] != w) {
            keys_[slot] = w;
            positions_[slot] = flat(waypoints_[static_cast<std::size_t>(w)]->transform().position());
        }
        return positions_[slot];
    }

private:
    static constexpr std::size_t kSlots = 32;
    const std::vector<GameObject*>& waypoints_;
    mutable std::array<int, kSlots> keys_{};
    mutable std::array<Vector3, kSlots> positions_{};
};

bool allPresent(const std::vector<GameObject*>& waypoints) {
    return std::all_of(waypoints.begin(), waypoints.end(), [](const GameObject* w) { return w != nullptr; });
}

// Turn (radians) at waypoint i between the road in and the road out.
float turnAt(const Road& road, int i) {
    const Vector3 in = (road.at(i) - road.at(i - 1)).normalized();
    const Vector3 out = (road.at(i + 1) - road.at(i)).normalized();
    const float cosine = std::clamp(Vector3::dot(in, out), -1.0f, 1.0f);
    return std::acos(cosine);
}

}  // namespace

void AiDriver::onStart() {
    car_ = gameObject().getComponent<CarController>();
    if (cruiseFactor <= 0.0f) {
        // Drivers differ a little in how close to the top speed they cruise,
        // so cars side by side drift apart and gaps open.
        cruiseFactor = engine().random().range(kMinCruise, 1.0f);
    }
}

void AiDriver::onFixedUpdate() {
    if (!car_) {
        onStart();
        if (!car_) return;
    }
    CarController& car = *car_;
    const bool drives = mode == AiDrivingMode::FollowWaypoints && container && container->waypoints.size() >= 2 &&
                        allPresent(container->waypoints);
    if (!drives) {
        // Idle leaves the car alone; a driver that stops lifts off first.
        if (driving_) {
            car.throttle = 0.0f;
            car.brake = 0.0f;
            car.steering = 0.0f;
        }
        driving_ = false;
        return;
    }
    driving_ = true;
    car.externalController = true;
    const Road road(container->waypoints);
    const int n = road.size();
    currentWaypoint = road.wrap(currentWaypoint);

    const Transform& t = transform();
    const Vector3 position = flat(t.position());
    const float speed = car.currentSpeed() / kMsToKmh;  // m/s

    // Passed waypoints: within the pass radius, or beyond the plane across
    // the road at the waypoint (near it, so the far side of a loop does not
    // count).
    for (int guard = 0; guard < n; ++guard) {
        const Vector3 target = road.at(currentWaypoint);
        const Vector3 toCar = position - target;
        const float distance = toCar.magnitude();
        const Vector3 across = (road.at(currentWaypoint + 1) - road.at(currentWaypoint - 1)).normalized();
        const float reach = 1.5f * std::max({passRadius, (target - road.at(currentWaypoint - 1)).magnitude(),
                                             (road.at(currentWaypoint + 1) - target).magnitude()});
        const bool passed = distance < passRadius || (Vector3::dot(toCar, across) > 0.0f && distance < reach);
        if (!passed) break;
        currentWaypoint = road.wrap(currentWaypoint + 1);
    }

    // Steering: pure pursuit of a point a speed-dependent distance along the
    // road, starting from the car's place on the current leg.
    const Vector3 legStart = road.at(currentWaypoint - 1);
    const Vector3 leg = road.at(currentWaypoint) - legStart;
    const float legLengthSq = std::max(leg.sqrMagnitude(), 1e-6f);
    const float along = std::clamp(Vector3::dot(position - legStart, leg) / legLengthSq, 0.0f, 1.0f);
    Vector3 aim = legStart + leg * along;
    float remaining = std::clamp(kLookAheadBase + kLookAheadPerSpeed * std::abs(speed), kLookAheadBase, kLookAheadMax);
    for (int k = 0; k < n && remaining > 0.0f; ++k) {
        const Vector3 next = road.at(currentWaypoint + k);
        const float span = (next - aim).magnitude();
        if (span >= remaining) {
            aim = aim + (next - aim) * (remaining / span);
            remaining = 0.0f;
        } else {
            aim = next;
            remaining -= span;
        }
    }
    const Vector3 toAim = aim - position;
    const float ahead = Vector3::dot(toAim, flat(t.forward()).normalized());
    const float aside = Vector3::dot(toAim, flat(t.right()).normalized());
    const float lookDistance = std::max(toAim.magnitude(), 1.0f);
    float steering = 0.0f;
    float pathCurvature = 0.0f;  // of the arc the car is steering along, 1/m (positive right)
    if (ahead <= 0.0f) {
        steering = driving::fullLock(aside >= 0.0f);  // the aim is behind
    } else {
        pathCurvature = driving::pursuitCurvature(aside / lookDistance, lookDistance);
        steering = driving::steeringForCurvature(pathCurvature, car.tuning.wheelBase, car.steerLimit());
    }

    // Speed: the car's top speed, less for bends ahead (so that the car can
    // brake down to the bend's speed in time) and for a car close ahead.
    const float top = car.maxSpeed() / kMsToKmh;
    float wanted = top * std::clamp(cruiseFactor, kMinCruise, 1.0f);
    float distanceAhead = (road.at(currentWaypoint) - position).magnitude();
    for (int k = 0; k < std::min(kBendWaypoints, n) && distanceAhead < kBendHorizon; ++k) {
        const int i = currentWaypoint + k;
        Bend& bend = bends_[static_cast<std::size_t>(road.wrap(i)) % bends_.size()];
        if (bend.waypoint != road.wrap(i) || !(bend.before == road.at(i - 1)) || !(bend.at == road.at(i)) ||
            !(bend.after == road.at(i + 1))) {
            bend = {road.wrap(i), road.at(i - 1), road.at(i), road.at(i + 1), (road.at(i) - road.at(i - 1)).magnitude(),
                    (road.at(i + 1) - road.at(i)).magnitude(), turnAt(road, i)};
        }
        const float legIn = bend.legIn;
        const float legOut = bend.legOut;
        const float turn = bend.turn;
        if (turn > 1e-3f) {
            const float radius = 0.5f * (legIn + legOut) / turn;
            const float toBend = std::max(0.0f, distanceAhead - 0.5f * legIn);
            wanted = std::min(wanted, driving::speedToBrakeTo(driving::bendSpeed(kLateralAcceleration, radius),
                                                              kPlannedBraking, toBend));
        }
        distanceAhead += legOut;
    }
    const Surroundings around = lookAround(pathCurvature);
    if (around.besideAnother) wanted *= kDropBack;
    wanted = std::min(wanted, around.followSpeed);
    watchForStuck(Vector3::dot(t.up(), Vector3::up()) < kTippedCosine, wanted > kStuckSpeed * 3.0f, speed);

    float throttle = 0.0f;
    float brake = 0.0f;
    const float error = wanted - speed;
    if (wanted >= top) {
        throttle = 1.0f;  // the engine itself fades out at top speed
    } else if (error > 0.0f) {
        throttle = std::clamp(error * 0.5f, 0.0f, 1.0f);
    } else if (error < -1.0f && speed > 1.0f) {
        // Never at a standstill: the brake pedal would reverse.
        brake = std::clamp(-error * 0.25f, 0.0f, 1.0f);
    }
    car.steering = steering;
    car.throttle = throttle;
    car.brake = brake;
}

void AiDriver::watchForStuck(bool tipped, bool wantsToMove, float speed) {
    if (recoverAfter <= 0.0f || !(tipped || (wantsToMove && std::abs(speed) < kStuckSpeed))) {
        stuckSeconds_ = 0.0f;
        return;
    }
    stuckSeconds_ += engine().time().fixedDeltaTime();
    if (stuckSeconds_ >= recoverAfter) recover();
}

void AiDriver::recover() {
    const auto& waypoints = container->waypoints;
    const Road road(waypoints);
    auto at = [&](int i) { return waypoints[static_cast<std::size_t>(road.wrap(i))]->transform().position(); };
    // From where the car stands on its leg, along the lane. The car it is
    // wedged against, or one beside it, may never leave (a player's car
    // cannot back away): rather than wait on that spot for good, the car
    // goes to the first clear one further along.
    int leg = currentWaypoint;
    Vector3 from = at(leg - 1);
    Vector3 to = at(leg);
    const Vector3 legNow = to - from;
    float along = std::clamp(Vector3::dot(transform().position() - from, legNow) /
                                 std::max(legNow.sqrMagnitude(), 1e-6f),
                             0.0f, 1.0f) *
                  legNow.magnitude();
    for (float searched = 0.0f; searched <= kRecoverSearch; searched += kRecoverStep, along += kRecoverStep) {
        for (int guard = 0; guard < road.size() && along > Vector3::distance(from, to); ++guard) {
            along -= Vector3::distance(from, to);
            from = to;
            to = at(++leg);
        }
        const Vector3 direction = (to - from).normalized();
        const Vector3 spot = from + direction * along + Vector3{0.0f, kRecoverLift, 0.0f};
        if (!spotIsClear(spot)) continue;
        car_->placeAt(spot, Quaternion::lookRotation(flat(direction).normalized()));
        currentWaypoint = road.wrap(leg);
        stuckSeconds_ = 0.0f;
        ++recoveries_;
        return;
    }
}

bool AiDriver::spotIsClear(Vector3 spot) const {
    for (const CarController* other : CarRegistry::of(scene()).cars()) {
        if (other == car_ || !other->gameObject().activeInHierarchy()) continue;
        if (Vector3::distance(flat(other->transform().position()), flat(spot)) < kRecoverClearance) return false;
    }
    return true;
}

AiDriver::Surroundings AiDriver::lookAround(float pathCurvature) const {
    Surroundings around;
    const Transform& t = transform();
    const Vector3 position = flat(t.position());
    const Vector3 forward = flat(t.forward()).normalized();
    const Vector3 right = flat(t.right()).normalized();
    const float ownSpeed = std::max(0.0f, Vector3::dot(car_->body().velocity(), forward));
    const float ownHalfLength = 0.5f * std::abs(car_->tuning.chassisSize.z);
    for (const CarController* other : CarRegistry::of(scene()).cars()) {
        if (other == car_ || !other->gameObject().activeInHierarchy()) continue;
        const Vector3 offset = flat(other->transform().position()) - position;
        const float ahead = Vector3::dot(offset, forward);
        if (ahead <= 0.0f) continue;
        // On a bend the lanes curve away from straight ahead.
        const float aside = std::abs(Vector3::dot(offset, right) - 0.5f * pathCurvature * ahead * ahead);
        if (!around.besideAnother && ahead <= abreastSpan && aside > kLaneHalfWidth && aside < kNextLaneReach &&
            Vector3::dot(flat(other->transform().forward()).normalized(), forward) >= 0.7f) {
            // Only traffic: a player's car beside is not waited for.
            const auto* driver = other->gameObject().getComponent<AiDriver>();
            around.besideAnother = driver && driver->driving();
        }
        if (followDistance <= 0.0f || aside > kLaneHalfWidth) continue;
        const float otherSpeed = std::max(0.0f, Vector3::dot(other->body().velocity(), forward));
        // Closing fast, a car further off than followDistance matters too:
        // there must be room to brake down to its speed.
        const float closing = std::max(0.0f, ownSpeed * ownSpeed - otherSpeed * otherSpeed);
        if (ahead > followDistance + closing / (2.0f * kPlannedBraking)) continue;
        const float gap = ahead - ownHalfLength - 0.5f * std::abs(other->tuning.chassisSize.z);
        const float speed = gap > kFollowGap
                                ? driving::speedToBrakeTo(otherSpeed, kPlannedBraking, gap - kFollowGap)
                                : std::max(0.0f, otherSpeed + (gap - kFollowGap) * kFollowGain);
        around.followSpeed = std::min(around.followSpeed, speed);
    }
    return around;
}

std::unique_ptr<Component> AiDriver::clone() const {
    return cloneSettings<AiDriver, AiDriverSettings>(*this);
}

}  // namespace ot
