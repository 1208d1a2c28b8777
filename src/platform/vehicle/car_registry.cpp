/*
 * Holds each car at most once: adding a listed car again changes nothing, and removing one that is
 * not listed does nothing.
 */
#include "platform/vehicle/car_registry.h"

#include <algorithm>

namespace ot {

void CarRegistry::add(CarController& car) {
    if (std::find(cars_.begin(), cars_.end(), &car) == cars_.end()) cars_.push_back(&car);
}

void CarRegistry::remove(CarController& car) { std::erase(cars_, &car); }

CarRegistry& CarRegistry::of(Scene& scene) {
    if (auto* r = scene.service<CarRegistry>()) return *r;
    return scene.addService(std::make_unique<CarRegistry>());
}

}  // namespace ot
