#include "platform/engine/random.h"

namespace ot {

int Random::range(int minInclusive, int maxExclusive) {
    // 64-bit arithmetic: the span of [INT_MIN, INT_MAX) does not fit an int.
    const std::int64_t span = static_cast<std::int64_t>(maxExclusive) - minInclusive;
    if (span <= 1) return minInclusive;
    // Rejection-free modulo over 64 bits; the bias is negligible for game use
    // and, unlike std::uniform_int_distribution, the result is the same with
    // every standard library.
    const auto offset = static_cast<std::int64_t>(engine_() % static_cast<std::uint64_t>(span));
    return static_cast<int>(minInclusive + offset);
}

float Random::range(float minInclusive, float maxInclusive) {
    const double unit = static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740991.0);
    return minInclusive + static_cast<float>(unit) * (maxInclusive - minInclusive);
}

}  // namespace ot
