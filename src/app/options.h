#pragma once
// The command line of the overtake executable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ot {

struct Options {
    bool headless = false;
    bool help = false;
    bool verbose = false;
    std::string script;    // --script FILE, "-" for standard input
    std::string dataDir;   // --data-dir / OVERTAKE_DATA_DIR
    std::string language;  // --language / OVERTAKE_LANGUAGE
    std::string assetsDir; // --assets-dir / OVERTAKE_ASSETS_DIR
    std::uint64_t seed = 0;
    // The leaderboard server's base address: https://, ending with "/"
    // (--leaderboard-url / OVERTAKE_LEADERBOARD_URL; default the compiled-in
    // Constants::kDefaultLeaderboardBaseUrl).
    std::string leaderboardUrl;
    // A PEM file of extra trusted roots for the leaderboard's certificate
    // (--leaderboard-ca / OVERTAKE_LEADERBOARD_CA); empty: the system's roots.
    std::string leaderboardCa;
    // The rewarded ad unit id (--ad-unit-id / OVERTAKE_AD_UNIT_ID; default
    // the compiled-in GoogleAdsManager::kDefaultAdUnitId).
    std::string adUnitId;
    // The push service's application id of the game, a UUID
    // (--push-app-id / OVERTAKE_PUSH_APP_ID; default the compiled-in
    // OneSignalNotificationManager::kDefaultAppId).
    std::string pushAppId;
    std::string autoplay;       // --autoplay MODE: one race driven by the autopilot
    double raceSeconds = 0.0;   // --race-seconds S; 0: the default of --autoplay (600) or --benchmark (60)
    bool quietProgress = false; // --no-progress

    // The window (runs without --headless).
    int width = 0;              // --width W (kSmallestWindowSide..kLargestWindowSide); 0: stored or default
    int height = 0;             // --height H
    bool fullscreen = false;    // --fullscreen
    bool windowed = false;      // --windowed: not fullscreen, whatever was stored
    int fpsCap = 0;             // --fps N; 0: no cap beyond vsync
    bool vsync = true;          // --no-vsync turns it off
    std::string mode;           // --mode career|endless:LOCATION|freeride:LOCATION
    bool autopilot = false;     // --autopilot: the autopilot drives the player's car
    bool ram = false;           // --ram: the autopilot aims at traffic (to see crashes)
    std::string screenshot;     // --screenshot FILE: write frame N as a PNG, then quit
    int frames = 0;             // --frames N (with --screenshot; default 300)
    bool benchmark = false;     // --benchmark: one endless race by the autopilot, frame statistics
};

// The window sizes the command line takes, in pixels, for each side.
inline constexpr int kSmallestWindowSide = 180;
inline constexpr int kLargestWindowSide = 8192;

// Parses argv (and the OVERTAKE_* environment variables the flags stand
// for); on a bad command line returns nullopt and fills `error` with one
// sentence naming the flag. A flag the run would ignore is refused, and so
// is an empty value, whether given as a flag or as a folder's environment
// variable (an empty OVERTAKE_DATA_DIR would otherwise mean the player's
// own data).
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// Checks the files and folders `options` names against the file system, as
// seen from the current folder (relative paths are relative to it): the
// script is a readable file, the leaderboard CA file is a readable file
// holding a PEM certificate, the data and assets folders are folders (the
// data folder may not exist yet), the screenshot's folder exists. False with
// `error` otherwise.
bool checkPaths(const Options& options, std::string& error);

// The --help text.
std::string usage();

}  // namespace ot
