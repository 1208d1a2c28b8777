// Cars on flat ground: engine, brakes, steering, control switches, wheel
// rays, damage, the waypoint driver, spawning copies and the chase camera.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/physics/physics_test_support.h"
#include "platform/vehicle/ai_driver.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/waypoint_container.h"

namespace ot::test {
namespace {

// Scenes are built inside the lambda given to load, then driven by writing inputs to components,
// advancing with steps or seconds, and reading back speed, position and wheel state. A step is a
// fiftieth of a second, so 800 steps last 16 s. Cars from addCar obey what the test writes, while
// those from addAiCar are steered by an AiDriver along the ring of waypoints that addLoop lays
// out. Component references are fetched after load, because a load inside a loop starts a new
// scene. Speeds and distances are checked against bands, since they come out of a simulation.
constexpr float kPi = 3.14159265358979f;

class Vehicles : public PhysicsTest {
protected:
    // A car with the default tuning, driven by the test through its input
    // fields, resting on its wheels after this frame.
    static CarController& addCar(Scene& s, const std::string& name, Vector3 position, float yawDegrees = 0.0f) {
        GameObject& object = s.createObject(name);
        // Callers pass the point on the ground below the car; the 0.9 m lifts the body so that it
        // does not start sunk into the ground.
        object.transform().setPosition(position + Vector3{0, 0.9f, 0});
        object.transform().setRotation(Quaternion::euler(0, yawDegrees, 0));
        auto& car = object.addComponent<CarController>();
        // Keeps the player's controls out, so a throttle, brake or steering value stands until the
        // test writes another.
        car.externalController = true;
        return car;
    }

    // Looks the car up afresh at each call, so it suits scenes that are reloaded. The object must
    // exist and carry a CarController, as the result is dereferenced unchecked.
    CarController& car(const std::string& name = "Car") { return *object(name).getComponent<CarController>(); }

    // Full throttle until the car does `kmh`.
    void accelerateTo(CarController& c, float kmh) {
        c.throttle = 1.0f;
        // Gives up after 3000 steps, one simulated minute, so a car that cannot reach the speed
        // fails the check below instead of hanging the test.
        for (int i = 0; i < 3000 && c.currentSpeed() < kmh; ++i) steps(1);
        c.throttle = 0.0f;
        ASSERT_GE(c.currentSpeed(), kmh);
    }

    // Turn rate about the vertical axis in radians per second; speed in m/s divided by it is the
    // radius of the turn.
    static float yawRate(CarController& c) { return c.body().angularVelocity().y; }
};

TEST_F(Vehicles, FullThrottleReachesTopSpeedAndGoesNoFaster) {
    for (const float top : {60.0f, 120.0f, 180.0f}) {
        SCOPED_TRACE(top);
        load([top](Scene& s) {
            addGround(s, 1200.0f, 20.0f);
            // Starting far back leaves room for the run: 16 s at 180 km/h is at most 800 m, which
            // ends at z = 250.
            addCar(s, "Car", {0, 0, -550}).tuning.maxSpeedKmh = top;
        });
        CarController& c = car();
        steps(25);
        EXPECT_NEAR(c.currentSpeed(), 0.0f, 0.5f);
        c.throttle = 1.0f;
        float fastest = 0.0f;
        float previous = 0.0f;
        bool alwaysFaster = true;
        for (int i = 0; i < 800; ++i) {  // 16 s
            steps(1);
            const float v = c.currentSpeed();
            // Each step must be faster than the last only until 10 km/h below the top, 50 for a
            // limit of 60, because nearer the limit the speed may level off.
            if (v < top - 10.0f && v <= previous) alwaysFaster = false;
            previous = v;
            fastest = std::max(fastest, v);
        }
        EXPECT_TRUE(alwaysFaster);
        // For a limit of 120 the fastest reading has to lie between 117.5 and 121 km/h.
        EXPECT_GT(fastest, top - 2.5f);
        EXPECT_LT(fastest, top + 1.0f);
        EXPECT_NEAR(c.transform().position().x, 0.0f, 0.05f);  // straight on
    }
}

TEST_F(Vehicles, TheBrakeStopsAndHoldsTheCarOrReversesWhenAllowed) {
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        addCar(s, "Car", {0, 0, -250});
    });
    CarController& c = car();
    c.mayReverse = false;
    accelerateTo(c, 100.0f);
    const Vector3 from = c.transform().position();
    c.brake = 1.0f;
    int stepsToStop = 0;
    // The step count bounds the loop at 10 s, so brakes that never stop the car end in a failed
    // distance check.
    while (c.currentSpeed() > 0.1f && stepsToStop < 500) {
        steps(1);
        ++stepsToStop;
    }
    const float distance = Vector3::distance(from, c.transform().position());
    // Average deceleration is v²/2d. From 100 km/h, 27.8 m/s, stopping in 45 m takes 8.6 m/s² and
    // stopping in 15 m takes 25.7 m/s², so the braking must fall between these.
    EXPECT_GT(distance, 15.0f);  // no instant stop
    EXPECT_LT(distance, 45.0f);
    seconds(2.0f);  // held at a standstill
    EXPECT_NEAR(c.currentSpeed(), 0.0f, 0.5f);

