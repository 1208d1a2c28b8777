/*
 * Plays one race without a player and sums it up. A command-line text is parsed into a mode, the
 * mode is written to the preference store, and the loading scene is run until the race scene takes
 * over. From then on the autopilot drives while a loop steps the engine frame by frame, watching
 * the race rules and the result until the race ends or time runs out. The report is filled from
 * the result or, without one, from the live counters, and printed as JSON. A scope guard holds the
 * earlier race choice and restores it on every way out.
 */
#include "app/autoplay.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>
#include <type_traits>
#include <variant>

#include "app/race_report.h"
#include "platform/engine/engine.h"
#include "platform/engine/fnv1a.h"
#include "platform/physics/rigid_body.h"
#include "race/autopilot.h"
#include "race/game_manager.h"
#include "race/level_manager.h"
#include "vocabulary/locations.h"
#include "vocabulary/modes.h"
#include "vocabulary/pref_keys.h"
#include "vocabulary/scene_names.h"

namespace ot {

// Splits the text at the first colon: "endless:ocean" gives the kind "endless" and the place
// "ocean". Without a colon the place is empty, and "career:ocean" is refused because career
// matches only as a whole word.
std::optional<AutoplayMode> parseAutoplayMode(const std::string& text, std::string& error) {
    if (text == "career") return AutoplayMode{pref::kModeCareer, 0, text};
    const auto colon = text.find(':');
    const std::string kind = text.substr(0, colon);
    const std::string where = colon == std::string::npos ? "" : text.substr(colon + 1);
    // A location by its name in lower case.
    int index = -1;
    for (const LocationEntry& l : kLocations) {
        std::string name = l.name;
        // Only the table's name is lowered, not the given text, so "endless:Ocean" is not
        // accepted. The cast to unsigned char is needed because tolower is undefined for negative
        // values.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (where == name) index = static_cast<int>(l.location);
    }
    if ((kind == "endless" || kind == "freeride") && index >= 0)
        return AutoplayMode{kind == "endless" ? pref::kModeInfinite : pref::kModeFreeRide, index, text};
    error = "a race is career, endless:LOCATION or freeride:LOCATION (spring, ocean, snow, desert), not '" +
            text + "'";
    return std::nullopt;
}

namespace {

// Feeds the value's raw bytes into the running hash, so even the last bit of a float counts. Use
// it only with plain types that have no padding, whose bytes would be arbitrary.
template <typename T>
void mixValue(std::uint64_t& h, const T& v) {
    h = fnv1a::hash64(std::string_view(reinterpret_cast<const char*>(&v), sizeof v), h);
}

// Each call continues from the previous hash, so the order of the counters and of the scene's
// roots is part of the result. Reordering these lines changes the hash of an unchanged race.
std::uint64_t hashRace(Engine& engine, const LevelManager& rules) {
    std::uint64_t h = fnv1a::kStart64;
    mixValue(h, rules.currentScore);
    mixValue(h, rules.calculatedDistance);
    mixValue(h, rules.numberOfCollisions);
    mixValue(h, rules.numberOfSecondsPassed);
    mixValue(h, rules.currentWaypoint);
    Scene* scene = engine.scenes().activeScene();
    for (const auto& root : scene->roots()) {
        const auto* body = root->getComponent<RigidBody>();
        // Only active root objects that carry a rigid body themselves count; bodies on child
        // objects are not looked at.
        if (!body || !root->activeSelf()) continue;
        const Vector3 p = root->transform().position();
        const Quaternion q = root->transform().rotation();
        const Vector3 v = body->velocity();
        mixValue(h, p);
        mixValue(h, q);
        mixValue(h, v);
    }
    return h;
}

// The race choice an autoplay race replaces, put back when the race is
// over.
class KeptChoice {
public:
    explicit KeptChoice(PreferenceStore& prefs)
        : prefs_(prefs), mode_(stored(pref::kLevelMode)), type_(stored(pref::kLevelType)) {}
    // Runs on every return of runAutoplayRace, including the early failures, so no path needs to
    // restore the choice itself.
    ~KeptChoice() {
        put(pref::kLevelMode, mode_.value_or(std::string()));
        put(pref::kLevelType, type_.value_or(std::int32_t{0}));
        prefs_.save();
    }
    KeptChoice(const KeptChoice&) = delete;
    KeptChoice& operator=(const KeptChoice&) = delete;

private:
    [[nodiscard]] std::optional<PreferenceStore::Value> stored(const char* key) const {
        const auto it = prefs_.values().find(key);
        if (it == prefs_.values().end()) return std::nullopt;
        return it->second;
    }
    // Writes the value back with the setter of the type it was stored as, so a key keeps its type
    // as well as its value.
    void put(const char* key, const PreferenceStore::Value& value) {
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>)
                    prefs_.setString(key, v);
                else if constexpr (std::is_same_v<T, float>)
                    prefs_.setFloat(key, v);
                else
                    prefs_.setInt(key, v);
            },
            value);
    }

    // Must stay declared before mode_ and type_: members are initialised in this order, and
    // reading those two already uses prefs_.
    PreferenceStore& prefs_;
    std::optional<PreferenceStore::Value> mode_, type_;
};

}  // namespace

