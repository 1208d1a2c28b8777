// The garage arrangement of the menu: browsing the cars in price order,
// their name, price, ratings and lock, and buying one.

#include "menu/character_select_scene_script.h"

namespace ot {

void CharacterSelectSceneScript::GarageButtonClicked() {}

void CharacterSelectSceneScript::prepareGarageScreen() {}

void CharacterSelectSceneScript::RightButtonClicked() {}

void CharacterSelectSceneScript::LeftButtonClicked() {}

void CharacterSelectSceneScript::PurchaseCar() {}

}  // namespace ot
