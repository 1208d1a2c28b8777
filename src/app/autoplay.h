#pragma once
// Headless races driven by the autopilot: `overtake --headless --autoplay
// MODE`. The race is chosen as the menu would choose it (written to the
// preference store), started through the loading screen, driven by the
// autopilot through the player's controls, and reported as one JSON line.
// Its results are stored as the game stores them (a passed career level
// advances currentLevel); the race choice it wrote is put back as it was
// once the race is over, so the player's next race is still their choice.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace ot {

class Engine;
class PreferenceStore;

struct AutoplayMode {
    std::string levelMode;  // "Career", "Infinite" or "FreeRide"
    int levelType = 0;      // location index for endless and free ride
    std::string label;      // as given: "career", "endless:ocean", ...
};

// "career", "endless:LOCATION" or "freeride:LOCATION" with LOCATION one of
// spring, ocean, snow, desert; nullopt with `error` otherwise.
std::optional<AutoplayMode> parseAutoplayMode(const std::string& text, std::string& error);

// Stores `mode` as the menu would before a race (and saves the store).
void chooseRace(PreferenceStore& prefs, const AutoplayMode& mode);

struct AutoplayOptions {
    double maxSeconds = 600.0;   // game seconds of racing before the run stops
    bool progress = true;        // print a progress line every 10 game seconds
    double frame = 1.0 / 50.0;   // real seconds per frame (one physics step)
    bool ram = false;            // the autopilot aims at traffic (crash tests)
};

struct AutoplayReport {
    std::string ended;  // "won", "lost" or "time limit"
    bool won = false;
    int score = 0;
    double distance = 0.0;  // km
    int collisions = 0;
    int overtakes = 0;  // overtakes the race rules scored
    int secondsLeft = 0;
    double simulatedSeconds = 0.0;  // game time from the race scene's start
    double wallSeconds = 0.0;
    std::string level;  // career index, or the location name
    // The longest stretch of game time, once the race was handed over, that
    // the player's car stood still (under 2 km/h).
    double longestStandstill = 0.0;
    // A hash of the end state (rules' counters, every car's pose and
    // velocity bits): equal for two runs with the same seed.
    std::uint64_t stateHash = 0;

    // The one-line JSON form.
    [[nodiscard]] std::string json(const AutoplayMode& mode) const;
};

// Runs one race; progress lines (if asked) go to `out`. nullopt when the
// race could not start (the reason is in `out` and the log). Either way the
// stored race choice (levelMode, levelType) is as it was before, and saved;
// a key that held nothing then holds what a missing key reads as ("", 0).
std::optional<AutoplayReport> runAutoplayRace(Engine& engine, const AutoplayMode& mode,
                                              const AutoplayOptions& options, std::ostream& out);

// runAutoplayRace and the result line; 0 when the race ran, 1 when it could
// not start.
int runAutoplay(Engine& engine, const AutoplayMode& mode, const AutoplayOptions& options, std::ostream& out);

}  // namespace ot
