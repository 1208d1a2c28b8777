#pragma once
// The engine's seedable random source. One per engine, so a seeded run is
// repeatable.

#include <cstdint>
#include <random>

namespace ot {

class Random {
public:
    explicit Random(std::uint64_t seed = 0) : engine_(seed) {}
    void seed(std::uint64_t s) { engine_.seed(s); }

    // Uniform integer in [minInclusive, maxExclusive); minInclusive when the
    // range is empty.
    int range(int minInclusive, int maxExclusive);
    // Uniform float in [minInclusive, maxInclusive].
    float range(float minInclusive, float maxInclusive);
    // Uniform float in [0, 1].
    float value() { return range(0.0f, 1.0f); }

private:
    std::mt19937_64 engine_;
};

}  // namespace ot
