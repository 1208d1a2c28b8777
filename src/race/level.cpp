/*
 * Turns a level's map into its location name by exact comparison; unlisted maps such as "Level3"
 * count as Spring.
 */
#include "race/level.h"

namespace ot {

std::string Level::getLevelName() const {
    if (levelMap == "Level2") return LevelName::OCEAN;
    if (levelMap == "Level4") return LevelName::SNOW;
    if (levelMap == "Level5") return LevelName::DESERT;
    return LevelName::SPRING;
}

}  // namespace ot