    c.mayReverse = true;  // still on the brake: now it backs off
    seconds(8.0f);
    // Speed is signed and negative when backing, so this asks for more than 20 km/h in reverse and
    // the next line for less than 31.
    EXPECT_LT(c.currentSpeed(), -20.0f);
    EXPECT_GT(c.currentSpeed(), -31.0f);
    c.brake = 0.0f;
    c.throttle = 1.0f;  // going backwards, the accelerator brakes first
    seconds(1.5f);
    // Only a lower bound, since the car may already be moving forwards by now.
    EXPECT_GT(c.currentSpeed(), -1.0f);
}

TEST_F(Vehicles, SteeringTurnsTheWayItSaysAndLessAtSpeed) {
    for (const float steering : {-1.0f, 1.0f}) {
        SCOPED_TRACE(steering);
        load([](Scene& s) {
            addGround(s, 600.0f, 10.0f);
            addCar(s, "Car", {0, 0, -100});
        });
        CarController& c = car();
        steps(10);
        // Barely moving, the car has its full steering angle; the end of the test checks the other
        // end of the range.
        EXPECT_FLOAT_EQ(c.steerLimit(), c.tuning.maxSteerAngle);
        accelerateTo(c, 40.0f);
        const Vector3 from = c.transform().position();
        c.throttle = 0.2f;
        c.steering = steering;
        seconds(2.0f);
        // Left is -X for a car heading +Z.
        const float sideways = c.transform().position().x - from.x;
        // Multiplying by the steering sign folds both directions into one check: steering -1 with
        // a shift of -8 m gives 8, while a turn the wrong way gives a negative number.
        EXPECT_GT(sideways * steering, 5.0f);
        EXPECT_GT(c.wheelSteerAngle(0) * steering, 5.0f);
        EXPECT_LE(std::abs(c.wheelSteerAngle(1)), c.tuning.maxSteerAngle);
        // Wheels 0 and 1 steer; wheel 2 has to stay exactly straight.
        EXPECT_EQ(c.wheelSteerAngle(2), 0.0f);
        // A sideways part of 0.3 in the unit heading means the car has turned about 17 degrees or
        // more from +Z.
        EXPECT_GT(c.transform().forward().x * steering, 0.3f);
    }
    // Speed-sensitive: at top speed full steering is the high-speed angle.
    CarController& c = car();
    // Sets the speed directly instead of driving up to it, dividing by 3.6 to get m/s. No step
    // follows, so steerLimit has to answer from the body's present velocity. The car is the one
    // left from the last pass of the loop.
    c.body().setVelocity(c.transform().forward() * (c.tuning.maxSpeedKmh / 3.6f));
    EXPECT_NEAR(c.steerLimit(), c.tuning.highSpeedSteerAngle, 0.1f);
}

