/*
 * Stands between the race rules and the player's car. Before the race it holds the car at a fixed
 * coasting speed with its controller disabled, and startControlling flips the flag that makes
 * onUpdate enable the controller again. In the other direction it passes on the car's speed and
 * reports hard hits on traffic to the level manager found in onStart.
 */
#include "race/player_manager.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_settings.h"
#include "race/level_manager.h"

namespace ot {

void PlayerManager::onStart() {
    VehicleSettings::of(scene()).noParticleEffects = true;
    carController = gameObject().getComponent<CarController>();
    GameObject* scripts = scene().find(LevelManager::kScriptsName);
    levelManager = scripts ? scripts->getComponent<LevelManager>() : nullptr;
}

// The race rules call stopControlling right after attaching this component, when onStart may not
// have filled the field yet; the lookup covers that gap.
CarController* PlayerManager::controller() const {
    return carController ? carController : gameObject().getComponent<CarController>();
}

void PlayerManager::startControlling() {
    carController = gameObject().getComponent<CarController>();
    if (!carController) return;
    carController->mayReverse = false;
    // Doubles whatever torque is set at the time, so this may run only once per car: a second call
    // would give four times the original brakes.
    carController->setBrakeTorque(2.0f * carController->brakeTorque());
    VehicleSettings::of(scene()).controlScheme = ControlScheme::Mobile;
    carController->canControl = true;
}

void PlayerManager::stopControlling() {
    if (CarController* c = controller()) c->canControl = false;
}

void PlayerManager::disableControlling() {
    if (GameObject* sounds = gameObject().findChild(CarController::kAudioSourcesName)) sounds->setActive(false);
}

float PlayerManager::getSpeed() const {
    const CarController* c = controller();
    return c ? c->currentSpeed() : 0.0f;
}

void PlayerManager::onUpdate() {
    // Without a controller there is neither a body to move nor a model to switch.
    if (!carController) return;
    if (carController->canControl) {
        carController->setEnabled(true);
        return;
    }
    RigidBody& body = carController->body();
    // Keeps the direction and replaces the length, so a car slowed to 7 or sped up to 13 units per
    // second is back at 10 in the next frame.
    body.setVelocity(body.velocity().normalized() * kCoastingSpeed);
    carController->setEnabled(false);
}

void PlayerManager::onCollisionEnter(const Collision& collision) {
    if (!collision.gameObject || collision.gameObject->tag != kTrafficTag) return;
    // Comparing squares saves a root: a closing speed of 8 gives 64 and is ignored, 12 gives 144
    // and counts.
    if (collision.relativeVelocity.sqrMagnitude() > kMinCollisionSqrSpeed && levelManager)
        levelManager->addCollision();
}

}  // namespace ot
