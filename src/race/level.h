#pragma once
// One playable level and its limits, as the level catalogue builds them.

#include <cstdint>
#include <limits>
#include <string>

#include "vocabulary/modes.h"

namespace ot {

// The goal limits of one level.
struct Objective {
    // The race is lost when the collision count reaches this value.
    std::int32_t maxNumberOfCollisionsRequired = 0;
    // Time limit in seconds, collision penalties included.
    std::int32_t maxSecondsRequired = 0;
    // Always 0; nothing reads it.
    std::int32_t minNumberOfCarsRequired = 0;

    Objective() = default;
    Objective(std::int32_t maxNumberOfCollisionsRequired_, std::int32_t maxSecondsRequired_)
        : maxNumberOfCollisionsRequired(maxNumberOfCollisionsRequired_), maxSecondsRequired(maxSecondsRequired_) {}
};

inline constexpr std::int32_t kNoLimit = std::numeric_limits<std::int32_t>::max();

struct Level {
    std::string levelMap;  // "Level1" ... "Level5"
    Objective objective;
    std::int32_t numberOfAiCars = 0;
    std::int32_t speedOfAiCars = 0;  // km/h
    std::int32_t startWaypointIndex = 0;
    std::int32_t endWaypointIndex = 0;
    LevelType levelType = LevelType::CAREER;

    Level() = default;
    Level(std::string levelMap_, Objective objective_, std::int32_t numberOfAiCars_, std::int32_t speedOfAiCars_,
          std::int32_t startWaypointIndex_, std::int32_t endWaypointIndex_, LevelType levelType_)
        : levelMap(std::move(levelMap_)),
          objective(objective_),
          numberOfAiCars(numberOfAiCars_),
          speedOfAiCars(speedOfAiCars_),
          startWaypointIndex(startWaypointIndex_),
          endWaypointIndex(endWaypointIndex_),
          levelType(levelType_) {}

    // (end - start) waypoints x 0.05 km, computed in float.
    [[nodiscard]] float getTotalDistance() const {
        return static_cast<float>(endWaypointIndex - startWaypointIndex) * 0.05f;
    }
    // The LevelName of the map's location (vocabulary/locations.h): "Level1"
    // and "Level3" Spring, "Level2" Ocean, "Level4" Snow, "Level5" Desert,
    // any other map Spring.
    [[nodiscard]] std::string getLevelName() const;
};

}  // namespace ot
