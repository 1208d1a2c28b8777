// The traffic: where it starts on the road, how cars asking for one spot
// queue up, which templates and roads the cars take, and how the cars that
// have fallen behind the player are moved back onto the road ahead.

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/physics/physics_test_support.h"
#include "platform/vehicle/ai_driver.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/waypoint_container.h"
#include "race/level.h"
#include "race/level_manager.h"
#include "race/player_manager.h"
#include "race/traffic_generator.h"

namespace ot::test {
namespace {

constexpr float kPi = 3.14159265358979f;

// `count` points `spacing` apart along +Z from the origin, `x` to the side.
std::vector<Vector3> straight(int count, float spacing = 10.0f, float x = 0.0f) {
    std::vector<Vector3> out;
    for (int i = 0; i < count; ++i) out.push_back({x, 0.0f, spacing * static_cast<float>(i)});
    return out;
}

// `count` points on a circle of `radius` round the origin.
std::vector<Vector3> loop(int count, float radius) {
    std::vector<Vector3> out;
    for (int i = 0; i < count; ++i) {
        // Dividing by `count`, not count - 1, leaves the last point one step short of the first,
        // so the road closes without a doubled waypoint. With 40 points on radius 100, neighbours
        // are about 15.7 apart.
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(count);
        out.push_back({radius * std::cos(a), 0.0f, radius * std::sin(a)});
    }
    return out;
}

// The children are added in driving order, because the index in `waypoints` is what the generator
// and the drivers work with. No points give a container without waypoints.
WaypointContainer& addRoad(Scene& s, const std::string& name, const std::vector<Vector3>& points) {
    GameObject& road = s.createObject(name);
    auto& container = road.addComponent<WaypointContainer>();
    for (std::size_t i = 0; i < points.size(); ++i) {
        GameObject& w = road.createChild(name + " " + std::to_string(i));
        w.transform().setPosition(points[i]);
        container.waypoints.push_back(&w);
    }
    return container;
}

Vector3 at(const WaypointContainer& road, int i) {
    return road.waypoints.at(static_cast<std::size_t>(i))->transform().position();
}

#define EXPECT_AT(actual, expected) EXPECT_NEAR(Vector3::distance((actual), (expected)), 0.0f, 1e-3f)

// ---------------------------------------------------------------------------
// The searches on positions: two roads, a player object and stand-in traffic
// cars (bare objects), no physics and no start().

class TrafficSearch : public EngineTest {
protected:
    // Loads a scene per call, so a test may call it once per case; pointers from an earlier call
    // must not be used afterwards. An empty `second` lays the second road on top of the first.
    TrafficGenerator& load(const std::vector<Vector3>& first, const std::vector<Vector3>& second = {}) {
        loadNow("Search", [&](Scene& s) {
            first_ = &addRoad(s, "Waypoints", first);
            second_ = &addRoad(s, "Waypoints2", second.empty() ? first : second);
            player_ = &s.createObject("Player");
            traffic_ = &s.createObject("Traffic").addComponent<TrafficGenerator>();
        });
        // start() does not run in these tests, so the roads it would look up are wired by hand.
        traffic_->waypointsContainer = first_;
        traffic_->waypointsContainer2 = second_;
        traffic_->allWaypointsContainer = {first_, second_};
        return *traffic_;
    }
    // Adds a bare object to the generator's list, with no controller, body or driver. Call it
    // after load(), which creates the generator it writes to.
    void carAt(Vector3 p) {
        GameObject& car = engine_.scenes().activeScene()->createObject("Car");
        car.transform().setPosition(p);
        AICar ai;
        ai.car = &car;
        traffic_->carsInScene.push_back(ai);
    }

