#pragma once
// The game's four locations and the five maps of the race scene: the one
// table that the menu, the level catalogue, the map builder, the score post
// and the ad screen read a location from.

#include <cstdint>
#include <optional>
#include <string_view>

namespace ot {

// The location names: also the level names of the online leaderboard and
// the text keys of the location buttons and leaderboard tabs.
struct LevelName {
    static constexpr const char* SPRING = "Spring";
    static constexpr const char* OCEAN = "Ocean";
    static constexpr const char* DESERT = "Desert";
    static constexpr const char* SNOW = "Snow";
};

// A location by the value "levelType" stores for it, which is also its
// index in the endless and the free-ride level lists.
enum class Location : std::int32_t { Spring = 0, Ocean = 1, Snow = 2, Desert = 3 };

struct LocationEntry {
    Location location;
    const char* name;  // its LevelName
    const char* map;   // the map its endless races and free rides drive on
};

// In stored order, which is also the order of the menu's location buttons,
// of the leaderboard's tabs and of the ad screen's round of promotions.
inline constexpr LocationEntry kLocations[] = {
    {Location::Spring, LevelName::SPRING, "Level1"},
    {Location::Ocean, LevelName::OCEAN, "Level2"},
    {Location::Snow, LevelName::SNOW, "Level4"},
    {Location::Desert, LevelName::DESERT, "Level5"},
};

struct MapEntry {
    const char* rootName;  // the map's root object in the race scene
    Location location;     // the land, scenery and sky it shows
};

// The maps "Level1" to "Level5", in order. "Level3", a second Spring road,
// is driven by career levels only.
inline constexpr MapEntry kMaps[] = {
    {"Level1", Location::Spring}, {"Level2", Location::Ocean},  {"Level3", Location::Spring},
    {"Level4", Location::Snow},   {"Level5", Location::Desert},
};

[[nodiscard]] const LocationEntry& locationEntry(Location location);
// The location stored as `levelType`; none outside 0 to 3.
[[nodiscard]] std::optional<Location> storedLocation(std::int32_t levelType);
// The location whose LevelName is `name` exactly; none for any other text.
[[nodiscard]] std::optional<Location> locationNamed(std::string_view name);
// The location map `rootName` shows; Spring for a name that is no map's.
[[nodiscard]] Location locationOfMap(std::string_view rootName);

}  // namespace ot
