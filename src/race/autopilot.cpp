#include "race/autopilot.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/waypoint_container.h"
#include "race/level_manager.h"
#include "race/traffic_generator.h"

namespace ot {

namespace {

// Braking the autopilot plans with, m/s^2: well within what every car can do.
constexpr float kComfortBrake = 5.0f;

float signedAngle(Vector3 from, Vector3 to) {
    const Vector3 a = flat(from).normalized();
    const Vector3 b = flat(to).normalized();
    // Positive when `to` lies to the right of `from` (Y up, Z forward, X right).
    const float cross = a.z * b.x - a.x * b.z;
    return std::atan2(cross, Vector3::dot(a, b)) * kRadToDeg;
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
    const float brakingDistance = speed * speed / (2.0f * 7.0f) + 60.0f;
    const int steps = std::clamp(static_cast<int>(brakingDistance / 50.0f) + 1, 2, 12);
    float limit = 1e9f;
    for (int s = 0; s < steps; ++s) {
        const Vector3 p0 = at(fromIndex + s), p1 = at(fromIndex + s + 1), p2 = at(fromIndex + s + 2);
        const float turn = std::fabs(signedAngle(p1 - p0, p2 - p1)) * kDegToRad;
        if (turn < 1e-4f) continue;
        const float radius = Vector3::distance(p1, p2) / turn;
        const float vBend = std::sqrt(cornerGrip * radius);
        // The speed allowed now so that braking reaches vBend at the bend.
        const float distanceToBend = std::max(0.0f, static_cast<float>(s) * 50.0f - 25.0f);
        limit = std::min(limit, std::sqrt(vBend * vBend + 2.0f * 6.0f * distanceToBend));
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

int Autopilot::lanesAt(Vector3 position, const LaneLines& lines) {
    // Half a lane plus half a wide car: a car centred in one lane does not
    // reach the other (lanes are 4 m apart), one on the line reaches both.
    constexpr float kReach = 3.1f;
    const Vector3 q = flat(position);
    int lanes = 0;
    for (int lane = 0; lane < 2; ++lane) {
        if (!lines.present[lane]) continue;
        const auto& points = lines.points[lane];
        float best = 1e9f;
        for (std::size_t k = 0; k + 1 < points.size(); ++k) {
            const Vector3 a = points[k], b = points[k + 1], ab = b - a;
            const float len2 = Vector3::dot(ab, ab);
            const float t = len2 > 0.0f ? std::clamp(Vector3::dot(q - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
            best = std::min(best, Vector3::distance(q, a + ab * t));
        }
        if (best < kReach) lanes |= 1 << lane;
    }
    return lanes;
}

Autopilot::LaneTraffic Autopilot::trafficAhead(std::int32_t nearIndex, const float (&behind)[2]) const {
    LaneTraffic t;
    GameObject* me = rules_->player;
    const Vector3 p = me->transform().position();
    const Vector3 fwd = flat(me->transform().forward()).normalized();
    const float farthestBehind = std::max(behind[0], behind[1]);
    // Read once: the same stretch of both lanes serves every car.
    const LaneLines lines = laneLinesNear(nearIndex);
    for (const AICar& ai : traffic_->carsInScene) {
        const Vector3 q = ai.car->transform().position();
        const Vector3 d = q - p;
        const float along = Vector3::dot(flat(d), fwd);
        if (along < -farthestBehind || along > 160.0f) continue;
        if (std::fabs(d.y) > 6.0f) continue;
        const int lanes = lanesAt(q, lines);
        for (int lane = 0; lane < 2; ++lane) {
            if (!(lanes & (1 << lane)) || along < -behind[lane] || along >= t.distance[lane]) continue;
            t.distance[lane] = along;
            t.speed[lane] = 0.0f;
            if (auto* body = ai.car->getComponent<RigidBody>()) t.speed[lane] = Vector3::dot(body->velocity(), fwd);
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
    const float speed = std::max(0.0f, controller->currentSpeed() / 3.6f);
    const std::int32_t k = traffic_->findClosestWaypointIndex(pos);
    if (k < 0) return;

    float targetSpeed = controller->maxSpeed() / 3.6f;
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
                const float canStop = std::sqrt(ahead * ahead + 2.0f * kComfortBrake * room);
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

    const float angle = signedAngle(car.transform().forward(), aim - pos);
    const float steerRange = std::max(6.0f, controller->tuning.maxSteerAngle * 0.8f);
    controls.steer = std::clamp(angle / steerRange, -1.0f, 1.0f);
    const float error = targetSpeed - speed;
    if (error > 0.5f) {
        controls.throttle = std::clamp(error / 3.0f, 0.3f, 1.0f);
        controls.brake = 0.0f;
    } else if (error < -1.5f) {
        controls.throttle = 0.0f;
        controls.brake = std::clamp(-error / 6.0f, 0.1f, 1.0f);
    } else {
        controls.throttle = 0.25f;
        controls.brake = 0.0f;
    }
    (void)body;
}

}  // namespace ot