TEST_F(Vehicles, AtTwoHundredFiftyTheCarStaysPlantedInAHardTurn) {
    load([](Scene& s) {
        addGround(s, 2000.0f, 20.0f);
        addCar(s, "Car", {0, 0, -600}).tuning.maxSpeedKmh = 250.0f;
    });
    CarController& c = car();
    steps(10);
    // Starts at 69.4 m/s at once, so the three seconds measured are all at high speed.
    c.body().setVelocity({0, 0, 250.0f / 3.6f});
    c.throttle = 1.0f;
    c.steering = 1.0f;
    float worstRoll = 0.0f;
    float lowest = 1e9f;
    float highest = -1e9f;
    for (int i = 0; i < 150; ++i) {
        steps(1);
        // The car's right axis is level when this is 0, and its height component is the sine of
        // the roll angle.
        const float tilt = Vector3::dot(c.transform().right(), Vector3::up());
        // Rounding can push the dot product slightly past 1, where asin gives NaN. std::max would
        // then keep the old value and the sample would vanish unseen, hence the clamp.
        worstRoll = std::max(worstRoll, std::abs(std::asin(std::clamp(tilt, -1.0f, 1.0f))) * 180.0f / kPi);
        // The extremes run over all four wheels and all 150 steps, so a single wheel lifting or
        // sinking for one step shows up.
        for (int w = 0; w < 4; ++w) {
            lowest = std::min(lowest, c.wheelPosition(w).y);
            highest = std::max(highest, c.wheelPosition(w).y);
        }
    }
    // Every wheel on the ground, the body flat, and still a tight bend:
    // the downforce adds the grip for it.
    EXPECT_GT(lowest, c.tuning.wheelRadius - 0.02f);
    EXPECT_LT(highest, c.tuning.wheelRadius + 0.02f);
    EXPECT_LT(worstRoll, 2.0f);
    EXPECT_GT(c.currentSpeed(), 225.0f);
    // Radius is speed over turn rate. At 225 km/h, 62.5 m/s, a 200 m radius needs 19.5 m/s²
    // sideways, about twice gravity.
    const float radius = c.currentSpeed() / 3.6f / std::abs(yawRate(c));
    EXPECT_LT(radius, 200.0f);
}

TEST_F(Vehicles, WithoutControlTheCarCoastsStraightWhateverItsInputs) {
    // Two separate switches take control away, and both must leave the car behaving the same.
    enum class Cut { Disabled, NoControl };
    for (const Cut cut : {Cut::Disabled, Cut::NoControl}) {
        SCOPED_TRACE(cut == Cut::Disabled ? "disabled" : "canControl false");
        load([](Scene& s) {
            addGround(s, 600.0f, 10.0f);
            addCar(s, "Car", {0, 0, -250});
        });
        CarController& c = car();
        accelerateTo(c, 100.0f);
        c.steering = 0.5f;
        // Gives the wheels time to turn, so that finding them at zero later proves they were
        // straightened and not merely never steered.
        steps(5);  // the front wheels are turning
        ASSERT_GT(c.wheelSteerAngle(0), 1.0f);
        if (cut == Cut::Disabled)
            c.setEnabled(false);
        else
            c.canControl = false;
        // Inputs are raised after control is cut, to show that new values are ignored as well as
        // the old ones dropped.
        c.throttle = 1.0f;
        c.steering = 1.0f;
        const float before = c.currentSpeed();
        seconds(3.0f);
        EXPECT_EQ(c.wheelSteerAngle(0), 0.0f);
        EXPECT_NEAR(yawRate(c), 0.0f, 0.01f);
        EXPECT_LT(c.currentSpeed(), before);        // no engine
        EXPECT_GT(c.currentSpeed(), before - 10.0f);  // no brakes
        c.brake = 1.0f;
        c.throttle = 0.0f;
        seconds(1.0f);
        // The loss is counted from before the coasting, over four seconds. Braking at 8.6 m/s²
        // would take 31 km/h off in this last second alone, so staying within 15 means the pedal
        // did nothing.
        EXPECT_GT(c.currentSpeed(), before - 15.0f);
    }
}

