#pragma once
// A driver for a car whose controller takes external inputs: in
// follow-waypoints mode it steers towards the current waypoint of its
// container, advances the index as the car passes each waypoint, and holds
// the car's maximum speed, slowing for sharp bends ahead and for a car close
// ahead in its lane. Runs every fixed step. While driving it sets the
// controller's externalController; idle, it leaves the car alone (so a
// player's car may carry an idle driver as its autopilot).
//
// Two traffic cars never sit side by side for long, walling off the road:
// a driver with another driven car ahead of it in the next lane, closer
// than `abreastSpan`, drops back to kDropBack of its cruising speed until
// that car is further ahead. Traffic so settles into staggered cars a
// player can weave through.
//
// A car that lies on its side or roof, or stands still though nothing ahead
// holds it, for `recoverAfter` seconds of game time is put back on its
// lane upright, facing along it, at rest: where it stands, or, while
// another car is within 7 m of that spot (one it is wedged against, or a
// player's car that stopped beside it), on the first clear spot up to 100 m
// further along. Cars queued behind it then drive on.
//
// Waypoints are taken in the ground plane; `container` and its waypoint
// objects must outlive the driver or be cleared first.

#include <array>
#include <limits>
#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace ot {

class CarController;
class WaypointContainer;

enum class AiDrivingMode { Idle, FollowWaypoints };

// What a copy of a driver takes (clone()).
struct AiDriverSettings {
    AiDrivingMode mode = AiDrivingMode::Idle;
    WaypointContainer* container = nullptr;
    // The waypoint the car drives to next.
    int currentWaypoint = 0;

    // Distance (m) at which a waypoint counts as passed.
    float passRadius = 12.0f;
    // Fraction of the car's maximum speed the driver cruises at; 0 or less:
    // drawn from the engine's random source when the driver starts.
    float cruiseFactor = 0.0f;

    // A car closer than this (m) ahead in the lane makes the driver slow down
    // (one further off too when closing on it faster than it could brake).
    float followDistance = 25.0f;

    // How far (m) a car ahead in the next lane keeps this one dropping
    // back; 0 or less never.
    float abreastSpan = 20.0f;

    // Game seconds a car may be stuck before it is put back on the road;
    // 0 or less never.
    float recoverAfter = 4.0f;
};

class AiDriver : public Component, public AiDriverSettings {
public:
    // The least cruiseFactor a driver draws, or drives at.
    static constexpr float kMinCruise = 0.82f;
    // The share of its cruising speed a driver beside another drops back to.
    static constexpr float kDropBack = 0.85f;

    // True while the driver drives its car (following waypoints).
    [[nodiscard]] bool driving() const { return driving_; }
    // Times this driver has put its car back on the road.
    [[nodiscard]] int recoveries() const { return recoveries_; }

    void onStart() override;
    void onFixedUpdate() override;
    [[nodiscard]] std::unique_ptr<Component> clone() const override;

private:
    // The other cars, in one pass: the speed (m/s) that keeps the gap to
    // the nearest car ahead in the lane (infinite when there is none, or
    // followDistance is off), and whether a driven car is ahead in the
    // next lane within abreastSpan.
    struct Surroundings {
        float followSpeed = std::numeric_limits<float>::infinity();
        bool besideAnother = false;
    };
    [[nodiscard]] Surroundings lookAround(float pathCurvature) const;

    // Counts stuck time; puts the car back once it has been stuck too long.
    void watchForStuck(bool tipped, bool wantsToMove, float speed);
    void recover();
    [[nodiscard]] bool spotIsClear(Vector3 spot) const;

    // The bends ahead change only when their waypoints move: each is worked
    // out once for the three waypoint positions it stands on.
    struct Bend {
        int waypoint = -1;
        Vector3 before, at, after;
        float legIn = 0.0f, legOut = 0.0f, turn = 0.0f;  // m, m, radians
    };
    std::array<Bend, 16> bends_{};

    CarController* car_ = nullptr;
    bool driving_ = false;
    float stuckSeconds_ = 0.0f;
    int recoveries_ = 0;
};

}  // namespace ot
