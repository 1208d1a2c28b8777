#include "race/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/ai_driver.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/driving_maths.h"
#include "platform/vehicle/waypoint_container.h"
#include "race/level_manager.h"
#include "race/traffic_generator.h"

namespace ot {

namespace {

constexpr float kGravity = 9.81f;
// Share of the wheels' grip the brakes may ask for: beyond it the wheels
// lock, the car slides, and at speed it spins.
constexpr float kBrakeGripShare = 0.9f;
// Shares of the most the car can brake that the autopilot plans with: in
// normal driving, and when it must to keep clear.
constexpr float kPlannedBrakeShare = 0.45f;
constexpr float kHardBrakeShare = 0.7f;
// Share of the wheels' grip braking and turning may ask for together.
constexpr float kTurningBrakeGripShare = 0.6f;
// How far ahead (m) bends are looked for, at the least: further at speed.
constexpr float kBendLookMargin = 60.0f;
// Traffic is read this far behind and ahead (m); lanes are judged over
// kLaneHorizon seconds of driving.
constexpr float kSeeBehind = 60.0f;
constexpr float kSeeAhead = 330.0f;
constexpr float kLaneHorizon = 5.0f;
// A better lane must promise this much more progress (m) over the horizon
// before the autopilot changes to it, and a change by choice waits
// kLaneHold seconds after the last.
constexpr float kLaneHysteresis = 12.0f;
constexpr float kLaneHold = 0.4f;
// Gap (m, bumper to bumper) kept to a car ahead: a fixed part and a part
// that grows with its speed (s).
constexpr float kGapFixed = 3.5f;
constexpr float kGapPerSpeed = 0.3f;
// Share of that gap kept while squeezing ahead of a car in the next lane
// that holds the car from changing into a better lane.
constexpr float kTightGap = 0.3f;
// Room to the side (m) kept from a car in the next lane, and behind (m)
// when changing in ahead of one.
constexpr float kSideRoom = 0.35f;
constexpr float kRearRoom = 1.5f;
// A lane change takes about kChangeSeconds, plus kChangeSecondsSlow (m)
// over the speed (m/s); traffic brakes for a car ahead at kTrafficBraking
// (m/s^2) or more.
constexpr float kChangeSeconds = 1.5f;
constexpr float kChangeSecondsSlow = 15.0f;
constexpr float kTrafficBraking = 4.0f;
// Steering aims this far ahead (m): a base and a part growing with the
// speed (s); while changing lane, closer.
constexpr float kAimBase = 12.0f;
constexpr float kAimPerSpeed = 0.75f;
constexpr float kChangeAimBase = 8.0f;
constexpr float kChangeAimPerSpeed = 0.5f;
constexpr float kChangeGripShare = 0.35f;
// Held up at a standstill for kHeldBeforeCrawling seconds, the car crawls
// at kCrawlSpeed (m/s: a touch this slow counts as no collision) along a
// line clear of every car for kCrawlClear (m) ahead, aiming kCrawlAim (m)
// ahead; the road reaches kRoadBeyondLane (m) beyond the outer lanes'
// centre lines to the barriers' faces.
constexpr float kHeldBeforeCrawling = 5.0f;
constexpr float kCrawlSpeed = 2.5f;
constexpr float kCrawlClear = 25.0f;
constexpr float kCrawlAim = 7.0f;
constexpr float kRoadBeyondLane = 3.7f;
// A traffic car's sideways speed (m/s) beyond kWobble is where it drifts
// to in kDriftSeconds.
constexpr float kWobble = 0.5f;
constexpr float kDriftSeconds = 0.7f;
// Lateral distance (m) from a lane's centre line at which the car counts as
// in that lane (a lane change is over).
constexpr float kInLane = 0.6f;
// The barrier's face is kLaneToBarrier (m) outside the outer lanes' centre
// lines. On a shoulder the car keeps kBarrierRoom (m) from the barrier and
// kShoulderRoom (m) from traffic in the lane beside (which drives within
// about a metre of its lane's centre line, a little inside it in bends);
// cars beside are passed at most kShoulderPassing (m/s) faster than they
// go, and the car comes back into the lane when it promises no more than
// kShoulderReturn (m) less than the shoulder.
constexpr float kLaneToBarrier = 4.0f;
constexpr float kBarrierRoom = 0.45f;
constexpr float kShoulderRoom = 0.15f;
constexpr float kShoulderPassing = 15.0f;
constexpr float kShoulderLean = 1.5f;
constexpr float kShoulderStep = 0.8f;
// The road counts as straight enough for a shoulder where no bend within
// kShoulderStraightBase (m) plus kShoulderStraightSeconds of driving is
// tighter than kShoulderRadius (m); caught on a shoulder in a bend, the car
// passes the cars beside at most kShoulderPassingInBends (m/s) faster.
constexpr float kShoulderStraightBase = 60.0f;
constexpr float kShoulderStraightSeconds = 3.0f;
constexpr float kShoulderRadius = 400.0f;
constexpr float kShoulderPassingInBends = 4.0f;
constexpr float kShoulderReturn = 5.0f;
// A car on the road slower than this along it (m/s), or turned more than
// about 30 degrees across it, is a hazard: it may move across the road. It
// is passed at most kPassingSpeed (turned) or kPassingStopped (slow but in
// line) faster than it moves, slowing from kHazardRoom (m) before it on.
constexpr float kHazardSpeed = 5.0f;
constexpr float kAlignedCosine = 0.87f;
constexpr float kPassingSpeed = 8.0f;
constexpr float kPassingStopped = 15.0f;
constexpr float kHazardRoom = 10.0f;
// A traffic car moved ahead of the player comes down in its lane this far
// (waypoints) ahead of the player's nearest waypoint when it is moved, at
// kRespawnSpeed (m/s); it is expected there (kRespawnMargin (m) sooner)
// from the step it is two waypoints behind on.
constexpr int kRespawnWaypointsAhead = 2;
constexpr float kRespawnSpeed = 20.0f;
constexpr float kRespawnMargin = 10.0f;

// What the autopilot risks, by the race's stakes. In an endless race the
// first collision ends the run, and a free ride has no clock to beat: there
// it drives the careful set. In a career race a collision costs a couple of
// seconds and the race goes on, while every second counts against the
// clock: there it keeps smaller gaps, changes lane in closer ahead of a car
// behind, passes on the shoulder much faster and in gentler bends too,
// steering there to a closer aim (which holds the line at speed, off the
// barrier) on a line closer to the barrier and closer beside the traffic
// (traffic that runs a little wide no longer holds it behind), takes only
// a nearly stopped car for a hazard and passes one faster, faster still
// unless it may come into the car's way, slowing for it later, and pays no
// heed to cars thrown beyond a barrier.
struct Risks {
    float gapFixed, gapPerSpeed;   // the gap kept behind a car ahead
    float sideRoom;                // room to the side of a car in the next lane
    float rearRoom;                // and behind, changing in ahead of it
    float shoulderPassing;         // passing speed beside cars, on a shoulder
    float shoulderPassingInBends;  // and on one caught in a bend
    float shoulderRadius;          // the tightest bend a shoulder is driven in
    float shoulderAimShare;        // of the aim's distance growing with speed, on a shoulder
    float hazardSpeed;             // a car slower than this is a hazard
    float passingStopped;          // passing speed by a hazard keeping its line
    bool waryOffLane;              // off its lane, the car takes every hazard as coming its way
    bool seesBeyondBarriers;       // cars wholly beyond a barrier count
    float barrierRoom;             // room kept from the barrier, on a shoulder
    float shoulderRoom;            // and from traffic in the lane beside
    float passingTurned;           // passing speed by a hazard that may come its way
    float hazardRoom;              // slowing for a hazard from this far before it on
};
constexpr Risks kCareful{kGapFixed,       kGapPerSpeed,
                         kSideRoom,       kRearRoom,
                         kShoulderPassing, kShoulderPassingInBends,
                         kShoulderRadius, 1.0f,
                         kHazardSpeed,    kPassingStopped,
                         true,            true,
                         kBarrierRoom,    kShoulderRoom,
                         kPassingSpeed,   kHazardRoom};
constexpr Risks kCareer{2.0f, 0.15f, 0.2f,  0.5f,  80.0f, 40.0f, 100.0f, 0.5f, 2.5f,
                        40.0f, false, false, 0.25f, 0.05f, 14.0f, 5.0f};

const Risks& risksFor(bool career) { return career ? kCareer : kCareful; }

float signedAngle(Vector3 from, Vector3 to) {
    const Vector3 a = flat(from).normalized();
    const Vector3 b = flat(to).normalized();
    // Positive when `to` lies to the right of `from` (Y up, Z forward, X right).
    const float cross = a.z * b.x - a.x * b.z;
    return std::atan2(cross, Vector3::dot(a, b)) * kRadToDeg;
}

// The right-hand side of a direction in the ground plane.
Vector3 rightOf(Vector3 direction) { return Vector3{direction.z, 0.0f, -direction.x}; }

// The most the car decelerates braking (m/s^2): its brakes' torque, or the
// wheels' grip, whichever gives first.
float mostBraking(const CarTuning& t) {
    const float grip = kBrakeGripShare * t.wheelFriction * kGravity;
    const float brakes = 4.0f * t.brakeTorque / std::max(t.wheelRadius, 0.01f) / std::max(t.mass, 1.0f);
    return std::min(grip, brakes);
}

// The most brake pedal (0..1) the autopilot uses: each wheel's brake asks
// kBrakeGripShare of the grip a quarter of the car's weight gives it.
float brakeBeforeLocking(const CarController& car) {
    const CarTuning& t = car.tuning;
    if (car.brakeTorque() <= 0.0f) return 1.0f;
    const float grip = t.wheelFriction * t.mass * kGravity / 4.0f;
    return std::clamp(kBrakeGripShare * grip * t.wheelRadius / car.brakeTorque(), 0.1f, 1.0f);
}

// The steering (-1..1) that puts the car on the arc through `aim`: the
// wheels' angle for that arc over the most they turn at this speed. A
// steering that grew with the angle to the aim alone would turn too much at
// speed, and the car would sit well inside every bend, in the other lane.
float steeringTowards(const CarController& car, Vector3 aim) {
    const Transform& t = car.transform();
    const Vector3 toAim = flat(aim - t.position());
    const float distance = std::max(toAim.magnitude(), 1.0f);
    const float angle = signedAngle(t.forward(), toAim) * kDegToRad;
    if (std::fabs(angle) >= 90.0f * kDegToRad) return driving::fullLock(angle > 0.0f);  // the aim is behind
    const float curvature = driving::pursuitCurvature(std::sin(angle), distance);
    return driving::steeringForCurvature(curvature, car.tuning.wheelBase, car.steerLimit());
}

// The gap (m) kept behind a car moving at `speed`; `tight` to squeeze
// ahead of a car beside.
float gapBehind(const Risks& r, float speed, bool tight = false) {
    return (r.gapFixed + r.gapPerSpeed * std::max(0.0f, speed)) * (tight ? kTightGap : 1.0f);
}

// The fastest the car may go `gap` metres (bumper to bumper) behind a car
// moving at `speed`, braking at `braking` to keep gapBehind(speed).
float followSpeed(const Risks& r, float gap, float speed, float braking, bool tight = false) {
    const float room = gap - gapBehind(r, speed, tight);
    const float ahead = std::max(0.0f, speed);
    if (room >= 0.0f) return driving::speedToBrakeTo(ahead, braking, room);
    return std::max(0.0f, ahead + room * 0.8f);
}

}  // namespace

void Autopilot::onStart() {
    rules_ = gameObject().getComponent<LevelManager>();
    traffic_ = gameObject().getComponent<TrafficGenerator>();
}

Autopilot::RoadFrame::Place Autopilot::RoadFrame::place(Vector3 position) const {
    const Vector3 p = flat(position);
    Place best;
    float nearest = 1e18f;
    for (int i = 0; i + 1 < kPoints; ++i) {
        const Vector3 a = points[static_cast<std::size_t>(i)], b = points[static_cast<std::size_t>(i + 1)];
        const Vector3 ab = b - a;
        const float len2 = Vector3::dot(ab, ab);
        if (len2 <= 0.0f) continue;
        const float u = std::clamp(Vector3::dot(p - a, ab) / len2, 0.0f, 1.0f);
        const Vector3 foot = a + ab * u;
        const float d = Vector3::distance(p, foot);
        if (d >= nearest) continue;
        nearest = d;
        const float len = std::sqrt(len2);
        best.direction = ab / len;
        best.along = along[static_cast<std::size_t>(i)] + u * len - origin;
        best.across = Vector3::dot(p - foot, rightOf(best.direction));
    }
    return best;
}

Vector3 Autopilot::RoadFrame::pointAt(float distance, float across) const {
    const float s = distance + origin;
    std::size_t i = 0;
    while (i + 2 < static_cast<std::size_t>(kPoints) && along[i + 1] < s) ++i;
    const Vector3 a = points[i], b = points[i + 1];
    const float len = std::max(along[i + 1] - along[i], 1e-3f);
    const Vector3 direction = (b - a) / len;
    return a + direction * (s - along[i]) + rightOf(direction) * across;
}

namespace {

// The point `u` (0..1) of the way from b to c on the centripetal
// Catmull-Rom curve through a, b, c, d: the curve passes through every
// point and keeps close to the road laid along the same kind of curve.
Vector3 catmullRom(Vector3 a, Vector3 b, Vector3 c, Vector3 d, float u) {
    auto knot = [](Vector3 p, Vector3 q) { return std::max(std::sqrt(Vector3::distance(p, q)), 1e-3f); };
    const float t1 = knot(a, b), t2 = t1 + knot(b, c), t3 = t2 + knot(c, d);
    const float t = t1 + u * (t2 - t1);
    const Vector3 a1 = a * ((t1 - t) / t1) + b * (t / t1);
    const Vector3 a2 = b * ((t2 - t) / (t2 - t1)) + c * ((t - t1) / (t2 - t1));
    const Vector3 a3 = c * ((t3 - t) / (t3 - t2)) + d * ((t - t2) / (t3 - t2));
    const Vector3 b1 = a1 * ((t2 - t) / t2) + a2 * (t / t2);
    const Vector3 b2 = a2 * ((t3 - t) / (t3 - t1)) + a3 * ((t - t1) / (t3 - t1));
    return b1 * ((t2 - t) / (t2 - t1)) + b2 * ((t - t1) / (t2 - t1));
}

}  // namespace

Autopilot::RoadFrame Autopilot::frameNear(std::int32_t nearIndex, Vector3 position) const {
    RoadFrame frame;
    const WaypointContainer& c = *traffic_->allWaypointsContainer[0];
    const auto n = static_cast<std::int32_t>(c.waypoints.size());
    auto at = [&](std::int32_t i) {
        return flat(c.waypoints[static_cast<std::size_t>(((i % n) + n) % n)]->transform().position());
    };
    float along = 0.0f;
    const std::int32_t first = nearIndex - RoadFrame::kBack;
    for (int k = 0; k < RoadFrame::kPoints; ++k) {
        const std::int32_t w = first + k / RoadFrame::kSteps;
        const int step = k % RoadFrame::kSteps;
        const Vector3 p = step == 0 ? at(w)
                                    : catmullRom(at(w - 1), at(w), at(w + 1), at(w + 2),
                                                 static_cast<float>(step) / RoadFrame::kSteps);
        if (k > 0) along += Vector3::distance(frame.points[static_cast<std::size_t>(k - 1)], p);
        frame.points[static_cast<std::size_t>(k)] = p;
        frame.along[static_cast<std::size_t>(k)] = along;
    }
    const WaypointContainer& second = *traffic_->allWaypointsContainer[1];
    const auto m = static_cast<std::int32_t>(second.waypoints.size());
    if (m > 0) {
        const std::int32_t i = (((nearIndex + 1) % m) + m) % m;
        frame.laneOffset[1] = frame.place(second.waypoints[static_cast<std::size_t>(i)]->transform().position()).across;
    }
    frame.origin = frame.place(position).along;
    return frame;
}

void Autopilot::gatherTraffic(const RoadFrame& frame, std::vector<Obstacle>& out) const {
    const Risks& r = risksFor(career_);
    out.clear();
    const float myHeight = rules_->player->transform().position().y;
    const std::int32_t playerWaypoint = rules_->currentWaypoint;
    for (const AICar& ai : traffic_->carsInScene) {
        const GameObject& car = *ai.car;
        if (!car.activeInHierarchy()) continue;
        const Vector3 q = car.transform().position();
        const int lane = std::clamp(ai.waypointContainerId, 0, 1);
        // Passed far enough, the car is about to be moved ahead of the
        // player: it is expected there already.
        if (const auto* driver = ai.driver()) {
            const auto n = static_cast<std::int32_t>(
                traffic_->allWaypointsContainer[static_cast<std::size_t>(lane)]->waypoints.size());
            const std::int32_t behind = n > 0 ? ((playerWaypoint - driver->currentWaypoint) % n + n) % n : 0;
            if (n > 0 && behind >= 2 && behind < n / 2) {
                // It is moved when the player's nearest waypoint is three
                // past the one it heads for.
                const int ahead = std::min(RoadFrame::kBack + std::max(0, 3 - behind) + kRespawnWaypointsAhead,
                                           RoadFrame::kBack + RoadFrame::kAhead);
                Obstacle o;
                o.along = frame.along[static_cast<std::size_t>(ahead * RoadFrame::kSteps)] - frame.origin -
                          kRespawnMargin;
                o.halfLength = 4.0f;
                o.acrossMin = o.reachMin = frame.laneOffset[lane] - 1.3f;
                o.acrossMax = o.reachMax = frame.laneOffset[lane] + 1.3f;
                o.speed = kRespawnSpeed;
                out.push_back(o);
                continue;
            }
        }
        if (std::fabs(q.y - myHeight) > 6.0f) continue;
        const RoadFrame::Place at = frame.place(q);
        if (at.along < -kSeeBehind || at.along > kSeeAhead) continue;
        Vector3 half{0.9f, 0.0f, 2.25f};
        if (const auto* controller = car.getComponent<CarController>())
            half = Vector3{std::fabs(controller->tuning.chassisSize.x), 0.0f,
                           std::fabs(controller->tuning.chassisSize.z)} * 0.5f;
        const Vector3 forward = flat(car.transform().forward()).normalized();
        const Vector3 right = rightOf(forward);
        const Vector3 roadRight = rightOf(at.direction);
        Obstacle o;
        o.along = at.along;
        o.halfLength = half.z * std::fabs(Vector3::dot(forward, at.direction)) +
                       half.x * std::fabs(Vector3::dot(right, at.direction));
        const float halfWidth = half.z * std::fabs(Vector3::dot(forward, roadRight)) +
                                half.x * std::fabs(Vector3::dot(right, roadRight));
        const auto* body = ai.body();
        const Vector3 velocity = body ? body->velocity() : Vector3::zero();
        o.speed = Vector3::dot(velocity, at.direction);
        // Drifting sideways (beyond the wobble of a car keeping its lane).
        float sideways = Vector3::dot(velocity, roadRight);
        sideways = std::copysign(std::max(0.0f, std::fabs(sideways) - kWobble), sideways) * kDriftSeconds;
        // What it covers: where it is and where its sideways drift takes
        // it soon; driving on, the lane its driver heads for
        // too. Wherever it is, its driver may put it back on that lane if
        // it is stuck.
        const float target = frame.laneOffset[lane];
        const bool turned = Vector3::dot(forward, at.direction) < kAlignedCosine;
        o.hazard = turned || o.speed < r.hazardSpeed;
        o.turned = turned;
        const float margin = turned ? 1.0f : 0.0f;
        o.acrossMin = std::min(at.across, at.across + std::min(0.0f, sideways)) - halfWidth - margin;
        o.acrossMax = std::max(at.across, at.across + std::max(0.0f, sideways)) + halfWidth + margin;
        o.reachMin = std::min(o.acrossMin, target - halfWidth);
        o.reachMax = std::max(o.acrossMax, target + halfWidth);
        if (!o.hazard) {
            o.acrossMin = o.reachMin;
            o.acrossMax = o.reachMax;
        }
        if (!r.seesBeyondBarriers) {
            // Wholly beyond a barrier (thrown there by a collision), it
            // cannot come back onto the road.
            const float roadLo = std::min(frame.laneOffset[0], frame.laneOffset[1]) - kLaneToBarrier;
            const float roadHi = std::max(frame.laneOffset[0], frame.laneOffset[1]) + kLaneToBarrier;
            if (at.across - halfWidth > roadHi || at.across + halfWidth < roadLo) continue;
        }
        out.push_back(o);
    }
}

Autopilot::RoadPoint Autopilot::pointAhead(int lane, std::int32_t fromIndex, Vector3 from, float distance) const {
    const WaypointContainer& c = *traffic_->allWaypointsContainer[static_cast<std::size_t>(lane)];
    const auto n = static_cast<std::int32_t>(c.waypoints.size());
    auto at = [&](std::int32_t i) { return c.waypoints[static_cast<std::size_t>(((i % n) + n) % n)]->transform().position(); };
    // Start from the projection of the car onto the segment it is on.
    std::int32_t i = fromIndex;
    Vector3 a = at(i), b = at(i + 1);
    const Vector3 prev = at(i - 1);
    if (Vector3::dot(from - a, a - prev) < 0.0f) {  // still before waypoint i
        b = a;
        a = prev;
        --i;
    }
    const Vector3 seg = b - a;
    const float len = seg.magnitude();
    float t = len > 0.0f ? std::clamp(Vector3::dot(from - a, seg) / (len * len), 0.0f, 1.0f) : 0.0f;
    float left = distance;
    for (int guard = 0; guard < n; ++guard) {
        a = at(i);
        b = at(i + 1);
        const float l = Vector3::distance(a, b);
        const float remaining = l * (1.0f - t);
        if (remaining >= left && l > 0.0f) {
            const float u = t + left / l;
            return {Vector3::lerp(a, b, u), (b - a) / l};
        }
        left -= remaining;
        t = 0.0f;
        ++i;
    }
    return {at(fromIndex + 1), (at(fromIndex + 1) - at(fromIndex)).normalized()};
}

float Autopilot::bendSpeedLimit(std::int32_t fromIndex, float speed, const BendGrip& bend) const {
    const WaypointContainer& c = *traffic_->waypointsContainer;
    const auto n = static_cast<std::int32_t>(c.waypoints.size());
    auto at = [&](std::int32_t i) { return c.waypoints[static_cast<std::size_t>(((i % n) + n) % n)]->transform().position(); };
    // Look as far ahead as it takes to brake from this speed, plus a margin.
    const float brakingDistance = speed * speed / (2.0f * bend.lookBraking) + kBendLookMargin;
    const int steps = std::clamp(static_cast<int>(brakingDistance / 50.0f) + 1, 2, 12);
    float limit = 1e9f;
    for (int s = 0; s < steps; ++s) {
        const Vector3 p0 = at(fromIndex + s), p1 = at(fromIndex + s + 1), p2 = at(fromIndex + s + 2);
        const float turn = std::fabs(signedAngle(p1 - p0, p2 - p1)) * kDegToRad;
        if (turn < 1e-4f) continue;
        const float radius = Vector3::distance(p1, p2) / turn;
        const float distanceToBend = std::max(0.0f, static_cast<float>(s) * 50.0f - 25.0f);
        // Sideways grip grows with the downforce, so with the speed squared:
        // v^2 / r = grip + downforce * v^2.
        const float curvature = 1.0f / radius - bend.downforce;
        const float bendSpeed = bend.downforce <= 0.0f ? driving::bendSpeed(bend.grip, radius)
                                : curvature > 1e-6f     ? std::sqrt(bend.grip / curvature)
                                                        : 1e9f;
        limit = std::min(limit, driving::speedToBrakeTo(bendSpeed, bend.braking, distanceToBend));
    }
    return limit;
}

void Autopilot::driveRace(CarController& controller, std::int32_t k, float speed, float& targetSpeed, Vector3& aim) {
    const CarTuning& tuning = controller.tuning;
    const Vector3 pos = rules_->player->transform().position();
    const RoadFrame frame = frameNear(k, pos);
    const RoadFrame::Place me = frame.place(pos);
    const float halfWidth = std::fabs(tuning.chassisSize.x) * 0.5f;
    const float halfLength = std::fabs(tuning.chassisSize.z) * 0.5f;
    const Risks& r = risksFor(career_);
    const float planned = kPlannedBrakeShare * mostBraking(tuning);
    const float hard = kHardBrakeShare * mostBraking(tuning);
    const float dt = engine().time().fixedDeltaTime();

    if (!laneChosen_) {
        lane_ = std::fabs(me.across - frame.laneOffset[1]) < std::fabs(me.across - frame.laneOffset[0]) ? 1 : 0;
        laneChosen_ = true;
    }
    gatherTraffic(frame, obstacles_);

    const BendGrip bend{bendGripShare * tuning.wheelFriction * kGravity,
                        bendGripShare * tuning.downforce / std::max(tuning.mass, 1.0f), planned, planned};
    targetSpeed = std::min(targetSpeed, bendSpeedLimit(k, speed, bend));

    // What a stretch across the road [lo, hi] holds ahead: the speed the
    // car may go behind it, and (for a lane) the progress (m) it promises
    // over the horizon behind the first car in it.
    auto overlaps = [](const Obstacle& o, float lo, float hi) { return o.acrossMax > lo && o.acrossMin < hi; };
    auto laneSpan = [&](int lane, float& lo, float& hi) {
        lo = frame.laneOffset[lane] - halfWidth - r.sideRoom;
        hi = frame.laneOffset[lane] + halfWidth + r.sideRoom;
    };
    // The shoulder beside a lane, on the side away from the other lane: its
    // line keeps the car kBarrierRoom from the barrier, and the car keeps
    // only kShoulderRoom from traffic in the lane beside.
    auto outward = [&](int lane) { return frame.laneOffset[lane] >= frame.laneOffset[1 - lane] ? 1.0f : -1.0f; };
    auto shoulderLine = [&](int lane) {
        return frame.laneOffset[lane] + outward(lane) * (kLaneToBarrier - r.barrierRoom - halfWidth);
    };
    auto shoulderSpan = [&](int lane, float& lo, float& hi) {
        const float inner = shoulderLine(lane) - outward(lane) * (halfWidth + r.shoulderRoom);
        const float outer = frame.laneOffset[lane] + outward(lane) * kLaneToBarrier;
        lo = std::min(inner, outer);
        hi = std::max(inner, outer);
    };
    auto lineSpan = [&](int lane, bool shoulder, float& lo, float& hi) {
        if (shoulder)
            shoulderSpan(lane, lo, hi);
        else
            laneSpan(lane, lo, hi);
    };
    const float top = std::min(controller.maxSpeed() / kMsToKmh, targetSpeed);
    auto followLimit = [&](float lo, float hi, float braking, bool tight) {
        float limit = 1e9f;
        for (const Obstacle& o : obstacles_) {
            if (!overlaps(o, lo, hi) || o.along + o.halfLength < -halfLength) continue;
            limit = std::min(limit, followSpeed(r, o.along - o.halfLength - halfLength, o.speed, braking, tight));
        }
        return limit;
    };
    auto progress = [&](int lane, bool shoulder = false) {
        float lo, hi;
        lineSpan(lane, shoulder, lo, hi);
        float p = std::max(top, speed) * kLaneHorizon;
        for (const Obstacle& o : obstacles_) {
            if (!overlaps(o, lo, hi) || o.along + o.halfLength < -halfLength) continue;
            const float gap = o.along - o.halfLength - halfLength;
            p = std::min(p, gap - gapBehind(r, o.speed) + std::max(0.0f, o.speed) * kLaneHorizon);
        }
        return p;
    };
    // Room (m) a car behind in the next lane needs for the car to change in
    // ahead of it: it may close in for the whole change (slow at low
    // speed), and must then brake down to the car's speed.
    const float changeSeconds = kChangeSeconds + kChangeSecondsSlow / std::max(speed, 5.0f);
    auto roomBehind = [&](const Obstacle& o) {
        const float closing = std::max(0.0f, o.speed - speed);
        return r.rearRoom + closing * changeSeconds + closing * closing / (2.0f * kTrafficBraking);
    };
    // May the car move into `lane` now: nothing beside, room behind for
    // a faster car there, and (with `ahead`) the car ahead there can be
    // followed braking at `braking`.
    auto canEnter = [&](int lane, float braking, bool ahead = true, bool shoulder = false) {
        float lo, hi;
        lineSpan(lane, shoulder, lo, hi);
        for (const Obstacle& o : obstacles_) {
            if (!overlaps(o, lo, hi)) continue;
            const float rear = o.along + o.halfLength, front = o.along - o.halfLength;
            if (rear < -halfLength) {
                if (-halfLength - rear < roomBehind(o)) return false;
            } else if (front > halfLength) {
                if (ahead && followSpeed(r, front - halfLength, o.speed, braking) < speed) return false;
            } else {
                return false;
            }
        }
        return true;
    };

    laneHold_ = std::max(0.0f, laneHold_ - dt);
    const int laneBefore = lane_;
    const bool shoulderBefore = shoulder_;
    const int other = 1 - lane_;
    const float line = shoulder_ ? shoulderLine(lane_) : frame.laneOffset[lane_];
    // Room kept to the side of where the car is now: little on a shoulder.
    float room = shoulder_ && std::fabs(me.across - line) < kInLane ? r.shoulderRoom : r.sideRoom;
    const bool inLane = !shoulder_ && std::fabs(me.across - line) < kInLane;
    float lo, hi;
    lineSpan(lane_, shoulder_, lo, hi);
    lo = std::min(lo, me.across - halfWidth - room);
    hi = std::max(hi, me.across + halfWidth + room);
    const float mine = followLimit(lo, hi, planned, false);
    const float mineProgress = progress(lane_, shoulder_);
    const float otherProgress = progress(other);
    const float laneProgress = progress(lane_);
    // Shoulders are driven only where the road runs nearly straight for a
    // while ahead: in bends traffic runs off its lane's centre line and a
    // car at speed runs wide, and there is no room for either.
    bool straight = true;
    {
        const float reach = kShoulderStraightBase + speed * kShoulderStraightSeconds;
        for (int w = RoadFrame::kBack; w + 2 <= RoadFrame::kBack + RoadFrame::kAhead; ++w) {
            const auto i = static_cast<std::size_t>(w * RoadFrame::kSteps);
            const auto j = static_cast<std::size_t>((w + 1) * RoadFrame::kSteps);
            const auto l = static_cast<std::size_t>((w + 2) * RoadFrame::kSteps);
            if (frame.along[i] - frame.origin > reach) break;
            if (frame.along[l] - frame.origin < 0.0f) continue;
            const float turn = std::fabs(signedAngle(frame.points[j] - frame.points[i], frame.points[l] - frame.points[j])) * kDegToRad;
            if (turn * r.shoulderRadius > frame.along[l] - frame.along[j]) straight = false;
        }
    }
    const float shoulderProgress = straight ? progress(lane_, true) : -1e9f;
    if (shoulder_) {
        // Back into the lane beside as soon as it is clear and promises as
        // much as the shoulder; back onto the shoulder if that turned unsafe
        // on the way.
        const bool onIt = std::fabs(me.across - line) < kInLane;
        if (laneHold_ <= 0.0f && (!straight || laneProgress + kShoulderReturn >= shoulderProgress) &&
            canEnter(lane_, planned)) {
            shoulder_ = false;
            laneHold_ = kLaneHold;
        } else if (laneHold_ <= 0.0f && otherProgress > std::max(laneProgress, shoulderProgress) + kLaneHysteresis &&
                   canEnter(lane_, planned) && canEnter(other, planned)) {
            // Held up on the shoulder with the far lane clear: across to it.
            lane_ = other;
            shoulder_ = false;
            laneHold_ = kLaneHold;
        } else if (!onIt && !canEnter(lane_, hard, false, true) && canEnter(lane_, hard, false)) {
            shoulder_ = false;
            laneHold_ = kLaneHold;
        }
    } else if (!inLane && std::fabs(me.across - shoulderLine(lane_)) < std::fabs(me.across - line) &&
               !canEnter(lane_, hard, false) && canEnter(lane_, hard, false, true)) {
        // Coming back from the shoulder into a lane that turned unsafe.
        shoulder_ = true;
        laneHold_ = kLaneHold;
    } else if (!inLane && !canEnter(lane_, hard, false) && canEnter(other, hard, false)) {
        // A change that turned unsafe: back to the lane it came from.
        lane_ = other;
        laneHold_ = kLaneHold;
    } else if (otherProgress > mineProgress + kLaneHysteresis &&
               ((laneHold_ <= 0.0f && canEnter(other, planned)) || (mine < speed - 3.0f && canEnter(other, hard)))) {
        lane_ = other;
        laneHold_ = kLaneHold;
    } else if (inLane && laneHold_ <= 0.0f && otherProgress <= mineProgress + kLaneHysteresis &&
               shoulderProgress > mineProgress + kLaneHysteresis && canEnter(lane_, planned, true, true)) {
        // Both lanes held up ahead (a wall of cars abreast, or a platoon
        // with no gap to change into): pass on the shoulder.
        shoulder_ = true;
        laneHold_ = kLaneHold;
    }

    // Gaps in the other lane the car could line up with: between two cars
    // there (or before the first, or after the last), no further ahead
    // than the car ahead in its own lane lets it go. The best of them,
    // if it promises more than the lane the car is in, is lined up with:
    // squeezing up behind the car ahead, or dropping back.
    bool squeeze = false;
    float dropBack = 1e9f;
    if (inLane && !shoulder_ && lane_ == laneBefore) {
        const int target = 1 - lane_;
        float olo, ohi, mlo, mhi;
        laneSpan(target, olo, ohi);
        laneSpan(lane_, mlo, mhi);
        float ahead = 1e9f;  // the furthest the car's centre may go in its lane
        for (const Obstacle& o : obstacles_)
            if (overlaps(o, mlo, mhi) && o.along + o.halfLength >= -halfLength)
                ahead = std::min(ahead, o.along - o.halfLength - halfLength - gapBehind(r, o.speed, true));
        std::array<const Obstacle*, 32> inTarget{};
        std::size_t count = 0;
        for (const Obstacle& o : obstacles_)
            if (overlaps(o, olo, ohi) && count < inTarget.size()) inTarget[count++] = &o;
        std::sort(inTarget.begin(), inTarget.begin() + static_cast<std::ptrdiff_t>(count),
                  [](const Obstacle* x, const Obstacle* y) { return x->along < y->along; });
        const float stay = mineProgress;
        float bestValue = stay + kLaneHysteresis;
        float bestAt = 0.0f, bestSpeed = 0.0f;
        bool found = false;
        for (std::size_t g = 0; g <= count; ++g) {
            const Obstacle* back = g > 0 ? inTarget[g - 1] : nullptr;
            const Obstacle* front = g < count ? inTarget[g] : nullptr;
            const float slotLo = back ? back->along + back->halfLength + halfLength + roomBehind(*back) : -1e9f;
            float slotHi = front ? front->along - front->halfLength - halfLength - gapBehind(r, front->speed, true) : 1e9f;
            slotHi = std::min(slotHi, ahead);
            if (slotLo > slotHi || slotHi < -kSeeBehind * 0.5f) continue;
            const float at = std::clamp(0.0f, slotLo, slotHi);
            const float reach = std::max(top, speed) * kLaneHorizon;
            float value = std::min(reach, front ? front->along - front->halfLength - halfLength -
                                                      gapBehind(r, front->speed) +
                                                      std::max(0.0f, front->speed) * kLaneHorizon
                                                : reach);
            value -= std::max(0.0f, -at) * 2.0f;  // dropping back costs the way lost, and more
            if (value > bestValue) {
                bestValue = value;
                bestAt = at;
                bestSpeed = back ? back->speed : (front ? front->speed : speed);
                found = true;
            }
        }
        if (found) {
            if (bestAt > 0.5f)
                squeeze = true;
            else if (bestAt < -0.5f)
                dropBack = std::max(0.0f, bestSpeed - 2.0f);
        }
    }
    // Keep clear of everything in the lanes the car covers, on its way to
    // its lane.
    lineSpan(lane_, shoulder_, lo, hi);
    room = shoulder_ && std::fabs(me.across - shoulderLine(lane_)) < kInLane ? r.shoulderRoom : r.sideRoom;
    lo = std::min(lo, me.across - halfWidth - room);
    hi = std::max(hi, me.across + halfWidth + room);
    targetSpeed = std::min(targetSpeed, followLimit(lo, hi, planned, squeeze));
    if (!squeeze) targetSpeed = std::min(targetSpeed, std::max(dropBack, targetSpeed - 3.0f));
    // On the shoulder, cars in the lane beside are passed at most
    // kShoulderPassing faster than they go, slowing for them in time.
    if (shoulder_) {
        float llo, lhi;
        laneSpan(lane_, llo, lhi);
        for (const Obstacle& o : obstacles_) {
            if (!overlaps(o, llo, lhi) || o.along + o.halfLength < -halfLength) continue;
            const float room = std::max(0.0f, o.along - o.halfLength - halfLength);
            const float passing = straight ? r.shoulderPassing : r.shoulderPassingInBends;
            targetSpeed =
                std::min(targetSpeed, driving::speedToBrakeTo(std::max(0.0f, o.speed) + passing, planned, room));
        }
    }
    // A car stopped or turned across the road may move into either lane:
    // pass it little faster than it moves, ready to stop.
    for (const Obstacle& o : obstacles_) {
        if (!o.hazard || o.along + o.halfLength < -halfLength) continue;
        // Off its lane, beside it on a shoulder, the car passes close to
        // every car in that lane: ready for it to be shunted across.
        const bool mayComeInto = o.turned || (o.reachMax > lo && o.reachMin < hi) ||
                                 (r.waryOffLane && std::fabs(me.across - frame.laneOffset[lane_]) > kInLane);
        const float passing = std::max(0.0f, o.speed) + (mayComeInto ? r.passingTurned : r.passingStopped);
        const float room = std::max(0.0f, o.along - o.halfLength - halfLength - r.hazardRoom);
        targetSpeed = std::min(targetSpeed, driving::speedToBrakeTo(passing, planned, room));
    }

    // Held up for a while by cars stuck in both lanes (traffic can jam
    // round a car turned across the road): crawl round them, where the
    // road between the barriers is clear, too slowly for a touch to count.
    if (speed < kCrawlSpeed && targetSpeed < 1.0f)
        heldSeconds_ += dt;
    else if (targetSpeed > kCrawlSpeed + 2.0f)
        heldSeconds_ = 0.0f;
    crawling_ = crawling_ && heldSeconds_ > 0.0f;
    if (!crawling_ && heldSeconds_ > kHeldBeforeCrawling) {
        const float roadLo = std::min(frame.laneOffset[0], frame.laneOffset[1]) - kRoadBeyondLane + halfWidth;
        const float roadHi = std::max(frame.laneOffset[0], frame.laneOffset[1]) + kRoadBeyondLane - halfWidth;
        float best = 1e9f;
        for (float across = roadLo; across <= roadHi; across += 0.25f) {
            // Clear ahead along the line, and no car moving up from behind
            // on the way to it.
            bool clear = true;
            const float wayLo = std::min(across, me.across) - halfWidth - kSideRoom;
            const float wayHi = std::max(across, me.across) + halfWidth + kSideRoom;
            for (const Obstacle& o : obstacles_) {
                if (o.along - o.halfLength < kCrawlClear && o.along + o.halfLength > -halfLength &&
                    overlaps(o, across - halfWidth - kSideRoom, across + halfWidth + kSideRoom))
                    clear = false;
                if (o.along + o.halfLength <= -halfLength && o.speed > kCrawlSpeed && overlaps(o, wayLo, wayHi))
                    clear = false;
            }
            if (clear && std::fabs(across - me.across) < std::fabs(best - me.across)) best = across;
        }
        if (best < 1e8f) {
            crawling_ = true;
            crawlAcross_ = best;
        }
    }
    if (crawling_) {
        float cross = crawlAcross_;
        float blocked = 1e9f;
        for (const Obstacle& o : obstacles_)
            if (overlaps(o, cross - halfWidth - kSideRoom, cross + halfWidth + kSideRoom) &&
                o.along + o.halfLength > -halfLength)
                blocked = std::min(blocked, o.along - o.halfLength - halfLength);
        targetSpeed = blocked < 1.0f ? 0.0f : kCrawlSpeed;
        aim = frame.pointAt(me.along + kCrawlAim, cross);
        lane_ = std::fabs(cross - frame.laneOffset[1]) < std::fabs(cross - frame.laneOffset[0]) ? 1 : 0;
        shoulder_ = false;
        return;
    }

    // Steering aims further ahead the faster the car goes; closer while
    // changing lane, so that a change is over in a second or two.
    if (lane_ != laneBefore || shoulder_ != shoulderBefore) changing_ = true;
    const float target = shoulder_ ? shoulderLine(lane_) : frame.laneOffset[lane_];
    if (std::fabs(me.across - target) < kInLane) changing_ = false;
    // A change's sideways acceleration grows with the speed squared over
    // the aim's distance squared: at speed the aim stays far enough for
    // the change to ask no more than kChangeGripShare of the grip.
    const float aimPerSpeed = shoulder_ ? kAimPerSpeed * r.shoulderAimShare : kAimPerSpeed;
    const float steady = kAimBase + speed * aimPerSpeed;
    const float laneWidth = std::fabs(frame.laneOffset[1] - frame.laneOffset[0]);
    const float gentle = speed * std::sqrt(2.0f * laneWidth / (kChangeGripShare * tuning.wheelFriction * kGravity));
    // Onto a shoulder, with the barrier beyond, the car moves over gently.
    const float lookAhead = changing_ && !shoulder_
                                ? std::clamp(gentle, kChangeAimBase + speed * kChangeAimPerSpeed, steady)
                                : steady;
    // On a shoulder, with little room to either side, the aim leans
    // against any drift off the line (at speed in a bend the car runs wide
    // of an aim on the line itself).
    // Onto it, the aim stays at most kShoulderStep across from the car, so
    // that the car moves over slowly and does not run on into the barrier.
    float aimAcross = target;
    if (shoulder_) {
        const float lean = changing_ ? 0.0f : kShoulderLean * (target - me.across);
        aimAcross = me.across + std::clamp(target + lean - me.across, -kShoulderStep, kShoulderStep);
    }
    aim = frame.pointAt(me.along + lookAhead, aimAcross);
}

void Autopilot::driveRam(CarController& controller, std::int32_t k, float speed, Vector3& aim) const {
    const GameObject& car = controller.gameObject();
    const Vector3 pos = car.transform().position();
    float best = 1e9f;
    aim = pointAhead(lane_, k, pos, 20.0f + speed * 0.6f).position;
    for (const AICar& ai : traffic_->carsInScene) {
        const Vector3 d = ai.car->transform().position() - pos;
        const float along = Vector3::dot(flat(d), flat(car.transform().forward()).normalized());
        if (along > 3.0f && along < best && along < 120.0f) {
            best = along;
            aim = ai.car->transform().position();
        }
    }
}

void Autopilot::onFixedUpdate() {
    if (!on) {
        laneChosen_ = false;
        changing_ = false;
        shoulder_ = false;
        crawling_ = false;
        heldSeconds_ = 0.0f;
    }
    if (!on || !rules_ || !traffic_ || !rules_->player || !traffic_->waypointsContainer ||
        traffic_->allWaypointsContainer.size() < 2)
        return;
    GameObject& car = *rules_->player;
    auto* controller = car.getComponent<CarController>();
    if (!controller || !car.getComponent<RigidBody>()) return;
    PlayerControls& controls = engine().controls();
    const Vector3 pos = car.transform().position();
    const float speed = std::max(0.0f, controller->currentSpeed() / kMsToKmh);
    const std::int32_t k = traffic_->findClosestWaypointIndex(pos);
    if (k < 0) return;
    career_ = rules_->currentLevel && rules_->currentLevel->levelType == LevelType::CAREER;

    float targetSpeed = controller->maxSpeed() / kMsToKmh;
    Vector3 aim;
    if (style == Style::Ram) {
        // Rammed races keep the plain bend speeds they were recorded with.
        targetSpeed = std::min(targetSpeed, bendSpeedLimit(k, speed, BendGrip{9.0f, 0.0f, 6.0f, 7.0f}));
        driveRam(*controller, k, speed, aim);
    } else {
        driveRace(*controller, k, speed, targetSpeed, aim);
    }

    controls.steer = steeringTowards(*controller, aim);
    const float error = targetSpeed - speed;
    if (error > 0.5f) {
        controls.throttle = std::clamp(error / 3.0f, 0.3f, 1.0f);
        controls.brake = 0.0f;
    } else if (error < -1.5f) {
        controls.throttle = 0.0f;
        float most = brakeBeforeLocking(*controller);
        if (style == Style::Race) {
            // Braking and turning share the wheels' grip: at speed in a
            // turn or a lane change, brake only with what the turn leaves.
            const CarTuning& t = controller->tuning;
            const float wheels = controls.steer * controller->steerLimit() * kDegToRad;
            const float sideways = speed * speed * std::fabs(std::tan(wheels)) / std::max(t.wheelBase, 0.1f);
            const float grip = kTurningBrakeGripShare * t.wheelFriction * kGravity;
            const float left = std::sqrt(std::max(0.0f, grip * grip - sideways * sideways));
            most *= std::clamp(left / std::max(mostBraking(t), 0.1f), 0.15f, 1.0f);
        }
        controls.brake = std::min(std::clamp(-error / 6.0f, 0.1f, 1.0f), most);
    } else {
        controls.throttle = 0.25f;
        controls.brake = 0.0f;
    }
}

}  // namespace ot
