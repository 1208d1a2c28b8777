#pragma once
// The race rules: they take over the level from the race flow, place the
// race on the level's road, keep the race clock, count collisions and
// overtakes, score speed, follow the player along the numbered waypoints and
// decide in every physics step whether the race is lost or won.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "race/level.h"
#include "vocabulary/ui_event.h"

namespace ot {

class ChaseCamera;
class GameManager;
class GameObject;
class PlayerManager;
class TrafficGenerator;
class UIManager;

class LevelManager : public Component {
public:
    Objective objective;
    GameManager* gameManager = nullptr;      // set in the scene
    PlayerManager* playerManager = nullptr;  // set when the car is placed
    std::vector<GameObject*> carList;        // player-car templates, set in the scene
    GameObject* levelStartPosition = nullptr;
    GameObject* secondWaypoint = nullptr;
    GameObject* player = nullptr;
    const Level* currentLevel = nullptr;
    ChaseCamera* mainCamera = nullptr;
    TrafficGenerator* trafficGenerator = nullptr;  // set in the scene

    static constexpr std::int32_t SECONDS_LOST_ON_COLLISION = 2;
    std::int32_t numberOfCollisions = 0;
    float numberOfSecondsPassed = 0.0f;  // collision penalties included
    float maxNumberOfSecondsRequired = 0.0f;
    float numberOfSeconsRemaining = 0.0f;
    std::int32_t numberOfCarsPassed = 0;  // nothing counts it yet
    // Overtakes scored this race (addCarPass), for tools that measure the
    // driving; the rules themselves do not read it.
    std::int32_t overtakesScored = 0;
    bool isCheckpointPassed = false;      // checkpoints have no effect yet
    float currentScore = 0.0f;
    float currentSpeed = 0.0f;  // km/h, at the last check
    std::int32_t currentWaypoint = 0;
    bool isStarted = false;
    bool isWrongWay = false;
    float currentDistance = 0.0f;  // km, as last handed to the display
    static constexpr std::int32_t criticalTresholdSecond = 10;
    static constexpr std::int32_t carrPassScore = 10;
    float calculatedDistance = 0.0f;  // km
    // The waypoint up to which distance has been counted.
    std::int32_t currentWayPointProgress = 0;
    static inline float MIN_BONUS_SPEED = 100.0f;  // km/h

    static constexpr float kWaypointStepKm = 0.05f;

    // Takes over the level (it must outlive the scene run) and clears the
    // counters; runs just before start().
    void beforeStartLevel(const Level& level);
    // Places the race on the level's road: the player's car at the start
    // waypoint, out of the player's control, the first telemetry, and last
    // the traffic. Throws std::runtime_error when the start waypoints, the
    // chase camera or a car template are missing from the scene.
    void start();
    // Hands the race to the player; the argument is not used.
    void startLevel(const Level& level);

    // The physics step: speed bonus, race clock, speed points, telemetry,
    // time warning and end decision, while the race runs.
    void onFixedUpdate() override;

    void calculateScore();
    void checkCriticalTimeTreshold();
    void checkCriticalSpeedTreshold();
    // Stops the race on the first losing or winning step and reports it.
    void CheckLevelCompleted();

    // A collision of the player's car with traffic; accepted at any time.
    void addCollision();
    // An overtake; accepted at any time.
    void addCarPass();
    // The waypoint nearest to the player, every frame from the traffic.
    void setCurrentWaypoint(std::int32_t currentWaypoint);
    // True (and the warning shown) for a step back by exactly one waypoint.
    bool detectWrongWay(std::int32_t previousWaypoint, std::int32_t nextWaypoint);
    void setCheckpointPassed() {}

    // Fills a fresh telemetry record and hands it to the display.
    void updateUi();
    [[nodiscard]] UIEvent makeUiEvent() const;

    // Places the car chosen in the garage at the start waypoint, facing the
    // second waypoint and rolling towards it.
    void loadSelectedCar();

    [[nodiscard]] const Level* getCurrentLevel() const { return currentLevel; }
    [[nodiscard]] GameObject* getPlayer() const { return player; }
    [[nodiscard]] std::int32_t getCurrentWaypoint() const { return currentWaypoint; }

    // Name of the scene object of the chase camera.
    static constexpr const char* kMainCameraName = "Main Camera";
    // Name of the scene object that carries the race rules.
    static constexpr const char* kScriptsName = "Scripts";
    // The car placed when none is stored, or the stored one is missing.
    static constexpr const char* kDefaultCarName = "Buggy";

private:
    [[nodiscard]] UIManager* display() const;
    [[nodiscard]] float playerSpeed() const;
    [[nodiscard]] bool isLevelType(LevelType type) const;
    [[nodiscard]] const GameObject* findCarTemplate(const std::string& name) const;
};

}  // namespace ot
