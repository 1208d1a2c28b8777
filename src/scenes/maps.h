#pragma once
// The five race maps, built as scene objects. Each map is a closed one-way
// road of two lanes (both lanes drive the same way, in waypoint order),
// laid along a smooth curve through a few control points, with barriers on
// both edges, terrain round it and scenery of its location. The race scene
// builds all five side by side and switches one on per race.
//
// The tree of one map:
//   Level<N>                 at the map's origin (MapInfo::origin), with
//                            the Environment (sky, sun, fog) of its location
//     Waypoints              WaypointContainer of the reference lane:
//       Waypoint 0 ...       children, 50 m apart along the lane
//     Waypoints2             WaypointContainer of the second lane:
//       Lane2 Waypoint 0 ... beside the waypoint of the same index
//     Road                   asphalt (MeshRenderer + MeshCollider)
//       Lane Markings        dashed centre line (drawn only)
//       Edge Lines           solid lines at the outer lane edges (drawn only)
//     Barriers
//       Barrier Left/Right   (MeshRenderer + MeshCollider)
//     Ground
//       Tile <i> <j>         terrain tiles (MeshRenderer + MeshCollider)
//     Scenery                trees, rocks, water...; drawn only, never
//                            nearer the road than the clearance below
//
// Every position below the root is local to its parent; the root carries
// the map's world offset. Waypoints sit on the road surface, in the middle
// of their lane, facing the direction of travel.

#include <string>
#include <vector>

#include "platform/engine/math.h"

namespace ot {

class GameObject;
class Scene;

// Cross-section of every road, in metres from its centre line. The
// reference lane is the right-hand lane; the second lane is to its left.
struct RoadProfile {
    static constexpr float kLaneWidth = 4.0f;
    // Asphalt between the outer edge of a lane and the barrier.
    static constexpr float kShoulder = 2.0f;
    static constexpr float kBarrierThickness = 0.6f;
    static constexpr float kBarrierHeight = 0.9f;
    // Centre line to the outer face of a barrier; the asphalt reaches this far.
    static constexpr float kHalfWidth = kLaneWidth + kShoulder + kBarrierThickness;
    // Scenery stays at least this far outside the barriers.
    static constexpr float kSceneryClearance = 6.0f;
};

// Arc length between consecutive waypoints of the reference lane, the
// closing pair (last back to first) included.
inline constexpr float kWaypointSpacing = 50.0f;

struct MapInfo {
    int number = 0;           // 1 to 5
    std::string rootName;     // "Level1" to "Level5" (vocabulary/locations.h)
    std::string location;     // its location's LevelName
    std::string shape;        // a few words on the layout
    int waypointCount = 0;    // per lane
    float loopLength = 0.0f;  // reference lane, metres: waypointCount x 50
    Vector3 origin;           // world position of the root
};

// The five maps, in order.
std::vector<MapInfo> mapInfos();
// Map 1 to 5; throws std::out_of_range for any other number.
MapInfo mapInfo(int mapNumber);

// Builds map `mapNumber` (1 to 5) as a new root object of `scene` and
// returns the root. Throws std::out_of_range for any other number.
GameObject& buildMap(Scene& scene, int mapNumber);

}  // namespace ot
