#pragma once
// Ranks without counting every row above a player. Counting the rows with a
// greater best walks the index, which costs tens of milliseconds for a player
// in the middle of a million rows. Both stores therefore keep, per location,
// the number of rows in each narrow band of distances ("bucket"), and in each
// run of 2^kBandShift neighbouring buckets ("band"), both updated in the
// same transaction as the rows, and compute
//   rank = 1 + (rows in the bands above the player's)
//            + (rows in the buckets of the player's band above the player's)
//            + (rows in the player's bucket with a greater best).
// A bucket is the top bits of the distance's float bit pattern (distances
// are non-negative floats, whose bit patterns sort like the values), so each
// power of two of distance is split into 2^(23 - kBucketShift) buckets of
// equal relative width: about 0.1 % of the distance with the shift below.
// Dense ranges of distances get narrow buckets, and a location holds at most
// a few thousand non-empty buckets over the plausible distances; summing all
// of those for every query would cost more than the rest of the query, which
// the bands (16 to a power of two) cut to a couple of hundred rows.

#include <bit>
#include <cstdint>

namespace ot::server {

inline constexpr int kBucketShift = 13;
inline constexpr int kBandShift = 6;  // 2^kBandShift buckets to a band

// Stored distances are floats widened to double; `best` must be >= 0.
[[nodiscard]] inline std::int64_t rankBucket(double best) {
    const float f = static_cast<float>(best) + 0.0f;  // -0 becomes +0
    return static_cast<std::int64_t>(std::bit_cast<std::uint32_t>(f) >> kBucketShift);
}

// The smallest distance above every distance of `bucket`.
[[nodiscard]] inline double bucketCeiling(std::int64_t bucket) {
    return static_cast<double>(std::bit_cast<float>(static_cast<std::uint32_t>((bucket + 1) << kBucketShift)));
}

[[nodiscard]] inline std::int64_t bandOf(std::int64_t bucket) { return bucket >> kBandShift; }

// The first bucket above every bucket of `band`.
[[nodiscard]] inline std::int64_t bandCeiling(std::int64_t band) { return (band + 1) << kBandShift; }

// The counts to change when a row's best moves from `old` (none when the
// row is new) to a greater `best`, in the order both stores lock them:
// buckets before bands, each ascending. `add(band, key, players)` adds
// `players` to the count of bucket `key` (band false) or band `key` (band
// true) and says whether it could; the first failure ends the move.
template <class AddToCount>
[[nodiscard]] bool moveCounts(const double* old, double best, AddToCount add) {
    const std::int64_t to = rankBucket(best);
    const std::int64_t from = old ? rankBucket(*old) : -1;
    if (from == to) return true;
    if (old && !add(false, from, -1)) return false;
    if (!add(false, to, 1)) return false;
    if (old && bandOf(from) == bandOf(to)) return true;
    if (old && !add(true, bandOf(from), -1)) return false;
    return add(true, bandOf(to), 1);
}

}  // namespace ot::server
