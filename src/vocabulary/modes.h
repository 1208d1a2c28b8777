#pragma once
// The game's three modes: the LevelType of a level, and the texts that
// "levelMode" and "selectedRide" store for them (pref_keys.h).

#include <cstdint>
#include <string_view>

namespace ot {

enum class LevelType : std::int32_t { INFINITE = 0, CAREER = 1, FREERIDE = 2 };

namespace pref {

// Values of "levelMode" and "selectedRide".
inline constexpr const char* kModeCareer = "Career";
inline constexpr const char* kModeInfinite = "Infinite";
inline constexpr const char* kModeFreeRide = "FreeRide";

}  // namespace pref

// The mode a stored "levelMode" starts: "Career" a career race, "Infinite"
// an endless race, any other text (the empty one too) a free ride.
[[nodiscard]] LevelType levelTypeOfMode(std::string_view levelMode);

}  // namespace ot
