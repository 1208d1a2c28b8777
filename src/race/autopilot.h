#pragma once
// The autopilot: drives the player's car fast and safely, through the
// same held controls a player uses (it never moves the car itself). It
// follows the road, holds the car's top speed where the road and the
// traffic allow, and takes bends as fast as the car's own grip lets it.
//
// It reads the road a few hundred metres ahead and places every traffic car
// on it: how far along, how far across, how fast, and which lane its
// driver is heading for. A car passed far enough behind is moved ahead of
// the player by the traffic, into its own lane; the autopilot expects it
// there before it appears. Each lane is judged by how far the car could
// drive in it over the next seconds behind the first car in it, and the
// autopilot changes to the better lane as soon as the gap beside is clear
// and it could follow the car ahead there: so it weaves through staggered
// traffic and passes slow platoons. When both lanes are held up ahead (two
// cars abreast, or a platoon with no gap to change into) it passes on the
// shoulder beside its lane, between the traffic and the barrier, no more
// than a set speed faster than the cars beside, and comes back into the
// lane as soon as it is clear. During a change of line it keeps clear of
// cars in every lane it covers, and gives up a change that has turned
// unsafe. A car stopped or turned across the road is passed slowly.
//
// What it risks depends on the race's stakes. An endless race ends at the
// first collision and a free ride has no clock: there it drives carefully.
// In a career race a collision only costs seconds against the clock, so
// there it keeps smaller gaps, passes on the shoulder much faster and in
// gentler bends too, steering to a closer aim there on a line nearer the
// barrier and the traffic beside, passes slow and stopped cars faster,
// and ignores cars thrown beyond a barrier.
//
// Every line it drives (a lane's centre line, or a shoulder's) lies a set
// distance across a smooth curve through the reference lane's waypoints,
// as the road itself is laid: a line of straight chords between waypoints
// would cut metres inside every bend, into the barrier.
//
// It lives on the "Scripts" object and acts every fixed step before the
// cars do; switched off, it leaves the controls alone.

#include <array>
#include <cstdint>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace ot {

class CarController;
class GameObject;
class LevelManager;
class TrafficGenerator;
class WaypointContainer;

class Autopilot : public Component {
public:
    enum class Style {
        Race,  // fast and careful
        Ram,   // aims at the nearest traffic car ahead (for testing crashes)
    };

    bool on = false;
    Style style = Style::Race;
    // Share of the wheels' grip (the car's wheel friction and downforce)
    // the autopilot asks for in bends.
    float bendGripShare = 0.5f;

    void onStart() override;
    void onFixedUpdate() override;

    // Lane being driven, or changed to: 0 the reference lane, 1 the second.
    [[nodiscard]] int lane() const { return lane_; }
    // Driving, or moving onto, the shoulder on the outer side of lane().
    [[nodiscard]] bool onShoulder() const { return shoulder_; }

    // The road near the player's car, along the reference lane: where
    // things are along it (metres from the car, ahead positive) and across
    // it (metres, towards the second lane positive).
    // The reference lane is a smooth curve through its waypoints (the road
    // is laid along such a curve), walked here in short straight steps.
    struct RoadFrame {
        static constexpr int kBack = 3;    // waypoints behind the nearest
        static constexpr int kAhead = 9;   // waypoints ahead of it
        static constexpr int kSteps = 5;   // straight steps between two waypoints
        static constexpr int kPoints = (kBack + kAhead) * kSteps + 1;
        std::array<Vector3, kPoints> points{};
        std::array<float, kPoints> along{};  // from the first point
        float laneOffset[2] = {0.0f, 4.0f};  // across, of each lane's centre line
        float origin = 0.0f;                 // along, of the player's car

        struct Place {
            float along = 0.0f;
            float across = 0.0f;
            Vector3 direction;  // of the road there
        };
        [[nodiscard]] Place place(Vector3 position) const;
        // The point `along` metres from the car (ahead positive) and
        // `across` metres across the road, in the ground plane.
        [[nodiscard]] Vector3 pointAt(float along, float across) const;
    };

    // A traffic car as the autopilot sees it, in road terms.
    struct Obstacle {
        float along = 0.0f;  // centre, from the player's car's centre
        float halfLength = 2.5f;
        float acrossMin = 0.0f, acrossMax = 0.0f;  // what it covers now or soon
        float reachMin = 0.0f, reachMax = 0.0f;    // and where it may be put back
        float speed = 0.0f;  // along the road, m/s
        bool hazard = false;  // stopped or turned across the road
        bool turned = false;  // turned across the road
    };

private:
    struct RoadPoint {
        Vector3 position;
        Vector3 direction;
    };
    [[nodiscard]] RoadPoint pointAhead(int lane, std::int32_t fromIndex, Vector3 from, float distance) const;
    // How bends are taken: sideways grip (m/s^2) and its growth with the
    // speed squared (1/m, from the downforce), the braking (m/s^2) planned
    // to slow for a bend, and the braking the look ahead is worked out with.
    struct BendGrip {
        float grip;
        float downforce;
        float braking;
        float lookBraking;
    };
    [[nodiscard]] float bendSpeedLimit(std::int32_t fromIndex, float speed, const BendGrip& bend) const;
    [[nodiscard]] RoadFrame frameNear(std::int32_t nearIndex, Vector3 position) const;
    void gatherTraffic(const RoadFrame& frame, std::vector<Obstacle>& out) const;
    void driveRace(CarController& controller, std::int32_t nearIndex, float speed, float& targetSpeed, Vector3& aim);
    void driveRam(CarController& controller, std::int32_t nearIndex, float speed, Vector3& aim) const;

    LevelManager* rules_ = nullptr;
    TrafficGenerator* traffic_ = nullptr;
    bool career_ = false;  // a career race: a collision costs seconds, not the race
    int lane_ = 0;
    bool laneChosen_ = false;  // lane_ set from where the car is
    float laneHold_ = 0.0f;    // seconds before another lane change by choice
    bool shoulder_ = false;     // on the shoulder beside lane_
    bool changing_ = false;     // changing line, not yet on the new one
    float heldSeconds_ = 0.0f;  // held up at a standstill
    bool crawling_ = false;     // round a jam, along crawlAcross_
    float crawlAcross_ = 0.0f;
    std::vector<Obstacle> obstacles_;  // kept to spare an allocation a step
};

}  // namespace ot
