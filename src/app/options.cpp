#include "app/options.h"

#include <cstdlib>
#include <stdexcept>

namespace ot {

namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

bool wholeNumber(const std::string& text, int& out) {
    try {
        std::size_t used = 0;
        const long v = std::stol(text, &used);
        if (used != text.size() || v < -2147483647L || v > 2147483647L) return false;
        out = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string usage() {
    return "Usage: overtake [options]\n"
           "\n"
           "  --headless           run without a window and without sound\n"
           "  --script FILE        headless: run console commands from FILE (- for standard input);\n"
           "                       with --screenshot: FILE stages the picture, taken after its last line\n"
           "  --autoplay MODE      headless: one race driven by the autopilot, then a JSON result line;\n"
           "                       MODE is career (the stored level), endless:LOCATION or\n"
           "                       freeride:LOCATION, LOCATION one of spring, ocean, snow, desert\n"
           "  --race-seconds S     autoplay: stop a race that has not ended after S game seconds (600)\n"
           "  --no-progress        autoplay: print only the result line\n"
           "\n"
           "  --mode MODE          the race to play (career, endless:LOCATION, freeride:LOCATION);\n"
           "                       without it the stored choice is played\n"
           "  --width W --height H window size in pixels (remembered; default 1280x720)\n"
           "  --fullscreen         fullscreen on the desktop's resolution (remembered; F11 toggles)\n"
           "  --windowed           in a window, even if fullscreen was remembered\n"
           "  --fps N              draw at most N frames per second\n"
           "  --no-vsync           do not wait for the display's refresh\n"
           "  --autopilot          the autopilot drives the player's car\n"
           "  --ram                with --autopilot: it aims at traffic (to see crashes)\n"
           "  --screenshot FILE    render --frames N frames (default 300), write the last as a PNG\n"
           "                       and quit; works with SDL_VIDEODRIVER=offscreen and no display\n"
           "  --benchmark          the autopilot drives one endless race (--mode endless:LOCATION,\n"
           "                       default spring; --race-seconds, default 60) with rendering on;\n"
           "                       prints frame-time statistics\n"
           "\n"
           "  --data-dir DIR       where the game keeps its data (env OVERTAKE_DATA_DIR;\n"
           "                       default $XDG_DATA_HOME/overtake or ~/.local/share/overtake)\n"
           "  --language NAME      language name (English, German, ...) or locale code (de_DE)\n"
           "                       (env OVERTAKE_LANGUAGE; default from LC_ALL, LC_MESSAGES, LANG)\n"
           "  --seed N             seed of the game's random source (env OVERTAKE_SEED; default 0)\n"
           "  --assets-dir DIR     where the game's assets are (env OVERTAKE_ASSETS_DIR)\n"
           "  --verbose            copy every log line to stderr, not only warnings\n"
           "  --help               show this text\n";
}

std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    o.dataDir = envOr("OVERTAKE_DATA_DIR", "");
    o.language = envOr("OVERTAKE_LANGUAGE", "");
    o.assetsDir = envOr("OVERTAKE_ASSETS_DIR", "");
    std::string seed = envOr("OVERTAKE_SEED", "0");
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        if (a == "--headless") o.headless = true;
        else if (a == "--help" || a == "-h") o.help = true;
        else if (a == "--verbose") o.verbose = true;
        else if (a == "--script") { if (!value(o.script)) return std::nullopt; }
        else if (a == "--data-dir") { if (!value(o.dataDir)) return std::nullopt; }
        else if (a == "--language") { if (!value(o.language)) return std::nullopt; }
        else if (a == "--assets-dir") { if (!value(o.assetsDir)) return std::nullopt; }
        else if (a == "--seed") { if (!value(seed)) return std::nullopt; }
        else if (a == "--autoplay") { if (!value(o.autoplay)) return std::nullopt; }
        else if (a == "--no-progress") o.quietProgress = true;
        else if (a == "--fullscreen") o.fullscreen = true;
        else if (a == "--windowed") o.windowed = true;
        else if (a == "--no-vsync") o.vsync = false;
        else if (a == "--autopilot") o.autopilot = true;
        else if (a == "--ram") o.ram = true;
        else if (a == "--benchmark") o.benchmark = true;
        else if (a == "--mode") { if (!value(o.mode)) return std::nullopt; }
        else if (a == "--screenshot") { if (!value(o.screenshot)) return std::nullopt; }
        else if (a == "--width" || a == "--height" || a == "--fps" || a == "--frames") {
            std::string v;
            if (!value(v)) return std::nullopt;
            int n = 0;
            if (!wholeNumber(v, n) || n <= 0 || n > 100000) {
                error = a + " needs a positive whole number, not '" + v + "'";
                return std::nullopt;
            }
            (a == "--width" ? o.width : a == "--height" ? o.height : a == "--fps" ? o.fpsCap : o.frames) = n;
        }
        else if (a == "--race-seconds") {
            std::string v;
            if (!value(v)) return std::nullopt;
            try {
                o.raceSeconds = std::stod(v);
            } catch (const std::exception&) {
                o.raceSeconds = -1.0;
            }
            if (!(o.raceSeconds > 0.0)) {
                error = "--race-seconds needs a positive number, not '" + v + "'";
                return std::nullopt;
            }
        }
        else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    try {
        std::size_t used = 0;
        o.seed = std::stoull(seed, &used);
        if (used != seed.size()) throw std::invalid_argument(seed);
    } catch (const std::exception&) {
        error = "--seed needs a whole number, not '" + seed + "'";
        return std::nullopt;
    }
    if (o.fullscreen && o.windowed) {
        error = "--fullscreen and --windowed cannot be combined";
        return std::nullopt;
    }
    if (o.headless && (!o.screenshot.empty() || o.benchmark)) {
        error = "--screenshot and --benchmark draw frames; leave out --headless";
        return std::nullopt;
    }
    if (!o.screenshot.empty() && o.benchmark) {
        error = "--screenshot and --benchmark cannot be combined";
        return std::nullopt;
    }
    if (o.ram && !o.autopilot) {
        error = "--ram goes with --autopilot";
        return std::nullopt;
    }
    if (o.frames > 0 && o.screenshot.empty()) {
        error = "--frames goes with --screenshot";
        return std::nullopt;
    }
    if (!o.autoplay.empty() && !o.headless) {
        error = "--autoplay runs headless; add --headless";
        return std::nullopt;
    }
    if (!o.script.empty() && !o.headless && o.screenshot.empty()) {
        error = "--script runs headless or sets up a --screenshot; add --headless";
        return std::nullopt;
    }
    if (!o.script.empty() && !o.screenshot.empty() && (o.frames > 0 || o.autopilot || !o.mode.empty())) {
        error = "a --screenshot --script sets up the race itself; leave out --frames, --mode and --autopilot";
        return std::nullopt;
    }
    if (!o.script.empty() && !o.autoplay.empty()) {
        error = "--script and --autoplay cannot be combined";
        return std::nullopt;
    }
    return o;
}

}  // namespace ot