void chooseRace(PreferenceStore& prefs, const AutoplayMode& mode) {
    prefs.setString(pref::kLevelMode, mode.levelMode);
    // Career has no location, so the stored one is left as it is.
    if (mode.levelMode != pref::kModeCareer) prefs.setInt(pref::kLevelType, mode.levelType);
    prefs.save();
}

std::string AutoplayReport::json(const AutoplayMode& mode) const {
    nlohmann::json levelJson = level;
    // A career level is printed as a number, a location name as text. This relies on
    // runAutoplayRace having filled level from an integer, since stoi throws on anything else.
    if (mode.levelMode == pref::kModeCareer) levelJson = std::stoi(level);
    // Sixteen hex digits and the terminator fit. The hash goes out as text because many JSON
    // readers hold numbers as doubles and would lose the low bits of 64.
    char hash[20];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(stateHash));
    return nlohmann::json{{"mode", mode.label},
                          {"level", levelJson},
                          {"won", won},
                          {"ended", ended},
                          {"score", score},
                          {"distance", distance},
                          {"collisions", collisions},
                          {"overtakes", overtakes},
                          {"seconds_left", secondsLeft},
                          {"simulated_seconds", simulatedSeconds},
                          {"longest_standstill", longestStandstill},
                          {"wall_seconds", wallSeconds},
                          {"state_hash", hash}}
        .dump();
}

