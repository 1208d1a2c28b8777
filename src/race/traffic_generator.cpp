/*
 * Places the traffic once per race, then recycles it every frame. start() finds the two road
 * containers and takes the player and the level's traffic numbers from the race rules, which must
 * already hold both, before SpawnCars() fills carsInScene. Each update passes the player's nearest
 * waypoint to the rules first, then compares it with every driver's target and moves the cars that
 * fell behind. Nearest-waypoint scans read the first container only, and the index found is used
 * on either one, so both must number the road alike.
 */
#include "race/traffic_generator.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "platform/engine/engine.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/ai_driver.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/waypoint_container.h"
#include "race/level_manager.h"
#include "race/player_manager.h"

namespace ot {

namespace {

// A bad index, including a -1 from an empty scan, ends in std::out_of_range from at().
Vector3 waypointPosition(const WaypointContainer& c, std::int32_t i) {
    return c.waypoints.at(static_cast<std::size_t>(i))->transform().position();
}

std::int32_t count(const WaypointContainer& c) { return static_cast<std::int32_t>(c.waypoints.size()); }

// A missing object and an object without the component both give nullptr; start() turns either
// into an exception.
WaypointContainer* containerOn(Scene& scene, const char* name) {
    GameObject* o = scene.find(name);
    return o ? o->getComponent<WaypointContainer>() : nullptr;
}

// The road is a loop: a car whose next waypoint is past the start line is
// ahead of a player still before it, not far behind. Behind means more than
// two waypoints and less than half the loop.
bool fallenBehind(std::int32_t playerWaypoint, std::int32_t carWaypoint, std::int32_t waypoints) {
    if (waypoints <= 0) return false;
    // In C++ the remainder keeps the sign of a negative difference, hence the second addition and
    // remainder. On 96 waypoints, player 2 and car 95 give -93, then 3: behind. Player 95 and car
    // 1 give 94, which is not below 48: ahead.
    const std::int32_t behind = ((playerWaypoint - carWaypoint) % waypoints + waypoints) % waypoints;
    return behind > 2 && behind < waypoints / 2;
}

}  // namespace

void AICar::Repair() {
    carController = car ? car->getComponent<CarController>() : nullptr;
    if (!carController) {
        if (car) car->scene().engine().log().info("Carcontroller is null");
        return;
    }
    carController->repair();
}

AiDriver* AICar::driver() const {
    // Only a found component is kept; after a null result the next call looks again.
    if (!driver_ && car) driver_ = car->getComponent<AiDriver>();
    return driver_;
}

RigidBody* AICar::body() const {
    if (!body_ && car) body_ = car->getComponent<RigidBody>();
    return body_;
}

std::int32_t TrafficGenerator::getNextWaypointIndex(std::int32_t waypointIndex, std::int32_t waypointCount) {
    return (waypointIndex + 1) % waypointCount;
}

std::int32_t TrafficGenerator::findClosestWaypointIndex(Vector3 position) const {
    std::int32_t best = -1;
    if (!waypointsContainer) return best;
    const auto& waypoints = waypointsContainer->waypoints;
    // The copied positions are renewed when the container, its array or its size changes. A
    // waypoint moved in place would go unnoticed.
    if (closestScanOf_ != waypointsContainer || closestScanData_ != waypoints.data() ||
        closestScan_.size() != waypoints.size()) {
        closestScan_.clear();
        for (std::int32_t i = 0; i < count(*waypointsContainer); ++i)
            closestScan_.push_back(waypointPosition(*waypointsContainer, i));
        closestScanOf_ = waypointsContainer;
        closestScanData_ = waypoints.data();
    }
    // The distance itself only where the square is no larger than the
    // best's: a larger square never has the smaller distance.
    float bestDistance = std::numeric_limits<float>::max();
    float bestSquare = std::numeric_limits<float>::max();
    for (std::size_t i = 0; i < closestScan_.size(); ++i) {
        const float square = (position - closestScan_[i]).sqrMagnitude();
        // Equal squares go on to the strict comparison below, which keeps the lower index.
        if (square > bestSquare) continue;
        const float d = std::sqrt(square);
        if (d < bestDistance) {
            best = static_cast<std::int32_t>(i);
            bestDistance = d;
            bestSquare = square;
        }
    }
    return best;
}

// Walks forward from the player's nearest waypoint and returns the one just before the first that
// lies more than 150 m away in a straight line. With waypoints 50 m apart on a straight and the
// player at 10, waypoint 14 (200 m) is the first to pass, so 13 is returned.
std::int32_t TrafficGenerator::findSuitableWaypointForStart(const GameObject& playerCar,
                                                             const WaypointContainer& container) const {
    const Vector3 p = playerCar.transform().position();
    const std::int32_t c = findClosestWaypointIndex(p);
    const std::int32_t n = count(container);
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t t = (c + i + 1) % n;
        if (Vector3::distance(waypointPosition(container, t), p) > MINIMUM_SPAWN_DISTANCE) return (c + i) % n;
    }
    throw std::runtime_error("No suitable waypoint is found");
}

