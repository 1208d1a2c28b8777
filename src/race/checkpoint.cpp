/*
 * Looks up the race rules once at start and passes on trigger entries of the object that carries
 * the player's tag.
 */
#include "race/checkpoint.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "race/level_manager.h"
#include "race/player_manager.h"

namespace ot {

void Checkpoint::onStart() {
    GameObject* scripts = scene().find(LevelManager::kScriptsName);
    // Without that object the pointer stays null and onTriggerEnter ignores the car.
    levelManager = scripts ? scripts->getComponent<LevelManager>() : nullptr;
}

void Checkpoint::onTriggerEnter(GameObject& other) {
    if (other.tag == PlayerManager::kPlayerTag && levelManager) levelManager->setCheckpointPassed();
}

std::unique_ptr<Component> Checkpoint::clone() const {
    return cloneSettings<Checkpoint, CheckpointSettings>(*this);
}

}  // namespace ot
