#pragma once
// The steering and speed planning every computer driver uses (AiDriver for
// traffic, the race's autopilot for the player's car). Lengths are metres,
// speeds m/s, accelerations m/s^2, wheel angles degrees.

#include <algorithm>
#include <cmath>

#include "platform/engine/math.h"

namespace ot::driving {

// The least steering limit (degrees) a steering is worked out against, so
// that a car whose wheels hardly turn at speed does not divide by nothing.
inline constexpr float kMinSteerLimit = 0.5f;

// Pure pursuit: the curvature (1/m, positive to the right) of the arc that
// leaves the car along its heading and passes through an aim `distance`
// away, `sinToAim` being the sine of the aim's angle off the heading
// (positive to the right).
[[nodiscard]] inline float pursuitCurvature(float sinToAim, float distance) {
    return 2.0f * sinToAim / distance;
}

// The steering (-1..1) that drives a car of `wheelBase` along an arc of
// `curvature`: the front wheels' angle for that arc over `steerLimit`, the
// most they turn at the car's speed (CarController::steerLimit).
[[nodiscard]] inline float steeringForCurvature(float curvature, float wheelBase, float steerLimit) {
    const float wheels = std::atan(wheelBase * curvature) * kRadToDeg;
    return std::clamp(wheels / std::max(steerLimit, kMinSteerLimit), -1.0f, 1.0f);
}

// Full lock towards the side of an aim behind the car.
[[nodiscard]] inline float fullLock(bool right) { return right ? 1.0f : -1.0f; }

// The fastest speed round a bend of `radius` that asks no more sideways
// acceleration than `lateralAcceleration`.
[[nodiscard]] inline float bendSpeed(float lateralAcceleration, float radius) {
    return std::sqrt(lateralAcceleration * radius);
}

// The speed from which braking at `deceleration` comes down to `target` in
// `distance`: the most a driver may go now to reach a bend, or a slower car,
// at `target`.
[[nodiscard]] inline float speedToBrakeTo(float target, float deceleration, float distance) {
    return std::sqrt(target * target + 2.0f * deceleration * distance);
}

}  // namespace ot::driving
