#pragma once
// The floor the race step is measured against: a minimal Bullet program
// that does only what Bullet itself must do for a race of raycast vehicles,
// with nothing of the engine around it. It holds
//
//  - one static ring road of 2 400 triangles (1 200 quads, 13.2 m wide, the
//    game's road width) in one btBvhTriangleMeshShape, and nothing else:
//    no ground, no barriers, no scenery;
//  - the race's cars as btRaycastVehicles with Bullet's default vehicle
//    raycaster (a whole-world ray test per wheel): each car the game's body
//    (mass, chassis box and where it sits from the centre of mass, damping,
//    friction, restitution, swept-motion settings) and the game's set-up
//    (wheel radius, mounts, suspension rest length, travel and force limit,
//    stiffness, damping, wheel friction, roll influence), read from the
//    race's own cars, which the race spawned from assets/cars.json;
//  - every car in the outer lane, spread round the ring, starting at the
//    cruising speed, steered along its circle and given just enough engine
//    to hold its speed, so that all stay upright and on the road for as
//    long as a benchmark runs;
//  - steps of 1/60 s, one Bullet step each.
//
// What it leaves out is what the game adds: its scene, the engine's
// per-step work, the cars' drag, downforce and anti-roll bars, traffic and
// its overtaking volumes, the AI and the rules.

#include <memory>
#include <vector>

#include "platform/engine/math.h"

namespace ot {
class Scene;
}

namespace ot::bench {

// One car as the game builds it, in the axes of its body.
struct FloorCar {
    float mass = 0.0f;
    Vector3 chassisSize;    // full extents of the chassis box
    Vector3 chassisCentre;  // box centre from the centre of mass
    Vector3 wheelMounts[4]; // tops of the suspension from the centre of mass
    float linearDamping = 0.0f, angularDamping = 0.0f, friction = 0.0f, restitution = 0.0f;
    float wheelRadius = 0.0f, restLength = 0.0f, maxTravelCm = 0.0f, maxSuspensionForce = 0.0f;
    float stiffness = 0.0f, compression = 0.0f, relaxation = 0.0f, wheelFriction = 0.0f, rollInfluence = 0.0f;
    float engineForce = 0.0f;  // N at full throttle, shared by the rear wheels
};

// The cars of a running race (the player's and the traffic), in the order
// they stand in the scene.
std::vector<FloorCar> floorCarsOf(const Scene& race);

class BareBulletRace {
public:
    static constexpr float kStep = 1.0f / 60.0f;
    static constexpr float kCruiseKmh = 100.0f;

    explicit BareBulletRace(const std::vector<FloorCar>& cars);
    BareBulletRace(const BareBulletRace&) = delete;
    BareBulletRace& operator=(const BareBulletRace&) = delete;
    ~BareBulletRace();

    // One Bullet step of kStep seconds.
    void step();
    [[nodiscard]] int cars() const;
    [[nodiscard]] int roadTriangles() const;
    // The lowest of the cars' up axes' heights (1: all upright) and their
    // mean speed.
    [[nodiscard]] float lowestUp() const;
    [[nodiscard]] float meanSpeedKmh() const;
    // How far the car furthest from its circle is off it, metres.
    [[nodiscard]] float worstDrift() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot::bench
