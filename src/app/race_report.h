#pragma once
// Reading a running race for the console and the headless races: the race
// rules' state and the traffic, as one-line JSON.

#include <optional>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/scene.h"

namespace ot {

// A component on the race scene's "Scripts" object; nullptr when there is
// no race scene.
template <typename T>
T* raceComponent(Engine& engine) {
    Scene* scene = engine.scenes().activeScene();
    GameObject* scripts = scene ? scene->findIncludingInactive("Scripts") : nullptr;
    return scripts ? scripts->getComponent<T>() : nullptr;
}

// {"isStarted": ..., "numberOfCollisions": ..., ..., "level": {...},
//  "player": {"position": [x,y,z], "speed": km/h}}; nullopt without a race.
std::optional<std::string> raceState(Engine& engine);
// {"traffic": [{"name", "position", "container", "waypoint", "speed"}, ...]}.
std::optional<std::string> trafficState(Engine& engine);

// {"popup": the open popup's name or null, "texts": {"Details/Total":
// {"value": ..., "active": ...}, ...}}; nullopt without a race scene.
std::optional<std::string> popupState(Engine& engine);

}  // namespace ot
