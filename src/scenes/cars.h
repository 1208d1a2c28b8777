#pragma once
// Car templates of the race scene, made from the car catalogue. Templates
// are inactive objects under an inactive root; the race copies them with
// the car-spawn operation.

#include <vector>

#include "race/car_catalogue.h"

namespace ot {

class GameObject;
class Scene;

struct CarTemplates {
    std::vector<GameObject*> cars;     // the player's cars, named like the garage cars
    std::vector<GameObject*> traffic;  // traffic cars, each with an overtaking trigger
};

// One car of the catalogue as a child of `parent`, named like the car: its
// body, chassis box, controller, looks and sounds ("All Audio Sources"); a
// traffic car is tagged "Car" and carries its overtaking trigger.
GameObject& buildCar(GameObject& parent, const CarDefinition& def, bool traffic);

// Builds the roots "CarTemplates" and "TrafficTemplates" (both inactive).
CarTemplates buildCarTemplates(Scene& scene, const CarCatalogue& catalogue);

}  // namespace ot
