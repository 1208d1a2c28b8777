// The player's car on a real car of the vehicle package: placing it, the
// control switches and the coasting before the race. Built once the
// package's sources are in the tree (OVERTAKE_VEHICLE_PACKAGE); disabled
// until they have been run against it.
#ifdef OVERTAKE_VEHICLE_PACKAGE

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/vehicle_settings.h"
#include "race/rules_scene.h"

namespace ot {
namespace {

void expectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << toString(actual);
    EXPECT_NEAR(actual.y, expected.y, tolerance) << toString(actual);
    EXPECT_NEAR(actual.z, expected.z, tolerance) << toString(actual);
}

class PlayerCar : public test::RulesScene {
protected:
    void SetUp() override {
        RulesScene::SetUp();
        // No gravity and no ground: nothing but the rules moves the car.
        PhysicsWorld::of(scene()).gravity = Vector3::zero();
    }

    // A car template as the race scene holds them: switched off, a box
    // chassis with its controller, and the child holding its sounds.
    GameObject& carTemplate(const std::string& name, float brakeTorque = 3000.0f) {
        GameObject& car = scene().createObject(name);
        car.setActive(false);
        car.addComponent<RigidBody>().mass = 1200.0f;
        car.addComponent<BoxCollider>().size = {1.8f, 1.2f, 4.2f};
        car.addComponent<CarController>().setBrakeTorque(brakeTorque);
        car.createChild(CarController::kAudioSourcesName);
        rules_->carList.push_back(&car);
        return car;
    }

    // The start of a career race from waypoint 10, whose next waypoint lies
    // off to the side so that the heading is not the world's forward.
    void place() {
        scene().find("Waypoint 11")->transform().setLocalPosition({6.0f, 0.0f, 108.0f});
        level_ = career(30, 10, 30);
        rules_->beforeStartLevel(level_);
        rules_->start();
    }
    CarController& playerCar() { return *rules_->player->getComponent<CarController>(); }
};

TEST_F(PlayerCar, TheSelectedCarIsPlacedAtTheStartRollingTowardsTheSecondWaypoint) {
    struct Case {
        const char* stored;  // nullptr: nothing stored (first: the store keeps later writes)
        std::vector<std::pair<const char*, float>> templates;  // name, brake torque
        const char* placed;
        float brakeTorque;  // tells same-named templates apart
    };
    const Case cases[] = {
        {nullptr, {{"Sport", 1000.0f}, {"Buggy", 2000.0f}}, "Buggy", 2000.0f},
        {"Sport", {{"Sport", 1000.0f}, {"Buggy", 2000.0f}, {"Sport", 1500.0f}}, "Sport", 1000.0f},
        {"Muscle", {{"Sport", 1000.0f}, {"Buggy", 2000.0f}}, "Buggy", 2000.0f},
        {"", {{"Sport", 1000.0f}, {"Buggy", 2000.0f}}, "Buggy", 2000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(nothing stored)");
        fresh();
        PhysicsWorld::of(scene()).gravity = Vector3::zero();
        if (c.stored) engine_.prefs().setString("selectedCar", c.stored);
        for (const auto& [name, torque] : c.templates) carTemplate(name, torque);
        bool readyAtTrafficStart = false;
        traffic_->onStarted = [&] {
            // The first telemetry has filled the time read-out.
            readyAtTrafficStart = rules_->playerManager && rules_->player &&
                                  !ui_->numberOfSecondsText->text().empty() && rules_->currentScore == 0.0f;
        };
        place();

        ASSERT_NE(rules_->player, nullptr);
        GameObject& car = *rules_->player;
        EXPECT_EQ(car.name, c.placed);
        EXPECT_EQ(car.tag, "Player1");
        EXPECT_EQ(playerCar().brakeTorque(), c.brakeTorque);
        EXPECT_FALSE(playerCar().canControl);  // held during the countdown
        EXPECT_EQ(rules_->playerManager, car.getComponent<PlayerManager>());
        EXPECT_EQ(camera_->target, &playerCar());
        expectNear(car.transform().position(), {0.0f, 0.0f, 100.0f});
        expectNear(car.transform().forward(), {0.6f, 0.0f, 0.8f});
        expectNear(playerCar().body().velocity(), {6.0f, 0.0f, 8.0f});
        EXPECT_TRUE(engine_.log().contains("Level start position:" + toString({0.0f, 0.0f, 100.0f})));
        EXPECT_TRUE(engine_.log().contains("Second waypoint position:" + toString({6.0f, 0.0f, 108.0f})));
        EXPECT_EQ(warned("\"Muscle\""), c.stored && std::string(c.stored) == "Muscle");
        EXPECT_EQ(traffic_->starts, 1);
        EXPECT_TRUE(readyAtTrafficStart);
    }
}

TEST_F(PlayerCar, ControlSwitchesOfTheRace) {
    carTemplate("Buggy", 2500.0f);
    place();
    steps(1);
    PlayerManager& pm = *rules_->playerManager;
    CarController& cc = playerCar();
    EXPECT_TRUE(VehicleSettings::of(scene()).noParticleEffects);
    EXPECT_EQ(pm.carController, &cc);

    rules_->startLevel(level_);
    EXPECT_TRUE(cc.canControl);
    EXPECT_FALSE(cc.mayReverse);
    EXPECT_EQ(cc.brakeTorque(), 5000.0f);
    EXPECT_EQ(VehicleSettings::of(scene()).controlScheme, ControlScheme::Mobile);

    pm.stopControlling();
    EXPECT_FALSE(cc.canControl);
    pm.startControlling();
    pm.disableControlling();
    EXPECT_FALSE(rules_->player->findChild("All Audio Sources")->activeSelf());
    EXPECT_TRUE(cc.canControl);
}

TEST_F(PlayerCar, BeforeTheRaceTheCarCoastsAtTenUnitsPerSecond) {
    carTemplate("Buggy");
    place();
    steps(1);
    CarController& cc = playerCar();
    RigidBody& body = cc.body();

    body.setVelocity({3.0f, 0.0f, 4.0f});
    engine_.frame(test::kFrame);
    // The physics step before the frame's update adds a little gravity; the
    // car then keeps that direction at 10 units per second.
    EXPECT_NEAR(body.velocity().magnitude(), 10.0f, 1e-3f);
    EXPECT_NEAR(body.velocity().x, 6.0f, 1e-2f);
    EXPECT_NEAR(body.velocity().z, 8.0f, 1e-2f);
    EXPECT_FALSE(cc.enabled());

    body.setVelocity(Vector3::zero());
    engine_.frame(test::kFrame);
    expectNear(body.velocity(), Vector3::zero());

    rules_->startLevel(level_);
    engine_.frame(test::kFrame);
    EXPECT_TRUE(cc.enabled());
}

}  // namespace
}  // namespace ot

#endif  // OVERTAKE_VEHICLE_PACKAGE
