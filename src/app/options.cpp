/*
 * Turns the command line and the OVERTAKE_ environment variables into one Options value, or into a
 * message saying what is wrong. Environment values go in first and flags overwrite them; then
 * empty variables are refused, defaults filled in, and combinations of options checked. The first
 * problem found ends the parse. Parsing does not touch the file system: checkPaths does that as a
 * separate step, which gameMain runs once it has dealt with --help and before it creates the
 * engine.
 */
#include "app/options.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "online/constants.h"
#include "platform/crypto/secure_random.h"
#include "services/google_ads_manager.h"
#include "services/one_signal_notification_manager.h"

namespace ot {

namespace {

// Treats an unset variable and an empty one alike. Callers that must tell the two apart ask
// emptyEnv as well.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

// Set, but to nothing.
bool emptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return v && !*v;
}

// The longest race --race-seconds asks for: a day of game time.
constexpr double kLongestRaceSeconds = 86400.0;

// Accepts the text only if all of it is one number within plus or minus 2147483647, and leaves
// `out` untouched otherwise. Text without digits and numbers too large for a long make stol throw,
// which also ends in false.
bool wholeNumber(const std::string& text, int& out) {
    try {
        std::size_t used = 0;
        const long v = std::stol(text, &used);
        // stol stops at the first character it cannot use: "12px" gives 12 with used = 2 of 4, and
        // is refused. The range test must come before the cast, since a long can be wider than an
        // int.
        if (used != text.size() || v < -2147483647L || v > 2147483647L) return false;
        out = static_cast<int>(v);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Why `url` cannot be the leaderboard's base address, or empty when it can.
std::string badLeaderboardUrl(const std::string& url) {
    // The order of the tests matters: once the prefix has matched, the address is known to be at
    // least as long as the scheme, so the later index and back() have a character to read.
    const std::string scheme = "https://";
    if (url.compare(0, scheme.size(), scheme) != 0) return "must start with https://";
    if (url.size() == scheme.size() || url[scheme.size()] == '/') return "names no server after https://";
    // The cast keeps bytes from 0x80 up from counting as negative where char is signed; they would
    // otherwise be refused as control characters.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return "may not hold spaces or control characters";
    if (url.back() != '/') return "must end with /";
    return "";
}

}  // namespace

// The defaults shown for the server, the ad unit and the push application come from the same
// constants parseOptions falls back on, so the help text follows when one of them changes.
std::string usage() {
    return "Usage: overtake [options]\n"
           "\n"
           "  --headless           run without a window and without sound\n"
           "  --script FILE        headless: run console commands from FILE (- for standard input);\n"
           "                       with --screenshot: FILE stages the picture, taken after its last line\n"
           "  --autoplay MODE      headless: one race driven by the autopilot, then a JSON result line;\n"
           "                       MODE is career (the stored level), endless:LOCATION or\n"
           "                       freeride:LOCATION, LOCATION one of spring, ocean, snow, desert\n"
           "  --race-seconds S     autoplay: stop a race that has not ended after S game seconds (600);\n"
           "                       benchmark: how long it races (60)\n"
           "  --no-progress        autoplay: print only the result line\n"
           "\n"
           "  --mode MODE          the race to play (career, endless:LOCATION, freeride:LOCATION),\n"
           "                       stored as the player's choice; without it the stored choice is\n"
           "                       played. --screenshot, --benchmark and --autoplay store no choice\n"
           "  --width W --height H window size in pixels, 180 to 8192 (remembered; default 1280x720)\n"
           "  --fullscreen         fullscreen on the desktop's resolution (remembered; F11 toggles)\n"
           "  --windowed           in a window, even if fullscreen was remembered\n"
           "  --fps N              draw at most N frames per second\n"
           "  --no-vsync           do not wait for the display's refresh\n"
           "  --autopilot          the autopilot drives the player's car\n"
           "  --ram                with --autopilot or --autoplay: it aims at traffic (to see crashes)\n"
           "  --screenshot FILE    render --frames N frames (default 300), write the last as a PNG\n"
           "                       and quit; works with SDL_VIDEODRIVER=offscreen and no display;\n"
           "                       like --benchmark, it plays on a copy of the player's data\n"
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
           "  --leaderboard-url URL  the leaderboard server's base address, https:// and ending\n"
           "                       with / (env OVERTAKE_LEADERBOARD_URL; default " +
           std::string(Constants::kDefaultLeaderboardBaseUrl) +
           ")\n"
           "  --leaderboard-ca FILE  extra trusted root certificates (PEM) for the leaderboard\n"
           "                       server (env OVERTAKE_LEADERBOARD_CA)\n"
           "  --ad-unit-id ID      the rewarded video's ad unit id (env OVERTAKE_AD_UNIT_ID;\n"
           "                       default " +
           std::string(GoogleAdsManager::kDefaultAdUnitId) +
           ")\n"
           "  --push-app-id ID     the push service's application id, a UUID (env\n"
           "                       OVERTAKE_PUSH_APP_ID; default " +
           std::string(OneSignalNotificationManager::kDefaultAppId) +
           ")\n"
           "  --verbose            copy every log line to stderr, not only warnings\n"
           "  --help               show this text\n";
}

// Expects the arguments without the program name. `error` is written only on the way to returning
// nullopt. When a flag that takes a value is repeated, the last one wins.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    o.dataDir = envOr("OVERTAKE_DATA_DIR", "");
    o.language = envOr("OVERTAKE_LANGUAGE", "");
    o.assetsDir = envOr("OVERTAKE_ASSETS_DIR", "");
    o.leaderboardUrl = envOr("OVERTAKE_LEADERBOARD_URL", "");
    o.leaderboardCa = envOr("OVERTAKE_LEADERBOARD_CA", "");
    o.adUnitId = envOr("OVERTAKE_AD_UNIT_ID", "");
    // The ...Flag booleans and ...From strings remember whether a flag replaced the environment's
    // value. An empty variable is an error only when no flag overrides it, and messages name the
    // source the bad value came from.
    bool adUnitIdFlag = false;
    o.pushAppId = envOr("OVERTAKE_PUSH_APP_ID", "");
    std::string pushAppIdFrom = "OVERTAKE_PUSH_APP_ID";
    std::string leaderboardUrlFrom = "OVERTAKE_LEADERBOARD_URL";
    bool leaderboardCaFlag = false;
    // Kept as text until after the loop, so that a seed from the environment and one from --seed
    // pass through the same conversion and checks.
    std::string seed = envOr("OVERTAKE_SEED", "0");
    std::string seedFrom = "OVERTAKE_SEED";
    bool dataDirFlag = false, assetsDirFlag = false;
    // The first flag given that only the window reads: a headless run
    // refuses it by name.
    std::string windowFlag;
    bool raceSecondsGiven = false, fpsGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument whatever it looks like, which is what lets "--script -" work,
        // and moves `i` past it so the loop does not read it as an option.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            // An empty string in Options means "not given", so an empty value would silently
            // switch the option off.
            if (args[i + 1].empty()) {
                error = a + " needs a value, not an empty one";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto windowOnly = [&] {
            if (windowFlag.empty()) windowFlag = a;
        };
        // --help only sets a field and parsing goes on, so a wrong option beside it still produces
        // an error instead of the help text.
        if (a == "--headless")
            o.headless = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--script") {
            if (!value(o.script)) return std::nullopt;
        } else if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
            dataDirFlag = true;
        } else if (a == "--language") {
            if (!value(o.language)) return std::nullopt;
        } else if (a == "--assets-dir") {
            if (!value(o.assetsDir)) return std::nullopt;
            assetsDirFlag = true;
        } else if (a == "--seed") {
            if (!value(seed)) return std::nullopt;
            seedFrom = "--seed";
        } else if (a == "--leaderboard-url") {
            if (!value(o.leaderboardUrl)) return std::nullopt;
            leaderboardUrlFrom = "--leaderboard-url";
        } else if (a == "--ad-unit-id") {
            if (!value(o.adUnitId)) return std::nullopt;
            adUnitIdFlag = true;
        } else if (a == "--push-app-id") {
            if (!value(o.pushAppId)) return std::nullopt;
            pushAppIdFrom = "--push-app-id";
        } else if (a == "--leaderboard-ca") {
            if (!value(o.leaderboardCa)) return std::nullopt;
            leaderboardCaFlag = true;
        } else if (a == "--autoplay") {
            if (!value(o.autoplay)) return std::nullopt;
        } else if (a == "--no-progress")
            o.quietProgress = true;
        else if (a == "--fullscreen") {
            o.fullscreen = true;
            windowOnly();
        } else if (a == "--windowed") {
            o.windowed = true;
            windowOnly();
        } else if (a == "--no-vsync") {
            o.vsync = false;
            windowOnly();
        } else if (a == "--autopilot")
            o.autopilot = true;
        else if (a == "--ram")
            o.ram = true;
        else if (a == "--benchmark")
            o.benchmark = true;
        else if (a == "--mode") {
            if (!value(o.mode)) return std::nullopt;
        } else if (a == "--screenshot") {
            if (!value(o.screenshot)) return std::nullopt;
        } else if (a == "--width" || a == "--height") {
            std::string v;
            if (!value(v)) return std::nullopt;
            int n = 0;
            // wholeNumber runs first, so `n` is compared only after it has been set. With the
            // limits 180 and 8192, "179", "8193" and "800px" all fail here.
            if (!wholeNumber(v, n) || n < kSmallestWindowSide || n > kLargestWindowSide) {
                error = a + " needs a whole number of pixels from " + std::to_string(kSmallestWindowSide) +
                        " to " + std::to_string(kLargestWindowSide) + ", not '" + v + "'";
                return std::nullopt;
            }
            (a == "--width" ? o.width : o.height) = n;
            windowOnly();
        } else if (a == "--fps" || a == "--frames") {
            std::string v;
            if (!value(v)) return std::nullopt;
            int n = 0;
            // Zero is refused for both flags, so a value above 0 in `frames` can later stand for
            // "--frames was given".
            if (!wholeNumber(v, n) || n <= 0 || n > 100000) {
                error = a + " needs a positive whole number, not '" + v + "'";
                return std::nullopt;
            }
            // Only --fps counts as a window flag. --frames is tied to --screenshot by its own rule
            // below, and that already excludes --headless.
            if (a == "--fps") {
                o.fpsCap = n;
                fpsGiven = true;
                windowOnly();
            } else {
                o.frames = n;
            }
        } else if (a == "--race-seconds") {
            std::string v;
            if (!value(v)) return std::nullopt;
            // -1 marks every kind of bad number, so one range test reports them all; "60s" becomes
            // -1 because only 2 of its 3 characters are used. stod also reads "nan" and "inf": the
            // test is written as a negated range so that NaN fails it too, and infinity lies above
            // the limit.
            double seconds = -1.0;
            try {
                std::size_t used = 0;
                seconds = std::stod(v, &used);
                if (used != v.size()) seconds = -1.0;
            } catch (const std::exception&) {
                seconds = -1.0;
            }
            // A day at most: a free ride never ends by itself, and an
            // endless number would run for ever.
            if (!(seconds > 0.0 && seconds <= kLongestRaceSeconds)) {
                error = "--race-seconds needs a number of game seconds above 0 and up to " +
                        std::to_string(static_cast<int>(kLongestRaceSeconds)) + ", not '" + v + "'";
                return std::nullopt;
            }
            o.raceSeconds = seconds;
            raceSecondsGiven = true;
        } else {
            error = "unknown option " + a;
            return std::nullopt;
        }
    }
    // envOr has already turned an empty variable into "", the same as unset, so it has to be
    // looked up again here. OVERTAKE_LANGUAGE and OVERTAKE_SEED have no such check: empty counts
    // as unset for them.
    if (!dataDirFlag && emptyEnv("OVERTAKE_DATA_DIR")) {
        error = "OVERTAKE_DATA_DIR is set but empty; name a folder or unset it";
        return std::nullopt;
    }
    if (!assetsDirFlag && emptyEnv("OVERTAKE_ASSETS_DIR")) {
        error = "OVERTAKE_ASSETS_DIR is set but empty; name a folder or unset it";
        return std::nullopt;
    }
    if (leaderboardUrlFrom != "--leaderboard-url" && emptyEnv("OVERTAKE_LEADERBOARD_URL")) {
        error = "OVERTAKE_LEADERBOARD_URL is set but empty; name the server or unset it";
        return std::nullopt;
    }
    if (!leaderboardCaFlag && emptyEnv("OVERTAKE_LEADERBOARD_CA")) {
        error = "OVERTAKE_LEADERBOARD_CA is set but empty; name a certificate file or unset it";
        return std::nullopt;
    }
    if (!adUnitIdFlag && emptyEnv("OVERTAKE_AD_UNIT_ID")) {
        error = "OVERTAKE_AD_UNIT_ID is set but empty; name the ad unit or unset it";
        return std::nullopt;
    }
    // Filled in after the check for an empty variable, so the default cannot hide one.
    if (o.adUnitId.empty()) o.adUnitId = GoogleAdsManager::kDefaultAdUnitId;
    if (pushAppIdFrom != "--push-app-id" && emptyEnv("OVERTAKE_PUSH_APP_ID")) {
        error = "OVERTAKE_PUSH_APP_ID is set but empty; name the application or unset it";
        return std::nullopt;
    }
    // Only an id given by the user is tested for the UUID form; the built-in default is taken as
    // it is.
    if (o.pushAppId.empty()) {
        o.pushAppId = OneSignalNotificationManager::kDefaultAppId;
    } else if (!crypto::isUuid(o.pushAppId)) {
        error = pushAppIdFrom + " must be a UUID such as " +
                std::string(OneSignalNotificationManager::kDefaultAppId) + ", not \"" + o.pushAppId + "\"";
        return std::nullopt;
    }
    // From here on the address is never empty: it is either the default or one that
    // badLeaderboardUrl found no fault with.
    if (o.leaderboardUrl.empty()) {
        o.leaderboardUrl = Constants::kDefaultLeaderboardBaseUrl;
    } else if (const std::string why = badLeaderboardUrl(o.leaderboardUrl); !why.empty()) {
        error = leaderboardUrlFrom + " " + why + ", not '" + o.leaderboardUrl + "'";
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        // stoull would take "-1" as the largest number.
        if (seed.empty() || seed.front() < '0' || seed.front() > '9') throw std::invalid_argument(seed);
        // "12x" converts to 12 with used = 2 of 3 and is refused. A number too large for the type
        // makes stoull throw, so it reaches the same message.
        o.seed = std::stoull(seed, &used);
        if (used != seed.size()) throw std::invalid_argument(seed);
    } catch (const std::exception&) {
        error = seedFrom + " needs a whole number from 0 up, not '" + seed + "'";
        return std::nullopt;
    }
    // From here on only combinations are judged, and the first rule broken supplies the message,
    // so the order decides what the user reads.
    const bool tool = !o.screenshot.empty() || o.benchmark;
    // Means something only when `tool` is true. With both flags given it would name --benchmark,
    // but that pair is refused before the text is used.
    const std::string toolFlag = o.benchmark ? "--benchmark" : "--screenshot";
    if (o.fullscreen && o.windowed) {
        error = "--fullscreen and --windowed cannot be combined";
        return std::nullopt;
    }
    // Comes before the window flag rule, so "--headless --screenshot a.png --width 800" is told
    // about the screenshot, not the width.
    if (o.headless && tool) {
        error = "--screenshot and --benchmark draw frames; leave out --headless";
        return std::nullopt;
    }
    if (!o.screenshot.empty() && o.benchmark) {
        error = "--screenshot and --benchmark cannot be combined";
        return std::nullopt;
    }
    // "--headless --width 800 --fps 30" names --width, the first of the two.
    if (o.headless && !windowFlag.empty()) {
        error = windowFlag + " sets up the window; leave out --headless";
        return std::nullopt;
    }
    if (o.headless && o.autopilot && o.autoplay.empty()) {
        error = "--autopilot drives in the window; headless, --autoplay MODE lets it drive a race";
        return std::nullopt;
    }
    if (o.ram && !o.autopilot && o.autoplay.empty()) {
        error = "--ram goes with --autopilot or --autoplay";
        return std::nullopt;
    }
    // Reached only with --autopilot or --autoplay present, because the rule above has already
    // turned away a --ram without either.
    if (o.ram && o.benchmark) {
        error = "--benchmark measures a whole endless race; leave out --ram";
        return std::nullopt;
    }
    if (fpsGiven && tool) {
        error = "--fps caps the frame rate of play; " + toolFlag + " draws its frames as fast as it can";
        return std::nullopt;
    }
    // --width, --height and --windowed stay allowed with the drawing tools; only --fullscreen
    // conflicts with their fixed size.
    if (o.fullscreen && tool) {
        error = toolFlag + " draws in a hidden window of --width x --height; leave out --fullscreen";
        return std::nullopt;
    }
    if (o.frames > 0 && o.screenshot.empty()) {
        error = "--frames goes with --screenshot";
        return std::nullopt;
    }
    // Together with the rule that keeps --headless away from the drawing tools, this also rules
    // out --autoplay with --screenshot or --benchmark.
    if (!o.autoplay.empty() && !o.headless) {
        error = "--autoplay runs headless; add --headless";
        return std::nullopt;
    }
    // gameMain starts the autoplay race from its own MODE and would never use the one from --mode.
    if (!o.autoplay.empty() && !o.mode.empty()) {
        error = "--autoplay MODE names the race; leave out --mode";
        return std::nullopt;
    }
    if (raceSecondsGiven && o.autoplay.empty() && !o.benchmark) {
        error = "--race-seconds goes with --autoplay or --benchmark";
        return std::nullopt;
    }
    if (o.quietProgress && o.autoplay.empty()) {
        error = "--no-progress goes with --autoplay";
        return std::nullopt;
    }
    // A script therefore runs in exactly one of two settings, headless or staging a screenshot.
    // --benchmark with --script ends here too, as it is neither.
    if (!o.script.empty() && !o.headless && o.screenshot.empty()) {
        error = "--script runs headless or sets up a --screenshot; add --headless";
        return std::nullopt;
    }
    if (!o.script.empty() && !o.screenshot.empty() && (o.frames > 0 || o.autopilot || !o.mode.empty())) {
        error = "a --screenshot --script sets up the race itself; leave out --frames, --mode and --autopilot";
        return std::nullopt;
    }
    // gameMain looks at the script first and returns its result, so the autoplay race would be
    // dropped without a word.
    if (!o.script.empty() && !o.autoplay.empty()) {
        error = "--script and --autoplay cannot be combined";
        return std::nullopt;
    }
    if (!o.script.empty() && o.headless && !o.mode.empty()) {
        error = "--script sets up the race itself; leave out --mode";
        return std::nullopt;
    }
    return o;
}

