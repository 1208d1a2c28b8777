#pragma once
// Shared set-ups for the benchmarks: the ground every driving benchmark uses
// and where its cars start, so that the bare-Bullet baseline and the game's
// own step drive the same scene.

#include <memory>
#include <vector>

#include "platform/engine/math.h"
#include "platform/engine/mesh.h"

namespace ot::bench {

// The number of cars in a race (the player and sixteen opponents) and the
// physics step.
inline constexpr int kRaceCars = 17;
inline constexpr float kStep = 1.0f / 50.0f;

// A flat square of `size` metres at height 0 split into `cell`-metre
// squares of two triangles each, facing up.
std::shared_ptr<const Mesh> groundGrid(float size = 1000.0f, float cell = 10.0f);

// A car's start: position (its chassis centre) and heading.
struct StartSpot {
    Vector3 position;
    float yawDegrees = 0.0f;
};

// `count` spots spread round a circle of `radius` metres, facing along it.
std::vector<StartSpot> startRing(int count, float radius = 150.0f, float height = 0.9f);

}  // namespace ot::bench
