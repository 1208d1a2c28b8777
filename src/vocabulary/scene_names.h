#pragma once
// The names the game's three scenes are registered and loaded by.

namespace ot {

inline constexpr const char* kMenuScene = "characterSelect";
inline constexpr const char* kLoadingScene = "LoadingScene";
inline constexpr const char* kRaceScene = "GameLevel";

}  // namespace ot
