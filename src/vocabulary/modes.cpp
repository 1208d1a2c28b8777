/*
 * Maps a stored mode text to its LevelType by exact comparison, so "career" in lower case gives
 * FREERIDE.
 */
#include "vocabulary/modes.h"

namespace ot {

LevelType levelTypeOfMode(std::string_view levelMode) {
    if (levelMode == pref::kModeCareer) return LevelType::CAREER;
    if (levelMode == pref::kModeInfinite) return LevelType::INFINITE;
    return LevelType::FREERIDE;
}

}  // namespace ot