TEST_F(Vehicles, TheEngineMustRunToDrive) {
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        addCar(s, "Car", {0, 0, 0}).engineRunning = false;
    });
    CarController& c = car();
    c.throttle = 1.0f;
    seconds(2.0f);
    EXPECT_NEAR(c.currentSpeed(), 0.0f, 0.5f);
    // The throttle is still fully down from before, so the engine switch is the only thing that
    // changes.
    c.engineRunning = true;
    seconds(2.0f);
    EXPECT_GT(c.currentSpeed(), 20.0f);
}

TEST_F(Vehicles, OnlyThePlayersCarFollowsThePlayersControls) {
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        CarController& player = addCar(s, "Player", {-10, 0, 0});
        player.isPlayerVehicle = true;
        // addCar turns external control on, so it has to be turned off again for a car meant to
        // listen to the player.
        player.externalController = false;
        addCar(s, "Other", {10, 0, 0}).externalController = false;
        addCar(s, "Driven", {30, 0, 0}).isPlayerVehicle = true;  // external inputs win
    });
    // The first value arrives as the steering and the second as the throttle, as the checks on the
    // player's car show.
    engine_.controls() = PlayerControls{-0.5f, 1.0f, 0.0f};
    seconds(2.0f);
    EXPECT_FLOAT_EQ(car("Player").throttle, 1.0f);
    EXPECT_FLOAT_EQ(car("Player").steering, -0.5f);
    EXPECT_GT(car("Player").currentSpeed(), 20.0f);
    EXPECT_LT(car("Player").transform().position().x, -11.0f);
    // This car also accepts non-external input but is not the player's, so it must stay put; the
    // next one is the player's but keeps its own untouched inputs.
    EXPECT_NEAR(car("Other").currentSpeed(), 0.0f, 0.5f);
    EXPECT_NEAR(car("Driven").currentSpeed(), 0.0f, 0.5f);
}

TEST_F(Vehicles, WheelRaysLookThroughTriggers) {
    for (const bool trigger : {true, false}) {
        SCOPED_TRACE(trigger ? "trigger" : "solid plate");
        load([](Scene& s) {
            addGround(s, 600.0f, 10.0f);
            addCar(s, "Car", {0, 0, 0});
        });
        CarController& c = car();
        seconds(2.0f);
        // Taken before the plate exists, so the later difference is due to the plate alone.
        const float restingHeight = c.transform().position().y;
        // A 10 cm plate under the whole car, below its floor.
        GameObject& plate = scene().createObject("Plate");
        // The box is centred on its position: 0.1 m thick at a height of 0.05, it fills the space
        // from the ground up to 0.1 m.
        plate.transform().setPosition({0, 0.05f, 0});
        auto& box = plate.addComponent<BoxCollider>();
        box.size = {6, 0.1f, 8};
        box.isTrigger = trigger;
        seconds(2.0f);
        EXPECT_NEAR(c.transform().position().y - restingHeight, trigger ? 0.0f : 0.1f, 0.01f);
        // A wheel centre sits one radius above whatever its ray hits: the plate's top when solid,
        // the ground when the plate is a trigger.
        EXPECT_NEAR(c.wheelPosition(0).y, trigger ? c.tuning.wheelRadius : c.tuning.wheelRadius + 0.1f, 0.01f);
    }
}

TEST_F(Vehicles, CrashesDamageTheCarAndRepairMendsIt) {
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        addCar(s, "Car", {0, 0, 0});
        GameObject& wall = s.createObject("Wall");
        // The wall is 2 m high and centred at 1 m, so it stands on the ground, with its near face
        // at z = 39.5.
        wall.transform().setPosition({0, 1, 40});
        wall.addComponent<BoxCollider>().size = {10, 2, 1};
    });
    CarController& c = car();
    seconds(1.0f);
    EXPECT_EQ(c.damage(), 0.0f);  // landing on its wheels does no harm
    c.throttle = 1.0f;
    seconds(6.0f);
    // The car must have been stopped by the wall, not passed through it, for the damage to mean
    // anything.
    EXPECT_LT(c.transform().position().z, 40.0f);
    EXPECT_GT(c.damage(), 0.1f);
    EXPECT_LE(c.damage(), 1.0f);
    c.repair();
    EXPECT_EQ(c.damage(), 0.0f);
}