std::optional<AutoplayReport> runAutoplayRace(Engine& engine, const AutoplayMode& mode,
                                              const AutoplayOptions& options, std::ostream& out) {
    const auto wallStart = std::chrono::steady_clock::now();
    PreferenceStore& prefs = engine.prefs();
    // Must be made before chooseRace, or it would keep the new choice instead of the player's.
    const KeptChoice kept(prefs);
    chooseRace(prefs, mode);
    // Read before the race, because winning a career level advances the stored number and the
    // report must name the level that was driven.
    const std::string careerLevel = std::to_string(prefs.getInt(pref::kCurrentLevel));

    engine.scenes().loadScene(kLoadingScene);
    engine.frame(options.frame);
    // Gives the loading screen at most 600 further frames, which is 12 s at the default frame of
    // 1/50 s.
    for (int i = 0; i < 600 && engine.scenes().activeScene()->name() != kRaceScene; ++i) engine.frame(options.frame);
    if (engine.scenes().activeScene()->name() != kRaceScene) {
        out << "the race scene did not load\n";
        return std::nullopt;
    }
    Autopilot* pilot = raceComponent<Autopilot>(engine);
    LevelManager* rules = raceComponent<LevelManager>(engine);
    GameManager* flow = raceComponent<GameManager>(engine);
    if (!pilot || !rules || !flow) {
        out << "the race scene has no race\n";
        return std::nullopt;
    }
    pilot->on = true;
    pilot->style = options.ram ? Autopilot::Style::Ram : Autopilot::Style::Race;

    const double raceStart = engine.time().time();
    double nextReport = 10.0;
    bool handedOver = false;
    // Negative means the car is moving; otherwise it is the time at which the present standstill
    // began.
    double stillSince = -1.0;
    double longestStill = 0.0;
    while (true) {
        engine.frame(options.frame);
        const double t = engine.time().time() - raceStart;
        if (rules->isStarted) handedOver = true;
        // Standing still before the handover does not count. The absolute value makes reversing
        // count as moving. A car still from t = 12.0 to t = 15.5 gives a stretch of 3.5 s.
        if (handedOver && std::fabs(rules->currentSpeed) < 2.0f) {
            if (stillSince < 0.0) stillSince = t;
            longestStill = std::max(longestStill, t - stillSince);
        } else {
            stillSince = -1.0;
        }
        if (flow->result.outcome != RaceResult::Outcome::Running) break;
        if (!handedOver && t > 10.0) {
            out << "the race did not start; the log says why\n";
            return std::nullopt;
        }
        // The limit is counted from 3 s into the race scene, so the default of 600 stops at t =
        // 603.
        if (t - 3.0 >= options.maxSeconds) break;
        if (options.progress && t >= nextReport) {
            char line[200];
            std::snprintf(line, sizeof line, "[%5.0f s] waypoint %d  %.2f km  %3.0f km/h  score %.0f  collisions %d",
                          t, rules->currentWaypoint, static_cast<double>(rules->calculatedDistance),
                          static_cast<double>(rules->currentSpeed), static_cast<double>(rules->currentScore),
                          rules->numberOfCollisions);
            out << line << "\n" << std::flush;
            nextReport += 10.0;
        }
    }
    const RaceResult& r = flow->result;
    AutoplayReport report;
    // After a time limit there is no final result, so score, distance and collisions come from the
    // rules' live counters and secondsLeft is 0.
    const bool ended = r.outcome != RaceResult::Outcome::Running;
    report.won = r.outcome == RaceResult::Outcome::Completed;
    report.ended = ended ? (report.won ? "won" : "lost") : "time limit";
    report.score = ended ? r.score : static_cast<int>(rules->currentScore);
    // Rounds to two decimals: 3.14159 becomes 314.159, then 314, then 3.14. The state hash uses
    // the unrounded counter.
    report.distance =
        std::round(static_cast<double>(ended ? r.distance : rules->calculatedDistance) * 100.0) / 100.0;
    report.collisions = ended ? r.collisions : rules->numberOfCollisions;
    report.overtakes = rules->overtakesScored;
    report.secondsLeft = ended ? r.secondsLeft : 0;
    report.simulatedSeconds = std::round((engine.time().time() - raceStart) * 100.0) / 100.0;
    report.level = mode.levelMode == pref::kModeCareer ? careerLevel
                                                       : (rules->currentLevel ? rules->currentLevel->getLevelName() : "");
    report.stateHash = hashRace(engine, *rules);
    report.longestStandstill = std::round(longestStill * 100.0) / 100.0;
    // Covers loading too, as the clock started on entry, while simulatedSeconds starts with the
    // race scene. Rounded to milliseconds.
    report.wallSeconds =
        std::round(std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count() * 1000.0) /
        1000.0;
    return report;
}

int runAutoplay(Engine& engine, const AutoplayMode& mode, const AutoplayOptions& options, std::ostream& out) {
    const auto report = runAutoplayRace(engine, mode, options, out);
    if (!report) return 1;
    out << report->json(mode) << "\n" << std::flush;
    return 0;
}

}  // namespace ot
