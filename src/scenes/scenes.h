#pragma once
// The game's three scenes, built from code and data in assets/.

namespace ot {

class SceneManager;

// Registers the three scenes under their names (vocabulary/scene_names.h).
void registerScenes(SceneManager& scenes);

}  // namespace ot
