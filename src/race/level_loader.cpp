/*
 * Holds the level data as code and hands out one level per race. Each load method builds its list
 * anew and passes it to select, which stores it, switches the maps and returns a reference into
 * the stored list. That reference lasts until the same load method runs again.
 */
#include "race/level_loader.h"

#include <stdexcept>

#include "platform/engine/engine.h"
#include "vocabulary/locations.h"
#include "vocabulary/pref_keys.h"

namespace ot {

namespace {

// No realistic collision count ends a career race: the limit is the largest 32-bit value, and a
// collision costs seconds instead.
Level career(const char* map, std::int32_t seconds, std::int32_t cars, std::int32_t speed, std::int32_t start,
             std::int32_t end) {
    return Level(map, Objective(kNoLimit, seconds), cars, speed, start, end, LevelType::CAREER);
}

// The endless and free-ride levels, one per location in stored order, on
// the location's map from waypoint 0 on.
std::vector<Level> locationLevels(Objective objective, LevelType type) {
    std::vector<Level> levels;
    for (const LocationEntry& l : kLocations) {
        const bool slowTraffic = l.location == Location::Snow || l.location == Location::Desert;
        // The last waypoint gives a nominal length of 9999 x 0.05 = 499.95 km.
        levels.emplace_back(l.map, objective, 10, slowTraffic ? 50 : 80, 0, 9999, type);
    }
    return levels;
}

}  // namespace

// The first entry reads: map Level5, 70 seconds, 2 cars at 70 km/h, waypoints 5 to 40, which makes
// 35 x 0.05 = 1.75 km. Saved progress is an index into this order, so inserting or moving an entry
// changes the level a player continues with.
std::vector<Level> LevelLoader::careerLevels() {
    return {
        career("Level5", 70, 2, 70, 5, 40),   career("Level1", 60, 10, 75, 5, 36),
        career("Level1", 60, 10, 70, 0, 35),  career("Level2", 50, 5, 70, 0, 40),
        career("Level2", 60, 7, 70, 0, 45),   career("Level1", 80, 10, 70, 10, 55),
        career("Level3", 40, 5, 70, 1, 25),   career("Level4", 70, 7, 70, 0, 60),
        career("Level2", 50, 12, 70, 0, 48),  career("Level3", 55, 10, 70, 1, 29),
        career("Level4", 37, 10, 70, 1, 40),  career("Level5", 60, 10, 70, 20, 54),
        career("Level1", 30, 10, 70, 27, 49), career("Level3", 35, 7, 70, 1, 27),
        career("Level5", 60, 8, 70, 0, 38),   career("Level5", 95, 10, 70, 1, 70),
        career("Level3", 32, 5, 70, 1, 27),   career("Level4", 90, 10, 70, 0, 60),
        career("Level5", 80, 8, 70, 4, 63),   career("Level2", 90, 16, 100, 1, 100),
    };
}

std::vector<Level> LevelLoader::endlessLevels() {
    // The first collision already ends the race, as 1 - 1 leaves 0.
    return locationLevels(Objective(1, kNoLimit), LevelType::INFINITE);
}

std::vector<Level> LevelLoader::freeRideLevelList() {
    return locationLevels(Objective(10000, kNoLimit), LevelType::FREERIDE);
}

const Level& LevelLoader::select(std::vector<Level>& list, std::vector<Level> fresh, std::int32_t index) {
    // The list is replaced and the maps are switched off before the range check, so a rejected
    // index leaves no map on although the list is already filled.
    list = std::move(fresh);
    disableAllMaps();
    if (index < 0 || index >= static_cast<std::int32_t>(list.size()))
        throw std::out_of_range("Level index " + std::to_string(index) + " is out of range (0 to " +
                                std::to_string(list.size() - 1) + ")");
    Level& level = list[static_cast<std::size_t>(index)];
    // Changes the stored copy only; 0 is a valid override and gives a level without traffic cars.
    if (trafficOverride >= 0) level.numberOfAiCars = trafficOverride;
    activateMapByName(level.levelMap);
    return level;
}

const Level& LevelLoader::loadLevel() {
    auto fresh = careerLevels();
    // The index is read after the maps are off, as the catalogue's steps say;
    // reading it first changes nothing observable.
    const std::int32_t index = engine().prefs().getInt(pref::kCurrentLevel);
    return select(levels, std::move(fresh), index);
}

const Level& LevelLoader::loadInfiniteLevel(std::int32_t currentLevelIndex) {
    return select(infiniteLevels, endlessLevels(), currentLevelIndex);
}

const Level& LevelLoader::loadFreeRideLevel(std::int32_t currentLevelIndex) {
    return select(freeRideLevels, freeRideLevelList(), currentLevelIndex);
}

void LevelLoader::disableAllMaps() {
    engine().log().info("Disable all maps");
    for (GameObject* map : maps)
        if (map) map->setActive(false);
}

// A name that no map root carries activates nothing and raises no error.
void LevelLoader::activateMapByName(const std::string& name) {
    engine().log().info("Activating level by name");
    for (GameObject* map : maps) {
        if (map && map->name == name) {
            engine().log().info("Activated level is " + name);
            map->setActive(true);
        }
    }
}

}  // namespace ot
