#pragma once
// The ordered waypoints of one road, as the AI drivers and the traffic
// follow them: waypoints[i] is the scene object "Waypoint i".

#include <vector>

#include "platform/engine/component.h"

namespace ot {

class GameObject;

class WaypointContainer : public Component {
public:
    std::vector<GameObject*> waypoints;
};

}  // namespace ot
