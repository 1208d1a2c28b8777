#pragma once
// The garage's showcase cars in the menu scene: one car per catalogue car,
// built like the race's templates (so the ratings shown are those of the car
// driven), each carrying a CarWrapper with its price and a Rotator that
// turns it on the spot. Only the cheapest car is shown at first; the menu
// then shows exactly the car it has chosen.
//
// The cars stand still where they are put: the menu's physics has no
// gravity, their controllers are out of the player's hands with the engine
// off, and their sounds are off.

#include <vector>

#include "platform/engine/math.h"
#include "race/car_catalogue.h"

namespace ot {

class GameObject;
class Scene;

inline constexpr float kShowcaseTurnSpeed = 18.0f;  // degrees per second

// Builds the root "ShowcaseCars" at `position` with the cars as its
// children, in catalogue order, each facing `heading` degrees about the
// vertical axis and turning on the spot at `turnSpeed` degrees per second.
// Returns the cars (the menu's car list).
//
// Each car turns itself: a car riding on a spinning parent would not take
// its physics body along (the body writes its own pose back after every
// step), so the root stays still and a turntable under the cars spins
// beside them at the same rate.
std::vector<GameObject*> buildShowcase(Scene& scene, const CarCatalogue& catalogue, Vector3 position,
                                       float heading = 0.0f, float turnSpeed = kShowcaseTurnSpeed);

}  // namespace ot
