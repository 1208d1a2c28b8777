#pragma once
// The race rules: they take over the level from the race flow, place the
// race on the level's road, and judge it.

#include <cstdint>

#include "platform/engine/component.h"
#include "race/level.h"
#include "race/ui_event.h"

namespace ot {

class GameManager;
class GameObject;

class LevelManager : public Component {
public:
    static constexpr std::int32_t SECONDS_LOST_ON_COLLISION = 2;
    static constexpr std::int32_t criticalTresholdSecond = 10;
    static constexpr std::int32_t carrPassScore = 10;
    static inline float MIN_BONUS_SPEED = 100.0f;  // km/h

    Objective objective;
    GameManager* gameManager = nullptr;  // set in the scene
    GameObject* levelStartPosition = nullptr;
    GameObject* secondWaypoint = nullptr;
    GameObject* player = nullptr;
    const Level* currentLevel = nullptr;
    GameObject* mainCamera = nullptr;

    std::int32_t numberOfCollisions = 0;
    float numberOfSecondsPassed = 0.0f;
    float maxNumberOfSecondsRequired = 0.0f;
    float numberOfSeconsRemaining = 0.0f;
    std::int32_t numberOfCarsPassed = 0;
    bool isCheckpointPassed = false;
    float currentScore = 0.0f;
    float currentSpeed = 0.0f;
    std::int32_t currentWaypoint = 0;
    bool isStarted = false;
    bool isWrongWay = false;
    float currentDistance = 0.0f;
    float calculatedDistance = 0.0f;
    std::int32_t currentWayPointProgress = 0;

    // Takes over the level (it must outlive the scene run) and clears the
    // counters; runs just before start().
    void beforeStartLevel(const Level& level);
    // Places the race on the level's road. Throws std::runtime_error when the
    // start waypoints or the chase camera are missing from the scene.
    void start();
    // Hands the race to the player; the argument is not used.
    void startLevel(const Level& level);

    // Fills a fresh telemetry record and hands it to the display.
    void updateUi();
    [[nodiscard]] UIEvent makeUiEvent() const;

    [[nodiscard]] const Level* getCurrentLevel() const { return currentLevel; }
    [[nodiscard]] GameObject* getPlayer() const { return player; }
    [[nodiscard]] std::int32_t getCurrentWaypoint() const { return currentWaypoint; }

    // Name of the scene object of the chase camera.
    static constexpr const char* kMainCameraName = "Main Camera";
};

}  // namespace ot