// Checks the paths in a fixed order and reports the first bad one. The calls that take `ec` do not
// throw on a file system error; the query then counts as false. Empty paths were not given and are
// skipped.
bool checkPaths(const Options& o, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!o.script.empty() && o.script != "-") {
        // Tested before opening, because on Linux a stream can open a folder for reading without
        // an error.
        if (fs::is_directory(o.script, ec)) {
            error = "--script names a folder, not a script: " + o.script;
            return false;
        }
        if (!std::ifstream(o.script)) {
            error = "--script: cannot read " + o.script;
            return false;
        }
    }
    if (!o.leaderboardCa.empty()) {
        const std::string& ca = o.leaderboardCa;
        if (fs::is_directory(ca, ec)) {
            error = "--leaderboard-ca names a folder, not a certificate file: " + ca;
            return false;
        }
        std::ifstream in(ca);
        if (!in) {
            error = "--leaderboard-ca: cannot read " + ca;
            return false;
        }
        // Looks for the PEM marker anywhere in the file, so text ahead of the certificate is
        // accepted and a binary certificate is refused. The certificate itself is not decoded
        // here.
        std::stringstream text;
        text << in.rdbuf();
        if (text.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
            error = "--leaderboard-ca: " + ca + " holds no PEM certificate";
            return false;
        }
    }
    // A data folder that does not exist yet passes; only an existing path of another kind is
    // refused.
    if (!o.dataDir.empty() && fs::exists(o.dataDir, ec) && !fs::is_directory(o.dataDir, ec)) {
        error = "the data folder " + o.dataDir + " is a file, not a folder";
        return false;
    }
    // Stricter than the data folder: is_directory is false for a missing path as well, so the
    // assets folder must already exist.
    if (!o.assetsDir.empty() && !fs::is_directory(o.assetsDir, ec)) {
        error = "the assets folder " + o.assetsDir + " is not a folder";
        return false;
    }
    if (!o.screenshot.empty()) {
        if (fs::is_directory(o.screenshot, ec)) {
            error = "--screenshot names a folder, not a file: " + o.screenshot;
            return false;
        }
        // "shot.png" has an empty parent and means the current folder, so there is nothing to
        // check; "out/shot.png" needs "out" to exist. The picture itself need not exist.
        const fs::path folder = fs::path(o.screenshot).parent_path();
        if (!folder.empty() && !fs::is_directory(folder, ec)) {
            error =
                "--screenshot: there is no folder " + folder.string() + " to write " + o.screenshot + " into";
            return false;
        }
    }
    return true;
}

}  // namespace ot
