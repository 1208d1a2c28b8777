#pragma once
// The telemetry record the race rules hand to the display every physics
// step. A fresh record per hand-over; the display keeps the last one.

#include <cstdint>

namespace ot {

struct UIEvent {
    std::int32_t numberOfCollisions = 0;
    std::int32_t numberOfSecondsRemaining = 0;  // toward zero; saturates at INT32_MAX
    std::int32_t numberOfSecondsPassed = 0;     // toward zero
    std::int32_t currentScore = 0;              // rounded up
    std::int32_t currentSpeed = 0;              // km/h, toward zero
    float currentDistance = 0.0f;               // km
    float totalDistance = 0.0f;                 // km
    std::int32_t remainingCollisions = 0;
    std::int32_t currentWayPoint = 0;  // never filled
};

}  // namespace ot
