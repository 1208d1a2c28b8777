#include "app/console.h"

#include <cmath>
#include <fstream>
#include <iostream>
#include <istream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "app/json_line.h"
#include "app/memory_use.h"
#include "app/race_report.h"
#include "app/real_time.h"
#include "menu/character_select_scene_script.h"
#include "online/leaderboard_records.h"
#include "online/leaderboard_service.h"
#include "platform/ads/local_ad_network.h"
#include "platform/engine/engine.h"
#include "platform/engine/math.h"
#include "platform/net/http_client.h"
#include "platform/physics/rigid_body.h"
#include "platform/push/desktop_push.h"
#include "platform/ui/widget.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/waypoint_container.h"
#include "race/autopilot.h"
#include "race/level_loader.h"
#include "race/level_manager.h"
#include "race/traffic_generator.h"
#include "vocabulary/pref_keys.h"

namespace ot {

namespace {

using nlohmann::json;

struct Line {
    std::vector<std::string> words;
    // The text after the first `n` words, trimmed, quotes removed.
    std::string rest(std::size_t n) const {
        std::istringstream in(raw);
        std::string w;
        for (std::size_t i = 0; i < n; ++i) in >> w;
        std::string r;
        std::getline(in, r);
        const auto b = r.find_first_not_of(" \t");
        if (b == std::string::npos) return "";
        r = r.substr(b, r.find_last_not_of(" \t\r") - b + 1);
        if (r.size() >= 2 && r.front() == '"' && r.back() == '"') r = r.substr(1, r.size() - 2);
        return r;
    }
    std::string raw;
};

[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

// The longest wait a run of frames can count: whole frames of 1/60 s in 32 bits.
constexpr double kMaxFrames = 2147483647.0;
constexpr long long kMaxSeconds = 2147483647LL / 60;

void need(const Line& l, std::size_t n, const char* form) {
    if (l.words.size() < n) fail(std::string("usage: ") + form);
}

double number(const std::string& s) {
    try {
        std::size_t used = 0;
        const double v = std::stod(s, &used);
        if (used != s.size() || !std::isfinite(v)) throw std::invalid_argument(s);
        return v;
    } catch (const std::exception&) {
        fail("'" + s + "' is not a number");
    }
}

std::int32_t integer(const std::string& s) {
    try {
        std::size_t used = 0;
        const long long v = std::stoll(s, &used);
        if (used != s.size() || v < INT32_MIN || v > INT32_MAX) throw std::invalid_argument(s);
        return static_cast<std::int32_t>(v);
    } catch (const std::exception&) {
        fail("'" + s + "' is not a 32-bit whole number");
    }
}

json valueJson(const PreferenceStore::Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* f = std::get_if<float>(&v)) return static_cast<double>(*f);
    return std::get<std::string>(v);
}

const char* typeName(const PreferenceStore::Value& v) {
    if (std::holds_alternative<std::int32_t>(v)) return "int";
    if (std::holds_alternative<float>(v)) return "float";
    return "text";
}

std::string valueText(const PreferenceStore::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return jsonLine(valueJson(v));
}

// The race maps that are switched on, in the level loader's order; none
// outside the race scene. The loader's list is the maps themselves, so no
// other object counts whatever its name.
std::vector<std::string> activeMaps(Engine& engine) {
    std::vector<std::string> out;
    if (const LevelLoader* loader = raceComponent<LevelLoader>(engine))
        for (const GameObject* map : loader->maps)
            if (map && map->activeSelf()) out.push_back(map->name);
    return out;
}

// A leaderboard request's time limit is 10 s; this leaves room for the
// frames around it.
constexpr double kLeaderboardWaitSeconds = 15.0;

std::string errorText(const std::optional<NetError>& error) {
    return error ? error->message : "rejected without an error";
}

// Runs frames in real time until `promise` settles; fails when it has not
// within the leaderboard's wait.
template <class T>
void waitFor(Engine& engine, const Promise<T>& promise, const char* what) {
    if (!runFramesInRealTimeUntil(
            engine, [&] { return !promise.pending(); }, kLeaderboardWaitSeconds, Console::kFrame))
        fail(std::string(what) + " did not settle within " + std::to_string(int(kLeaderboardWaitSeconds)) +
             " s");
}

}  // namespace

Console::Console(Engine& engine, std::ostream& out, std::ostream& err)
    : engine_(engine), out_(out), err_(err) {}

int Console::run(std::istream& in) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        try {
            execute(line);
        } catch (const std::exception& e) {
            out_.flush();
            err_ << "error: line " << number << ": " << e.what() << "\n  " << line << "\n";
            return 1;
        }
    }
    return 0;
}

