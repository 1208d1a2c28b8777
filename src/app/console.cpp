/*
 * Runs a text script against the engine, one command per line. Console::execute cuts off the
 * comment, splits the line into words, finds the row in the command table, checks the word count
 * and calls the row's handler with a ConsoleCall. Handlers act on the engine, often by running
 * frames, and print their answers as JSON lines. Any of them stops the script by throwing through
 * fail; Console::run catches that, reports the line and returns 1. The same table feeds the help
 * command and the usage messages, so a command is described in one place.
 */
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

using nlohmann::json;

namespace {

// Marked noreturn so that functions with a result may end in a call to it. The exception travels
// up to Console::run, which ends the script there.
[[noreturn]] void fail(const std::string& message) { throw std::runtime_error(message); }

}  // namespace

// One line being run: its words, and the engine it runs on.
struct ConsoleCall {
    Engine& engine;
    std::ostream& out;
    std::string raw;
    // Split at blanks, the command itself first, so "wait 3" has two words and the 3 is words[1].
    std::vector<std::string> words;

    // The text after the first `n` words, trimmed, quotes removed.
    [[nodiscard]] std::string rest(std::size_t n) const {
        std::istringstream in(raw);
        std::string w;
        // Skips words by extraction and then takes the remainder of the raw line, so blanks inside
        // the text survive, which joining the split words would not manage. With fewer than n
        // words the stream fails and the result is empty.
        for (std::size_t i = 0; i < n; ++i) in >> w;
        std::string r;
        std::getline(in, r);
        const auto b = r.find_first_not_of(" \t");
        if (b == std::string::npos) return "";
        // Also trims a carriage return, so scripts with Windows line ends give the same text.
        r = r.substr(b, r.find_last_not_of(" \t\r") - b + 1);
        // Removes one outer pair of quotes, after trimming. Quoting is thus the way to keep blanks
        // at the ends: "  a " in quotes stays as written. A single quote character alone is left
        // in place.
        if (r.size() >= 2 && r.front() == '"' && r.back() == '"') r = r.substr(1, r.size() - 2);
        return r;
    }

    // Counts all words, including the command and its sub-command. Handlers index words directly,
    // so this check, or the group's, has to come first.
    void need(std::size_t n, std::string_view form) const {
        if (words.size() < n) fail("usage: " + std::string(form));
    }

    [[nodiscard]] Scene& scene() const {
        Scene* s = engine.scenes().activeScene();
        if (!s) fail("no scene is loaded");
        return *s;
    }
    // Looks the path up afresh in the active scene on every call. Don't keep the reference across
    // frames, as a scene change may end the object's life.
    [[nodiscard]] GameObject& object(const std::string& path) const {
        GameObject* o = scene().findByPath(path);
        if (!o) fail("no object '" + path + "' in scene " + scene().name());
        return *o;
    }
    // The text must sit on the object itself; children are not searched, unlike in press and type.
    [[nodiscard]] Text& textOf(const std::string& path) const {
        Text* t = object(path).getComponent<Text>();
        if (!t) fail("object '" + path + "' has no text");
        return *t;
    }
    // Flushed line by line so that a program reading through a pipe sees each answer at once.
    // Objects built as json come out with their keys sorted; use print when the order matters.
    void emit(const json& j) const { out << jsonLine(j) << "\n" << std::flush; }
    void print(const std::string& line) const { out << line << "\n" << std::flush; }
};

