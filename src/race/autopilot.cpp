#include "race/autopilot.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/driving_maths.h"
#include "platform/vehicle/waypoint_container.h"
#include "race/level_manager.h"
#include "race/traffic_generator.h"

namespace ot {

namespace {

// Braking the autopilot plans with, m/s^2: well within what every car can do.
constexpr float kComfortBrake = 5.0f;
// For bends: the braking (m/s^2) it plans to slow down for one with, and
// how far ahead it looks for them: the distance braking at kBendLookBrake
// takes from its speed, plus kBendLookMargin (m).
constexpr float kBendBrake = 6.0f;
constexpr float kBendLookBrake = 7.0f;
constexpr float kBendLookMargin = 60.0f;
// A car on the road slower than this along it (m/s), or turned more than
// about 30 degrees across it, is a hazard: it may move into either lane. It
// is passed at most kPassingSpeed (m/s) faster than it moves, slowing from
// kHazardRoom (m) before it on, until it is kHazardBeside (m) behind.
constexpr float kHazardSpeed = 5.0f;
constexpr float kAlignedCosine = 0.87f;
constexpr float kPassingSpeed = 8.0f;
constexpr float kHazardRoom = 10.0f;
constexpr float kHazardBeside = 5.0f;
// Share of the wheels' grip the brakes may ask for: beyond it the wheels
// lock, the car slides, and at speed it spins.
constexpr float kBrakeGripShare = 0.9f;
constexpr float kGravity = 9.81f;

// The most brake pedal (0..1) the autopilot uses: each wheel's brake asks
// kBrakeGripShare of the grip a quarter of the car's weight gives it.
float brakeBeforeLocking(const CarController& car) {
    const CarTuning& t = car.tuning;
    if (car.brakeTorque() <= 0.0f) return 1.0f;
    const float grip = t.wheelFriction * t.mass * kGravity / 4.0f;
    return std::clamp(kBrakeGripShare * grip * t.wheelRadius / car.brakeTorque(), 0.1f, 1.0f);
}

float signedAngle(Vector3 from, Vector3 to) {
    const Vector3 a = flat(from).normalized();
    const Vector3 b = flat(to).normalized();
    // Positive when `to` lies to the right of `from` (Y up, Z forward, X right).
    const float cross = a.z * b.x - a.x * b.z;
    return std::atan2(cross, Vector3::dot(a, b)) * kRadToDeg;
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

}  // namespace

void Autopilot::onStart() {
    rules_ = gameObject().getComponent<LevelManager>();
    traffic_ = gameObject().getComponent<TrafficGenerator>();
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

float Autopilot::bendSpeedLimit(std::int32_t fromIndex, float speed) const {
    const WaypointContainer& c = *traffic_->waypointsContainer;
    const auto n = static_cast<std::int32_t>(c.waypoints.size());
    auto at = [&](std::int32_t i) { return c.waypoints[static_cast<std::size_t>(((i % n) + n) % n)]->transform().position(); };
    // Look as far ahead as it takes to brake from this speed, plus a margin.
    const float brakingDistance = speed * speed / (2.0f * kBendLookBrake) + kBendLookMargin;
    const int steps = std::clamp(static_cast<int>(brakingDistance / 50.0f) + 1, 2, 12);
    float limit = 1e9f;
    for (int s = 0; s < steps; ++s) {
        const Vector3 p0 = at(fromIndex + s), p1 = at(fromIndex + s + 1), p2 = at(fromIndex + s + 2);
        const float turn = std::fabs(signedAngle(p1 - p0, p2 - p1)) * kDegToRad;
        if (turn < 1e-4f) continue;
        const float radius = Vector3::distance(p1, p2) / turn;
        const float distanceToBend = std::max(0.0f, static_cast<float>(s) * 50.0f - 25.0f);
        const float bendSpeed = driving::bendSpeed(cornerGrip, radius);
        limit = std::min(limit, driving::speedToBrakeTo(bendSpeed, kBendBrake, distanceToBend));
    }
    return limit;
}

Autopilot::LaneLines Autopilot::laneLinesNear(std::int32_t nearIndex) const {
    LaneLines lines;
    for (int lane = 0; lane < 2; ++lane) {
        const WaypointContainer& c = *traffic_->allWaypointsContainer[static_cast<std::size_t>(lane)];
        const auto n = static_cast<std::int32_t>(c.waypoints.size());
        lines.present[lane] = n >= 2;
        if (!lines.present[lane]) continue;
        for (std::int32_t k = 0; k < LaneLines::kPoints; ++k) {
            const std::int32_t i = nearIndex - 2 + k;
            lines.points[lane][static_cast<std::size_t>(k)] =
                flat(c.waypoints[static_cast<std::size_t>(((i % n) + n) % n)]->transform().position());
        }
    }
    return lines;
}

Autopilot::RoadSpot Autopilot::spotOf(const GameObject& car, const LaneLines& lines) {
    // A corner this close to a lane's centre line is in the way of a car
    // driving along it: half a lane and a little (lanes are 4 m apart), so a
    // car in the middle of one lane does not reach the other, while one on
    // the line, turned across the road or half-way through a lane change
    // reaches both.
    constexpr float kReach = 2.2f;
    const Transform& t = car.transform();
    const Vector3 centre = flat(t.position());
    Vector3 half{0.9f, 0.0f, 2.1f};
    if (const auto* controller = car.getComponent<CarController>())
        half = Vector3{std::fabs(controller->tuning.chassisSize.x), 0.0f, std::fabs(controller->tuning.chassisSize.z)} * 0.5f;
    const Vector3 forward = flat(t.forward()).normalized() * half.z;
    const Vector3 right = flat(t.right()).normalized() * half.x;
    const std::array<Vector3, 5> body{centre, centre + forward + right, centre + forward - right,
                                      centre - forward + right, centre - forward - right};
    RoadSpot spot;
    float nearestCentre = 1e9f;
    for (int lane = 0; lane < 2; ++lane) {
        if (!lines.present[lane]) continue;
        const auto& points = lines.points[static_cast<std::size_t>(lane)];
        float best = 1e9f;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const Vector3 a = points[k], b = points[k + 1], ab = b - a;
            const float len2 = Vector3::dot(ab, ab);
            for (std::size_t c = 0; c < body.size(); ++c) {
                const float u = len2 > 0.0f ? std::clamp(Vector3::dot(body[c] - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
                const float d = Vector3::distance(body[c], a + ab * u);
                best = std::min(best, d);
                if (c == 0 && d < nearestCentre && len2 > 0.0f) {
                    nearestCentre = d;
                    spot.direction = ab / std::sqrt(len2);
                }
            }
        }
        if (best < kReach) spot.lanes |= 1 << lane;
    }
    return spot;
}

Autopilot::LaneTraffic Autopilot::trafficAhead(std::int32_t nearIndex, const float (&behind)[2]) const {
    LaneTraffic t;
    GameObject* me = rules_->player;
    const Vector3 p = me->transform().position();
    const Vector3 fwd = flat(me->transform().forward()).normalized();
    const float farthestBehind = std::max({behind[0], behind[1], kHazardBeside});
    // Read once: the same stretch of both lanes serves every car.
    const LaneLines lines = laneLinesNear(nearIndex);
    for (const AICar& ai : traffic_->carsInScene) {
        const Vector3 q = ai.car->transform().position();
        const Vector3 d = q - p;
        const float along = Vector3::dot(flat(d), fwd);
        if (along < -farthestBehind || along > 160.0f) continue;
        if (std::fabs(d.y) > 6.0f) continue;
        const RoadSpot spot = spotOf(*ai.car, lines);
        const auto* body = ai.car->getComponent<RigidBody>();
        const Vector3 velocity = body ? body->velocity() : Vector3::zero();
        const float speed = Vector3::dot(velocity, fwd);
        for (int lane = 0; lane < 2; ++lane) {
            if (!(spot.lanes & (1 << lane)) || along < -behind[lane] || along >= t.distance[lane]) continue;
            t.distance[lane] = along;
            t.speed[lane] = speed;
        }
        const bool slow = Vector3::dot(velocity, spot.direction) < kHazardSpeed;
        const bool turned = Vector3::dot(flat(ai.car->transform().forward()).normalized(), spot.direction) < kAlignedCosine;
        if (spot.lanes != 0 && (slow || turned) && along >= -kHazardBeside && along < t.hazard) {
            t.hazard = along;
            t.hazardSpeed = std::max(0.0f, speed);
        }
    }
    return t;
}

void Autopilot::onFixedUpdate() {
    if (!on || !rules_ || !traffic_ || !rules_->player || !traffic_->waypointsContainer ||
        traffic_->allWaypointsContainer.size() < 2)
        return;
    GameObject& car = *rules_->player;
    auto* controller = car.getComponent<CarController>();
    auto* body = car.getComponent<RigidBody>();
    if (!controller || !body) return;
    PlayerControls& controls = engine().controls();
    const float dt = engine().time().fixedDeltaTime();
    const Vector3 pos = car.transform().position();
    const float speed = std::max(0.0f, controller->currentSpeed() / kMsToKmh);
    const std::int32_t k = traffic_->findClosestWaypointIndex(pos);
    if (k < 0) return;

    float targetSpeed = controller->maxSpeed() / kMsToKmh;
    targetSpeed = std::min(targetSpeed, bendSpeedLimit(k, speed));

    laneHold_ = std::max(0.0f, laneHold_ - dt);
    if (style == Style::Race) {
        const int other = 1 - lane_;
        // Our lane from our nose on; in the other lane a car beside or just
        // behind blocks the change too.
        float behind[2];
        behind[lane_] = 0.0f;
        behind[other] = 8.0f;
        const LaneTraffic traffic = trafficAhead(k, behind);
        if (traffic.hazard < 1e8f) {
            // A car stopped or turned across the road may roll into either
            // lane: pass it little faster than it moves, ready to stop.
            const float passing = traffic.hazardSpeed + kPassingSpeed;
            const float room = std::max(0.0f, traffic.hazard - kHazardRoom);
            targetSpeed = std::min(targetSpeed, driving::speedToBrakeTo(passing, kComfortBrake, room));
        }
        const float mine = traffic.distance[lane_];
        const float mineSpeed = traffic.speed[lane_];
        // React this far ahead: a second and a half of driving, or, closing
        // on a slow or stopped car, the distance it takes to brake to its
        // speed with room to spare.
        const float closing = std::max(0.0f, speed - std::max(0.0f, mineSpeed));
        const float need =
            std::max(20.0f + speed * 1.5f, closing * closing / (2.0f * kComfortBrake) + speed * 0.5f + 15.0f);
        if (mine < need) {
            const float otherLane = traffic.distance[other];
            if (laneHold_ <= 0.0f && otherLane > 10.0f && otherLane > mine + 8.0f) {
                lane_ = other;
                laneHold_ = 1.0f;
            } else {
                // Boxed in: keep a safe gap behind the slower car.
                const float wantGap = 7.0f + speed * 0.3f;
                const float ahead = std::max(0.0f, mineSpeed);
                const float room = std::max(0.0f, mine - wantGap);
                const float canStop = driving::speedToBrakeTo(ahead, kComfortBrake, room);
                targetSpeed = std::min({targetSpeed, canStop, std::max(0.0f, ahead + (mine - wantGap) * 0.6f)});
            }
        }
    }

    Vector3 aim;
    if (style == Style::Ram) {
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
    } else {
        aim = pointAhead(lane_, k, pos, 12.0f + speed * 0.75f).position;
    }

    controls.steer = steeringTowards(*controller, aim);
    const float error = targetSpeed - speed;
    if (error > 0.5f) {
        controls.throttle = std::clamp(error / 3.0f, 0.3f, 1.0f);
        controls.brake = 0.0f;
    } else if (error < -1.5f) {
        controls.throttle = 0.0f;
        controls.brake = std::min(std::clamp(-error / 6.0f, 0.1f, 1.0f), brakeBeforeLocking(*controller));
    } else {
        controls.throttle = 0.25f;
        controls.brake = 0.0f;
    }
    (void)body;
}

}  // namespace ot
