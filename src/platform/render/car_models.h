#pragma once
// Cars drawn from simple shapes. A car model is a handful of meshes in the
// car's own axes (right X, up Y, forward Z), with the origin where the
// wheels touch the road (as the game's car objects have it). Each style
// (CarLooks::style) has its own silhouette; sizes come from the car's
// chassis and wheels, so the same style fits a small and a large car.
//
// Plain mesh data, no GL: the scene renderer uploads each model once and
// draws every car of that shape from it.

#include <memory>
#include <string>

#include "platform/engine/math.h"
#include "platform/engine/mesh.h"

namespace ot {

// What a car model is sized from (metres; see CarTuning).
struct CarShape {
    std::string style = "sedan";            // unknown styles are drawn as a sedan
    Vector3 chassisSize{1.8f, 1.2f, 4.2f};  // width, height, length
    Vector3 chassisCenter{0.0f, 0.9f, 0.0f};
    float wheelRadius = 0.34f;
    float wheelWidth = 0.24f;
    float track = 1.6f;

    // A key that differs whenever the model would.
    [[nodiscard]] std::string key() const;
};

struct CarModel {
    // The painted shell: white vertices, tinted by the car's paint.
    std::shared_ptr<const Mesh> body;
    // Glass, bumpers, grille, cage, cargo box: their own colours.
    std::shared_ptr<const Mesh> details;
    // Head and tail lights, drawn unlit.
    std::shared_ptr<const Mesh> lights;
    // One wheel centred on its hub, its axle along X, symmetric, so that it
    // serves either side; spokes show it spinning.
    std::shared_ptr<const Mesh> wheel;
    // The same wheel with fewer sides and no spokes, for cars far enough
    // away that neither shows.
    std::shared_ptr<const Mesh> farWheel;
    // A dark blob on the ground under the car: black, its alpha falling to
    // 0 at the rim, a few centimetres above the road.
    std::shared_ptr<const Mesh> shadow;
};

CarModel buildCarModel(const CarShape& shape);

}  // namespace ot