namespace {

// The longest wait a run of frames can count: whole frames of 1/60 s in 32 bits.
constexpr double kMaxFrames = 2147483647.0;
// The same limit in whole seconds, 35791394, used in the error messages only.
constexpr long long kMaxSeconds = 2147483647LL / 60;
constexpr double kFrame = Console::kFrame;

// Takes the whole word or nothing: stod reads "3x" as 3 with one character used, and the length
// check then refuses it. Infinity and NaN are refused too, so callers can divide and compare
// without checking again.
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

// Reads into 64 bits first and then checks the range, so 3000000000 is refused instead of
// wrapping. "1.5" stops at the point and fails the length check.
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

// A float is widened to a double that holds its exact value, so a stored 0.1 is really about
// 0.100000001 here.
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

// Text comes back bare, without JSON quotes, because expect pref compares it with words whose
// quotes were removed. Numbers take their JSON form.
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

// A rejection may carry no error at all, hence the fallback wording.
std::string errorText(const std::optional<NetError>& error) {
    return error ? error->message : "rejected without an error";
}

// Runs frames in real time until `promise` settles; fails when it has not
// within the leaderboard's wait.
template <class T>
void waitFor(Engine& engine, const Promise<T>& promise, const char* what) {
    // A rejected promise also ends the wait normally. Callers must check promise.resolved()
    // afterwards; only running out of time stops the script here.
    if (!runFramesInRealTimeUntil(
            engine, [&] { return !promise.pending(); }, kLeaderboardWaitSeconds, kFrame))
        fail(std::string(what) + " did not settle within " + std::to_string(int(kLeaderboardWaitSeconds)) +
             " s");
}

// The stored preferences.

void prefGet(ConsoleCall& c) {
    // A key that is not stored is an answer, not an error: type and value are printed as null.
    const std::string& key = c.words[2];
    const auto& values = c.engine.prefs().values();
    const auto it = values.find(key);
    if (it == values.end())
        c.emit({{"pref", key}, {"type", nullptr}, {"value", nullptr}});
    else
        c.emit({{"pref", key}, {"type", typeName(it->second)}, {"value", valueJson(it->second)}});
}

// Called after each set command, so a store that cannot be written stops the script at the line
// that changed it.
void savePrefs(ConsoleCall& c) {
    if (!c.engine.prefs().save()) fail("the preferences could not be saved");
}

void prefSetInt(ConsoleCall& c) {
    c.engine.prefs().setInt(c.words[2], integer(c.words[3]));
    savePrefs(c);
}

void prefSetFloat(ConsoleCall& c) {
    c.engine.prefs().setFloat(c.words[2], static_cast<float>(number(c.words[3])));
    savePrefs(c);
}

void prefSetText(ConsoleCall& c) {
    // Takes the rest of the line so that the text may hold blanks. With nothing after the key it
    // stores an empty text, which is why the table asks for no fourth word.
    c.engine.prefs().setString(c.words[2], c.rest(3));
    savePrefs(c);
}

// Scenes and time.

void sceneLoad(ConsoleCall& c) {
    const std::string& name = c.words[2];
    // Checked first so that a misspelt name stops the script here with a clear message.
    if (!c.engine.scenes().isRegistered(name)) fail("no scene named '" + name + "'");
    c.engine.scenes().loadScene(name);
    c.engine.frame(kFrame);
}

void wait(ConsoleCall& c) {
    const double seconds = number(c.words[1]);
    if (seconds < 0) fail("wait needs a non-negative time");
    // Keeps the rounded frame count within an int for the cast below.
    if (seconds / kFrame > kMaxFrames) fail("wait needs at most " + std::to_string(kMaxSeconds) + " s");
    // Rounds to the nearest whole frame: 0.5 s is 30 frames, 0.01 s is 0.6 and becomes 1, and
    // 0.005 s is 0.3 and becomes none.
    c.engine.runFrames(static_cast<int>(std::llround(seconds / kFrame)), kFrame);
}

void frames(ConsoleCall& c) {
    const std::int32_t n = integer(c.words[1]);
    if (n < 0) fail("frames needs a non-negative count");
    c.engine.runFrames(n, kFrame);
}

void untilScene(ConsoleCall& c) {
    const std::string& name = c.words[2];
    const double limit = number(c.words[3]);
    if (limit / kFrame > kMaxFrames) fail("until needs at most " + std::to_string(kMaxSeconds) + " s");
    // Asks the engine again on each call, since the active scene can change with any frame and may
    // be absent.
    auto arrived = [&] {
        const Scene* s = c.engine.scenes().activeScene();
        return s && s->name() == name;
    };
    const auto frames = static_cast<long long>(std::llround(limit / kFrame));
    for (long long i = 0; i < frames; ++i) {
        // Looked at before each frame, so a scene that is already there costs no frame. The check
        // after the loop covers the last frame run.
        if (arrived()) return;
        c.engine.frame(kFrame);
    }
    if (!arrived()) fail("scene " + name + " did not come within " + c.words[3] + " s");
}

void settle(ConsoleCall& c) {
    const double limit = number(c.words[1]);
    if (limit < 0) fail("settle needs a non-negative time");
    // Real time matters because the answers come from outside the game; wait would rush through
    // its frames without giving the requests time to finish.
    if (!settleRequests(c.engine, limit, kFrame))
        fail(std::to_string(c.engine.http().inFlight()) + " request(s) still in flight after " + c.words[1] +
             " s");
}

void timescale(ConsoleCall& c) {
    const auto scale = static_cast<float>(number(c.words[1]));
    // Checked again after narrowing: 1e39 is a finite double but lies beyond the range of a float.
    if (!std::isfinite(scale)) fail("'" + c.words[1] + "' is too large for a time scale");
    c.engine.time().setTimeScale(scale);
}

// The leaderboard. Each asks as the stored player ("regId") and waits in
// real time for the answer; the outcome is printed, a failure does not stop
// the run.

void leaderboardTop(ConsoleCall& c) {
    // An empty id is passed on as it is; whether the query works is then told by the promise.
    const std::string playerId = c.engine.prefs().getString(pref::kRegId);
    const std::int32_t limit = c.words.size() > 3 ? integer(c.words[3]) : 5;
    auto promise = LeaderboardService::getInstance(c.engine).getLeaderboard(playerId, c.words[2], limit);
    // Shared with the handlers, which may outlive this command.
    auto board = std::make_shared<GetLeaderboardResponse>();
    auto error = std::make_shared<std::optional<NetError>>();
    promise.then([board](const GetLeaderboardResponse& r) { *board = r; },
                 [error](const std::optional<NetError>& e) { *error = e; });
    waitFor(c.engine, promise, "the leaderboard query");
    // Safe to read the shared result only now: the handlers have filled it once the promise has
    // settled.
    if (promise.resolved())
        c.print("{\"leaderboard\":" + toJson(*board) + "}");
    else
        c.print("{\"leaderboard\":null,\"error\":" + jsonLine(errorText(*error)) + "}");
}

// Waits for a write to the leaderboard and prints {"KEY":"Success"}, or
// "Fail" with the error.
void printWriteOutcome(ConsoleCall& c, VoidPromise promise, const char* key, const char* what) {
    // Shared with the handler for the same reason as in leaderboardTop: after a timeout this
    // function is left by an exception while the promise may still be pending.
    auto error = std::make_shared<std::optional<NetError>>();
    promise.fail([error](const std::optional<NetError>& e) { *error = e; });
    waitFor(c.engine, promise, what);
    if (promise.resolved())
        c.emit({{key, "Success"}});
    else
        c.print(std::string("{\"") + key + "\":\"Fail\",\"error\":" + jsonLine(errorText(*error)) + "}");
}

void leaderboardRename(ConsoleCall& c) {
    // The name is the rest of the line, so it may hold blanks. The stored player name is not
    // written here.
    const std::string playerId = c.engine.prefs().getString(pref::kRegId);
    printWriteOutcome(c, LeaderboardService::getInstance(c.engine).updatePlayerName(playerId, c.rest(2)), "rename",
                      "the rename");
}

// An endless run's result as the race posts it: the stored player's id and
// name, a location and a distance.
void leaderboardPost(ConsoleCall& c) {
    PreferenceStore& prefs = c.engine.prefs();
    // The location is a single word and is passed on unchecked.
    const PlayerScoreDTO score{prefs.getString(pref::kRegId), prefs.getString(pref::kPlayerName), c.words[2],
                               static_cast<float>(number(c.words[3]))};
    printWriteOutcome(c, LeaderboardService::getInstance(c.engine).setPlayerScore(score), "post", "the score post");
}

// The local push service: the answer its permission dialog gets, whether
// the window draws its dialogs, a notification reaching the device and the
// player opening one. Each waits for the service, so the game has what it
// says by the next frame.

void pushAnswer(ConsoleCall& c) {
    if (c.words[2] != "yes" && c.words[2] != "no") fail("push answer takes yes or no");
    // The answer is queued with the service, and waitIdle lets it take effect before the next
    // script line runs.
    c.engine.pushService().answerPermission(c.words[2] == "yes");
    c.engine.pushService().waitIdle();
}

void pushDialogs(ConsoleCall& c) {
    if (c.words[2] != "on" && c.words[2] != "off") fail("push dialogs takes on or off");
    c.engine.pushService().setDialogsShown(c.words[2] == "on");
    c.engine.pushService().waitIdle();
}

void pushNotify(ConsoleCall& c) {
    const std::string text = c.rest(2);
    const auto slash = text.find(" / ");
    PushNotification n;
    // Splits at the first slash with a blank on each side: "Hello / See you" gives the title
    // "Hello" and the body "See you". In "1/2 done" there is none, so find returns npos and the
    // whole text is the title.
    n.title = text.substr(0, slash);
    if (slash != std::string::npos) n.body = text.substr(slash + 3);
    c.engine.pushService().receive(n);
    c.engine.pushService().waitIdle();
}

void pushOpen(ConsoleCall& c) {
    DesktopPush& push = c.engine.pushService();
    // Waits before looking, so that a notification still on its way is counted when the latest one
    // is chosen.
    push.waitIdle();
    const auto received = push.state().received;
    if (c.words.size() < 3 && received.empty()) fail("no notification has arrived");
    // An ID from the script is handed over without checking it against the received ones; without
    // an ID the list is known not to be empty.
    push.openNotification(c.words.size() > 2 ? c.words[2] : received.back());
    push.waitIdle();
}

void pushSettle(ConsoleCall& c) { c.engine.pushService().waitIdle(); }

// The player's car.

void autopilot(ConsoleCall& c) {
    Autopilot* pilot = raceComponent<Autopilot>(c.engine);
    if (!pilot) fail("no race is running (no autopilot on \"Scripts\")");
    const std::string mode = c.words[1];
    if (mode == "on" || mode == "ram") {
        // Turning it on also sets the style, so "on" after "ram" goes back to normal driving.
        pilot->on = true;
        pilot->style = mode == "on" ? Autopilot::Style::Race : Autopilot::Style::Ram;
    } else if (mode == "off") {
        pilot->on = false;
        // Clears the shared controls as well; otherwise the pilot's last steering and pedals would
        // stay held after it lets go.
        c.engine.controls() = {};
    } else {
        fail("autopilot takes on, off or ram");
    }
}

void input(ConsoleCall& c) {
    const float v = static_cast<float>(number(c.words[2]));
    PlayerControls& controls = c.engine.controls();
    const std::string& control = c.words[1];
    if (control == "steer")
        controls.steer = v;
    else if (control == "throttle")
        controls.throttle = v;
    else if (control == "brake")
        controls.brake = v;
    else
        fail("input takes steer, throttle or brake");
    // Called after the assignment, so a value out of range is brought back into it instead of
    // being refused.
    controls.clamp();
}

// Hands back the rules through the parameter as well. When it returns, rules and rules->player are
// both non-null, which turn and place rely on.
CarController& playerCar(ConsoleCall& c, LevelManager*& rules) {
    rules = raceComponent<LevelManager>(c.engine);
    if (!rules || !rules->player) fail("no race is running (no player car)");
    auto* car = rules->player->getComponent<CarController>();
    if (!car) fail("the player has no car");
    return *car;
}

// Faces the car back the way it came (to drive against the traffic), at rest.
void turn(ConsoleCall& c) {
    LevelManager* rules = nullptr;
    CarController& car = playerCar(c, rules);
    const Transform& t = rules->player->transform();
    // The new rotation is built from the reversed heading alone rather than by turning the old
    // one, so the car's roll is not carried over.
    car.placeAt(t.position(), Quaternion::lookRotation(-flat(t.forward()).normalized()));
}

// Puts the car on waypoint N of the main road, facing along the road, at rest.
void place(ConsoleCall& c) {
    LevelManager* rules = nullptr;
    CarController& car = playerCar(c, rules);
    // The table sets no minimum for this command, so the count is checked here, before words[1] is
    // read. A missing race is therefore reported ahead of a missing argument.
    c.need(2, "place WAYPOINT");
    const WaypointContainer* road =
        rules->trafficGenerator ? rules->trafficGenerator->waypointsContainer : nullptr;
    if (!road || road->waypoints.empty()) fail("the race has no main road");
    const auto n = static_cast<std::int32_t>(road->waypoints.size());
    const std::int32_t w = integer(c.words[1]);
    if (w < 0 || w >= n) fail("the main road's waypoints are 0 to " + std::to_string(n - 1));
    const Vector3 at = road->waypoints[static_cast<std::size_t>(w)]->transform().position();
    // The road is a loop: with 40 waypoints, the one after 39 is 0, so the last waypoint has a
    // direction too.
    const Vector3 next = road->waypoints[static_cast<std::size_t>((w + 1) % n)]->transform().position();
    // Starts half a unit above the waypoint, and takes the heading from this waypoint to the next.
    car.placeAt(at + Vector3{0.0f, 0.5f, 0.0f}, Quaternion::lookRotation(flat(next - at).normalized()));
}

// The local ad network: how loads end from now on, and the player's side of
// the ad on screen. The events follow in the next frames.

void adFill(ConsoleCall& c) { c.engine.adNetwork().setFill(c.words[1] == "fill"); }

// Serves both "ad watch" and "ad close", telling them apart by the second word, as adFill does for
// fill and fail. Both calls return false when there is no ad to act on.
void adWatch(ConsoleCall& c) {
    LocalAdNetwork& ads = c.engine.adNetwork();
    if (!(c.words[1] == "watch" ? ads.watchToEnd() : ads.closeShowing())) fail("no ad is on screen");
}

// The interface, as a player uses it.

void press(ConsoleCall& c) {
    GameObject& o = c.object(c.words[1]);
    // A tile or panel is pressed where its button is.
    Button* b = o.getComponentInChildren<Button>();
    if (!b) fail("object '" + c.words[1] + "' is not a button and holds none");
    // The hierarchy is what counts: a button that is on but lies inside a hidden panel is refused,
    // as no player could reach it. This and the next check exist because the script calls press
    // directly, without a pointer.
    if (!b->gameObject().activeInHierarchy()) fail("button '" + b->gameObject().path() + "' is not active");
    if (!b->interactable) fail("button '" + b->gameObject().path() + "' is not clickable");
    b->press();
}

// As a player types: the field is focused, emptied, given the text and left
// (the edit ends as a tap elsewhere ends it).
void type(ConsoleCall& c) {
    GameObject& o = c.object(c.words[1]);
    InputField* f = o.getComponentInChildren<InputField>();
    if (!f) fail("object '" + c.words[1] + "' is not an input field and holds none");
    if (!f->gameObject().activeInHierarchy()) fail("input field '" + c.words[1] + "' is not active");
    if (!f->interactable) fail("input field '" + c.words[1] + "' does not take typing");
    // Focus comes first, then the old text is removed by backspaces, so the edit goes through the
    // same calls as typing. With no text after the path the field is simply left empty.
    f->focus();
    while (!f->text().empty()) f->backspace();
    f->type(c.rest(2));
    f->endEdit();
}

// Dumps.

void dumpPrefs(ConsoleCall& c) {
    // Made an object from the start, so an empty store prints {} and not null.
    json values = json::object();
    for (const auto& [k, v] : c.engine.prefs().values()) values[k] = valueJson(v);
    c.emit({{"prefs", values}});
}

void dumpLog(ConsoleCall& c) {
    // Made an array from the start, so a log with nothing new prints [].
    json lines = json::array();
    // Taking the lines marks them as read, so two dumps in a row do not repeat each other.
    for (const auto& e : c.engine.log().takeNew()) lines.push_back(e.message);
    c.emit({{"log", lines}});
}

void dumpState(ConsoleCall& c) {
    // Having no scene is not an error here, unlike in the commands that go through
    // ConsoleCall::scene; the name is then null.
    Scene* s = c.engine.scenes().activeScene();
    c.emit({{"scene", s ? json(s->name()) : json(nullptr)},
            {"time_scale", c.engine.time().timeScale()},
            {"game_time", c.engine.time().time()},
            {"active_maps", activeMaps(c.engine)}});
}

void dumpText(ConsoleCall& c) {
    Text& t = c.textOf(c.words[2]);
    // The value is printed even when the text is hidden; "active" tells the two cases apart.
    c.emit({{"text", c.words[2]},
            {"value", t.text()},
            {"active", t.gameObject().activeInHierarchy()},
            {"color", {t.color.r, t.color.g, t.color.b, t.color.a}}});
}

void dumpActive(ConsoleCall& c) {
    c.emit({{"active", c.words[2]}, {"value", c.object(c.words[2]).activeInHierarchy()}});
}

void dumpRace(ConsoleCall& c) {
    // The report arrives as a finished JSON line, or as nothing outside a race. It is printed as
    // it stands, which keeps its order of fields. dumpTraffic and dumpPopup work the same way.
    const auto race = raceState(c.engine);
    if (!race) fail("no race is running (no LevelManager on \"Scripts\")");
    c.print(*race);
}

void dumpTraffic(ConsoleCall& c) {
    const auto traffic = trafficState(c.engine);
    if (!traffic) fail("no race is running (no TrafficGenerator on \"Scripts\")");
    c.print(*traffic);
}

void dumpPopup(ConsoleCall& c) {
    const auto popup = popupState(c.engine);
    if (!popup) fail("no race scene is running (no \"PopupCanvas\")");
    c.print(*popup);
}

void dumpMenu(ConsoleCall& c) {
    const Scene* scene = c.engine.scenes().activeScene();
    const CharacterSelectSceneScript* menu =
        scene ? scene->findObjectOfType<CharacterSelectSceneScript>() : nullptr;
    if (!menu) fail("the menu is not running (no CharacterSelectSceneScript)");
    // In the order the fields are documented, not sorted.
    c.print("{\"menu\":{\"screen\":" + jsonLine(menu->screenName()) +
            ",\"overlays\":" + jsonLine(menu->overlayNames()) + ",\"index\":" + std::to_string(menu->index) +
            ",\"car\":" + jsonLine(menu->shownCarName()) + "}}");
}

void dumpMemory(ConsoleCall& c) {
    const MemoryUse use = memoryUse();
    c.emit({{"memory", {{"rss_kib", use.residentKiB}, {"heap_bytes", use.heapBytes}}}});
}

void dumpAd(ConsoleCall& c) {
    // The "showing" field tells only whether an ad is up, not which one.
    const LocalAdNetwork& ads = c.engine.adNetwork();
    c.emit({{"ad",
             {{"loaded", ads.anyLoaded()},
              {"showing", ads.showing().has_value()},
              {"fill", ads.settings().fill},
              {"events", ads.events()}}}});
}

void dumpPush(ConsoleCall& c) {
    // A copy of the state, so all fields belong to the same moment. It does not wait for the
    // service: run push settle first when the game has just asked for something.
    const DesktopPush::State p = c.engine.pushService().state();
    c.emit({{"push",
             {{"initialized", p.initialized},
              {"app_id", p.appId},
              {"push_id", p.pushId},
              {"permission", DesktopPush::name(p.permission)},
              {"asking", p.asking},
              {"in_focus", DesktopPush::name(p.inFocus)},
              {"calls", p.calls},
              {"shown", p.shown}}}});
}

// Expectations: each stops the run with an error when it does not hold.

void expectText(ConsoleCall& c) {
    // An empty text can be expected by writing nothing after the path. The comparison is exact,
    // including case and inner blanks.
    const std::string want = c.rest(3);
    const std::string got = c.textOf(c.words[2]).text();
    if (got != want) fail("text of '" + c.words[2] + "' is \"" + got + "\", expected \"" + want + "\"");
}

void expectActive(ConsoleCall& c) {
    const bool want = c.words[3] == "true";
    // Any other word is an error in the script, so it is refused before the object is looked up.
    if (!want && c.words[3] != "false") fail("expect active needs true or false");
    if (c.object(c.words[2]).activeInHierarchy() != want)
        fail("'" + c.words[2] + "' is " + (want ? "inactive" : "active"));
}

void expectScene(ConsoleCall& c) {
    const Scene* s = c.engine.scenes().activeScene();
    const std::string got = s ? s->name() : "(none)";
    if (got != c.words[2]) fail("scene is " + got + ", expected " + c.words[2]);
}

void expectPref(ConsoleCall& c) {
    const std::string want = c.rest(3);
    const auto& values = c.engine.prefs().values();
    const auto it = values.find(c.words[2]);
    // "expect pref KEY (absent)" therefore checks that a key is not stored. Other values are
    // compared as text, so the number 5 matches "5" whatever its type.
    const std::string got = it == values.end() ? "(absent)" : valueText(it->second);
    if (got != want) fail("pref " + c.words[2] + " is " + got + ", expected " + want);
}

void expectMaps(ConsoleCall& c) {
    (void)c.scene();  // fails when no scene is loaded
    std::string got;
    // Joins the names with single blanks in the loader's order, and the script has to list them in
    // that same order and form.
    for (const auto& name : activeMaps(c.engine)) got += (got.empty() ? "" : " ") + name;
    const std::string want = c.rest(2) == "none" ? "" : c.rest(2);
    if (got != want) fail("active maps are \"" + got + "\", expected \"" + want + "\"");
}

// FIELD may be a path into the race dump ("player/speed").
void expectRace(ConsoleCall& c) {
    const auto race = raceState(c.engine);
    if (!race) fail("no race is running");
    const std::string& field = c.words[2];
    // Parses the very line that dump race prints, so both commands know the same fields and a new
    // one needs no change here.
    json value = json::parse(*race)["race"];
    std::istringstream path(field);
    // Goes one level down per part: "player/speed" first selects the player object, then its
    // speed. A part below a plain value fails, as that is no object.
    for (std::string part; std::getline(path, part, '/');) {
        if (!value.is_object() || !value.contains(part)) fail("the race has no field '" + field + "'");
        // Works although the right side lies inside the left: the library's assignment takes its
        // argument by value, so the child is copied before the parent is replaced.
        value = value[part];
    }
    const std::string& op = c.words[3];
    const std::string want = c.rest(4);
    bool holds = false;
    if (value.is_number()) {
        const double got = value.get<double>();
        const double w = number(want);
        // Equality is exact, with no tolerance, so "=" suits counters and "<" or ">" suits
        // measured values. Any other operator never holds and ends in the failure below.
        holds = op == "=" ? got == w : (op == "<" ? got < w : (op == ">" ? got > w : false));
    } else if (op == "=") {
        // Text is compared bare, other values by their JSON form, so a flag is expected as true or
        // false and a missing value as null.
        holds = (value.is_string() ? value.get<std::string>() : jsonLine(value)) == want;
    } else {
        fail("'" + field + "' is not a number");
    }
    if (!holds) fail("race " + field + " is " + jsonLine(value) + ", expected " + op + " " + want);
}

void expectLog(ConsoleCall& c) {
    const std::string want = c.rest(2);
    if (!c.engine.log().contains(want)) fail("the log has no line \"" + want + "\"");
}

// Declared ahead because the table below names it, while its body walks that table.
void help(ConsoleCall& c);

// The commands that take a sub-command ("dump race"): the fewest words a
// line of them has, the usage printed when it has fewer, and the error for
// a sub-command that is none of theirs: "unknown dump 'x'", or, when
// `unknown` is empty, "ad takes fill, fail, watch or close" listing them.
struct CommandGroup {
    std::string_view name;
    // Includes the group's own name. It must be at least 2, since commandOf reads the second word
    // once this check has passed.
    std::size_t words;
    std::string_view usage;
    std::string_view unknown;
};

// Each name here is the first word of rows in kCommands. A new sub-command belongs in the usage
// text as well; where the last field is empty, the error lists the rows by itself.
constexpr CommandGroup kGroups[] = {
    {"pref", 3, "pref set-int|set-float|set-text|get KEY [VALUE]", "unknown pref command"},
    {"scene", 3, "scene load NAME", "unknown scene command"},
    {"until", 4, "until scene NAME SECONDS", "unknown until condition"},
    {"leaderboard", 3,
     "leaderboard top LOCATION [LIMIT] | leaderboard rename NAME | leaderboard post LOCATION KM",
     "unknown leaderboard command"},
    {"ad", 2, "ad fill|fail|watch|close", ""},
    {"push", 2, "push answer yes|no | dialogs on|off | notify TITLE [/ BODY] | open [ID] | settle", ""},
    {"dump", 2, "dump prefs|log|state|race|traffic|popup|ad|menu|memory|text PATH|active PATH",
     "unknown dump"},
    {"expect", 3, "expect text|active|scene|pref|maps|race|log ...", "unknown expectation"},
};

// Each row holds the full name, its arguments, the help text, the fewest words of a line and the
// handler. The count includes the name, so "pref set-int KEY N" needs 4. A 0 adds no check of its
// own: the group's minimum is enough, the arguments are optional, or the handler checks them.
// Before giving a row 0, make sure that each word its handler reads is covered.
constexpr ConsoleCommand kCommands[] = {
    {"pref set-int", "KEY N", "store the whole number N under KEY and save the preferences", 4, prefSetInt},
    {"pref set-float", "KEY X", "store the number X under KEY and save", 4, prefSetFloat},
    {"pref set-text", "KEY TEXT", "store TEXT (the rest of the line, quotes removed) under KEY and save", 0,
     prefSetText},
    {"pref get", "KEY", "{\"pref\": KEY, \"type\": \"int\", \"float\", \"text\" or null, \"value\": ...}", 0,
     prefGet},
    {"dump prefs", "", "{\"prefs\": {KEY: VALUE, ...}}", 0, dumpPrefs},
    {"scene load", "NAME", "switch to the scene as the game does, and run one frame", 0, sceneLoad},
    {"until scene", "NAME SECONDS", "run frames until NAME is the scene; an error after SECONDS", 0,
     untilScene},
    {"wait", "SECONDS", "run frames of 1/60 s for SECONDS, whatever the time scale", 2, wait},
    {"frames", "N", "run N frames of 1/60 s", 2, frames},
    {"timescale", "X", "set the game clock's time scale", 2, timescale},
    {"press", "PATH",
     "press an active, clickable button; on an object that is none, the first button inside it", 2, press},
    {"type", "PATH TEXT", "replace an input field's text as a player types it (focus, erase, type, leave)", 2,
     type},
    {"dump menu", "",
     "{\"menu\": {\"screen\", \"overlays\", \"index\", \"car\"}}: the screen (PlayerName, Main, Garage, "
     "GameMode, Location, Leaderboard), the overlays shown (OptionsPopup, WarningPopup, Busy, NoticePopup), the car shown",
     0, dumpMenu},
    {"dump text", "PATH", "{\"text\": PATH, \"value\", \"active\", \"color\"}", 3, dumpText},
    {"dump active", "PATH", "{\"active\": PATH, \"value\": true or false}", 3, dumpActive},
    {"dump log", "", "{\"log\": [the log's lines since the last dump log]}", 0, dumpLog},
    {"dump state", "",
     "{\"scene\", \"time_scale\", \"game_time\", \"active_maps\"}: the race maps switched on", 0, dumpState},
    {"dump memory", "", "{\"memory\": {\"rss_kib\", \"heap_bytes\"}}: resident memory, bytes the heap holds",
     0, dumpMemory},
    {"autopilot", "on|off|ram",
     "the built-in driver takes the controls (ram: it aims at traffic), or gives them back", 2, autopilot},
    {"input", "steer|throttle|brake X",
     "hold a control at X until changed (steer -1 to 1, the pedals 0 to 1)", 3, input},
    {"turn", "", "turn the player's car round where it stands, at rest", 0, turn},
    {"place", "WAYPOINT", "put the player's car on that main-road waypoint, facing along the road, at rest",
     0, place},
    {"dump race", "", "the race rules' state, the level and the player's car", 0, dumpRace},
    {"dump traffic", "", "every traffic car: position, waypoint container, waypoint", 0, dumpTraffic},
    {"dump popup", "", "the open race popup (or null) and the texts of its named children", 0, dumpPopup},
    {"expect text", "PATH TEXT", "fail (and stop the run) unless the object's text is TEXT", 0, expectText},
    {"expect active", "PATH true|false", "fail unless the object is active (true) or inactive (false)", 4,
     expectActive},
    {"expect scene", "NAME", "fail unless NAME is the scene", 0, expectScene},
    {"expect pref", "KEY VALUE", "fail unless the value stored under KEY reads VALUE", 0, expectPref},
    {"expect maps", "NAME...|none", "fail unless exactly these race maps are switched on", 0, expectMaps},
    {"expect race", "FIELD =|<|> VALUE",
     "fail unless FIELD of dump race (player/speed for a nested one) compares so", 5, expectRace},
    {"expect log", "TEXT", "fail unless a line of the log holds TEXT", 0, expectLog},
    {"leaderboard top", "LOCATION [LIMIT]",
     "the stored player's view of the board (LIMIT rows, default 5): {\"leaderboard\": {...}} or "
     "{\"leaderboard\": null, \"error\": ...}",
     0, leaderboardTop},
    {"leaderboard rename", "NAME",
     "rename the stored player on the server: {\"rename\": \"Success\" or \"Fail\"}", 0, leaderboardRename},
    {"leaderboard post", "LOCATION KM",
     "post an endless result of KM kilometres as the stored player: {\"post\": \"Success\" or \"Fail\"}", 4,
     leaderboardPost},
    {"settle", "SECONDS", "run frames in real time until no request is in flight; an error after SECONDS", 2,
     settle},
    {"ad fill", "", "the ad network's loads succeed from now on", 0, adFill},
    {"ad fail", "", "the ad network's loads fail with No fill from now on", 0, adFill},
    {"ad watch", "", "play the ad on screen to its end (the reward, then closed)", 0, adWatch},
    {"ad close", "", "close the ad on screen early", 0, adWatch},
    {"dump ad", "", "{\"ad\": {\"loaded\", \"showing\", \"fill\", \"events\"}}", 0, dumpAd},
    {"push answer", "yes|no", "the answer the push permission question gets, now and later in the run", 3,
     pushAnswer},
    {"push dialogs", "on|off", "whether the window draws the push service's dialogs", 3, pushDialogs},
    {"push notify", "TITLE [/ BODY]", "a notification reaches the device", 3, pushNotify},
    {"push open", "[ID]", "open a notification (the latest without ID) as a click on it does", 0, pushOpen},
    {"push settle", "", "wait until the push service has done what the game asked", 0, pushSettle},
    {"dump push", "",
     "{\"push\": {\"initialized\", \"app_id\", \"push_id\", \"permission\", \"asking\", \"in_focus\", "
     "\"calls\", "
     "\"shown\"}}",
     0, dumpPush},
    {"help", "[COMMAND]", "one line {\"command\", \"help\"} for each command, or for those of COMMAND", 0,
     help},
};

// The first word of `name` ("dump" of "dump race").
std::string_view head(std::string_view name) { return name.substr(0, name.find(' ')); }

// Gives "pref set-int KEY N" from the row's name and arguments, for both help and usage errors.
std::string form(const ConsoleCommand& command) {
    std::string f(command.name);
    if (!command.args.empty()) f += " " + std::string(command.args);
    return f;
}

void help(ConsoleCall& c) {
    const std::string asked = c.rest(1);
    bool any = false;
    for (const ConsoleCommand& command : kCommands) {
        const std::string_view name = command.name;
        // Keeps an exact match or a name that continues with a blank, so "dump" lists "dump race"
        // but "frame" does not list "frames". The equality test comes first: a longer name is then
        // certain, and the index stays inside it.
        if (!asked.empty() && name != asked && !(name.starts_with(asked) && name[asked.size()] == ' '))
            continue;
        c.emit({{"command", form(command)}, {"help", command.help}});
        any = true;
    }
    // An empty request matches every row, so this is reached only with a name that none has.
    if (!any) fail("unknown command '" + asked + "'");
}

// "ad takes fill, fail, watch or close".
std::string takes(std::string_view group) {
    std::vector<std::string_view> subs;
    // Collects the second words in table order, leaving out a row that is just the group's name.
    for (const ConsoleCommand& command : kCommands)
        if (head(command.name) == group && command.name.size() > group.size())
            subs.push_back(command.name.substr(group.size() + 1));
    std::string text = std::string(group) + " takes ";
    for (std::size_t i = 0; i < subs.size(); ++i)
        text += (i == 0 ? "" : (i + 1 == subs.size() ? " or " : ", ")) + std::string(subs[i]);
    return text;
}

// Compares whole names, so "dump" alone finds no row and is left to the group lookup. The pointer
// is into the constant table and stays valid.
const ConsoleCommand* findCommand(std::string_view name) {
    for (const ConsoleCommand& command : kCommands)
        if (command.name == name) return &command;
    return nullptr;
}

// The row a line runs, after the group's usage check; fails on a command or
// sub-command there is none of.
const ConsoleCommand& commandOf(const ConsoleCall& c) {
    // The line must have at least one word; execute returns early on an empty one.
    const std::string& name = c.words[0];
    if (const ConsoleCommand* command = findCommand(name)) return *command;
    for (const CommandGroup& group : kGroups) {
        if (group.name != name) continue;
        // Has to come before words[1] is read, since a line may hold the group's name alone.
        c.need(group.words, group.usage);
        if (const ConsoleCommand* command = findCommand(name + " " + c.words[1])) return *command;
        if (group.unknown.empty()) fail(takes(group.name));
        fail(std::string(group.unknown) + " '" + c.words[1] + "'");
    }
    fail("unknown command '" + name + "'");
}

}  // namespace

