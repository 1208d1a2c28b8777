#pragma once
// An ordered road: the waypoint objects of one lane in driving order. The
// road is a closed loop, so the last waypoint leads back to the first.
// Positions are read from the waypoints' transforms whenever they are needed
// (never copied), so moving a waypoint object moves the road.

#include <vector>

#include "platform/engine/component.h"

namespace ot {

class GameObject;

class WaypointContainer : public Component {
public:
    [[nodiscard]] bool isPassive() const override { return true; }
    // Non-owning; the objects live in the same scene, normally as children
    // of this container's object.
    std::vector<GameObject*> waypoints;
};

}  // namespace ot
