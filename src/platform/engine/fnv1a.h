#pragma once
// FNV-1a, the Fowler-Noll-Vo hash of a run of bytes: quick and well spread,
// but no secret (anyone can make two inputs that collide). The game's files
// carry it as a checksum, the golden races hash their end state with it and
// the leaderboard server tags players in its log with it.

#include <cstdint>
#include <string_view>

namespace ot::fnv1a {

inline constexpr std::uint32_t kStart32 = 2166136261u;
inline constexpr std::uint32_t kPrime32 = 16777619u;
inline constexpr std::uint64_t kStart64 = 14695981039346656037ull;
inline constexpr std::uint64_t kPrime64 = 1099511628211ull;

// The 32-bit hash of `bytes`.
[[nodiscard]] constexpr std::uint32_t hash32(std::string_view bytes) {
    std::uint32_t hash = kStart32;
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kPrime32;
    }
    return hash;
}

// The 64-bit hash of `bytes` following the bytes `hash` is the hash of
// (kStart64, the default: none), so a hash can be fed a piece at a time.
[[nodiscard]] constexpr std::uint64_t hash64(std::string_view bytes, std::uint64_t hash = kStart64) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= kPrime64;
    }
    return hash;
}

}  // namespace ot::fnv1a
