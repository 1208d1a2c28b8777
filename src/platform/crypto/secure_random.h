#pragma once
// Cryptographically strong randomness from the operating system
// (getrandom(2)), for identities that must not be guessable. Not seedable:
// the game's seedable source for races is Random.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace ot::crypto {

// Fills `out` with strong random bytes. Blocks only until the system's pool
// is first initialised at boot; throws std::runtime_error if the system
// refuses (it never falls back to a weak source).
void randomBytes(std::span<std::uint8_t> out);

// A new random version-4 UUID in canonical lower-case form: 36 characters,
// hex digits in groups of 8-4-4-4-12 separated by "-", version nibble 4 and
// variant bits 10.
[[nodiscard]] std::string uuidV4();

// The canonical form of 16 bytes with the version and variant bits set
// (exposed for tests).
[[nodiscard]] std::string uuidV4FromBytes(std::array<std::uint8_t, 16> bytes);

// True for 36 characters of hex digits (either case) in groups of
// 8-4-4-4-12 separated by "-", of any version.
[[nodiscard]] bool isUuid(const std::string& s);

}  // namespace ot::crypto
