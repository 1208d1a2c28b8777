/*
 * Turns the command line and the environment into one Options value, driven by a table of flags
 * that also supplies the help text. parseOptions reads the arguments and lets the setter in a
 * flag's row check and store its value; flags with an environment variable are set after the last
 * argument is read, and combinations are judged last. The first problem found ends the work with
 * one sentence in `error`. checkPaths then takes the finished Options and holds its paths against
 * the file system. A new flag needs a row in makeFlags and, where it clashes with others, an entry
 * in a refusal table.
 */
#include "app/options.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "online/constants.h"
#include "platform/crypto/secure_random.h"
#include "platform/engine/application.h"
#include "platform/resources/resources.h"
#include "platform/text/help_columns.h"
#include "services/google_ads_manager.h"
#include "services/one_signal_notification_manager.h"
#include "vocabulary/languages.h"

namespace ot {

namespace {

// The variable's value; nullopt when it is not set.
std::optional<std::string> env(std::string_view name) {
    const char* v = std::getenv(std::string(name).c_str());
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// The longest race --race-seconds asks for: a day of game time.
constexpr double kLongestRaceSeconds = 86400.0;

// Accepts `text` only if all of it is one number that fits an int; on failure `out` keeps its
// value. stol stops at the first character it cannot use, so "12px" gives used = 2 of 4 and is
// refused; it throws when there are no digits or the number is too large for a long. The bounds
// are tested before the cast because a long may be wider than an int.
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

// Why `url` cannot be the leaderboard's base address, or empty when it can.
std::string badLeaderboardUrl(const std::string& url) {
    const std::string scheme = "https://";
    if (url.compare(0, scheme.size(), scheme) != 0) return "must start with https://";
    if (url.size() == scheme.size() || url[scheme.size()] == '/') return "names no server after https://";
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    for (const char c : url)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f)
            return "may not hold spaces or control characters";
    if (url.find_first_of("?#") != std::string::npos) return "may not hold a query (?) or a fragment (#)";
    if (url.back() != '/') return "must end with /";
    return "";
}

// Sets a text field; for the flags whose value needs no check.
template <std::string Options::*field>
std::string text(Options& o, const std::string& value, std::string_view) {
    o.*field = value;
    return "";
}

// The field and the value are template arguments, so each use is a plain function that fits the
// pointer type CommandLineFlag::Set, which a capturing lambda would not. With `to` false, as for
// --no-vsync, the switch clears a field that starts out true.
template <bool Options::*field, bool to = true>
std::string toggle(Options& o, const std::string&, std::string_view) {
    o.*field = to;
    return "";
}

// The field is written after the check, so a refused value leaves it alone. The lower bound also
// keeps out 0, which in Options stands for a side that was not given.
template <int Options::*field>
std::string windowSide(Options& o, const std::string& v, std::string_view from) {
    int n = 0;
    if (!wholeNumber(v, n) || n < kSmallestWindowSide || n > kLargestWindowSide)
        return std::string(from) + " needs a whole number of pixels from " +
               std::to_string(kSmallestWindowSide) + " to " + std::to_string(kLargestWindowSide) + ", not '" +
               v + "'";
    o.*field = n;
    return "";
}

// Takes 1 to 100000. Zero is refused because 0 in fpsCap and frames means that the flag was not
// given, and the refusal tables test for the flag with > 0.
template <int Options::*field>
std::string count(Options& o, const std::string& v, std::string_view from) {
    int n = 0;
    if (!wholeNumber(v, n) || n <= 0 || n > 100000)
        return std::string(from) + " needs a positive whole number, not '" + v + "'";
    o.*field = n;
    return "";
}

std::string glApi(Options& o, const std::string& v, std::string_view from) {
    const std::optional<GlApi> api = glApiNamed(v);
    if (!api) return std::string(from) + " needs desktop, es or auto, not '" + v + "'";
    o.gl = *api;
    return "";
}

// One int carries three meanings: -1 (its starting value) for not given, 0 for auto, 50 to 100 for
// a percentage. As auto is stored as 0, a typed "0" must not get through, which the lower bound
// sees to.
std::string renderScale(Options& o, const std::string& v, std::string_view from) {
    int n = 0;
    if (v == "auto") {
        o.renderScale = 0;
        return "";
    }
    if (!wholeNumber(v, n) || n < 50 || n > 100)
        return std::string(from) + " needs a percentage from 50 to 100 or auto, not '" + v + "'";
    o.renderScale = n;
    return "";
}

std::string raceSeconds(Options& o, const std::string& v, std::string_view from) {
    // Each failure becomes -1, which the range test refuses; "90s" ends here because stod uses 2
    // of its 3 characters. stod also reads "nan" and "inf". The test asks whether the number is
    // inside the range and negates that, since a NaN compares false with everything and would slip
    // past a test for being outside.
    double seconds = -1.0;
    try {
        std::size_t used = 0;
        seconds = std::stod(v, &used);
        if (used != v.size()) seconds = -1.0;
    } catch (const std::exception&) {
        seconds = -1.0;
    }
    // A day at most: a free ride never ends by itself, and an endless
    // number would run for ever.
    if (!(seconds > 0.0 && seconds <= kLongestRaceSeconds))
        return std::string(from) + " needs a number of game seconds above 0 and up to " +
               std::to_string(static_cast<int>(kLongestRaceSeconds)) + ", not '" + v + "'";
    o.raceSeconds = seconds;
    return "";
}

// The flags below with an environment variable get their value after the
// whole command line is read: the flag's, else the variable's, else "".

std::string seed(Options& o, const std::string& v, std::string_view from) {
    // Empty means that neither the flag nor the variable gave a seed. It has to become "0" before
    // front() is called, which needs a non-empty text.
    const std::string text = v.empty() ? "0" : v;
    try {
        std::size_t used = 0;
        // stoull would take "-1" as the largest number.
        if (text.front() < '0' || text.front() > '9') throw std::invalid_argument(text);
        o.seed = std::stoull(text, &used);
        if (used != text.size()) throw std::invalid_argument(text);
    } catch (const std::exception&) {
        return std::string(from) + " needs a whole number from 0 up, not '" + text + "'";
    }
    return "";
}

std::string leaderboardUrl(Options& o, const std::string& v, std::string_view from) {
    // The default goes through the same check as an address that was given.
    o.leaderboardUrl = v.empty() ? Constants::LEADERBOARD_BASE_URL : v;
    if (const std::string why = badLeaderboardUrl(o.leaderboardUrl); !why.empty())
        return std::string(from) + " " + why + ", not '" + o.leaderboardUrl + "'";
    return "";
}

// "English, French, ..."
std::string gameLanguageList() {
    std::string names;
    for (const std::string_view name : kGameLanguages) names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

// One of the game's languages by name, or a locale code of a language the
// device could name ("de_DE", "pt_BR.UTF-8", "ja", "C"): a language without
// texts then shows English. Anything else is a typo to be told of.
std::string language(Options& o, const std::string& v, std::string_view from) {
    o.language = v;
    if (v.empty() ||
        std::find(kGameLanguages.begin(), kGameLanguages.end(), v) != kGameLanguages.end())
        return "";
    // Static, so the expression is compiled once. It checks the shape: in "pt_BR.UTF-8" a language
    // of two or three letters, a part after the underscore and a code set after the dot. Any short
    // word such as "abc" has that shape too, so languageFromLocale must also recognise the
    // language.
    static const std::regex locale(R"(([A-Za-z]{2,3}([_-][A-Za-z0-9]{2,8})*(\.[A-Za-z0-9_-]+)?(@[A-Za-z0-9_]+)?)|C|POSIX)");
    if (std::regex_match(v, locale) && Application::languageFromLocale(v) != "Unknown") return "";
    return std::string(from) + " needs one of the game's languages (" + gameLanguageList() +
           ") or a locale code such as de_DE, not '" + v + "'";
}

std::string adUnitId(Options& o, const std::string& v, std::string_view) {
    o.adUnitId = v.empty() ? GoogleAdsManager::kDefaultAdUnitId : v;
    return "";
}

// The default is filled in before the check, so an id that passes has the form of a UUID wherever
// it came from.
std::string pushAppId(Options& o, const std::string& v, std::string_view from) {
    o.pushAppId = v.empty() ? OneSignalNotificationManager::kDefaultAppId : v;
    if (!crypto::isUuid(o.pushAppId))
        return std::string(from) + " must be a UUID such as " +
               std::string(OneSignalNotificationManager::kDefaultAppId) + ", not \"" + o.pushAppId + "\"";
    return "";
}

// The columns are name, value, env, emptyEnv, runs, help and set. All but the last two are views,
// which is fine for literals, as these last for the whole run; help owns its text because some
// rows join it together here. A row with an env has its setter called even when nobody gave the
// flag, so that setter must accept "". Such a row must also take a value, since parseOptions
// stores *value for it.
std::vector<CommandLineFlag> makeFlags() {
    const std::string leaderboardDefault = Constants::LEADERBOARD_BASE_URL;
    const std::string adDefault = GoogleAdsManager::kDefaultAdUnitId;
    const std::string pushDefault = OneSignalNotificationManager::kDefaultAppId;
    return {
        {"--headless", "", "", "", "", "run without a window and without sound", toggle<&Options::headless>},
        {"--script", "FILE", "", "", "",
         "headless: run console commands from FILE (- for standard input); with --screenshot: FILE stages "
         "the "
         "picture, taken after its last line",
         text<&Options::script>},
        {"--autoplay", "MODE", "", "", "",
         "headless: one race driven by the autopilot, then a JSON result line; MODE is career (the stored "
         "level), endless:LOCATION or freeride:LOCATION, LOCATION one of spring, ocean, snow, desert",
         text<&Options::autoplay>},
        {"--race-seconds", "S", "", "", "--autoplay|--benchmark",
         "autoplay: stop a race that has not ended after S game seconds (default 600, at most 86400); "
         "benchmark: how long it races (default 60)",
         raceSeconds},
        {"--no-progress", "", "", "", "--autoplay", "autoplay: print only the result line",
         toggle<&Options::quietProgress>},
        {"--mode", "MODE", "", "", "",
         "the race to play (career, endless:LOCATION, freeride:LOCATION), stored as the player's choice; "
         "without it the stored choice is played. --screenshot, --benchmark and --autoplay store no choice",
         text<&Options::mode>},
        {"--width", "W", "", "", "window", "window width in pixels, 180 to 8192 (remembered; default 1280)",
         windowSide<&Options::width>},
        {"--height", "H", "", "", "window", "window height in pixels, 180 to 8192 (remembered; default 720)",
         windowSide<&Options::height>},
        {"--fullscreen", "", "", "", "window",
         "fullscreen on the desktop's resolution (remembered; F11 toggles)", toggle<&Options::fullscreen>},
        {"--windowed", "", "", "", "window", "in a window, even if fullscreen was remembered",
         toggle<&Options::windowed>},
        {"--fps", "N", "", "", "window", "draw at most N frames per second", count<&Options::fpsCap>},
        {"--no-vsync", "", "", "", "window", "do not wait for the display's refresh (vsync is on by default)",
         toggle<&Options::vsync, false>},
        {"--gl", "API", "", "", "window",
         "the OpenGL to draw with: desktop (3.3 core), es (ES 3.0) or auto (default: desktop, else ES where "
         "the driver has no desktop 3.3)",
         glApi},
        {"--render-scale", "PERCENT", "", "", "window",
         "draw the 3D scene at PERCENT (50 to 100) of the window's width and height, or auto: lower when frames "
         "run over the display's frame time, higher when there is room; the interface stays full size. Holds "
         "for the run (default: the setting; 100 for --screenshot and --benchmark)",
         renderScale},
        {"--autopilot", "", "", "", "", "the autopilot drives the player's car", toggle<&Options::autopilot>},
        {"--ram", "", "", "", "--autopilot|--autoplay",
         "the autopilot aims at traffic (to see crashes and the game-over popup)", toggle<&Options::ram>},
        {"--screenshot", "FILE", "", "", "",
         "render --frames N frames, write the last as a PNG and quit; works with SDL_VIDEODRIVER=offscreen "
         "and "
         "no display; like --benchmark, it plays on a copy of the player's data",
         text<&Options::screenshot>},
        {"--frames", "N", "", "", "--screenshot", "how many frames of 1/60 s to render (default 300)",
         count<&Options::frames>},
        {"--benchmark", "", "", "", "",
         "the autopilot drives one endless race (--mode endless:LOCATION, default spring; --race-seconds, "
         "default 60) with rendering on; prints frame-time statistics",
         toggle<&Options::benchmark>},
        {"--data-dir", "DIR", "OVERTAKE_DATA_DIR", "name a folder", "",
         "where the game keeps its data; default $XDG_DATA_HOME/overtake or ~/.local/share/overtake",
         text<&Options::dataDir>},
        {"--language", "NAME", "OVERTAKE_LANGUAGE", "", "",
         "one of the game's languages (" + gameLanguageList() +
             ") or a locale code (de_DE); default from LC_ALL, LC_MESSAGES, LANG; a language without texts "
             "shows English",
         language},
        {"--seed", "N", "OVERTAKE_SEED", "", "", "seed of the game's random source; default 0", seed},
        {"--assets-dir", "DIR", "OVERTAKE_ASSETS_DIR", "name a folder", "",
         "where the game's assets are; default share/overtake beside an installed game's bin folder, "
         "else the source tree's assets",
         text<&Options::assetsDir>},
        {"--leaderboard-url", "URL", "OVERTAKE_LEADERBOARD_URL", "name the server", "",
         "the leaderboard server's base address, https:// and ending with /, without ? or #; default " +
             leaderboardDefault,
         leaderboardUrl},
        {"--leaderboard-ca", "FILE", "OVERTAKE_LEADERBOARD_CA", "name a certificate file", "",
         "a PEM file of extra root certificates the game trusts for the leaderboard, beside the system's",
         text<&Options::leaderboardCa>},
        {"--ad-unit-id", "ID", "OVERTAKE_AD_UNIT_ID", "name the ad unit", "",
         "the rewarded video's ad unit id; default " + adDefault, adUnitId},
        {"--push-app-id", "ID", "OVERTAKE_PUSH_APP_ID", "name the application", "",
         "the push service's application id of the game, a UUID; default " + pushDefault, pushAppId},
        {"--verbose", "", "", "", "", "copy every log line to stderr, not only warnings",
         toggle<&Options::verbose>},
        {"--help", "", "", "", "", "show this text (also -h)", toggle<&Options::help>},
        {"--version", "", "", "", "", "print the game's version (and the commit it was built from) and quit",
         toggle<&Options::version>},
    };
}

const CommandLineFlag* findFlag(std::string_view name) {
    // An alias without a row: parseOptions records the row's own name, so -h and --help count as
    // the same flag.
    if (name == "-h") name = "--help";
    for (const CommandLineFlag& flag : commandLineFlags())
        if (flag.name == name) return &flag;
    return nullptr;
}

// "--autoplay or --benchmark" of "--autoplay|--benchmark".
std::string alternatives(std::string_view flags) {
    std::string out;
    // For "--autoplay|--benchmark", 22 characters long, the bar is found at 10 and the next piece
    // starts at 11. There find returns npos, which min turns into 22, and at = 23 ends the loop.
    for (std::size_t at = 0; at <= flags.size();) {
        const std::size_t bar = std::min(flags.find('|', at), flags.size());
        out += (out.empty() ? "" : " or ") + std::string(flags.substr(at, bar - at));
        at = bar + 1;
    }
    return out;
}

// Splits like alternatives. A piece must match a flag's name exactly, so a space beside the bar in
// a `runs` text would keep that flag from being found.
bool anyGiven(std::string_view flags, const std::set<std::string_view>& given) {
    for (std::size_t at = 0; at <= flags.size();) {
        const std::size_t bar = std::min(flags.find('|', at), flags.size());
        if (given.count(flags.substr(at, bar - at))) return true;
        at = bar + 1;
    }
    return false;
}

// A combination that makes no sense: when `broken` holds, the run is
// refused with `message`. Checked in this order, after each flag's own.
struct Refusal {
    bool (*broken)(const Options&);
    std::string (*message)(const Options&);
};

bool tool(const Options& o) { return !o.screenshot.empty() || o.benchmark; }
// Meant for when tool() holds: with neither flag given it would still answer --screenshot. Both at
// once do not reach its callers, as kFirstRefusals turns that pair away.
std::string toolFlag(const Options& o) { return o.benchmark ? "--benchmark" : "--screenshot"; }

// Wraps a fixed text in a plain function, the form Refusal::message needs. A string literal cannot
// be a template argument, which is why the messages below are named arrays.
template <const char* text>
std::string says(const Options&) {
    return text;
}

}  // namespace

// Built on the first call and constant from then on, so pointers to its rows, such as the one
// findFlag returns, stay valid.
const std::vector<CommandLineFlag>& commandLineFlags() {
    static const std::vector<CommandLineFlag> flags = makeFlags();
    return flags;
}

// "window" is a keyword and not a flag, so it has to be caught before alternatives would turn it
// into "with window".
std::string flagRuns(const CommandLineFlag& flag) {
    if (flag.runs.empty()) return "";
    if (flag.runs == "window") return "not with --headless";
    return "with " + alternatives(flag.runs);
}

std::string flagHelp(const CommandLineFlag& flag) {
    std::string help = flag.help;
    if (!flag.env.empty()) help += " (env " + std::string(flag.env) + ")";
    if (const std::string runs = flagRuns(flag); !runs.empty()) help += " [" + runs + "]";
    return help;
}

std::string usage() {
    // The flag in a column of this width, its help wrapped at kLine.
    constexpr std::size_t kColumn = 24, kLine = 100;
    std::string out = "Usage: overtake [options]\n\n";
    for (const CommandLineFlag& flag : commandLineFlags()) {
        std::string name(flag.name);
        if (!flag.value.empty()) name += " " + std::string(flag.value);
        out += helpRow(name, flagHelp(flag), kColumn, kLine);
    }
    return out;
}

namespace {

constexpr char kFullscreenAndWindowed[] = "--fullscreen and --windowed cannot be combined";
constexpr char kToolHeadless[] = "--screenshot and --benchmark draw frames; leave out --headless";
constexpr char kScreenshotAndBenchmark[] = "--screenshot and --benchmark cannot be combined";
constexpr char kAutopilotHeadless[] =
    "--autopilot drives in the window; headless, --autoplay MODE lets it drive a race";
constexpr char kRamBenchmark[] = "--benchmark measures a whole endless race; leave out --ram";
constexpr char kAutoplayWindow[] = "--autoplay runs headless; add --headless";
constexpr char kAutoplayMode[] = "--autoplay MODE names the race; leave out --mode";
constexpr char kScriptWindow[] = "--script runs headless or sets up a --screenshot; add --headless";
constexpr char kScriptScreenshot[] =
    "a --screenshot --script sets up the race itself; leave out --frames, --mode and --autopilot";
constexpr char kScriptAutoplay[] = "--script and --autoplay cannot be combined";
constexpr char kScriptMode[] = "--script sets up the race itself; leave out --mode";

// Before these come the refusals by the flags' own runs (a window flag
// headless, a flag that goes with one absent).
const Refusal kFirstRefusals[] = {
    {[](const Options& o) { return o.fullscreen && o.windowed; }, says<kFullscreenAndWindowed>},
    {[](const Options& o) { return o.headless && tool(o); }, says<kToolHeadless>},
    {[](const Options& o) { return !o.screenshot.empty() && o.benchmark; }, says<kScreenshotAndBenchmark>},
};

// When several entries apply, the first one's message is shown, so their order is part of the
// behaviour. They are tried after kFirstRefusals and the checks on `runs`, and can rely on those:
// a --ram without --autopilot or --autoplay does not get this far.
const Refusal kRefusals[] = {
    {[](const Options& o) { return o.headless && o.autopilot && o.autoplay.empty(); },
     says<kAutopilotHeadless>},
    {[](const Options& o) { return o.ram && o.benchmark; }, says<kRamBenchmark>},
    {[](const Options& o) { return o.fpsCap > 0 && tool(o); },
     [](const Options& o) {
         return "--fps caps the frame rate of play; " + toolFlag(o) + " draws its frames as fast as it can";
     }},
    {[](const Options& o) { return o.fullscreen && tool(o); },
     [](const Options& o) {
         return toolFlag(o) + " draws in a hidden window of --width x --height; leave out --fullscreen";
     }},
    {[](const Options& o) { return !o.autoplay.empty() && !o.headless; }, says<kAutoplayWindow>},
    {[](const Options& o) { return !o.autoplay.empty() && !o.mode.empty(); }, says<kAutoplayMode>},
    {[](const Options& o) { return !o.script.empty() && !o.headless && o.screenshot.empty(); },
     says<kScriptWindow>},
    {[](const Options& o) {
         // frames stays 0 unless --frames was given, because the default of 300 is not stored in
         // Options by the parser. Storing it there would make this refuse every --screenshot with
         // a --script.
         return !o.script.empty() && !o.screenshot.empty() &&
                (o.frames > 0 || o.autopilot || !o.mode.empty());
     },
     says<kScriptScreenshot>},
    {[](const Options& o) { return !o.script.empty() && !o.autoplay.empty(); }, says<kScriptAutoplay>},
    {[](const Options& o) { return !o.script.empty() && o.headless && !o.mode.empty(); }, says<kScriptMode>},
};

// The first refusal of `refusals` that applies, or "".
template <std::size_t n>
std::string refused(const Refusal (&refusals)[n], const Options& o) {
    for (const Refusal& r : refusals)
        if (r.broken(o)) return r.message(o);
    return "";
}

}  // namespace

// `args` must not include the program's name, as reading starts at the first element. On success
// `error` ends up empty, because the refusal checks assign to it.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error) {
    Options o;
    // Holds views of the table's names and not of `name`, which is gone after each pass of the
    // loop.
    std::set<std::string_view> given;
    // The values of the flags with an environment variable, set after the
    // command line is read.
    std::map<std::string_view, std::string> deferred;
    // The first flag given that only the window reads: a headless run
    // refuses it by name.
    std::string windowFlag;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits at the first equals sign, so a value may contain more of them: "--script=a=b"
        // gives "a=b".
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const CommandLineFlag* flag = findFlag(name);
        if (!flag) {
            error = "unknown option " + name;
            return std::nullopt;
        }
        // The optional tells "--headless=" (an empty value) from "--headless" (no value), so a
        // switch refuses the former too.
        if (flag->value.empty() && value) {
            error = name + " takes no value";
            return std::nullopt;
        }
        if (!flag->value.empty() && !value) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return std::nullopt;
            }
            // The next argument is taken even if it begins with a dash, as "-" for --script does.
            // Advancing i keeps the loop from reading it again as a flag.
            value = args[++i];
        }
        // To the later steps an empty text means not given, so without this check "--seed=" would
        // quietly turn into the default.
        if (!flag->value.empty() && value->empty()) {
            error = name + " needs a value, not an empty one";
            return std::nullopt;
        }
        given.insert(flag->name);
        // Noted here and judged after the loop, because --headless may still follow.
        if (flag->runs == "window" && windowFlag.empty()) windowFlag = flag->name;
        if (!flag->env.empty()) {
            // When a flag with a variable is repeated, the last value replaces the earlier ones
            // before any is checked. A flag without one is set each time it appears, so a bad
            // first value ends the parse at once.
            deferred[flag->name] = *value;
        } else if (std::string why = flag->set(o, value.value_or(""), flag->name); !why.empty()) {
            error = why;
            return std::nullopt;
        }
    }
    // The setters cannot tell an empty variable from one that is not set, so this has to be caught
    // before they run. A variable whose flag was given is not looked at. OVERTAKE_LANGUAGE and
    // OVERTAKE_SEED have no emptyEnv and may be empty.
    for (const CommandLineFlag& flag : commandLineFlags()) {
        if (flag.emptyEnv.empty() || given.count(flag.name)) continue;
        if (const auto v = env(flag.env); !v || !v->empty()) continue;
        error = std::string(flag.env) + " is set but empty; " + std::string(flag.emptyEnv) + " or unset it";
        return std::nullopt;
    }
    // This runs for absent flags as well, since the setters also store the defaults, such as the
    // leaderboard's address. The name passed on is that of the source: a bad value from
    // OVERTAKE_SEED is reported under the variable, one from --seed under the flag.
    for (const CommandLineFlag& flag : commandLineFlags()) {
        if (flag.env.empty()) continue;
        const bool byFlag = given.count(flag.name) > 0;
        const std::string value = byFlag ? deferred[flag.name] : env(flag.env).value_or("");
        if (std::string why = flag.set(o, value, byFlag ? flag.name : flag.env); !why.empty()) {
            error = why;
            return std::nullopt;
        }
    }
    // From here on an empty `error` means that nothing is wrong yet, and each later check runs
    // only in that case. With --headless --benchmark --width 800 the complaint is therefore about
    // drawing frames headless, not about --width.
    error = refused(kFirstRefusals, o);
    if (error.empty() && o.headless && !windowFlag.empty())
        error = windowFlag + " sets up the window; leave out --headless";
    // Goes by the table's order, not the command line's: "--frames 10 --ram" reports --ram, whose
    // row comes first. Window flags are skipped, as windowFlag has dealt with them.
    for (const CommandLineFlag& flag : commandLineFlags()) {
        if (!error.empty()) break;
        if (flag.runs.empty() || flag.runs == "window" || !given.count(flag.name)) continue;
        if (!anyGiven(flag.runs, given))
            error = std::string(flag.name) + " goes with " + alternatives(flag.runs);
    }
    if (error.empty()) error = refused(kRefusals, o);
    if (!error.empty()) return std::nullopt;
    return o;
}

