/*
 * Derives the garage's ratings from the car's physics set-up on each call and orders cars by
 * price. Both component lookups go through helpers that throw rather than return null, so the
 * formulas need no checks of their own.
 */
#include "race/car_wrapper.h"

#include <stdexcept>

#include "platform/engine/game_object.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"

namespace ot {

namespace {

constexpr float kManeuverScale = 1550.0f;
constexpr float kSpeedDivisor = 40.0f;
constexpr float kBrakeDivisor = 3.0f;

}  // namespace

void CarWrapper::onAwake() { carController = gameObject().getComponent<CarController>(); }

// The flag lets a comparison refuse a wrapper whose object has been destroyed but which can still
// be reached by pointer.
void CarWrapper::onDestroy() { destroyed_ = true; }

const CarController& CarWrapper::controller() const {
    const auto* c = gameObject().getComponent<CarController>();
    if (!c) throw std::logic_error("CarWrapper on " + gameObject().path() + " has no CarController");
    return *c;
}

float CarWrapper::mass() const {
    const auto* body = gameObject().getComponent<RigidBody>();
    if (!body) throw std::logic_error("CarWrapper on " + gameObject().path() + " has no RigidBody");
    return body->mass;
}

// A 1200 kg car gets 1550 / 1200, about 1.29; a lighter car rates higher.
float CarWrapper::getManeuver() const {
    const float m = mass();
    const float inverse = 1.0f / m;
    return inverse * kManeuverScale;
}

// With 2000 N·m, 1200 kg and 180 km/h: 1.667 * 180 = 300, then 300 / 40 = 7.5.
float CarWrapper::getMaxSpeed() const {
    const CarController& c = controller();
    const float m = mass();
    const float perKg = c.tuning.engineTorque / m;
    const float scaled = perKg * c.maxSpeed();
    return scaled / kSpeedDivisor;
}

float CarWrapper::getBrake() const {
    const CarController& c = controller();
    const float m = mass();
    const float perKg = c.brakeTorque() / m;
    return perKg / kBrakeDivisor;
}

std::string CarWrapper::getName() const { return gameObject().name; }

std::int32_t CarWrapper::CompareTo(const Component* obj) const {
    const auto* other = dynamic_cast<const CarWrapper*>(obj);
    // The cast also yields null for a null argument, so one test covers both cases.
    if (!other || other->destroyed_) throw std::invalid_argument(kNotACarWrapper);
    if (price < other->price) return -1;
    return price == other->price ? 0 : 1;
}

}  // namespace ot
