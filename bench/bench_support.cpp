/*
 * Builds the ground mesh and the start spots, spaced evenly by angle round the origin, that a
 * driving world is set up from.
 */
#include "bench_support.h"

#include <cmath>
#include <cstdint>

namespace ot::bench {

std::shared_ptr<const Mesh> groundGrid(float size, float cell) {
    return std::make_shared<const Mesh>(makeGrid(size, cell));
}

std::vector<StartSpot> startRing(int count, float radius, float height) {
    std::vector<StartSpot> spots;
    constexpr float kTwoPi = 6.28318530718f;
    for (int i = 0; i < count; ++i) {
        const float a = kTwoPi * static_cast<float>(i) / static_cast<float>(count);
        // Heading along the circle, counter-clockwise seen from above.
        const Vector3 along{-std::sin(a), 0.0f, std::cos(a)};
        // Yaw 0 faces +Z. With four spots, spot 1 sits at (0, height, radius) facing -X, a yaw of
        // -90.
        spots.push_back({{radius * std::cos(a), height, radius * std::sin(a)}, std::atan2(along.x, along.z) * kRadToDeg});
    }
    return spots;
}

}  // namespace ot::bench
