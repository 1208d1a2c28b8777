/*
 * Turns car catalogue entries into ready car objects. tuningOf derives one CarTuning from an
 * entry, and buildCar gives its mass and chassis size to the body and the box and the whole of it
 * to the controller, so the physics parts agree on the car's shape. buildCarTemplates does this
 * for the player's list and the traffic list, switching each root off before it gets its first
 * car.
 */
#include "scenes/cars.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_looks.h"
#include "platform/vehicle/engine_sound.h"
#include "race/car_pass_by.h"

namespace ot {

namespace {

// The overtaking volume: as long as the car, reaching across both lanes.
constexpr float kPassTriggerWidth = 11.0f;
constexpr float kPassTriggerHeight = 3.0f;

CarTuning tuningOf(const CarDefinition& def) {
    CarTuning t;
    t.mass = def.mass;
    t.engineTorque = def.engineTorque;
    t.brakeTorque = def.brakeTorque;
    t.maxSpeedKmh = def.maxSpeed;
    t.maxSteerAngle = def.steerAngle;
    const auto& looks = def.looks;
    const bool big = looks.style == "truck" || looks.style == "van";
    // A truck gets 0.5 m wheels, a van 0.4 m and other styles 0.34 m. The wheel radius then comes
    // off the chassis height: a car 1.4 m high keeps a 1.06 m box, and the 0.6 m minimum stops a
    // very low car from ending up with a sliver.
    t.wheelRadius = looks.style == "truck" ? 0.5f : (big ? 0.4f : 0.34f);
    t.chassisSize = {looks.width, std::max(0.6f, looks.height - t.wheelRadius), looks.length};
    t.wheelBase = looks.length * 0.62f;
    t.track = looks.width * 0.86f;
    return t;
}

}  // namespace

GameObject& buildCar(GameObject& parent, const CarDefinition& def, bool traffic) {
    GameObject& car = parent.createChild(def.name);
    car.tag = traffic ? "Car" : "Untagged";
    const CarTuning tuning = tuningOf(def);
    auto& body = car.addComponent<RigidBody>();
    body.mass = tuning.mass;
    // The car's origin is where its wheels touch the road, so a car placed
    // on a waypoint stands on the road. The chassis floor rides one
    // suspension length above it; the weight sits low in the chassis.
    const float floor = tuning.suspensionRestLength;
    body.centerOfMass = {0.0f, floor + tuning.chassisSize.y * 0.3f, 0.0f};
    auto& box = car.addComponent<BoxCollider>();
    box.size = tuning.chassisSize;
    box.center = {0.0f, floor + tuning.chassisSize.y * 0.5f, 0.0f};
    auto& controller = car.addComponent<CarController>();
    controller.tuning = tuning;
    auto& looks = car.addComponent<CarLooks>();
    looks.style = def.looks.style;
    looks.paint = {def.looks.color[0], def.looks.color[1], def.looks.color[2], 1.0f};
    addCarSounds(car);
    if (traffic) {
        // The overtaking volume sits on a child, apart from the car's solid box, and isTrigger
        // makes it report overlaps instead of pushing other cars away.
        GameObject& trigger = car.createChild("PassTrigger");
        auto& volume = trigger.addComponent<BoxCollider>();
        volume.isTrigger = true;
        volume.size = {kPassTriggerWidth, kPassTriggerHeight, def.looks.length};
        trigger.addComponent<CarPassBy>();
    }
    return car;
}

CarTemplates buildCarTemplates(Scene& scene, const CarCatalogue& catalogue) {
    CarTemplates out;
    GameObject& cars = scene.createObject("CarTemplates");
    cars.setActive(false);
    for (const auto& def : catalogue.cars) out.cars.push_back(&buildCar(cars, def, false));
    GameObject& traffic = scene.createObject("TrafficTemplates");
    traffic.setActive(false);
    for (const auto& def : catalogue.traffic) out.traffic.push_back(&buildCar(traffic, def, true));
    return out;
}

}  // namespace ot
