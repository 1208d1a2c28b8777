#include "scenes/menu_garage.h"

#include "menu/character_select_scene_script.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace ot {

void buildShowcaseCars(Scene& /*scene*/, GameObject& /*turntable*/, CharacterSelectSceneScript& /*script*/) {}

void buildGaragePanel(GameObject& /*garagePanel*/, CharacterSelectSceneScript& /*script*/) {}

}  // namespace ot
