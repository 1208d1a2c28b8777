#pragma once
// The game's three scenes, built from code and data in assets/.

namespace ot {

class SceneManager;

inline constexpr const char* kMenuScene = "characterSelect";
inline constexpr const char* kLoadingScene = "LoadingScene";
inline constexpr const char* kRaceScene = "GameLevel";

// Registers "characterSelect", "LoadingScene" and "GameLevel".
void registerScenes(SceneManager& scenes);

}  // namespace ot
