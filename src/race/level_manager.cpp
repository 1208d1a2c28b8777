#include "race/level_manager.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "hud/ui_manager.h"
#include "platform/engine/engine.h"
#include "race/game_manager.h"

namespace ot {

namespace {

std::int32_t toIntTowardZero(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

GameObject& findWaypoint(Scene& scene, std::int32_t index) {
    const std::string name = "Waypoint " + std::to_string(index);
    GameObject* w = scene.find(name);
    if (!w) throw std::runtime_error("The race cannot be placed: no active object \"" + name + "\"");
    return *w;
}

}  // namespace

void LevelManager::beforeStartLevel(const Level& level) {
    currentLevel = &level;
    numberOfCollisions = 0;
    numberOfSecondsPassed = 0.0f;
    isCheckpointPassed = false;
    objective = level.objective;
    maxNumberOfSecondsRequired = static_cast<float>(objective.maxSecondsRequired);
}

void LevelManager::start() {
    if (!currentLevel) throw std::logic_error("LevelManager.start before beforeStartLevel");
    currentDistance = 0.0f;
    engine().log().info("LevelManager.start");
    engine().log().info(std::to_string(currentLevel->startWaypointIndex));
    mainCamera = scene().find(kMainCameraName);
    if (!mainCamera) throw std::runtime_error("The race cannot be placed: no chase camera \"" +
                                              std::string(kMainCameraName) + "\"");
    levelStartPosition = &findWaypoint(scene(), currentLevel->startWaypointIndex);
    secondWaypoint = &findWaypoint(scene(), currentLevel->startWaypointIndex + 1);
    isWrongWay = false;
    currentScore = 0.0f;
    updateUi();
}

void LevelManager::startLevel(const Level&) { isStarted = true; }

UIEvent LevelManager::makeUiEvent() const {
    UIEvent e;
    e.numberOfCollisions = numberOfCollisions;
    e.numberOfSecondsRemaining = toIntTowardZero(maxNumberOfSecondsRequired - numberOfSecondsPassed);
    e.numberOfSecondsPassed = toIntTowardZero(numberOfSecondsPassed);
    e.currentScore = toIntTowardZero(std::ceil(currentScore));
    e.currentSpeed = toIntTowardZero(currentSpeed);
    e.currentDistance = calculatedDistance;
    e.totalDistance = currentLevel ? currentLevel->getTotalDistance() : 0.0f;
    e.remainingCollisions = objective.maxNumberOfCollisionsRequired - numberOfCollisions;
    return e;
}

void LevelManager::updateUi() {
    const UIEvent e = makeUiEvent();
    currentDistance = calculatedDistance;
    if (!gameManager || !gameManager->uiManager || !currentLevel) return;
    UIManager& ui = *gameManager->uiManager;
    switch (currentLevel->levelType) {
        case LevelType::INFINITE: ui.updateInfiniteLevelUi(e); break;
        case LevelType::FREERIDE: ui.updateFreeRideUi(e); break;
        case LevelType::CAREER: ui.updateUi(e); break;
    }
}

}  // namespace ot
