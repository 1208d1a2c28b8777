/*
 * Gives a level the name of its map's location.
 */
#include "race/level.h"

#include "vocabulary/locations.h"

namespace ot {

std::string Level::getLevelName() const { return locationEntry(locationOfMap(levelMap)).name; }

}  // namespace ot