// A closed road: `count` waypoints on a circle of `radius` round the origin,
// driven counter-clockwise seen from above.
WaypointContainer& addLoop(Scene& s, float radius, int count) {
    GameObject& road = s.createObject("Road");
    auto& container = road.addComponent<WaypointContainer>();
    for (int i = 0; i < count; ++i) {
        // Spaces the points evenly: 40 of them on a 200 m radius lie 9 degrees, or about 31 m,
        // apart. The count must be above zero.
        const float a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(count);
        GameObject& w = road.createChild("Waypoint" + std::to_string(i));
        w.transform().setPosition({radius * std::cos(a), 0, radius * std::sin(a)});
        // The order of this list is the driving order, and it stores pointers, so the waypoint
        // objects must outlive their use by the drivers.
        container.waypoints.push_back(&w);
    }
    return container;
}

// A car on the loop at angle `degrees`, heading along it, driven by an AiDriver.
AiDriver& addAiCar(Scene& s, const std::string& name, WaypointContainer& road, float radius, float degrees,
                   float topKmh) {
    const float a = degrees * kPi / 180.0f;
    GameObject& object = s.createObject(name);
    object.transform().setPosition({radius * std::cos(a), 0.9f, radius * std::sin(a)});
    // The heading is the tangent, the position turned a quarter circle: at 0 degrees the car
    // stands on +X and faces +Z, towards growing angles.
    object.transform().setRotation(Quaternion::lookRotation({-std::sin(a), 0, std::cos(a)}));
    object.addComponent<CarController>().tuning.maxSpeedKmh = topKmh;
    object.addComponent<EventLog>();
    auto& ai = object.addComponent<AiDriver>();
    ai.mode = AiDrivingMode::FollowWaypoints;
    ai.container = &road;
    // Picks the first waypoint at or ahead of the car. At 10 degrees with 40 waypoints, 1.11
    // rounds up to 2, at 18 degrees; at -5 degrees with 25, -0.35 rounds up to 0. An angle beyond
    // the last waypoint would give an index outside the list.
    ai.currentWaypoint = static_cast<int>(std::ceil(degrees / 360.0f * static_cast<float>(road.waypoints.size())));
    return ai;
}

TEST_F(Vehicles, TheAiDriverLapsALoopInOrderSlowingForTheBend) {
    constexpr float kRadius = 200.0f;
    constexpr int kWaypoints = 25;
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        addAiCar(s, "Car", addLoop(s, kRadius, kWaypoints), kRadius, -5.0f, 250.0f);
    });
    CarController& c = car();
    auto& ai = *object("Car").getComponent<AiDriver>();
    int advances = 0;
    int last = ai.currentWaypoint;
    float widest = 0.0f;
    float fastest = 0.0f;
    // Two laps are about 2510 m, some 67 s at 135 km/h, so 5000 steps, or 100 s, leave a margin.
    // Counting stops at 51 advances, one more than two laps of 25.
    for (int i = 0; i < 5000 && advances < 2 * kWaypoints + 1; ++i) {
        steps(1);
        if (ai.currentWaypoint != last) {
            // The index may move only one place at a time and wraps from 24 to 0; a skipped
            // waypoint fails here.
            ASSERT_EQ(ai.currentWaypoint, (last + 1) % kWaypoints) << "at step " << i;
            last = ai.currentWaypoint;
            ++advances;
        }
        const Vector3 p = c.transform().position();
        // Measures straying to either side of the circle. Straight lines between 25 waypoints
        // already cut inside it by up to 1.6 m, so part of the 6 m allowed is the road's own
        // shape.
        widest = std::max(widest, std::abs(std::sqrt(p.x * p.x + p.z * p.z) - kRadius));
        fastest = std::max(fastest, c.currentSpeed());
    }
    // addAiCar leaves this flag alone, so the driver itself must have claimed the car.
    EXPECT_TRUE(c.externalController);
    EXPECT_GT(advances, 2 * kWaypoints);  // two laps
    EXPECT_LT(widest, 6.0f);
    // Lateral acceleration held near 7 m/s^2: about 135 km/h on this bend.
    EXPECT_GT(fastest, 110.0f);
    EXPECT_LT(fastest, 150.0f);
    EXPECT_TRUE(object("Car").getComponent<EventLog>()->collisions.empty());
}