bool TrafficGenerator::isPositionOccupied(Vector3 position) const {
    for (const AICar& ai : carsInScene)
        if (Vector3::distance(ai.car->transform().position(), position) < OCCUPATION_DISTANCE_TRESHOLD) return true;
    return false;
}

Vector3 TrafficGenerator::findSuitablePositionForNewCar(Vector3 desiredPosition,
                                                        const WaypointContainer& container) const {
    Vector3 p = desiredPosition;
    const std::int32_t n = count(container);
    // Each pass moves the point half a waypoint gap along the road, 25 m for a 50 m gap, and looks
    // up the nearest waypoint again so that the shift follows the bends. The height offset of the
    // desired position is kept.
    while (isPositionOccupied(p)) {
        const std::int32_t k = findClosestWaypointIndex(p);
        const std::int32_t m = (k + 1) % n;
        p = p + (waypointPosition(container, m) - waypointPosition(container, k)) * 0.5f;
    }
    return p;
}

AICar TrafficGenerator::SpawnNewAICar(Vector3 position, WaypointContainer& container, GameObject& carTemplate) {
    if (isPositionOccupied(position)) position = findSuitablePositionForNewCar(position, container);
    return createNewAICar(position, container, carTemplate);
}

AICar TrafficGenerator::createNewAICar(Vector3 position, WaypointContainer& container, GameObject& carTemplate) {
    CarController* templ = carTemplate.getComponent<CarController>();
    if (!templ) throw std::runtime_error("Traffic template \"" + carTemplate.name + "\" has no CarController");
    CarController& controller = spawnCar(*templ, position, Quaternion::identity(), false, true, true);
    controller.soundMode = SoundMode::Off;
    controller.externalController = true;
    controller.setMaxSpeed(static_cast<float>(AI_CAR_SPEED));
    GameObject& car = controller.gameObject();
    AiDriver& driver = car.addComponent<AiDriver>();
    driver.mode = AiDrivingMode::FollowWaypoints;
    // The index selects the lane the driver will follow and must stay 0 or 1, as the access below
    // is unchecked. Place and heading still come from the container passed in.
    const std::int32_t c = engine().random().range(0, 2);
    WaypointContainer& followed = *allWaypointsContainer[static_cast<std::size_t>(c)];
    driver.container = &followed;
    const std::int32_t k = findClosestWaypointIndex(car.transform().position());
    const std::int32_t m = (k + 1) % count(container);
    // The target is the waypoint after the nearest one, so the car does not turn back to a point
    // it may have passed.
    driver.currentWaypoint = m;
    car.transform().lookAt(waypointPosition(container, m));
    AICar ai;
    ai.car = &car;
    ai.waypointContainerId = c;
    return ai;
}

