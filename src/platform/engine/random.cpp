#include "platform/engine/random.h"

namespace ot {

int Random::range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive + 1) return minInclusive;
    // Rejection-free modulo over 64 bits; the bias is negligible for game use
    // and, unlike std::uniform_int_distribution, the result is the same with
    // every standard library.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    return minInclusive + static_cast<int>(engine_() % span);
}

float Random::range(float minInclusive, float maxInclusive) {
    const double unit = static_cast<double>(engine_() >> 11) * (1.0 / 9007199254740991.0);
    return minInclusive + static_cast<float>(unit) * (maxInclusive - minInclusive);
}

}  // namespace ot
