// The garage's car entry on a real car of the vehicle package: ratings read
// live from the body and the controller, and the price order.
#include "race/car_wrapper.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine_test_support.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"
#include "race/rotator.h"

namespace ot {
namespace {

// The cases fill this by position, so the order of the fields matters: {1000, 2000, 3000, 200} is
// mass, engine torque, brake torque and top speed in km/h.
struct Tuning {
    float mass = 1200.0f;
    float engineTorque = 2000.0f;
    float brakeTorque = 2000.0f;
    float maxSpeed = 180.0f;
};

class CarWrapperTest : public test::EngineTest {
protected:
    // A showcase car as the menu holds them: body, chassis box, controller
    // and the entry, woken in a running scene with no gravity.
    CarWrapper& car(const std::string& name, Tuning s, std::int32_t price = 0) {
        // The scene is loaded by the first call and shared by later ones, so a test may hold
        // several cars at once. Until then scene_ is null.
        if (!scene_) {
            scene_ = &loadNow("Garage", [](Scene&) {});
            PhysicsWorld::of(*scene_).gravity = Vector3::zero();
        }
        GameObject& o = scene_->createObject(name);
        o.setActive(false);  // wakes once set up
        o.addComponent<RigidBody>().mass = s.mass;
        o.addComponent<BoxCollider>().size = {1.8f, 1.2f, 4.2f};
        auto& controller = o.addComponent<CarController>();
        // The mass goes to the body and to the controller's tuning so that both agree at the
        // start; a test may then change one alone.
        controller.tuning.mass = s.mass;
        controller.tuning.engineTorque = s.engineTorque;
        controller.tuning.brakeTorque = s.brakeTorque;
        controller.tuning.maxSpeedKmh = s.maxSpeed;
        auto& wrapper = o.addComponent<CarWrapper>();
        wrapper.price = price;
        o.setActive(true);
        return wrapper;
    }
    Scene* scene_ = nullptr;
};

TEST_F(CarWrapperTest, RatingsAreWorkedOutInSinglePrecisionLeftToRight) {
    struct Case {
        const char* label;
        Tuning setUp;
        float maneuver, speed, brake;
    };
    // 1 / 1000 is rounded to float before the product: 1.5500000715, not
    // the 1.5499999523 of 1550 / 1000.
    const float maneuver1000 = 1.55000007152557373046875f;
    // Guards the exact comparisons below: if both ways of computing gave the same float, the first
    // case could not tell them apart.
    ASSERT_NE(maneuver1000, 1550.0f / 1000.0f);
    for (const Case& c : {
             // The rows fit 1550 / mass for maneuver, engine torque * top speed / mass / 40 for
             // speed and brake torque / mass / 3 for brake. For the light car that is 1550 / 800 =
             // 1.9375, 4000 * 260 / 800 / 40 = 32.5 and 2400 / 800 / 3 = 1.
             Case{"the worked example", {1000, 2000, 3000, 200}, maneuver1000, 10.0f, 1.0f},
             Case{"twice the mass", {2000, 2000, 3000, 200}, 0.77500003576278686523f, 5.0f, 0.5f},
             Case{"a light fast car", {800, 4000, 2400, 260}, 1.9375f, 32.5f, 1.0f},
         }) {
        SCOPED_TRACE(c.label);
        const CarWrapper& w = car(c.label, c.setUp);
        EXPECT_EQ(w.getManeuver(), c.maneuver);
        EXPECT_EQ(w.getMaxSpeed(), c.speed);
        EXPECT_EQ(w.getBrake(), c.brake);
        EXPECT_EQ(w.getName(), c.label);
    }
}

TEST_F(CarWrapperTest, DoublingTheMassHalvesEveryRating) {
    CarWrapper& w = car("Hatch", {1100, 1900, 1600, 175});
    const float maneuver = w.getManeuver(), speed = w.getMaxSpeed(), brake = w.getBrake();
    // Only the body's mass changes; the controller's tuning still says 1100. The ratings halve
    // because they divide by the body's mass at the time of the call.
    w.gameObject().getComponent<RigidBody>()->mass = 2200.0f;
    EXPECT_FLOAT_EQ(w.getManeuver(), maneuver / 2);
    EXPECT_FLOAT_EQ(w.getMaxSpeed(), speed / 2);
    EXPECT_FLOAT_EQ(w.getBrake(), brake / 2);
}

TEST_F(CarWrapperTest, RatingsFollowTheControllerAsItIsTunedNow) {
    CarWrapper& w = car("Coupe", {1000, 2000, 3000, 200});
    ASSERT_EQ(w.carController, w.gameObject().getComponent<CarController>());
    auto& controller = *w.gameObject().getComponent<CarController>();
    // Twice the torque at half the top speed leaves the product as it was, 4000 * 100 = 2000 *
    // 200, so the speed rating is 10 again. The brake rating goes from 1 to 6000 / 1000 / 3 = 2.
    controller.tuning.engineTorque = 4000.0f;
    controller.setMaxSpeed(100.0f);
    controller.setBrakeTorque(6000.0f);
    EXPECT_EQ(w.getMaxSpeed(), 10.0f);
    EXPECT_EQ(w.getBrake(), 2.0f);
    // A cached copy of the controller is not what the ratings read.
    w.carController = nullptr;
    EXPECT_EQ(w.getBrake(), 2.0f);
}

TEST_F(CarWrapperTest, ACarWithoutBodyOrControllerIsABrokenScene) {
    (void)car("Buggy", {});
    // The car made above is there to get scene_ loaded. This object has the entry alone, so its
    // ratings throw while its name still works.
    CarWrapper& lonely = scene_->createObject("NoParts").addComponent<CarWrapper>();
    EXPECT_THROW((void)lonely.getManeuver(), std::logic_error);
    EXPECT_THROW((void)lonely.getMaxSpeed(), std::logic_error);
    EXPECT_THROW((void)lonely.getBrake(), std::logic_error);
    EXPECT_EQ(lonely.getName(), "NoParts");
}

TEST_F(CarWrapperTest, CompareToOrdersByPriceCheapestFirst) {
    // B and C tie at 500 and std::sort does not keep the order of equals, so the checks name only
    // A and compare the other two with each other.
    std::vector<CarWrapper*> cars{&car("B", {}, 500), &car("C", {}, 500), &car("A", {}, 0)};
    std::sort(cars.begin(), cars.end(),
              [](const CarWrapper* a, const CarWrapper* b) { return a->CompareTo(b) < 0; });
    EXPECT_EQ(cars[0]->getName(), "A");
    EXPECT_EQ(cars[1]->CompareTo(cars[2]), 0);
    EXPECT_EQ(cars[0]->CompareTo(cars[1]), -1);
    EXPECT_EQ(cars[2]->CompareTo(cars[0]), 1);
    EXPECT_EQ(cars[0]->getPrice(), 0);
}

TEST_F(CarWrapperTest, CompareToRefusesWhatIsNotALiveCarWrapper) {
    CarWrapper& w = car("Buggy", {}, 0);
    Rotator& other = scene_->createObject("Turntable").addComponent<Rotator>();
    // A wrapper whose object is being destroyed still exists while the
    // components after it on that object hear of the destruction.
    CarWrapper& dying = car("Dying", {}, 10);
    std::vector<std::string> refusals;
    // Turns the outcome of a comparison into text. Only invalid_argument is caught, so another
    // kind of exception fails the test.
    auto refusal = [&](const Component* obj) -> std::string {
        try {
            (void)w.CompareTo(obj);
            return "no error";
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
    };
    dying.gameObject().addComponent<test::Probe>(journal_, "witness").destroyed = [&](test::Probe&) {
        refusals.push_back(refusal(&dying));
    };
    // The same wrapper is accepted while its object lives, so the later refusal comes from the
    // destruction and not from the object's set-up.
    EXPECT_EQ(refusal(&dying), "no error");
    refusals.push_back(refusal(nullptr));
    refusals.push_back(refusal(&other));
    // The frame lets the destruction run, and with it the witness's callback. Without that
    // callback the list would hold two refusals instead of three.
    scene_->destroy(dying.gameObject());
    engine_.frame(test::kFrame);
    const std::string message = "Object is not a Car Wrapper";
    EXPECT_EQ(refusals, (std::vector<std::string>{message, message, message}));
}

}  // namespace
}  // namespace ot