// Views the constant table itself, so the span stays valid for the whole run and costs no copy.
std::span<const ConsoleCommand> consoleCommands() { return kCommands; }

// Keeps references only: the engine and both streams must outlive the console.
Console::Console(Engine& engine, std::ostream& out, std::ostream& err)
    : engine_(engine), out_(out), err_(err) {}

// Returns 0 when all lines ran or the game was quit, and 1 at the first line that fails, with the
// later lines not run.
int Console::run(std::istream& in) {
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counts blank and comment lines too, so the number in an error matches the script as an
        // editor shows it.
        ++number;
        try {
            execute(line);
        } catch (const std::exception& e) {
            // Pushes out the answers so far before the error is written, so the two streams appear
            // in order when they share a terminal.
            out_.flush();
            err_ << "error: line " << number << ": " << e.what() << "\n  " << line << "\n";
            return 1;
        }
        // The menu's Quit ends a scripted game as it ends a windowed one.
        if (engine_.quitRequested()) {
            // Checked after each line, so a quit takes effect once the command that caused it has
            // finished.
            engine_.log().info("The player quit the game; the script ends at line " + std::to_string(number));
            return 0;
        }
    }
    return 0;
}

void Console::execute(const std::string& rawLine) {
    // Everything from the first # is dropped, inside quotes as well, so a text argument cannot
    // hold one. Without a #, find returns npos and the whole line is kept. Both the words and
    // rest() work on this cut text.
    ConsoleCall call{engine_, out_, rawLine.substr(0, rawLine.find('#')), {}};
    std::istringstream words(call.raw);
    for (std::string w; words >> w;) call.words.push_back(w);
    // Blank lines and lines with only a comment do nothing.
    if (call.words.empty()) return;
    const ConsoleCommand& command = commandOf(call);
    // The row's own minimum, checked after any group minimum; its usage message is the command's
    // form.
    call.need(command.words, form(command));
    command.run(call);
}

int runScriptFile(Engine& engine, const std::string& path, std::ostream& out, std::ostream& err) {
    Console console(engine, out, err);
    // A single dash reads the commands from standard input instead of a file.
    if (path == "-") return console.run(std::cin);
    std::ifstream in(path);
    if (!in) {
        err << "error: cannot open script " << path << "\n";
        // The same code as for a failing line, so callers see one value for any script that did
        // not run through.
        return 1;
    }
    return console.run(in);
}

}  // namespace ot
