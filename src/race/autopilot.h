#pragma once
// The autopilot: drives the player's car fast and safely, through the
// same held controls a player uses (it never moves the car itself). It
// follows the road, holds a high speed, slows for bends, changes lane to
// overtake traffic when the other lane is clear, and follows a slower car
// when both lanes are blocked. It does not weave through staggered traffic
// the way a bold player does, so the tightest career levels beat it.
// It lives on the "Scripts" object and acts every fixed step before the
// cars do; switched off, it leaves the controls alone.

#include <array>
#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace ot {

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
    // Lateral grip the autopilot trusts in bends, m/s^2.
    float cornerGrip = 9.0f;

    void onStart() override;
    void onFixedUpdate() override;

    // Lane being driven: 0 the reference lane, 1 the second lane.
    [[nodiscard]] int lane() const { return lane_; }

private:
    struct RoadPoint {
        Vector3 position;
        Vector3 direction;
    };
    [[nodiscard]] RoadPoint pointAhead(int lane, std::int32_t fromIndex, Vector3 from, float distance) const;
    [[nodiscard]] float bendSpeedLimit(std::int32_t fromIndex, float speed) const;
    // The nearest traffic car of each lane: distance along the road (a
    // large number when there is none; negative for a car just behind,
    // counted within `behind[lane]` metres) and its speed (m/s). A car
    // counts in every lane its body reaches into, wherever its driver is
    // heading: a car that spun or is changing lane blocks both. Also the
    // nearest hazard on the road, from just beside on: a car stopped,
    // crawling or turned across the road, in either lane. One pass over the
    // traffic serves both lanes.
    struct LaneTraffic {
        float distance[2] = {1e9f, 1e9f};
        float speed[2] = {0.0f, 0.0f};
        float hazard = 1e9f;
        float hazardSpeed = 0.0f;
    };
    [[nodiscard]] LaneTraffic trafficAhead(std::int32_t nearIndex, const float (&behind)[2]) const;
    // Both lanes' centre lines near waypoint `nearIndex`: its points from
    // two waypoints before to six after.
    struct LaneLines {
        static constexpr std::int32_t kPoints = 9;
        std::array<std::array<Vector3, kPoints>, 2> points{};
        bool present[2] = {false, false};
    };
    [[nodiscard]] LaneLines laneLinesNear(std::int32_t nearIndex) const;
    // Where a car's body is: the lanes its chassis reaches into (bit 0 the
    // reference lane, bit 1 the second) and the road's direction there.
    struct RoadSpot {
        int lanes = 0;
        Vector3 direction;
    };
    [[nodiscard]] static RoadSpot spotOf(const GameObject& car, const LaneLines& lines);

    LevelManager* rules_ = nullptr;
    TrafficGenerator* traffic_ = nullptr;
    int lane_ = 0;
    float laneHold_ = 0.0f;  // seconds before another lane change
};

}  // namespace ot
