/*
 * Turns what is in the active scene into single JSON lines. raceState and trafficState find their
 * component through raceComponent, while popupState looks up the popup canvas itself. Each gives
 * nullopt when that object is missing, so a caller can tell "nothing to report" from a report with
 * null or empty parts. The objects are looked up afresh on each call.
 */
#include "app/race_report.h"
#include "app/json_line.h"
#include "platform/ui/widget.h"

#include <functional>

#include <nlohmann/json.hpp>

#include "platform/vehicle/ai_driver.h"
#include "platform/vehicle/car_controller.h"
#include "race/level_manager.h"
#include "race/traffic_generator.h"

namespace ot {

namespace {

using nlohmann::json;

// Three bare numbers make a JSON array, (1, 2, 3) giving [1,2,3]; the library builds an object
// only from pairs that begin with a string.
json vec(Vector3 v) { return {v.x, v.y, v.z}; }

const char* typeName(LevelType t) {
    switch (t) {
        case LevelType::INFINITE: return "INFINITE";
        case LevelType::CAREER: return "CAREER";
        case LevelType::FREERIDE: return "FREERIDE";
    }
    // Reached by a value that no case names; the field stays a string even then.
    return "?";
}

}  // namespace

std::optional<std::string> raceState(Engine& engine) {
    const LevelManager* r = raceComponent<LevelManager>(engine);
    if (!r) return std::nullopt;
    // Stays null while no level is set, so the "level" key is there either way.
    json level = nullptr;
    if (const Level* l = r->currentLevel) {
        level = {{"levelMap", l->levelMap},
                 {"levelName", l->getLevelName()},
                 {"levelType", typeName(l->levelType)},
                 {"maxNumberOfCollisionsRequired", l->objective.maxNumberOfCollisionsRequired},
                 {"maxSecondsRequired", l->objective.maxSecondsRequired},
                 {"numberOfAiCars", l->numberOfAiCars},
                 {"speedOfAiCars", l->speedOfAiCars},
                 {"startWaypointIndex", l->startWaypointIndex},
                 {"endWaypointIndex", l->endWaypointIndex},
                 {"totalDistance", l->getTotalDistance()}};
    }
    json player = nullptr;
    if (r->player) {
        const auto* car = r->player->getComponent<CarController>();
        player = {{"position", vec(r->player->transform().position())},
                  {"speed", car ? car->currentSpeed() : 0.0f}};
    }
    // The keys repeat the members' spelling, numberOfSeconsRemaining included; whoever reads the
    // line must ask for exactly that.
    const json state = {{"isStarted", r->isStarted},
                        {"numberOfCollisions", r->numberOfCollisions},
                        {"numberOfSecondsPassed", r->numberOfSecondsPassed},
                        {"numberOfSeconsRemaining", r->numberOfSeconsRemaining},
                        {"currentScore", r->currentScore},
                        {"currentSpeed", r->currentSpeed},
                        {"currentWaypoint", r->currentWaypoint},
                        {"currentWayPointProgress", r->currentWayPointProgress},
                        {"calculatedDistance", r->calculatedDistance},
                        {"isWrongWay", r->isWrongWay},
                        {"level", level},
                        {"player", player}};
    return jsonLine(json{{"race", state}});
}

std::optional<std::string> trafficState(Engine& engine) {
    const TrafficGenerator* t = raceComponent<TrafficGenerator>(engine);
    if (!t) return std::nullopt;
    // An explicit array, so that a road without traffic reports [] and not null.
    json cars = json::array();
    for (const AICar& ai : t->carsInScene) {
        const auto* driver = ai.car->getComponent<AiDriver>();
        const auto* car = ai.car->getComponent<CarController>();
        // A car without an AiDriver reports waypoint -1 and one without a CarController speed 0,
        // so the entries all have the same five keys.
        cars.push_back({{"name", ai.car->name},
                        {"position", vec(ai.car->transform().position())},
                        {"container", ai.waypointContainerId},
                        {"waypoint", driver ? driver->currentWaypoint : -1},
                        {"speed", car ? car->currentSpeed() : 0.0f}});
    }
    return jsonLine(json{{"traffic", cars}});
}

std::optional<std::string> popupState(Engine& engine) {
    Scene* scene = engine.scenes().activeScene();
    GameObject* canvas = scene ? scene->findIncludingInactive("PopupCanvas") : nullptr;
    if (!canvas) return std::nullopt;
    json popup = nullptr;
    json texts = json::object();
    for (const auto& p : canvas->children()) {
        // The first active child counts as the open popup, and the break below ends the search
        // there. With none active the name stays null and the texts an empty object.
        if (!p->activeSelf()) continue;
        popup = p->name;
        // Every text of the open popup by its object's path under the
        // popup's card, hidden ones included (with their state).
        std::function<void(const GameObject&, const std::string&)> walk = [&](const GameObject& o,
                                                                               const std::string& at) {
            for (const auto& c : o.children()) {
                // Total inside Details gives "Details/Total". Siblings of the same name share a
                // path, and the text visited later replaces the earlier one.
                const std::string path = at.empty() ? c->name : at + "/" + c->name;
                if (const auto* t = c->getComponent<Text>())
                    texts[path] = {{"value", t->text()}, {"active", c->activeInHierarchy()}};
                // Descends whether or not this object has a Text, since containers without one can
                // hold texts deeper down.
                walk(*c, path);
            }
        };
        // The empty start path keeps "Card" itself out of the keys. A popup without a card still
        // reports its name.
        if (GameObject* card = p->findChild("Card")) walk(*card, "");
        break;
    }
    return jsonLine(json{{"popup", popup}, {"texts", texts}});
}

}  // namespace ot
