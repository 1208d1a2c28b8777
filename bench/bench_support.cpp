#include "bench_support.h"

#include <cmath>
#include <cstdint>

namespace ot::bench {

std::shared_ptr<const Mesh> groundGrid(float size, float cell) {
    auto mesh = std::make_shared<Mesh>();
    const int cells = static_cast<int>(size / cell);
    const float origin = -0.5f * cell * static_cast<float>(cells);
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            mesh->addVertex({origin + cell * static_cast<float>(x), 0.0f, origin + cell * static_cast<float>(z)},
                            Vector3::up());
    const auto row = static_cast<std::uint32_t>(cells + 1);
    for (int z = 0; z < cells; ++z)
        for (int x = 0; x < cells; ++x) {
            const auto a = static_cast<std::uint32_t>(z) * row + static_cast<std::uint32_t>(x);
            mesh->addQuad(a, a + row, a + row + 1, a + 1);
        }
    return mesh;
}

std::vector<StartSpot> startRing(int count, float radius, float height) {
    std::vector<StartSpot> spots;
    constexpr float kTwoPi = 6.28318530718f;
    for (int i = 0; i < count; ++i) {
        const float a = kTwoPi * static_cast<float>(i) / static_cast<float>(count);
        // Heading along the circle, counter-clockwise seen from above.
        const Vector3 along{-std::sin(a), 0.0f, std::cos(a)};
        spots.push_back({{radius * std::cos(a), height, radius * std::sin(a)}, std::atan2(along.x, along.z) * kRadToDeg});
    }
    return spots;
}

}  // namespace ot::bench
