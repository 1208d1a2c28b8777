#include "scenes/maps.h"
namespace ot {
GameObject& buildMap(Scene& scene, int n) {
    GameObject& root = scene.createObject("Level" + std::to_string(n));
    GameObject& w = root.createChild("Waypoints");
    for (int i = 0; i < 120; ++i) w.createChild("Waypoint " + std::to_string(i)).transform().setLocalPosition({0, 0, 50.0f * i});
    return root;
}
}