TEST_F(Vehicles, TheAiDriverQueuesBehindASlowerCarInItsLane) {
    constexpr float kRadius = 200.0f;
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        WaypointContainer& road = addLoop(s, kRadius, 40);
        addAiCar(s, "Slow", road, kRadius, 10.0f, 60.0f);
        addAiCar(s, "Fast", road, kRadius, 0.0f, 250.0f);  // 35 m behind
    });
    float closest = 1e9f;
    for (int i = 0; i < 2000; ++i) {
        steps(1);
        // Distance between the two cars' origins, not the gap between their bumpers, sampled at
        // every step for 40 s.
        closest = std::min(closest, Vector3::distance(object("Slow").transform().position(),
                                                      object("Fast").transform().position()));
    }
    EXPECT_TRUE(object("Fast").getComponent<EventLog>()->collisions.empty());
    EXPECT_TRUE(object("Slow").getComponent<EventLog>()->collisions.empty());
    EXPECT_GT(closest, 8.0f);
    EXPECT_LT(closest, 25.0f);  // it did catch up
    // Having caught up, the faster car has to match the slower one instead of surging and braking
    // behind it.
    EXPECT_NEAR(car("Fast").currentSpeed(), car("Slow").currentSpeed(), 5.0f);
}

TEST_F(Vehicles, TwoAiCarsSideBySideDoNotStayAbreastUnlessAllowedTo) {
    // Two lanes 4 m apart, one car in each, the outer one a little ahead,
    // both cruising at the same speed.
    constexpr float kInner = 400.0f, kOuter = 404.0f;
    // The first pass has the rule on with a 20 m span; the second turns it off with 0, to show
    // that the rule is what separates the cars.
    for (const float span : {20.0f, 0.0f}) {
        SCOPED_TRACE(span);
        load([span](Scene& s) {
            addGround(s, 1000.0f, 10.0f);
            WaypointContainer& inner = addLoop(s, kInner, 80);
            WaypointContainer& outer = addLoop(s, kOuter, 80);
            for (AiDriver* ai : {&addAiCar(s, "Inner", inner, kInner, 0.0f, 100.0f),
                                 &addAiCar(s, "Outer", outer, kOuter, 0.75f, 100.0f)}) {
                ai->cruiseFactor = 1.0f;
                ai->abreastSpan = span;
            }
        });
        steps(50 * 25);
        const auto angle = [&](const char* name) {
            const Vector3 p = object(name).transform().position();
            return std::atan2(p.z, p.x);
        };
        // Angles times the inner radius put both cars on one scale. The 0.75 degree head start is
        // about 5 m, so reaching 18 m takes a real drop back.
        float apart = (angle("Outer") - angle("Inner")) * kInner;  // metres along the road
        // atan2 jumps from π to -π. With Outer at -3.10 and Inner at 3.13 the raw result is about
        // -2490 m, and adding one lap turns it into the true 21 m.
        if (apart < -kPi * kInner) apart += 2.0f * kPi * kInner;
        if (span > 0.0f) {
            EXPECT_GT(apart, 18.0f) << "the one behind dropped back";
        } else {
            EXPECT_LT(std::abs(apart), 10.0f) << "without the rule they stay abreast";
        }
        EXPECT_TRUE(object("Inner").getComponent<EventLog>()->collisions.empty());
        EXPECT_TRUE(object("Outer").getComponent<EventLog>()->collisions.empty());
    }
}

