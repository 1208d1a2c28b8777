#pragma once
// The garage's entry for one car: its price, its name and three ratings
// (top speed, manoeuvrability, braking) that the garage draws as bars.
//
// The ratings are never stored. Every call reads the car's set-up afresh -
// the mass of its RigidBody and the engine torque, brake torque and maximum
// speed of its CarController - so a car's ratings follow its tuning. Each
// is worked out in single precision, left to right, exactly as written at
// its operation; nothing is clamped or rounded (the bars scale them).
//
// Calling a rating on an object without a RigidBody or a CarController is a
// broken precondition and throws std::logic_error naming the object.

#include <cstdint>
#include <string>

#include "platform/engine/component.h"

namespace ot {

class CarController;

class CarWrapper : public Component {
public:
    std::int32_t price = 0;                  // purchase price in the game's money, set in the scene
    CarController* carController = nullptr;  // looked up at start; the ratings look it up again

    [[nodiscard]] std::int32_t getPrice() const { return price; }
    // (1 / mass) * 1550
    [[nodiscard]] float getManeuver() const;
    // ((engine torque / mass) * maximum speed in km/h) / 40
    [[nodiscard]] float getMaxSpeed() const;
    // (brake torque / mass) / 3
    [[nodiscard]] float getBrake() const;
    // The name of the object the component sits on.
    [[nodiscard]] std::string getName() const;

    // Price order: -1 when this car is cheaper than `obj`, 0 at the same
    // price, +1 when dearer. Throws std::invalid_argument("Object is not a
    // Car Wrapper") when `obj` is null, not a CarWrapper, or one whose object
    // has been destroyed.
    [[nodiscard]] std::int32_t CompareTo(const Component* obj) const;

    // Data only: the frame loop skips it. It looks the controller up as it
    // wakes, before any component of the scene starts.
    [[nodiscard]] bool isPassive() const override { return true; }
    void onAwake() override;
    void onDestroy() override;

    static constexpr const char* kNotACarWrapper = "Object is not a Car Wrapper";

private:
    [[nodiscard]] const CarController& controller() const;
    [[nodiscard]] float mass() const;
    bool destroyed_ = false;
};

}  // namespace ot
