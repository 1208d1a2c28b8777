/*
 * Turns the car catalogue into display models for the menu. Each entry is built as a full car,
 * then its controller and sounds are put to rest and a price and a turning component are added,
 * with one car left switched on. The returned list keeps the catalogue's order.
 */
#include "scenes/menu_showcase.h"

#include <cmath>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics_world.h"
#include "platform/vehicle/car_controller.h"
#include "race/car_wrapper.h"
#include "race/rotator.h"
#include "scenes/cars.h"

namespace ot {

std::vector<GameObject*> buildShowcase(Scene& scene, const CarCatalogue& catalogue, Vector3 position,
                                       float heading, float turnSpeed) {
    // Show-room cars float where they stand; nothing else in the menu falls.
    PhysicsWorld::of(scene).gravity = Vector3::zero();
    GameObject& root = scene.createObject("ShowcaseCars");
    root.transform().setLocalPosition(position);

    std::vector<GameObject*> cars;
    // With equal prices the earlier car wins, as only a lower price replaces it: 500, 300, 300
    // shows the second. An empty catalogue leaves this null and returns an empty list.
    const CarDefinition* cheapest = nullptr;
    for (const CarDefinition& def : catalogue.cars)
        if (!cheapest || def.price < cheapest->price) cheapest = &def;
    for (const CarDefinition& def : catalogue.cars) {
        GameObject& car = buildCar(root, def, /*traffic*/ false);
        car.transform().setLocalRotation(Quaternion::euler(0.0f, heading, 0.0f));
        auto& controller = *car.getComponent<CarController>();
        controller.canControl = false;
        controller.engineRunning = false;
        controller.soundMode = SoundMode::Off;
        if (GameObject* sounds = car.findChild(CarController::kAudioSourcesName)) sounds->setActive(false);
        auto& wrapper = car.addComponent<CarWrapper>();
        wrapper.price = static_cast<std::int32_t>(std::lround(def.price));
        car.addComponent<Rotator>().speed = turnSpeed;
        // Compared by address, so exactly one car is on even when prices are equal.
        car.setActive(&def == cheapest);
        cars.push_back(&car);
    }
    return cars;
}

}  // namespace ot
