#pragma once
// The traffic around the player's car: spawns the computer-driven cars on
// the road, reports the player's nearest waypoint to the race rules every
// frame and moves cars that fell behind back onto the road ahead.

#include "platform/engine/component.h"

namespace ot {

class WaypointContainer;

class TrafficGenerator : public Component {
public:
    // The main road, on the scene object "Waypoints"; the race rules read
    // its number of waypoints.
    WaypointContainer* waypointsContainer = nullptr;

    // Called by the race rules as the last step of placing the race.
    virtual void start();
};

}  // namespace ot