TEST_F(Vehicles, AnAiCarOnItsRoofIsPutBackOnTheRoadButOneQueuingIsLeftAlone) {
    constexpr float kRadius = 200.0f;
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        WaypointContainer& road = addLoop(s, kRadius, 40);
        // A car upside down on the road, and one behind it that must wait.
        AiDriver& flipped = addAiCar(s, "Flipped", road, kRadius, 10.0f, 100.0f);
        // Multiplying on the right rolls the car about its own length, so it lies on its roof but
        // still points along the road.
        flipped.transform().setRotation(flipped.transform().rotation() * Quaternion::angleAxis(180.0f, {0, 0, 1}));
        addAiCar(s, "Queued", road, kRadius, 5.0f, 100.0f);
    });
    auto& flipped = *object("Flipped").getComponent<AiDriver>();
    auto& queued = *object("Queued").getComponent<AiDriver>();
    steps(50 * 3);  // three seconds: not yet
    EXPECT_EQ(flipped.recoveries(), 0);
    EXPECT_LT(Vector3::dot(object("Flipped").transform().up(), Vector3::up()), 0.0f);
    steps(50 * 2);
    // Exactly one recovery: the reset must work first time and not be repeated while the car gets
    // going.
    EXPECT_EQ(flipped.recoveries(), 1);
    steps(50 * 5);  // upright again, it drives off, and the queue with it
    EXPECT_GT(Vector3::dot(object("Flipped").transform().up(), Vector3::up()), 0.9f);
    EXPECT_GT(car("Flipped").currentSpeed(), 30.0f);
    EXPECT_GT(car("Queued").currentSpeed(), 30.0f);
    // Waiting behind the blocked car must not be taken for being stuck.
    EXPECT_EQ(queued.recoveries(), 0);
}

TEST_F(Vehicles, SpawnCarMakesAWorkingIndependentCopyOfATemplate) {
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        WaypointContainer& road = addLoop(s, 200.0f, 25);
        GameObject& templateCar = s.createObject("Racer");
        templateCar.tag = "Opponent";
        // The template stays inactive, so it should hang at 50 m without falling; the end of the
        // test checks that it has not moved.
        templateCar.setActive(false);
        templateCar.transform().setPosition({0, 50, 0});
        auto& body = templateCar.addComponent<RigidBody>();
        // This and the other odd settings serve as markers: finding them in a copy shows that they
        // were carried over.
        body.linearDamping = 0.01f;
        templateCar.addComponent<BoxCollider>().size = {1.8f, 1.2f, 4.2f};
        auto& controller = templateCar.addComponent<CarController>();
        controller.tuning.maxSpeedKmh = 77.0f;
        controller.externalController = true;
        auto& ai = templateCar.addComponent<AiDriver>();
        ai.container = &road;
        ai.passRadius = 9.0f;
        ai.cruiseFactor = 0.9f;
        templateCar.createChild(CarController::kAudioSourcesName);
        GameObject& sensor = templateCar.createChild("Sensor");
        sensor.transform().setLocalPosition({0, 0, 5});
        auto& trigger = sensor.addComponent<BoxCollider>();
        trigger.isTrigger = true;
        sensor.addComponent<EventLog>();  // no clone(): left out of copies
    });
    const CarController& original = car("Racer");
    const Quaternion facingX = Quaternion::euler(0, 90, 0);
    // The three flags are player vehicle, may be controlled and engine running. The two copies get
    // opposite values, so a flag that is ignored shows in one of them.
    CarController& copy = spawnCar(original, {20, 1, 0}, facingX, true, true, false);
    CarController& second = spawnCar(original, {-20, 1, 0}, Quaternion::identity(), false, false, true);

    GameObject& made = copy.gameObject();
    EXPECT_NE(&made, &original.gameObject());
    EXPECT_EQ(made.parent(), nullptr);
    EXPECT_EQ(made.name, "Racer");
    EXPECT_EQ(made.tag, "Opponent");
    EXPECT_TRUE(made.activeSelf());
    EXPECT_FALSE(original.gameObject().activeSelf());
    EXPECT_TRUE(copy.isPlayerVehicle && copy.canControl && !copy.engineRunning);
    EXPECT_TRUE(!second.isPlayerVehicle && !second.canControl && second.engineRunning);
    EXPECT_FLOAT_EQ(copy.maxSpeed(), 77.0f);
    EXPECT_FLOAT_EQ(made.getComponent<RigidBody>()->linearDamping, 0.01f);
    EXPECT_FLOAT_EQ(made.getComponent<AiDriver>()->passRadius, 9.0f);
    EXPECT_FLOAT_EQ(made.getComponent<AiDriver>()->cruiseFactor, 0.9f);
    // The road lies outside the copied car, so both drivers must point to the same container.
    EXPECT_EQ(made.getComponent<AiDriver>()->container, original.gameObject().getComponent<AiDriver>()->container);
    ASSERT_NE(copy.audioSources(), nullptr);
    // The copy must refer to its own audio child, not to the template's.
    EXPECT_EQ(copy.audioSources()->parent(), &made);
    GameObject* sensor = made.findChild("Sensor");
    ASSERT_NE(sensor, nullptr);
    EXPECT_TRUE(sensor->getComponent<BoxCollider>()->isTrigger);
    EXPECT_EQ(sensor->getComponent<EventLog>(), nullptr);
    // The sensor sits 5 m ahead of the car. Turned to face +X at x = 20, that puts it at x = 25,
    // so the child follows the new pose.
    EXPECT_NEAR(Vector3::distance(sensor->transform().position(), {25, 1, 0}), 0.0f, 1e-4f);

    // The copy drives (engine started) where it was put; the template and
    // the other copy stay where they are.
    copy.engineRunning = true;
    copy.throttle = 1.0f;
    seconds(3.0f);
    EXPECT_GT(copy.currentSpeed(), 30.0f);
    EXPECT_GT(made.transform().position().x, 30.0f);
    EXPECT_NEAR(made.transform().position().z, 0.0f, 0.5f);
    EXPECT_NEAR(second.currentSpeed(), 0.0f, 0.5f);
    EXPECT_EQ(original.gameObject().transform().position(), Vector3(0, 50, 0));
    EXPECT_EQ(original.throttle, 0.0f);
    // The ray drops from 60 m to 40 m through the template's place and stops well above the
    // ground, so a hit could only mean that the inactive car is in the physics world.
    EXPECT_FALSE(PhysicsWorld::of(scene()).raycast({0, 60, 0}, {0, -1, 0}, 20.0f).has_value());
}

