#pragma once
// Ranks without counting every row above a player. Counting the rows with a
// greater best walks the index, which costs tens of milliseconds for a player
// in the middle of a million rows. Both stores therefore keep, per location,
// the number of rows in each narrow band of distances ("bucket"), updated in
// the same transaction as the rows, and compute
//   rank = 1 + (rows in the buckets above the player's)
//            + (rows in the player's bucket with a greater best).
// A bucket is the top bits of the distance's float bit pattern (distances
// are non-negative floats, whose bit patterns sort like the values), so each
// power of two of distance is split into 2^(23 - kBucketShift) bands of equal
// relative width: about 0.1 % of the distance with the shift below. Dense
// ranges of distances get narrow bands, and a location holds at most a few
// thousand non-empty buckets over the plausible distances.

#include <bit>
#include <cstdint>

namespace ot::server {

inline constexpr int kBucketShift = 13;

// Stored distances are floats widened to double; `best` must be >= 0.
[[nodiscard]] inline std::int64_t rankBucket(double best) {
    const float f = static_cast<float>(best) + 0.0f;  // -0 becomes +0
    return static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(f) >> kBucketShift);
}

// The smallest distance above every distance of `bucket`.
[[nodiscard]] inline double bucketCeiling(std::int64_t bucket) {
    return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>((bucket + 1) << kBucketShift)));
}

}  // namespace ot::server
