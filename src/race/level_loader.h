#pragma once
// The level catalogue of the race scene: builds the career, endless and
// free-ride lists in code and switches the chosen level's map on.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "race/level.h"

namespace ot {

class LevelLoader : public Component {
public:
    std::vector<Level> levels;          // career list, set by loadLevel
    std::vector<Level> infiniteLevels;  // set by loadInfiniteLevel
    std::vector<Level> freeRideLevels;  // set by loadFreeRideLevel
    std::vector<GameObject*> maps;      // the five map roots, set in the scene
    // Tools only (the benchmark): when not negative, every level this
    // loader hands out has this many traffic cars.
    std::int32_t trafficOverride = -1;

    // The career level at the stored "currentLevel". Throws std::out_of_range
    // (after switching every map off) when the index is outside the list.
    const Level& loadLevel();
    // The endless level of location `currentLevelIndex` (0 Spring, 1 Ocean,
    // 2 Snow, 3 Desert); throws std::out_of_range like loadLevel.
    const Level& loadInfiniteLevel(std::int32_t currentLevelIndex);
    const Level& loadFreeRideLevel(std::int32_t currentLevelIndex);
    // Number of career levels built by the last loadLevel of this scene.
    [[nodiscard]] std::int32_t getLevelLength() const { return static_cast<std::int32_t>(levels.size()); }

    void disableAllMaps();
    void activateMapByName(const std::string& name);

    // The three lists as the catalogue defines them.
    static std::vector<Level> careerLevels();
    static std::vector<Level> endlessLevels();
    static std::vector<Level> freeRideLevelList();

private:
    const Level& select(std::vector<Level>& list, std::vector<Level> fresh, std::int32_t index);
};

}  // namespace ot