void TrafficGenerator::SpawnCars() {
    const std::int32_t w = findSuitableWaypointForStart(*player, *waypointsContainer);
    const Vector3 s = waypointPosition(*waypointsContainer, w) + Vector3{0.0f, 3.0f, 0.0f};
    const auto templates = static_cast<std::int32_t>(carList.size());
    // All cars ask for the same spot. Each must be in carsInScene before the next is placed,
    // because the occupancy test sees only that list; this is what strings them out into a column.
    // Templates are taken in turn: two templates and five cars give 0, 1, 0, 1, 0.
    for (std::int32_t i = 0; i < MAX_NUMBER_OF_CARS; ++i) {
        GameObject& templ = *carList.at(static_cast<std::size_t>(i % templates));
        AICar ai = SpawnNewAICar(s, *waypointsContainer, templ);
        // The player's collision handling recognises traffic by this tag.
        ai.car->tag = "Car";
        carsInScene.push_back(ai);
    }
}

void TrafficGenerator::start() {
    carsInScene.clear();
    started = true;
    waypointsContainer = containerOn(scene(), "Waypoints");
    waypointsContainer2 = containerOn(scene(), "Waypoints2");
    if (!waypointsContainer || !waypointsContainer2)
        throw std::runtime_error("The traffic needs the road containers \"Waypoints\" and \"Waypoints2\"");
    // The order matters: waypointContainerId indexes this list.
    allWaypointsContainer = {waypointsContainer, waypointsContainer2};
    player = levelManager->player;
    playerManager = player ? player->getComponent<PlayerManager>() : nullptr;
    MAX_NUMBER_OF_CARS = levelManager->currentLevel->numberOfAiCars;
    AI_CAR_SPEED = levelManager->currentLevel->speedOfAiCars;
    if (!player) throw std::runtime_error("The traffic cannot start without the player's car");
    SpawnCars();
}

void TrafficGenerator::onUpdate() {
    // Comes before the recycling, which reads the player's waypoint back from the rules.
    if (player && levelManager) levelManager->setCurrentWaypoint(findClosestWaypointIndex(player->transform().position()));
    generateRealTimeTraffic();
}

void TrafficGenerator::generateRealTimeTraffic() {
    if (!started) return;
    for (AICar& ai : carsInScene) {
        AiDriver* driver = ai.driver();
        if (!driver) continue;
        const std::int32_t a = driver->currentWaypoint;
        WaypointContainer& c = *allWaypointsContainer.at(static_cast<std::size_t>(ai.waypointContainerId));
        if (!playerManager || !playerManager->levelManager) continue;
        // The car is measured by its driver's target, not its position: with the target at 10, it
        // stays while the player is at 12 and is moved once the player reaches 13.
        if (!fallenBehind(playerManager->levelManager->currentWaypoint, a, count(c))) continue;
        const std::int32_t w = findSuitableWaypointForStart(*player, c);
        const Vector3 p = findSuitablePositionForNewCar(waypointPosition(c, w), c);
        ai.car->transform().setPosition(p + Vector3{0.0f, 3.0f, 0.0f});
        if (auto* body = ai.body()) {
            // Clears the motion from the old place, spin included, which would otherwise carry
            // over to the new one.
            body->setVelocity(Vector3::zero());
            body->setAngularVelocity(Vector3::zero());
        }
        const std::int32_t k = findClosestWaypointIndex(ai.car->transform().position());
        const std::int32_t m = (k + 1) % count(c);
        ai.car->transform().lookAt(waypointPosition(c, m));
        ai.Repair();
        // Aimed from the road point p rather than the raised car, so the push runs along the road
        // and not down into it.
        if (auto* body = ai.body()) body->setVelocity((waypointPosition(c, m) - p).normalized() * 20.0f);
        // Without the new target the driver would steer for its old waypoint, and the car would
        // count as fallen behind again in the next frame.
        driver->currentWaypoint = m;
    }
}

}  // namespace ot
