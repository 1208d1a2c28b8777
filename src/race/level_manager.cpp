/*
 * Keeps the rules of one race: places the player's car, counts time, score, distance and
 * collisions, and decides when the race is won or lost. The calls must come in the order
 * beforeStartLevel, start, startLevel; only then does onFixedUpdate do its work, until
 * CheckLevelCompleted closes the race again. Between steps, setCurrentWaypoint, addCollision and
 * addCarPass change the counters, which the next step judges and displays. Events reach the
 * display partly through GameManager and partly straight through display().
 */
#include "race/level_manager.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "hud/ui_manager.h"
#include "platform/engine/engine.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/waypoint_container.h"
#include "race/game_manager.h"
#include "race/player_manager.h"
#include "race/traffic_generator.h"
#include "vocabulary/pref_keys.h"

namespace ot {

namespace {

// Converting a float outside the int32 range is undefined in C++, so such values are clamped and
// NaN becomes 0. The upper test uses >= because 2147483647.0f is rounded to 2147483648, the first
// value that no longer fits.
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

UIManager* LevelManager::display() const { return gameManager ? gameManager->uiManager : nullptr; }

// Without a car (no template could be placed) the race runs at a standstill.
float LevelManager::playerSpeed() const { return playerManager ? playerManager->getSpeed() : 0.0f; }

bool LevelManager::isLevelType(LevelType type) const { return currentLevel && currentLevel->levelType == type; }

void LevelManager::beforeStartLevel(const Level& level) {
    // Kept as a pointer into the loader's list, so that list must not be rebuilt during the race;
    // the objective below is a copy.
    currentLevel = &level;
    numberOfCollisions = 0;
    overtakesScored = 0;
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
    // The camera and both waypoints have to be known before loadSelectedCar, which relies on them.
    // That method in turn sets the playerManager whose controls are held back until startLevel.
    GameObject* camera = scene().find(kMainCameraName);
    mainCamera = camera ? camera->getComponent<ChaseCamera>() : nullptr;
    if (!mainCamera)
        throw std::runtime_error("The race cannot be placed: no chase camera on \"" + std::string(kMainCameraName) +
                                 "\"");
    levelStartPosition = &findWaypoint(scene(), currentLevel->startWaypointIndex);
    secondWaypoint = &findWaypoint(scene(), currentLevel->startWaypointIndex + 1);
    isWrongWay = false;
    loadSelectedCar();
    playerManager->stopControlling();
    currentScore = 0.0f;
    updateUi();
    if (!trafficGenerator) {
        engine().log().warning("LevelManager.start: no traffic generator in the scene, the race runs without traffic");
        return;
    }
    trafficGenerator->start();
}

void LevelManager::startLevel(const Level&) {
    if (playerManager) playerManager->startControlling();
    isStarted = true;
}

const GameObject* LevelManager::findCarTemplate(const std::string& name) const {
    for (const GameObject* car : carList)
        if (car && car->name == name) return car;
    return nullptr;
}

void LevelManager::loadSelectedCar() {
    std::string name = engine().prefs().getString(pref::kSelectedCar);
    // An empty preference means the default car without a warning; a name missing from carList
    // falls back to it with one; a missing default throws.
    if (name.empty()) name = kDefaultCarName;
    const GameObject* found = findCarTemplate(name);
    if (!found && name != kDefaultCarName) {
        engine().log().warning("No car template named \"" + name + "\" in the race scene; placing \"" +
                               kDefaultCarName + "\" instead");
        found = findCarTemplate(kDefaultCarName);
    }
    if (!found)
        throw std::runtime_error(std::string("The race cannot start: no car template named \"") + kDefaultCarName +
                                 "\"");
    const CarController* templateCar = found->getComponent<CarController>();
    if (!templateCar)
        throw std::runtime_error("The race cannot start: the car template \"" + found->name +
                                 "\" has no CarController");

    const Vector3 start = levelStartPosition->transform().position();
    const Vector3 second = secondWaypoint->transform().position();
    engine().log().info("Level start position:" + toString(start));
    engine().log().info("Second waypoint position:" + toString(second));
    // From the first waypoint to the second: this gives both the car's heading and its initial
    // velocity. Normalizing it below makes the starting speed independent of the distance between
    // the two.
    const Vector3 d = second - start;

    CarController& car = spawnCar(*templateCar, start, Quaternion::lookRotation(d, Vector3::up()),
                                  /*registerAsPlayerVehicle*/ true, /*controllable*/ true, /*engineRunning*/ true);
    car.body().setVelocity(d.normalized() * PlayerManager::kCoastingSpeed);
    playerManager = &car.gameObject().addComponent<PlayerManager>();
    // Checkpoint recognises the car by this tag.
    car.gameObject().tag = PlayerManager::kPlayerTag;
    player = &car.gameObject();
    mainCamera->target = &car;
}

void LevelManager::onFixedUpdate() {
    if (!isStarted) return;
    // Has to run before calculateScore: it compares the new speed with currentSpeed from the
    // previous step, and calculateScore overwrites that field, which would leave no crossing to
    // see.
    checkCriticalSpeedTreshold();
    numberOfSecondsPassed += engine().time().fixedDeltaTime();
    numberOfSeconsRemaining = maxNumberOfSecondsRequired - numberOfSecondsPassed;
    calculateScore();
    updateUi();
    checkCriticalTimeTreshold();
    // Comes last, so that the display and currentDistance hold this step's values when the race
    // end is reported.
    CheckLevelCompleted();
}

void LevelManager::calculateScore() {
    const float v = playerSpeed();
    currentSpeed = v;
    if (v > MIN_BONUS_SPEED && !isWrongWay) {
        const float dt = engine().time().fixedDeltaTime();
        // Grows with the cube of the speed: one second at 100 adds 1 point and one second at 200
        // adds 8, provided the speed lies above MIN_BONUS_SPEED.
        currentScore += v * v * v * dt / 1000000.0f;
    }
}

void LevelManager::checkCriticalTimeTreshold() {
    // Holds on each step from the threshold on, so the report is repeated and not sent once.
    if (numberOfSeconsRemaining <= static_cast<float>(criticalTresholdSecond) && gameManager)
        gameManager->OnCriticalTresholdPassed();
}

void LevelManager::checkCriticalSpeedTreshold() {
    const float v = playerSpeed();
    const float p = currentSpeed;
    const float b = MIN_BONUS_SPEED;
    const bool freeRide = isLevelType(LevelType::FREERIDE);
    // A rise is reported only while driving the right way, a drop in either direction; free ride
    // reports neither. Here p still holds the speed of the previous step.
    if (v > b && p < b && !isWrongWay && !freeRide) {
        if (UIManager* ui = display()) ui->OnCriticalSpeedTresholdPassed();
    } else if (p > b && v < b && !freeRide) {
        if (gameManager) gameManager->OnCriticalSpeedTresholdFailed();
    }
    currentSpeed = v;
}

void LevelManager::CheckLevelCompleted() {
    if (!currentLevel) return;
    enum class Outcome { Racing, Lost, Won };
    Outcome outcome = Outcome::Racing;
    // The time check comes first: time running out on the end waypoint loses.
    if (static_cast<float>(objective.maxSecondsRequired) - numberOfSecondsPassed <= 0.0f) {
        outcome = Outcome::Lost;
    } else if (currentLevel->objective.maxNumberOfCollisionsRequired - numberOfCollisions <= 0) {
        outcome = Outcome::Lost;
    } else if (!isWrongWay && currentWaypoint == currentLevel->endWaypointIndex) {
        outcome = Outcome::Won;
    }
    if (outcome == Outcome::Racing) return;

    isStarted = false;  // decided once: no physics step judges the race again
    if (playerManager) playerManager->disableControlling();
    if (!gameManager) return;
    const std::int32_t score = toIntTowardZero(currentScore);
    if (outcome == Outcome::Won) {
        gameManager->OnLevelCompleted(score, currentDistance, numberOfCollisions,
                                      toIntTowardZero(maxNumberOfSecondsRequired - numberOfSecondsPassed));
    } else {
        gameManager->OnLevelFailed(score, currentDistance, numberOfCollisions);
    }
}

void LevelManager::addCollision() {
    // The penalty is charged as time passed, so the remaining time falls at the next fixed step,
    // and a race lost through it is decided there, not here.
    numberOfSecondsPassed += static_cast<float>(SECONDS_LOST_ON_COLLISION);
    numberOfCollisions += 1;
    UIManager* ui = display();
    if (!ui) return;
    if (isLevelType(LevelType::INFINITE)) {
        ui->OnCollision("-1");
    } else if (isLevelType(LevelType::CAREER)) {
        // A literal text: it does not follow SECONDS_LOST_ON_COLLISION when that changes.
        ui->OnCollision("-2 sec");
    }
}

void LevelManager::addCarPass() {
    currentScore += static_cast<float>(carrPassScore);
    ++overtakesScored;
    if (UIManager* ui = display()) ui->OnCarPass(carrPassScore);
}

void LevelManager::setCurrentWaypoint(std::int32_t w) {
    if (w == currentWaypoint) return;
    // Needs the old currentWaypoint, as do the two tests below, so that field is updated last.
    isWrongWay = detectWrongWay(currentWaypoint, w);
    if (!isWrongWay && (isLevelType(LevelType::INFINITE) || currentWayPointProgress < w))
        calculatedDistance += kWaypointStepKm;
    // A step back leaves currentWayPointProgress alone, and waypoint 0 restarts it for a new lap.
    // In a career race with progress at 5, going to 6, back to 5 and to 6 again adds distance for
    // the first 6 but not the second, since 6 < 6 fails; an endless race adds it both times.
    if (w == 0 || currentWaypoint < w) currentWayPointProgress = w;
    currentWaypoint = w;
}

bool LevelManager::detectWrongWay(std::int32_t previousWaypoint, std::int32_t nextWaypoint) {
    if (!trafficGenerator || !trafficGenerator->waypointsContainer)
        throw std::logic_error("LevelManager.detectWrongWay: no main road container");
    const auto n = static_cast<std::int32_t>(trafficGenerator->waypointsContainer->waypoints.size());
    // Rejected here because the remainder below would divide by zero.
    if (n == 0) throw std::logic_error("LevelManager.detectWrongWay: the main road has no waypoints");
    // Truncating remainder: the sign follows next - previous.
    const std::int32_t d = (nextWaypoint - previousWaypoint) % n;
    // On a road of 100 waypoints, going from 7 to 6 gives -1 and is the wrong way; closing the lap
    // from 99 to 0 gives -99 and is not.
    if (d == -1) {
        if (gameManager) gameManager->OnWrongWay();
        return true;
    }
    if (UIManager* ui = display()) ui->ClearOnWrongWay();
    return false;
}

UIEvent LevelManager::makeUiEvent() const {
    UIEvent e;
    e.numberOfCollisions = numberOfCollisions;
    e.numberOfSecondsRemaining = toIntTowardZero(maxNumberOfSecondsRequired - numberOfSecondsPassed);
    e.numberOfSecondsPassed = toIntTowardZero(numberOfSecondsPassed);
    // Rounded up for the display, so 12.3 goes out as 13, while CheckLevelCompleted reports the
    // truncated 12.
    e.currentScore = toIntTowardZero(std::ceil(currentScore));
    e.currentSpeed = toIntTowardZero(currentSpeed);
    e.currentDistance = calculatedDistance;
    e.totalDistance = currentLevel ? currentLevel->getTotalDistance() : 0.0f;
    e.remainingCollisions = objective.maxNumberOfCollisionsRequired - numberOfCollisions;
    return e;
}

void LevelManager::updateUi() {
    const UIEvent e = makeUiEvent();
    // Copied before the early return, so the distance reported at the end of the race is up to
    // date even without a display.
    currentDistance = calculatedDistance;
    UIManager* ui = display();
    if (!ui || !currentLevel) return;
    switch (currentLevel->levelType) {
        case LevelType::INFINITE: ui->updateInfiniteLevelUi(e); break;
        case LevelType::FREERIDE: ui->updateFreeRideUi(e); break;
        case LevelType::CAREER: ui->updateUi(e); break;
    }
}

}  // namespace ot
