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
    std::string autoplay;       // --autoplay MODE: one race driven by the autopilot
    double raceSeconds = 600.0; // --race-seconds S: autoplay stops after S game seconds
    bool quietProgress = false; // --no-progress
};

// Parses argv; on a bad command line returns nullopt and fills `error`.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// The --help text.
std::string usage();

}  // namespace ot