TEST_F(Vehicles, TheChaseCameraSettlesBehindAndAboveTheCar) {
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        CarController& c = addCar(s, "Car", {0, 0, 0}, 90.0f);  // heading +X
        auto& camera = s.createObject("Camera").addComponent<ChaseCamera>();
        camera.target = &c;
    });
    auto& camera = *object("Camera").getComponent<ChaseCamera>();
    steps(5);
    // Puts the camera at its resting place at once, so the first check does not depend on how
    // quickly it follows.
    camera.snap();
    // A reference to the live transform, so later reads give the car's position at that moment.
    const Transform& carAt = car().transform();
    const Vector3 resting = carAt.position() - Vector3{camera.distance, 0, 0} + Vector3{0, camera.height, 0};
    EXPECT_NEAR(Vector3::distance(object("Camera").transform().position(), resting), 0.0f, 0.05f);
    EXPECT_GT(object("Camera").transform().forward().x, 0.9f);

    // Driving off, the camera lags behind, then catches up when the car stops.
    car().throttle = 1.0f;
    seconds(2.0f);
    const float lag = Vector3::distance(object("Camera").transform().position(), carAt.position());
    // The hypotenuse of distance and height is the camera's range at rest; a lagging camera must
    // be at least half a metre further off.
    EXPECT_GT(lag, std::hypot(camera.distance, camera.height) + 0.5f);
    car().throttle = 0.0f;
    car().brake = 1.0f;
    // Without this the held brake would send the stopped car backwards and the camera would never
    // come to rest.
    car().mayReverse = false;
    seconds(5.0f);
    const Vector3 settled = carAt.position() - carAt.forward() * camera.distance + Vector3{0, camera.height, 0};
    EXPECT_NEAR(Vector3::distance(object("Camera").transform().position(), settled), 0.0f, 0.2f);
}

}  // namespace
}  // namespace ot::test