namespace {

// Never a shared folder such as /tmp/overtake: another user could read the
// player's id there, or put their own data in its place.
constexpr char kNoDataFolder[] =
    "there is no folder for the player's data: neither XDG_DATA_HOME (an absolute path) nor HOME is set; "
    "name one with --data-dir DIR or OVERTAKE_DATA_DIR";

}  // namespace

// An empty assetsDir can only mean that no folder was named, as parseOptions refuses an empty flag
// or variable.
std::filesystem::path assetsFolder(const Options& o) {
    return o.assetsDir.empty() ? Resources::defaultAssetsDir() : std::filesystem::path(o.assetsDir);
}

bool checkPaths(const Options& o, std::string& error) {
    namespace fs = std::filesystem;
    // With an error_code, a path that cannot be examined gives false instead of an exception. The
    // code itself is not read.
    std::error_code ec;
    if (!o.script.empty() && o.script != "-") {
        // Asked before opening, because on Linux a folder can be opened for reading like a file,
        // and the mistake would show only later.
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
        std::stringstream text;
        // An empty file sets the fail bit on `text`, which does no harm here: str() is then empty
        // and the search below refuses the file.
        text << in.rdbuf();
        if (text.str().find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
            error = "--leaderboard-ca: " + ca + " holds no PEM certificate";
            return false;
        }
    }
    // The empty argument asks what folder the environment gives when none was named; an empty
    // answer means there is none.
    if (o.dataDir.empty() && Application::resolveDataDir({}).empty()) {
        error = kNoDataFolder;
        return false;
    }
    // exists comes first because is_directory is also false for a missing path, and a folder that
    // is not there yet is allowed.
    if (!o.dataDir.empty() && fs::exists(o.dataDir, ec) && !fs::is_directory(o.dataDir, ec)) {
        error = "the data folder " + o.dataDir + " is a file, not a folder";
        return false;
    }
    // A game without its cars or its English texts would run with a
    // stand-in car and keys for texts: refused, naming where it looked.
    const fs::path assets = assetsFolder(o);
    if (std::string why = Resources::unusable(assets); !why.empty()) {
        // When the user named no folder, the message explains where this one came from. With a
        // named folder neither branch applies and the reason stands as it is.
        if (o.assetsDir.empty() && assets == Resources::installedAssetsDir())
            why += " (the installed game's, beside its program; --assets-dir or OVERTAKE_ASSETS_DIR "
                   "names another)";
        else if (o.assetsDir.empty())
            why += " (the source tree's the game was built from, and there is no " +
                   Resources::installedAssetsDir().string() +
                   " beside the program either; --assets-dir or OVERTAKE_ASSETS_DIR names one)";
        error = why;
        return false;
    }
    if (!o.screenshot.empty()) {
        if (fs::is_directory(o.screenshot, ec)) {
            error = "--screenshot names a folder, not a file: " + o.screenshot;
            return false;
        }
        // For a bare name such as "shot.png" the parent is empty and means the current folder, so
        // there is nothing to check; for "out/shot.png" the folder "out" must exist.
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
