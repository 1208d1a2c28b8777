/*
 * Scores overtakes by looking up the level manager at start, then asking it for the player's speed
 * and the level type whenever something enters the trigger.
 */
#include "race/car_pass_by.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "race/level_manager.h"
#include "race/player_manager.h"

namespace ot {

void CarPassBy::onStart() {
    GameObject* scripts = scene().find(LevelManager::kScriptsName);
    // Left null when the object or component is missing; entries then score nothing.
    levelManager = scripts ? scripts->getComponent<LevelManager>() : nullptr;
}

void CarPassBy::onTriggerEnter(GameObject& other) {
    if (other.tag != PlayerManager::kPlayerTag || !levelManager || !levelManager->playerManager) return;
    // Exactly 100 km/h does not score, nor does a NaN speed.
    if (!(levelManager->playerManager->getSpeed() > kMinPassSpeed)) return;
    const Level* level = levelManager->getCurrentLevel();
    // With no current level the pass still counts.
    if (level && level->levelType == LevelType::FREERIDE) return;
    // Every entry counts; there is no limit per car.
    levelManager->addCarPass();
}

std::unique_ptr<Component> CarPassBy::clone() const {
    return cloneSettings<CarPassBy, CarPassBySettings>(*this);
}

}  // namespace ot
