#include "scenes/menu_leaderboard.h"

#include "menu/character_select_scene_script.h"
#include "platform/engine/game_object.h"

namespace ot {

void buildLeaderboardPanel(GameObject& /*canvas*/, CharacterSelectSceneScript& /*script*/) {}

}  // namespace ot