    WaypointContainer* first_ = nullptr;
    WaypointContainer* second_ = nullptr;
    GameObject* player_ = nullptr;
    TrafficGenerator* traffic_ = nullptr;
};

// In the height case the position (0, 30, 5) is 1 from waypoint 0 in the ground plane but about 30
// in space, and 5 from waypoint 1, so a flat distance would wrongly give 0.
TEST_F(TrafficSearch, TheClosestWaypointIsTheNearestInSpaceWithTiesToTheLowerIndex) {
    const struct {
        const char* what;
        std::vector<Vector3> road;
        Vector3 position;
        int expected;
    } cases[] = {
        {"empty road", {}, {0, 0, 0}, -1},
        {"on a waypoint", straight(5), {0, 0, 30}, 3},
        {"halfway between two", straight(5), {0, 0, 15}, 1},
        {"tie across a farther one", {{-10, 0, 0}, {0, 0, 50}, {10, 0, 0}}, {0, 0, 0}, 0},
        {"height counts", {{0, 0, 4}, {0, 30, 0}}, {0, 30, 5}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(c.road).findClosestWaypointIndex(c.position), c.expected);
    }
}

// The search goes forward from the player's nearest waypoint, wraps at the end, and returns the
// index before the first one beyond 150. With the player at z = 325 and waypoints 160 apart, it
// starts at 2 (z = 320); waypoint 3 is 155 away, so the answer is 2. Starting from index 0, itself
// 325 away, would go wrong.
TEST_F(TrafficSearch, TheSpawnWaypointIsTheOneBeforeTheFirstMoreThan150FromThePlayer) {
    const std::vector<Vector3> road = straight(60);  // waypoint i at z = 10 i
    const struct {
        const char* what;
        std::vector<Vector3> first, second;
        bool onSecond;
        Vector3 player;
        int expected;  // -1: no waypoint qualifies
    } cases[] = {
        {"waypoint 25 exactly 150 away is not beyond", road, {}, false, {0, 0, 100}, 25},
        {"waypoint 25 at 150.5 is beyond", road, {}, false, {0, 0, 99.5f}, 24},
        {"the next one is already beyond: the nearest", straight(6, 160.0f), {}, false, {0, 0, 325}, 2},
        {"distances along the given road", road, straight(60, 10.0f, 4.0f), true, {0, 0, 100}, 24},
        {"round the end of a closed road", loop(20, 100.0f), {}, false, loop(20, 100.0f)[18], 3},
        {"none far enough", straight(10), {}, false, {0, 0, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TrafficGenerator& traffic = load(c.first, c.second);
        player_->transform().setPosition(c.player);
        // The second road lies 4 to the side, so its waypoint 25 is sqrt(150 * 150 + 4 * 4), about
        // 150.05, from the player and already beyond: 24 instead of 25. On the loop of 20, five
        // steps from 18 span 141.4 and six span 161.8, so waypoint 4 is the first beyond and the
        // answer is 3.
        const WaypointContainer& road = c.onSecond ? *second_ : *first_;
        if (c.expected >= 0) {
            EXPECT_EQ(traffic.findSuitableWaypointForStart(*player_, road), c.expected);
            continue;
        }
        try {
            (void)traffic.findSuitableWaypointForStart(*player_, road);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "No suitable waypoint is found");
        }
    }
}

// The limit is strict and three-dimensional: (6, 8, 0) is sqrt(36 + 64) = 10 from the first car
// and free, while 9.99 straight above it is taken.
TEST_F(TrafficSearch, APositionCloserThan10ToAnyTrafficCarIsOccupied) {
    TrafficGenerator& traffic = load(straight(5));
    EXPECT_FALSE(traffic.isPositionOccupied({0, 0, 0}));  // no cars yet
    carAt({0, 0, 0});
    carAt({100, 0, 0});
    const struct {
        Vector3 position;
        bool occupied;
    } cases[] = {
        {{0, 0, 9.99f}, true},   {{0, 0, 10.0f}, false}, {{6, 8, 0}, false},  // 10 on a slant
        {{0, 9.99f, 0}, true},   {{100, 0, -9.99f}, true},                    // the second car
        {{50, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.y << ", " << c.position.z);
        EXPECT_EQ(traffic.isPositionOccupied(c.position), c.occupied);
    }
}

// The search moves the wanted position by half of the segment that starts at the nearest waypoint
// of the first road, and repeats until no car is closer than 10. From z = 30 the segment 2 -> 3 is
// 30 long, so the step is 15 and the result 45; on the second road that segment is 40 long, so the
// step is 20 and the result 50.
TEST_F(TrafficSearch, AFreePositionIsFoundInHalfSegmentStepsAlongTheRoad) {
    // Segments of 10, 20, 30 and 40; the second road is laid out differently
    // so that it shows which one gives the index and which the step.
    const std::vector<Vector3> first{{0, 0, 0}, {0, 0, 10}, {0, 0, 30}, {0, 0, 60}, {0, 0, 100}};
    const std::vector<Vector3> second{{4, 0, 0}, {4, 0, 20}, {4, 0, 40}, {4, 0, 80}, {4, 0, 90}};
    const struct {
        const char* what;
        std::vector<Vector3> cars;
        Vector3 desired;
        bool onSecond;
        Vector3 expected;
    } cases[] = {
        {"free: where asked", {{0, 0, 30}}, {7, 0, 7}, false, {7, 0, 7}},
        {"half the segment ahead", {{0, 0, 30}}, {0, 0, 30}, false, {0, 0, 45}},
        // At 45 waypoints 2 and 3 are equally near: the step is along 2 -> 3.
        {"on until clear of every car", {{0, 0, 30}, {0, 0, 45}}, {0, 0, 30}, false, {0, 0, 60}},
        {"from the last waypoint back towards the first", {{0, 0, 100}}, {0, 0, 100}, false, {0, 0, 50}},
        // Nearest of the first road is 2; the step is half of 2 -> 3 of the second.
        {"index from the first road, step along the given one", {{0, 0, 30}}, {0, 0, 30}, true, {0, 0, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // From the last waypoint the segment wraps to waypoint 0, 100 back along z, so half of it
        // lands at 50.
        TrafficGenerator& traffic = load(first, second);
        for (const Vector3 car : c.cars) carAt(car);
        EXPECT_AT(traffic.findSuitablePositionForNewCar(c.desired, c.onSecond ? *second_ : *first_), c.expected);
    }
}

// ---------------------------------------------------------------------------
// A race with real cars: flat ground, the two roads, "Scripts" with the race
// rules, the player's car (a PlayerManager on a bare object), inactive car
// templates and the generator. The scene's components have started; the
// traffic has not.

struct RaceSetup {
    std::vector<Vector3> road = straight(60);
    std::vector<Vector3> road2 = straight(60, 10.0f, 4.0f);
    Vector3 player{0, 0, 100};  // at waypoint 10
    int cars = 1;
    int templates = 2;
    int speed = 64;  // km/h
};

class TrafficRace : public PhysicsTest {
protected:
    static constexpr const char* kTemplateNames[] = {"Van", "Coupe"};

    // Loads the scene, lets its components start, then hands the rules the level and the player.
    // Tests call traffic_->start() themselves afterwards, because the generator takes both from
    // the rules.
    void build(const RaceSetup& setup) {
        // The scene is built through `this`, so the setup must be stored before load().
        setup_ = setup;
        load([this](Scene& s) {
            addGround(s, 1400.0f, 20.0f);
            // Off the road beside the player: something to crash into.
            GameObject& wall = s.createObject("Wall");
            wall.transform().setPosition({-60, 2, 100});
            wall.addComponent<BoxCollider>().size = {2, 4, 30};
            first_ = &addRoad(s, "Waypoints", setup_.road);
            second_ = &addRoad(s, "Waypoints2", setup_.road2);
            rules_ = &s.createObject(LevelManager::kScriptsName).addComponent<LevelManager>();
            GameObject& player = s.createObject("Player car");
            player.transform().setPosition(setup_.player);
            playerManager_ = &player.addComponent<PlayerManager>();
            traffic_ = &s.createObject("Traffic").addComponent<TrafficGenerator>();
            traffic_->levelManager = rules_;
            rules_->trafficGenerator = traffic_;
            for (int i = 0; i < setup_.templates; ++i) traffic_->carList.push_back(&addTemplate(s, kTemplateNames[i]));
        });
        steps(1);  // the components start; the traffic does nothing yet
        level_.numberOfAiCars = setup_.cars;
        level_.speedOfAiCars = setup_.speed;
        rules_->player = &object("Player car");
        rules_->currentLevel = &level_;
    }

    // A full car, set up unlike a traffic car so that the copies show what
    // the generator changed.
    static GameObject& addTemplate(Scene& s, const std::string& name) {
        GameObject& t = s.createObject(name);
        t.setActive(false);
        t.tag = "Template";
        t.transform().setPosition({0, 50, -300});
        t.addComponent<RigidBody>();
        t.addComponent<BoxCollider>().size = {1.8f, 1.2f, 4.2f};
        auto& car = t.addComponent<CarController>();
        // These five settings are the opposite of what a traffic car needs, so one that the
        // generator left alone would show in the copy.
        car.isPlayerVehicle = true;
        car.canControl = false;
        car.engineRunning = false;
        car.soundMode = SoundMode::On;
        car.externalController = false;
        return t;
    }

    GameObject& car(std::size_t i) { return *traffic_->carsInScene.at(i).car; }
    AiDriver& driver(std::size_t i) { return *car(i).getComponent<AiDriver>(); }
    // Counts tagged root objects in the scene rather than entries of carsInScene, so copies that
    // were made but not listed show up too.
    int trafficTagged() {
        int n = 0;
        for (const auto& r : scene().roots()) n += r->tag == PlayerManager::kTrafficTag ? 1 : 0;
        return n;
    }

    RaceSetup setup_;
    Level level_;
    WaypointContainer* first_ = nullptr;
    WaypointContainer* second_ = nullptr;
    LevelManager* rules_ = nullptr;
    PlayerManager* playerManager_ = nullptr;
    TrafficGenerator* traffic_ = nullptr;
};

// A later car finds the spawn point taken and moves on in half segments. On the dense road the
// step is 5: 255 is too close to the car at 250, 260 is not. On the sparse road half of 160 is 80,
// so 320 is followed by 400.
TEST_F(TrafficRace, CarsAskingForOneSpawnPointStandInAColumnFromIt) {
    const struct {
        const char* what;
        RaceSetup setup;
        std::vector<float> column;  // z of each car, 3 above the road
    } cases[] = {
        // Waypoint 25 is 150 from the player, 26 beyond: the cars start at 25.
        {"dense road", {}, {250, 260, 270, 280, 290}},
        // Waypoint 3 is already 155 from the player: they start at its nearest.
        {"sparse road",
         {.road = straight(6, 160.0f), .road2 = straight(6, 160.0f, 4.0f), .player = {0, 0, 325}},
         {320, 400, 480, 560, 640}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RaceSetup setup = c.setup;
        setup.cars = 5;
        build(setup);
        traffic_->start();
        ASSERT_EQ(traffic_->carsInScene.size(), 5u);
        EXPECT_EQ(traffic_->MAX_NUMBER_OF_CARS, 5);
        for (std::size_t i = 0; i < 5; ++i) {
            SCOPED_TRACE(i);
            // x is 0 for all five cars: the start position is taken on the first road, whichever
            // road a car then follows.
            EXPECT_AT(car(i).transform().position(), Vector3(0, 3, c.column[i]));
            EXPECT_EQ(car(i).name, kTemplateNames[i % 2]);  // the templates in turn
            EXPECT_EQ(car(i).tag, PlayerManager::kTrafficTag);
            EXPECT_TRUE(car(i).activeSelf());
            EXPECT_EQ(car(i).getComponent<RigidBody>()->velocity(), Vector3::zero());
        }
        EXPECT_EQ(trafficTagged(), 5);
    }
}

TEST_F(TrafficRace, EveryNewCarIsADrivenTrafficCarOnOneOfTheTwoRoads) {
    build({.cars = 16, .templates = 1, .speed = 64});
    traffic_->start();
    // start() has to find the roads by itself: build() gives the generator only levelManager and
    // carList.
    EXPECT_EQ(traffic_->waypointsContainer, first_);
    EXPECT_EQ(traffic_->waypointsContainer2, second_);
    ASSERT_EQ(traffic_->allWaypointsContainer.size(), 2u);
    EXPECT_EQ(traffic_->allWaypointsContainer[0], first_);
    EXPECT_EQ(traffic_->allWaypointsContainer[1], second_);
    EXPECT_EQ(traffic_->player, rules_->player);
    EXPECT_EQ(traffic_->playerManager, playerManager_);
    ASSERT_EQ(traffic_->carsInScene.size(), 16u);
    int onRoad[2] = {0, 0};
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const AICar& ai = traffic_->carsInScene[i];
        const CarController& controller = *car(i).getComponent<CarController>();
        EXPECT_EQ(controller.soundMode, SoundMode::Off);
        EXPECT_TRUE(controller.externalController);
        EXPECT_FLOAT_EQ(controller.maxSpeed(), 64.0f);
        EXPECT_FALSE(controller.isPlayerVehicle);
        EXPECT_TRUE(controller.canControl);
        EXPECT_TRUE(controller.engineRunning);

        const AiDriver& d = driver(i);
        EXPECT_EQ(d.mode, AiDrivingMode::FollowWaypoints);
        ASSERT_TRUE(ai.waypointContainerId == 0 || ai.waypointContainerId == 1);
        ++onRoad[ai.waypointContainerId];
        EXPECT_EQ(d.container, traffic_->allWaypointsContainer[static_cast<std::size_t>(ai.waypointContainerId)]);
        // The car is 3 above the road, so facing the waypoint means pointing down: from (0, 3,
        // 250) to (0, 0, 260) a level heading would give a dot product of only about 0.958.
        const Vector3 p = car(i).transform().position();
        // The driver's target is the waypoint after the nearest one: a car above z = 250 is
        // nearest to 25 and heads for 26. Modulo 60 wraps it at the end of the road.
        const int next = (traffic_->findClosestWaypointIndex(p) + 1) % 60;
        EXPECT_EQ(d.currentWaypoint, next);
        // Facing that waypoint of the first road (below it: the car is raised).
        EXPECT_GT(Vector3::dot(car(i).transform().forward(), (at(*first_, next) - p).normalized()), 0.9999f);
    }
    // Sixteen cars give both roads a chance to appear. How they are split is not fixed, only that
    // neither road stays empty.
    EXPECT_GT(onRoad[0], 0);
    EXPECT_GT(onRoad[1], 0);
}

TEST_F(TrafficRace, WithoutTrafficCarsThePlayersWaypointIsStillReportedEveryFrame) {
    const struct {
        const char* what;
        RaceSetup setup;
        const char* error;
    } cases[] = {
        {"no cars and no templates", {.cars = 0, .templates = 0}, ""},
        {"no waypoint far enough",
         {.road = straight(10), .road2 = straight(10, 10.0f, 4.0f), .player = {0, 0, 0}, .cars = 3},
         "No suitable waypoint is found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build(c.setup);
        std::string error;
        try {
            traffic_->start();
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(traffic_->carsInScene.empty());
        // A start that throws must leave no copy behind, in the list or in the scene.
        EXPECT_EQ(trafficTagged(), 0);
        // The order goes forward and back, so a report that could only grow would fail. For
        // waypoint 5 the player is at (1, 0, 52), nearest to z = 50.
        for (const int w : {5, 7, 6}) {
            object("Player car").transform().setPosition({1, 0, 10.0f * static_cast<float>(w) + 2});
            steps(1);
            EXPECT_EQ(rules_->currentWaypoint, w);
        }
    }
}

// How far behind a car is comes from the player's nearest waypoint minus the car's next one, taken
// round the loop. On 40 waypoints, player 1 and car 38 give -37, which wraps to 3: recycled.
// Player 38 and car 1 give 37, more than half the loop, so the car counts as ahead; at exactly 20
// it does too.
TEST_F(TrafficRace, ACarIsRecycledOnceItsNextWaypointIsThreeBehindThePlayersNearestAroundTheLoop) {
    const RaceSetup closed{.road = loop(40, 100.0f), .road2 = loop(40, 104.0f)};
    const struct {
        const char* what;
        RaceSetup setup;
        int playerWaypoint;
        int carWaypoint;
        bool managerKnowsRules;
        bool recycled;
    } cases[] = {
        {"2 behind", {}, 10, 8, true, false},
        {"3 behind", {}, 10, 7, true, true},
        {"the player's manager has not found the rules", {}, 10, 0, false, false},
        {"closed road, 3 behind before the end", closed, 39, 36, true, true},
        // Across the start line: 3 behind is still behind, and a car that
        // passed the line ahead of the player is ahead.
        {"closed road, the player wrapped round to 1", closed, 1, 38, true, true},
        {"closed road, the car ahead wrapped round to 1", closed, 38, 1, true, false},
        {"closed road, half a loop away counts as ahead", closed, 30, 10, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RaceSetup setup = c.setup;
        setup.player = setup.road[static_cast<std::size_t>(c.playerWaypoint)];
        build(setup);
        traffic_->start();
        ASSERT_EQ(traffic_->carsInScene.size(), 1u);
        // Cleared only after the start, so the generator keeps its own rules and still reports the
        // player's waypoint. Recycling alone stops, even for a car 10 behind.
        if (!c.managerKnowsRules) playerManager_->levelManager = nullptr;
        const Vector3 before = car(0).transform().position();
        // Only the driver's target is changed; the car still stands ahead of the player. The
        // decision therefore rests on the waypoint index and not on the car's position.
        driver(0).currentWaypoint = c.carWaypoint;
        steps(1);
        EXPECT_EQ(rules_->currentWaypoint, c.playerWaypoint);
        EXPECT_EQ(driver(0).currentWaypoint != c.carWaypoint, c.recycled);
        const float speed = car(0).getComponent<RigidBody>()->velocity().magnitude();
        if (c.recycled) {
            EXPECT_NEAR(speed, 20.0f, 1e-3f);
        } else {
            // Leaves room for one frame of falling and driving off, well under the 20 of a
            // recycled car.
            EXPECT_LT(speed, 5.0f);
            EXPECT_LT(Vector3::distance(car(0).transform().position(), before), 1.0f);
        }
    }
}

TEST_F(TrafficRace, ARecycledCarComesBackAheadRepairedAndHeadingForItsNextWaypoint) {
    const struct {
        int road;
        Vector3 place;  // the free spot found ahead of the player, on the road
        int next;
    } cases[] = {
        {0, {0, 0, 250}, 26},  // waypoint 25: 150 from the player
        {1, {4, 0, 240}, 25},  // waypoint 25 of the side road is just beyond 150
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        build({});
        traffic_->start();
        // Refers into the vector, so it is valid only as long as recycling reuses the entry and
        // does not add or remove cars.
        AICar& ai = traffic_->carsInScene.at(0);
        // The id and the driver's container have to name the same road; both are set so that the
        // case, and not the generator, chooses it.
        ai.waypointContainerId = c.road;
        WaypointContainer& road = *traffic_->allWaypointsContainer[static_cast<std::size_t>(c.road)];
        driver(0).container = &road;

        // Crash it into the wall beside the player.
        auto& controller = *car(0).getComponent<CarController>();
        RigidBody& body = controller.body();
        // Unrotated, the car slides sideways at 20 units/s from x = -50 towards the wall, whose
        // near face is at x = -59. The loop ends at the first damage, or after 100 steps if there
        // is none.
        car(0).transform().setPosition({-50, 0.9f, 100});
        car(0).transform().setRotation(Quaternion::identity());
        body.setVelocity({-20, 0, 0});
        for (int i = 0; i < 100 && controller.damage() == 0.0f; ++i) steps(1);
        ASSERT_GT(controller.damage(), 0.0f);
        ASSERT_LT(car(0).transform().position().x, -40.0f);  // not recycled yet: its next waypoint is ahead

        // 7 is 3 behind the player's waypoint 10, the smallest gap that recycles.
        driver(0).currentWaypoint = 7;
        steps(1);
        // The tight match leaves no room for physics between the move and this check: one step at
        // 20 units/s would already shift the car by more than the tolerance.
        const Vector3 raised = c.place + Vector3{0, 3, 0};
        EXPECT_AT(car(0).transform().position(), raised);
        EXPECT_EQ(driver(0).currentWaypoint, c.next);
        EXPECT_GT(Vector3::dot(car(0).transform().forward(), (at(road, c.next) - raised).normalized()), 0.9999f);
        EXPECT_EQ(controller.damage(), 0.0f);
        EXPECT_EQ(ai.carController, &controller);
        // The velocity is level, along the road from the unraised place, although the car itself
        // points down at its waypoint.
        EXPECT_AT(body.velocity(), (at(road, c.next) - c.place).normalized() * 20.0f);
        EXPECT_NEAR(body.angularVelocity().magnitude(), 0.0f, 1e-4f);
        EXPECT_EQ(ai.waypointContainerId, c.road);
        EXPECT_EQ(car(0).tag, PlayerManager::kTrafficTag);
    }
}

// The entry has a driver and a body but no controller. Its target 0 is 10 behind the player's
// nearest waypoint, so it is due at once; the missing controller is logged and the rest of the
// recycling goes on.
TEST_F(TrafficRace, ATrafficCarWithoutAControllerIsStillRecycled) {
    build({.cars = 0});
    traffic_->start();
    GameObject& wreck = scene().createObject("Wreck");
    wreck.transform().setPosition({20, 0.6f, 20});
    wreck.addComponent<BoxCollider>().size = {1.8f, 1.2f, 4.2f};
    RigidBody& body = wreck.addComponent<RigidBody>();
    wreck.addComponent<AiDriver>().currentWaypoint = 0;
    // The road id stays at its default, and the spot expected below, with x = 0, is on the first
    // road.
    AICar ai;
    ai.car = &wreck;
    traffic_->carsInScene.push_back(ai);
    steps(1);
    EXPECT_EQ(engine_.log().count("Carcontroller is null"), 1);
    EXPECT_EQ(traffic_->carsInScene[0].carController, nullptr);
    EXPECT_AT(wreck.transform().position(), Vector3(0, 3, 250));
    EXPECT_EQ(wreck.getComponent<AiDriver>()->currentWaypoint, 26);
    EXPECT_AT(body.velocity(), Vector3(0, 0, 20));
}

}  // namespace
}  // namespace ot::test
