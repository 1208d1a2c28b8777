// The leaderboard screen of the menu: one location's top Endless results
// per tab, with the player's own row and rank.

#include "menu/character_select_scene_script.h"
#include "online/leaderboard_records.h"

namespace ot {

void CharacterSelectSceneScript::LeaderboardButtonClicked() {}

void CharacterSelectSceneScript::SpringLeaderboardClicked() {}

void CharacterSelectSceneScript::OceanLeaderboardClicked() {}

void CharacterSelectSceneScript::SnowLeaderboardClicked() {}

void CharacterSelectSceneScript::DesertLeaderboardClicked() {}

void CharacterSelectSceneScript::prepareLeaderboardScreen() {}

void CharacterSelectSceneScript::ChangeLeaderboardPanelsVisibility() {}

void CharacterSelectSceneScript::GetLeaderboardData(const std::string& /*levelName*/,
                                                    std::int32_t /*limit*/) {}

void CharacterSelectSceneScript::prepareLeaderboard(const GetLeaderboardResponse& /*res*/,
                                                    const std::string& /*playerId*/) {}

}  // namespace ot
