#pragma once
// The command line of the overtake executable.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/render/gl_api.h"

namespace ot {

struct Options {
    bool headless = false;
    bool help = false;
    bool version = false;  // --version
    bool verbose = false;
    std::string script;     // --script FILE, "-" for standard input
    std::string dataDir;    // --data-dir / OVERTAKE_DATA_DIR
    std::string language;   // --language / OVERTAKE_LANGUAGE
    std::string assetsDir;  // --assets-dir / OVERTAKE_ASSETS_DIR
    std::uint64_t seed = 0;
    // The leaderboard server's base address: https://, ending with "/"
    // (--leaderboard-url / OVERTAKE_LEADERBOARD_URL; default the compiled-in
    // Constants::LEADERBOARD_BASE_URL).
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
    std::string autoplay;        // --autoplay MODE: one race driven by the autopilot
    double raceSeconds = 0.0;    // --race-seconds S; 0: the default of --autoplay (600) or --benchmark (60)
    bool quietProgress = false;  // --no-progress

    // The window (runs without --headless).
    int width = 0;            // --width W (kSmallestWindowSide..kLargestWindowSide); 0: stored or default
    int height = 0;           // --height H
    bool fullscreen = false;  // --fullscreen
    bool windowed = false;    // --windowed: not fullscreen, whatever was stored
    int fpsCap = 0;           // --fps N; 0: no cap beyond vsync
    bool vsync = true;        // --no-vsync turns it off
    GlApi gl = GlApi::Auto;   // --gl desktop|es|auto
    // --render-scale 50..100|auto: the 3D scene's size in percent of the
    // window's (0 auto); -1: the setting in play, 100 in the tools.
    int renderScale = -1;
    std::string mode;         // --mode career|endless:LOCATION|freeride:LOCATION
    bool autopilot = false;   // --autopilot: the autopilot drives the player's car
    bool ram = false;         // --ram: the autopilot aims at traffic (to see crashes)
    std::string screenshot;   // --screenshot FILE: write frame N as a PNG, then quit
    int frames = 0;           // --frames N (with --screenshot; default 300)
    bool benchmark = false;   // --benchmark: one endless race by the autopilot, frame statistics
};

// The window sizes the command line takes, in pixels, for each side.
inline constexpr int kSmallestWindowSide = 180;
inline constexpr int kLargestWindowSide = 8192;

// One command-line flag: parsing, its refusals, --help, the README's table
// and the man page's entry (desktop/overtake.6) all come from this row.
struct CommandLineFlag {
    // Stores `value` (empty for a switch; for a flag with an environment
    // variable, "" when neither gave one: the default) in the options;
    // returns why it cannot, naming `from` (the flag or the variable), or "".
    using Set = std::string (*)(Options&, const std::string& value, std::string_view from);

    std::string_view name;   // "--width"
    std::string_view value;  // what follows it, as help shows it ("W"); empty: a switch
    std::string_view env;    // the environment variable that stands for it; empty: none
    // What to name when the variable is set but empty ("name a folder"); an
    // empty one is refused. Empty: an empty variable is as one not set.
    std::string_view emptyEnv;
    // The runs it is for: "" every run; "window" a run with a window
    // (refused with --headless); "--autoplay|--benchmark" only with one of
    // these flags (refused without, "goes with --autoplay or --benchmark").
    std::string_view runs;
    std::string help;  // one sentence for --help, the README and the man page
    Set set;
};

// Every flag, in the order --help lists them.
const std::vector<CommandLineFlag>& commandLineFlags();

// The runs a flag is for, as --help and the README say it: "" for every
// run, "not with --headless", "with --autoplay or --benchmark".
std::string flagRuns(const CommandLineFlag& flag);

// The flag's help with its environment variable and runs.
std::string flagHelp(const CommandLineFlag& flag);

// Parses argv (--flag value or --flag=value, and the OVERTAKE_* environment
// variables the flags stand for; a flag wins over its variable); on a bad
// command line returns nullopt and fills `error` with one sentence naming
// the flag. A flag the run would ignore is refused, and so
// is an empty value, whether given as a flag or as a folder's environment
// variable (an empty OVERTAKE_DATA_DIR would otherwise mean the player's
// own data).
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// The assets folder the game reads: --assets-dir, else $OVERTAKE_ASSETS_DIR
// (both in assetsDir), else the installed game's share/overtake beside its
// program, else the source tree's assets (Resources::defaultAssetsDir).
std::filesystem::path assetsFolder(const Options& options);

// Checks the files and folders `options` names against the file system, as
// seen from the current folder (relative paths are relative to it): the
// script is a readable file, the leaderboard CA file is a readable file
// holding a PEM certificate, the data folder is a folder (it may not exist
// yet, but without --data-dir the environment must name one), the assets
// folder (assetsFolder) holds the car catalogue and the English texts, the
// screenshot's folder exists. False with `error` otherwise.
bool checkPaths(const Options& options, std::string& error);

// The --help text.
std::string usage();

}  // namespace ot
