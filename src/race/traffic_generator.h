#pragma once
// The traffic: a column of computer-driven cars placed on the road ahead of
// the player at the race start, and every frame the cars that have fallen
// behind are moved back onto the road ahead, repaired and moving. Every
// frame it also tells the race rules which waypoint the player is nearest.
// Cars are never destroyed during a race; the same ones are recycled.

#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace ot {

class AiDriver;
class CarController;
class GameObject;
class LevelManager;
class PlayerManager;
class RigidBody;
class WaypointContainer;

// Bookkeeping of one traffic car, owned by the generator's carsInScene.
class AICar {
public:
    GameObject* car = nullptr;
    CarController* carController = nullptr;  // as last looked up by Repair()
    std::int32_t waypointContainerId = 0;     // 0 or 1: which container its driver follows

    // Looks the car's controller up again and repairs its collision damage;
    // logs "Carcontroller is null" when it has none.
    void Repair();

    // The car's driver and body, looked up once found: a traffic car keeps
    // its components for the whole race. nullptr while it has none.
    [[nodiscard]] AiDriver* driver() const;
    [[nodiscard]] RigidBody* body() const;

private:
    mutable AiDriver* driver_ = nullptr;
    mutable RigidBody* body_ = nullptr;
};

class TrafficGenerator : public Component {
public:
    GameObject* player = nullptr;
    PlayerManager* playerManager = nullptr;
    std::vector<GameObject*> carList;  // traffic car templates, set in the scene
    WaypointContainer* waypointsContainer = nullptr;
    WaypointContainer* waypointsContainer2 = nullptr;
    std::vector<WaypointContainer*> allWaypointsContainer;
    std::int32_t MAX_NUMBER_OF_CARS = 5;
    std::int32_t AI_CAR_SPEED = 50;  // km/h
    static constexpr float OCCUPATION_DISTANCE_TRESHOLD = 10.0f;  // m
    static constexpr float MINIMUM_SPAWN_DISTANCE = 150.0f;       // m
    std::vector<AICar> carsInScene;
    bool started = false;  // carsInScene has been created
    LevelManager* levelManager = nullptr;  // set in the scene

    // Called once by the race rules after the player's car is placed.
    // Throws std::runtime_error("No suitable waypoint is found") when no
    // waypoint is far enough from the player.
    virtual void start();
    void onUpdate() override;

    // Nearest waypoint of the first container; -1 when it is empty. Equal
    // distances keep the lower index.
    [[nodiscard]] std::int32_t findClosestWaypointIndex(Vector3 position) const;
    [[nodiscard]] std::int32_t findSuitableWaypointForStart(const GameObject& playerCar,
                                                            const WaypointContainer& container) const;
    [[nodiscard]] bool isPositionOccupied(Vector3 position) const;
    [[nodiscard]] Vector3 findSuitablePositionForNewCar(Vector3 desiredPosition,
                                                        const WaypointContainer& container) const;
    AICar SpawnNewAICar(Vector3 position, WaypointContainer& container, GameObject& carTemplate);
    AICar createNewAICar(Vector3 position, WaypointContainer& container, GameObject& carTemplate);
    static std::int32_t getNextWaypointIndex(std::int32_t waypointIndex, std::int32_t waypointCount);
    void SpawnCars();
    void generateRealTimeTraffic();

private:
    // The first container's waypoint positions, read once for the scans of
    // findClosestWaypointIndex (the road does not move).
    mutable std::vector<Vector3> closestScan_;
    mutable const WaypointContainer* closestScanOf_ = nullptr;
    mutable const GameObject* const* closestScanData_ = nullptr;
};

}  // namespace ot