void Console::execute(const std::string& rawLine) {
    const std::string text = rawLine.substr(0, rawLine.find('#'));
    Line l;
    l.raw = text;
    std::istringstream words(text);
    for (std::string w; words >> w;) l.words.push_back(w);
    if (l.words.empty()) return;

    const std::string& cmd = l.words[0];
    const std::string sub = l.words.size() > 1 ? l.words[1] : "";
    auto scene = [&]() -> Scene& {
        Scene* s = engine_.scenes().activeScene();
        if (!s) fail("no scene is loaded");
        return *s;
    };
    auto object = [&](const std::string& path) -> GameObject& {
        GameObject* o = scene().findByPath(path);
        if (!o) fail("no object '" + path + "' in scene " + scene().name());
        return *o;
    };
    auto textOf = [&](const std::string& path) -> Text& {
        Text* t = object(path).getComponent<Text>();
        if (!t) fail("object '" + path + "' has no text");
        return *t;
    };
    auto emit = [&](const json& j) { out_ << jsonLine(j) << "\n" << std::flush; };
    PreferenceStore& prefs = engine_.prefs();

    if (cmd == "pref") {
        need(l, 3, "pref set-int|set-float|set-text|get KEY [VALUE]");
        const std::string& key = l.words[2];
        if (sub == "get") {
            const auto it = prefs.values().find(key);
            if (it == prefs.values().end())
                emit({{"pref", key}, {"type", nullptr}, {"value", nullptr}});
            else
                emit({{"pref", key}, {"type", typeName(it->second)}, {"value", valueJson(it->second)}});
            return;
        }
        if (sub == "set-int") {
            need(l, 4, "pref set-int KEY N");
            prefs.setInt(key, integer(l.words[3]));
        } else if (sub == "set-float") {
            need(l, 4, "pref set-float KEY X");
            prefs.setFloat(key, static_cast<float>(number(l.words[3])));
        } else if (sub == "set-text") {
            prefs.setString(key, l.rest(3));
        } else {
            fail("unknown pref command '" + sub + "'");
        }
        if (!prefs.save()) fail("the preferences could not be saved");
        return;
    }
    if (cmd == "scene") {
        need(l, 3, "scene load NAME");
        if (sub != "load") fail("unknown scene command '" + sub + "'");
        if (!engine_.scenes().isRegistered(l.words[2])) fail("no scene named '" + l.words[2] + "'");
        engine_.scenes().loadScene(l.words[2]);
        engine_.frame(kFrame);
        return;
    }
    if (cmd == "wait") {
        need(l, 2, "wait SECONDS");
        const double seconds = number(l.words[1]);
        if (seconds < 0) fail("wait needs a non-negative time");
        if (seconds / kFrame > kMaxFrames) fail("wait needs at most " + std::to_string(kMaxSeconds) + " s");
        engine_.runFrames(static_cast<int>(std::llround(seconds / kFrame)), kFrame);
        return;
    }
    if (cmd == "frames") {
        need(l, 2, "frames N");
        const std::int32_t n = integer(l.words[1]);
        if (n < 0) fail("frames needs a non-negative count");
        engine_.runFrames(n, kFrame);
        return;
    }
    if (cmd == "until") {
        need(l, 4, "until scene NAME SECONDS");
        if (sub != "scene") fail("unknown until condition '" + sub + "'");
        const double limit = number(l.words[3]);
        if (limit / kFrame > kMaxFrames) fail("until needs at most " + std::to_string(kMaxSeconds) + " s");
        const auto frames = static_cast<long long>(std::llround(limit / kFrame));
        for (long long i = 0; i < frames; ++i) {
            const Scene* s = engine_.scenes().activeScene();
            if (s && s->name() == l.words[2]) return;
            engine_.frame(kFrame);
        }
        const Scene* s = engine_.scenes().activeScene();
        if (s && s->name() == l.words[2]) return;
        fail("scene " + l.words[2] + " did not come within " + l.words[3] + " s");
    }
    if (cmd == "settle") {
        need(l, 2, "settle SECONDS");
        const double limit = number(l.words[1]);
        if (limit < 0) fail("settle needs a non-negative time");
        if (!settleRequests(engine_, limit, kFrame))
            fail(std::to_string(engine_.http().inFlight()) + " request(s) still in flight after " +
                 l.words[1] + " s");
        return;
    }
    if (cmd == "leaderboard") {
        // Each asks as the stored player ("regId") and waits in real time for
        // the answer; the outcome is printed, a failure does not stop the run.
        need(l, 3,
             "leaderboard top LOCATION [LIMIT] | leaderboard rename NAME | leaderboard post LOCATION KM");
        LeaderboardService& service = LeaderboardService::getInstance();
        const std::string playerId = prefs.getString(pref::kRegId);
        if (sub == "top") {
            const std::int32_t limit = l.words.size() > 3 ? integer(l.words[3]) : 5;
            auto promise = service.getLeaderboard(playerId, l.words[2], limit);
            // Shared with the handlers, which may outlive this command.
            auto board = std::make_shared<GetLeaderboardResponse>();
            auto error = std::make_shared<std::optional<NetError>>();
            promise.then([board](const GetLeaderboardResponse& r) { *board = r; },
                         [error](const std::optional<NetError>& e) { *error = e; });
            waitFor(engine_, promise, "the leaderboard query");
            if (promise.resolved())
                out_ << "{\"leaderboard\":" << toJson(*board) << "}\n" << std::flush;
            else
                out_ << "{\"leaderboard\":null,\"error\":" << jsonLine(errorText(*error)) << "}\n"
                     << std::flush;
        } else if (sub == "rename") {
            auto promise = service.updatePlayerName(playerId, l.rest(2));
            auto error = std::make_shared<std::optional<NetError>>();
            promise.fail([error](const std::optional<NetError>& e) { *error = e; });
            waitFor(engine_, promise, "the rename");
            if (promise.resolved())
                emit({{"rename", "Success"}});
            else
                out_ << "{\"rename\":\"Fail\",\"error\":" << jsonLine(errorText(*error)) << "}\n"
                     << std::flush;
        } else if (sub == "post") {
            // An endless run's result as the race posts it: the stored
            // player's id and name, a location and a distance.
            need(l, 4, "leaderboard post LOCATION KM");
            const PlayerScoreDTO score{playerId, prefs.getString(pref::kPlayerName), l.words[2],
                                       static_cast<float>(number(l.words[3]))};
            auto promise = service.setPlayerScore(score);
            auto error = std::make_shared<std::optional<NetError>>();
            promise.fail([error](const std::optional<NetError>& e) { *error = e; });
            waitFor(engine_, promise, "the score post");
            if (promise.resolved())
                emit({{"post", "Success"}});
            else
                out_ << "{\"post\":\"Fail\",\"error\":" << jsonLine(errorText(*error)) << "}\n" << std::flush;
        } else {
            fail("unknown leaderboard command '" + sub + "'");
        }
        return;
    }
    if (cmd == "push") {
        // The local push service: the answer its permission dialog gets,
        // whether the window draws its dialogs, a notification reaching the
        // device and the player opening one. Each waits for the service, so
        // the game has what it says by the next frame.
        need(l, 2, "push answer yes|no | dialogs on|off | notify TITLE [/ BODY] | open [ID] | settle");
        DesktopPush& push = engine_.pushService();
        if (sub == "settle") {
            // Only the wait below: what the game asked of the service is done.
        } else if (sub == "answer") {
            need(l, 3, "push answer yes|no");
            if (l.words[2] != "yes" && l.words[2] != "no") fail("push answer takes yes or no");
            push.answerPermission(l.words[2] == "yes");
        } else if (sub == "dialogs") {
            need(l, 3, "push dialogs on|off");
            if (l.words[2] != "on" && l.words[2] != "off") fail("push dialogs takes on or off");
            push.setDialogsShown(l.words[2] == "on");
        } else if (sub == "notify") {
            need(l, 3, "push notify TITLE [/ BODY]");
            const std::string text = l.rest(2);
            const auto slash = text.find(" / ");
            PushNotification n;
            n.title = text.substr(0, slash);
            if (slash != std::string::npos) n.body = text.substr(slash + 3);
            push.receive(n);
        } else if (sub == "open") {
            push.waitIdle();
            const auto received = push.state().received;
            if (l.words.size() < 3 && received.empty()) fail("no notification has arrived");
            push.openNotification(l.words.size() > 2 ? l.words[2] : received.back());
        } else {
            fail("push takes answer, dialogs, notify, open or settle");
        }
        push.waitIdle();
        return;
    }
    if (cmd == "timescale") {
        need(l, 2, "timescale X");
        const auto scale = static_cast<float>(number(l.words[1]));
        if (!std::isfinite(scale)) fail("'" + l.words[1] + "' is too large for a time scale");
        engine_.time().setTimeScale(scale);
        return;
    }
    if (cmd == "autopilot") {
        need(l, 2, "autopilot on|off|ram");
        Autopilot* pilot = raceComponent<Autopilot>(engine_);
        if (!pilot) fail("no race is running (no autopilot on \"Scripts\")");
        if (sub == "on" || sub == "ram") {
            pilot->on = true;
            pilot->style = sub == "on" ? Autopilot::Style::Race : Autopilot::Style::Ram;
        } else if (sub == "off") {
            pilot->on = false;
            engine_.controls() = {};
        } else {
            fail("autopilot takes on, off or ram");
        }
        return;
    }
    if (cmd == "input") {
        need(l, 3, "input steer|throttle|brake X");
        const float v = static_cast<float>(number(l.words[2]));
        PlayerControls& c = engine_.controls();
        if (sub == "steer")
            c.steer = v;
        else if (sub == "throttle")
            c.throttle = v;
        else if (sub == "brake")
            c.brake = v;
        else
            fail("input takes steer, throttle or brake");
        c.clamp();
        return;
    }
    if (cmd == "turn" || cmd == "place") {
        // Moves the player's car, leaving it at rest: `turn` faces it back
        // the way it came (to drive against the traffic), `place N` puts it
        // on waypoint N of the main road, facing along the road.
        LevelManager* rules = raceComponent<LevelManager>(engine_);
        if (!rules || !rules->player) fail("no race is running (no player car)");
        auto* car = rules->player->getComponent<CarController>();
        if (!car) fail("the player has no car");
        const Transform& t = rules->player->transform();
        if (cmd == "turn") {
            car->placeAt(t.position(), Quaternion::lookRotation(-flat(t.forward()).normalized()));
        } else {
            need(l, 2, "place WAYPOINT");
            const WaypointContainer* road =
                rules->trafficGenerator ? rules->trafficGenerator->waypointsContainer : nullptr;
            if (!road || road->waypoints.empty()) fail("the race has no main road");
            const auto n = static_cast<std::int32_t>(road->waypoints.size());
            const std::int32_t w = integer(sub);
            if (w < 0 || w >= n) fail("the main road's waypoints are 0 to " + std::to_string(n - 1));
            const Vector3 at = road->waypoints[static_cast<std::size_t>(w)]->transform().position();
            const Vector3 next =
                road->waypoints[static_cast<std::size_t>((w + 1) % n)]->transform().position();
            car->placeAt(at + Vector3{0.0f, 0.5f, 0.0f},
                         Quaternion::lookRotation(flat(next - at).normalized()));
        }
        return;
    }
    if (cmd == "ad") {
        // The local ad network: how loads end from now on, and the player's
        // side of the ad on screen. The events follow in the next frames.
        need(l, 2, "ad fill|fail|watch|close");
        LocalAdNetwork& ads = engine_.adNetwork();
        if (sub == "fill" || sub == "fail") {
            ads.setFill(sub == "fill");
        } else if (sub == "watch" || sub == "close") {
            if (!(sub == "watch" ? ads.watchToEnd() : ads.closeShowing())) fail("no ad is on screen");
        } else {
            fail("ad takes fill, fail, watch or close");
        }
        return;
    }
    if (cmd == "press") {
        need(l, 2, "press PATH");
        GameObject& o = object(l.words[1]);
        // A tile or panel is pressed where its button is.
        Button* b = o.getComponentInChildren<Button>();
        if (!b) fail("object '" + l.words[1] + "' is not a button and holds none");
        if (!b->gameObject().activeInHierarchy())
            fail("button '" + b->gameObject().path() + "' is not active");
        if (!b->interactable) fail("button '" + b->gameObject().path() + "' is not clickable");
        b->press();
        return;
    }
    if (cmd == "type") {
        // As a player types: the field is focused, emptied, given the text
        // and left (the edit ends as a tap elsewhere ends it).
        need(l, 2, "type PATH TEXT");
        GameObject& o = object(l.words[1]);
        InputField* f = o.getComponentInChildren<InputField>();
        if (!f) fail("object '" + l.words[1] + "' is not an input field and holds none");
        if (!f->gameObject().activeInHierarchy()) fail("input field '" + l.words[1] + "' is not active");
        if (!f->interactable) fail("input field '" + l.words[1] + "' does not take typing");
        f->focus();
        while (!f->text().empty()) f->backspace();
        f->type(l.rest(2));
        f->endEdit();
        return;
    }
    if (cmd == "dump") {
        need(l, 2, "dump prefs|log|state|race|traffic|popup|ad|menu|memory|text PATH|active PATH");
        if (sub == "prefs") {
            json values = json::object();
            for (const auto& [k, v] : prefs.values()) values[k] = valueJson(v);
            emit({{"prefs", values}});
        } else if (sub == "log") {
            json lines = json::array();
            for (const auto& e : engine_.log().takeNew()) lines.push_back(e.message);
            emit({{"log", lines}});
        } else if (sub == "ad") {
            const LocalAdNetwork& ads = engine_.adNetwork();
            emit({{"ad",
                   {{"loaded", ads.anyLoaded()},
                    {"showing", ads.showing().has_value()},
                    {"fill", ads.settings().fill},
                    {"events", ads.events()}}}});
        } else if (sub == "state") {
            Scene* s = engine_.scenes().activeScene();
            emit({{"scene", s ? json(s->name()) : json(nullptr)},
                  {"time_scale", engine_.time().timeScale()},
                  {"game_time", engine_.time().time()},
                  {"active_maps", activeMaps(engine_)}});
        } else if (sub == "text") {
            need(l, 3, "dump text PATH");
            Text& t = textOf(l.words[2]);
            emit({{"text", l.words[2]},
                  {"value", t.text()},
                  {"active", t.gameObject().activeInHierarchy()},
                  {"color", {t.color.r, t.color.g, t.color.b, t.color.a}}});
        } else if (sub == "push") {
            const DesktopPush::State p = engine_.pushService().state();
            emit({{"push",
                   {{"initialized", p.initialized},
                    {"app_id", p.appId},
                    {"push_id", p.pushId},
                    {"permission", DesktopPush::name(p.permission)},
                    {"asking", p.asking},
                    {"in_focus", DesktopPush::name(p.inFocus)},
                    {"calls", p.calls},
                    {"shown", p.shown}}}});
        } else if (sub == "race") {
            const auto race = raceState(engine_);
            if (!race) fail("no race is running (no LevelManager on \"Scripts\")");
            out_ << *race << "\n" << std::flush;
        } else if (sub == "popup") {
            const auto popup = popupState(engine_);
            if (!popup) fail("no race scene is running (no \"PopupCanvas\")");
            out_ << *popup << "\n" << std::flush;
        } else if (sub == "traffic") {
            const auto traffic = trafficState(engine_);
            if (!traffic) fail("no race is running (no TrafficGenerator on \"Scripts\")");
            out_ << *traffic << "\n" << std::flush;
        } else if (sub == "menu") {
            const CharacterSelectSceneScript* menu =
                engine_.scenes().activeScene()
                    ? engine_.scenes().activeScene()->findObjectOfType<CharacterSelectSceneScript>()
                    : nullptr;
            if (!menu) fail("the menu is not running (no CharacterSelectSceneScript)");
            // In the order the fields are documented, not sorted.
            out_ << "{\"menu\":{\"screen\":" << jsonLine(menu->screenName())
                 << ",\"overlays\":" << jsonLine(menu->overlayNames()) << ",\"index\":" << menu->index
                 << ",\"car\":" << jsonLine(menu->shownCarName()) << "}}\n"
                 << std::flush;
        } else if (sub == "memory") {
            const MemoryUse use = memoryUse();
            emit({{"memory", {{"rss_kib", use.residentKiB}, {"heap_bytes", use.heapBytes}}}});
        } else if (sub == "active") {
            need(l, 3, "dump active PATH");
            emit({{"active", l.words[2]}, {"value", object(l.words[2]).activeInHierarchy()}});
        } else {
            fail("unknown dump '" + sub + "'");
        }
        return;
    }
    if (cmd == "expect") {
        need(l, 3, "expect text|active|scene|pref|maps|race|log ...");
        if (sub == "text") {
            const std::string want = l.rest(3);
            const std::string got = textOf(l.words[2]).text();
            if (got != want)
                fail("text of '" + l.words[2] + "' is \"" + got + "\", expected \"" + want + "\"");
        } else if (sub == "active") {
            need(l, 4, "expect active PATH true|false");
            const bool want = l.words[3] == "true";
            if (!want && l.words[3] != "false") fail("expect active needs true or false");
            if (object(l.words[2]).activeInHierarchy() != want)
                fail("'" + l.words[2] + "' is " + (want ? "inactive" : "active"));
        } else if (sub == "scene") {
            const Scene* s = engine_.scenes().activeScene();
            const std::string got = s ? s->name() : "(none)";
            if (got != l.words[2]) fail("scene is " + got + ", expected " + l.words[2]);
        } else if (sub == "pref") {
            const std::string want = l.rest(3);
            const auto it = prefs.values().find(l.words[2]);
            const std::string got = it == prefs.values().end() ? "(absent)" : valueText(it->second);
            if (got != want) fail("pref " + l.words[2] + " is " + got + ", expected " + want);
        } else if (sub == "race") {
            // expect race FIELD OP VALUE, OP one of = < >; FIELD may be a
            // path into the race dump ("player/speed").
            need(l, 5, "expect race FIELD =|<|> VALUE");
            const auto race = raceState(engine_);
            if (!race) fail("no race is running");
            json value = json::parse(*race)["race"];
            std::istringstream path(l.words[2]);
            for (std::string part; std::getline(path, part, '/');) {
                if (!value.is_object() || !value.contains(part))
                    fail("the race has no field '" + l.words[2] + "'");
                value = value[part];
            }
            const std::string& op = l.words[3];
            const std::string want = l.rest(4);
            bool holds = false;
            if (value.is_number()) {
                const double got = value.get<double>();
                const double w = number(want);
                holds = op == "=" ? got == w : (op == "<" ? got < w : (op == ">" ? got > w : false));
            } else if (op == "=") {
                holds = (value.is_string() ? value.get<std::string>() : jsonLine(value)) == want;
            } else {
                fail("'" + l.words[2] + "' is not a number");
            }
            if (!holds)
                fail("race " + l.words[2] + " is " + jsonLine(value) + ", expected " + op + " " + want);
        } else if (sub == "maps") {
            scene();  // fails when no scene is loaded
            std::string got;
            for (const auto& name : activeMaps(engine_)) got += (got.empty() ? "" : " ") + name;
            const std::string want = l.rest(2) == "none" ? "" : l.rest(2);
            if (got != want) fail("active maps are \"" + got + "\", expected \"" + want + "\"");
        } else if (sub == "log") {
            const std::string want = l.rest(2);
            if (!engine_.log().contains(want)) fail("the log has no line \"" + want + "\"");
        } else {
            fail("unknown expectation '" + sub + "'");
        }
        return;
    }
    fail("unknown command '" + cmd + "'");
}

int runScriptFile(Engine& engine, const std::string& path, std::ostream& out, std::ostream& err) {
    Console console(engine, out, err);
    if (path == "-") return console.run(std::cin);
    std::ifstream in(path);
    if (!in) {
        err << "error: cannot open script " << path << "\n";
        return 1;
    }
    return console.run(in);
}

}  // namespace ot
