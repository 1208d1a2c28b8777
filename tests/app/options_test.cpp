// The command line: the window's flags and the combinations that make no
// sense are refused with a message naming the flag; so are flags the run
// would ignore, empty values and paths that name the wrong kind of thing.

#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <utility>

#include "online/constants.h"
#include "services/google_ads_manager.h"
#include "services/one_signal_notification_manager.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

// Accepted command lines come first, read field by field, then a table of refused ones. All the
// calls share one error string, which the refusal loop therefore empties before each case.
TEST(Options, WindowFlagsAreReadAndNonsenseIsRefused) {
    std::string error;
    // Both kinds of flag in one line: those with a value take it from the next argument, while
    // --fullscreen, --autopilot and --no-vsync stand alone.
    const auto o = parseOptions({"--width", "1600", "--height", "900", "--fps", "30", "--fullscreen",
                                 "--mode", "endless:snow", "--autopilot", "--no-vsync", "--gl", "es"},
                                error);
    // ASSERT rather than EXPECT, here and after the later parses: it leaves the test on a refusal,
    // so the lines below do not dereference an empty optional.
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->gl, GlApi::Es);
    EXPECT_EQ(o->width, 1600);
    EXPECT_EQ(o->height, 900);
    EXPECT_EQ(o->fpsCap, 30);
    EXPECT_TRUE(o->fullscreen);
    EXPECT_TRUE(o->autopilot);
    EXPECT_FALSE(o->vsync);
    EXPECT_EQ(o->mode, "endless:snow");

    // The same flags spelled with = in one argument each. --gl is left out here, so the same
    // result also shows its default, Auto.
    const auto joined =
        parseOptions({"--width=1600", "--mode=endless:snow", "--leaderboard-url=https://a.example/"}, error);
    ASSERT_TRUE(joined) << error;
    EXPECT_EQ(joined->width, 1600);
    EXPECT_EQ(joined->gl, GlApi::Auto);
    EXPECT_EQ(joined->mode, "endless:snow");
    EXPECT_EQ(joined->leaderboardUrl, "https://a.example/");

    // The word auto is stored as 0 and a percentage as itself. 50 and 100 are the two ends of the
    // accepted range; 49 is refused in the table below.
    for (const auto& [text, percent] : {std::pair{"auto", 0}, std::pair{"50", 50}, std::pair{"100", 100}}) {
        const auto scaled = parseOptions({"--benchmark", "--render-scale", text}, error);
        ASSERT_TRUE(scaled) << error;
        EXPECT_EQ(scaled->renderScale, percent) << text;
    }
    // With no flag the field is -1, not the 0 that auto gives, so a caller can tell "not asked
    // for" from "asked for auto".
    EXPECT_EQ(parseOptions({}, error)->renderScale, -1) << "unset: the setting";

    // --frames is accepted here because --screenshot is present; alone it is refused below.
    const auto shot = parseOptions({"--screenshot", "a.png", "--frames", "12"}, error);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(shot->frames, 12);
    // A script that stages a screenshot needs no --headless, though a script on its own does, as a
    // refused row shows.
    const auto staged = parseOptions({"--screenshot", "a.png", "--script", "a.script"}, error);
    ASSERT_TRUE(staged) << error;
    EXPECT_EQ(staged->script, "a.script");

    // The message is compared whole, so rewording one in the parser means changing its row here
    // too.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    // The number rows cover different failures: 0 and 49 are out of range, 12abc has trailing
    // letters, half is no number, and 99999999999 does not fit a 32-bit int and must be refused
    // rather than wrapped. A value that is missing (--width) and one that is empty (--width=) get
    // different messages. The later rows combine flags that are each fine in the right company, so
    // there the refusal comes from the combination.
    const Case refused[] = {
        {{"--width", "0"}, "--width needs a whole number of pixels from 180 to 8192, not '0'"},
        {{"--height", "12abc"}, "--height needs a whole number of pixels from 180 to 8192, not '12abc'"},
        {{"--fps", "99999999999"}, "--fps needs a positive whole number, not '99999999999'"},
        {{"--gl", "vulkan"}, "--gl needs desktop, es or auto, not 'vulkan'"},
        {{"--render-scale", "49"}, "--render-scale needs a percentage from 50 to 100 or auto, not '49'"},
        {{"--render-scale", "half"}, "--render-scale needs a percentage from 50 to 100 or auto, not 'half'"},
        {{"--width"}, "--width needs a value"},
        {{"--width="}, "--width needs a value, not an empty one"},
        {{"--width=0"}, "--width needs a whole number of pixels from 180 to 8192, not '0'"},
        {{"--headless=yes"}, "--headless takes no value"},
        {{"--colour=red"}, "unknown option --colour"},
        {{"--fullscreen", "--windowed"}, "--fullscreen and --windowed cannot be combined"},
        {{"--headless", "--screenshot", "a.png"},
         "--screenshot and --benchmark draw frames; leave out --headless"},
        {{"--benchmark", "--screenshot", "a.png"}, "--screenshot and --benchmark cannot be combined"},
        {{"--frames", "3"}, "--frames goes with --screenshot"},
        {{"--ram"}, "--ram goes with --autopilot or --autoplay"},
        {{"--autoplay", "career"}, "--autoplay runs headless; add --headless"},
        {{"--script", "a.script"}, "--script runs headless or sets up a --screenshot; add --headless"},
        {{"--screenshot", "a.png", "--script", "a.script", "--mode", "career"},
         "a --screenshot --script sets up the race itself; leave out --frames, --mode and --autopilot"},
    };
    // EXPECT inside the loop lets the remaining rows run after one fails.
    for (const Case& c : refused) {
        // front() needs a row with at least one argument, which each row of this table has.
        SCOPED_TRACE(c.args.front());
        // Without this, a message left by the row before could stand in for one that the parser
        // failed to write.
        error.clear();
        EXPECT_FALSE(parseOptions(c.args, error));
        EXPECT_EQ(error, c.message);
    }
}

// Sets environment variables for one test and puts them back after it.
class OptionsWithEnvironment : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test body early, so putting the environment back does
    // not depend on the cleanup calls at the end of a test.
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            // This asks whether there was a value, not whether it had text: a variable that was
            // set but empty is set to empty again, and one that was absent is removed.
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    // A null value unsets the variable, while "" sets it to an empty text; the tests need both,
    // since the parser treats them differently. Only the first call for a name records what was
    // there. If OVERTAKE_SEED was 7 beforehand, set(name, nullptr) saves 7, a later set(name, "x")
    // leaves that 7 alone, and TearDown writes 7 back.
    void set(const std::string& name, const char* value) {
        // Without this check a second call would save the test's own value over the original one.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            // The text is copied before the variable changes, because the pointer from getenv may
            // stop being valid after setenv or unsetenv.
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value, 1);
        else
            ::unsetenv(name.c_str());
    }
    // The original values by variable name, filled by set() and read by TearDown(); nullopt stands
    // for a variable that did not exist.
    std::map<std::string, std::optional<std::string>> saved_;
};

// What the run would ignore, or take in a way nobody means, is refused;
// the message names the flag (or variable) and what to do.
TEST_F(OptionsWithEnvironment, FlagsTheRunWouldIgnoreAndEmptyValuesAreRefused) {
    // Clears what the shell running the tests may have exported. A leftover OVERTAKE_SEED=x, for
    // example, would get the plain command lines below refused. Going through set() also saves the
    // originals for TearDown.
    for (const char* name : {"OVERTAKE_DATA_DIR", "OVERTAKE_ASSETS_DIR", "OVERTAKE_SEED", "OVERTAKE_LANGUAGE",
                             "OVERTAKE_LEADERBOARD_URL", "OVERTAKE_LEADERBOARD_CA"})
        set(name, nullptr);
    // The variables in env hold for one row only; the loop sets them before parsing and unsets
    // them afterwards.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<const char*, const char*>> env;
        const char* message;  // empty: accepted
    };
    const Case cases[] = {
        // Window sizes outside 180..8192 pixels, not a silent 1280x720.
        {{"--width", "1"}, {}, "--width needs a whole number of pixels from 180 to 8192, not '1'"},
        {{"--width", "100000"}, {}, "--width needs a whole number of pixels from 180 to 8192, not '100000'"},
        {{"--height", "8193"}, {}, "--height needs a whole number of pixels from 180 to 8192, not '8193'"},
        {{"--width", "180", "--height", "8192"}, {}, ""},
        {{"--height", "179"}, {}, "--height needs a whole number of pixels from 180 to 8192, not '179'"},
        // Empty values: an empty data folder would be the player's own.
        {{"--data-dir", ""}, {}, "--data-dir needs a value, not an empty one"},
        {{"--script", "", "--headless"}, {}, "--script needs a value, not an empty one"},
        {{"--assets-dir", ""}, {}, "--assets-dir needs a value, not an empty one"},
        {{"--language", ""}, {}, "--language needs a value, not an empty one"},
        // A language of the game, or a locale code of a language the device could name.
        {{"--language", "Russian"}, {}, ""},
        {{"--language", "pt_BR.UTF-8"}, {}, ""},
        {{"--language", "ja_JP"}, {}, ""},
        {{"--language", "C"}, {}, ""},
        {{},
         {{"OVERTAKE_LANGUAGE", "Japanese"}},
         "OVERTAKE_LANGUAGE needs one of the game's languages (English, French, German, Italian, Portuguese, "
         "Russian, Spanish, Turkish) or a locale code such as de_DE, not 'Japanese'"},
        {{}, {{"OVERTAKE_DATA_DIR", ""}}, "OVERTAKE_DATA_DIR is set but empty; name a folder or unset it"},
        {{},
         {{"OVERTAKE_ASSETS_DIR", ""}},
         "OVERTAKE_ASSETS_DIR is set but empty; name a folder or unset it"},
        {{"--data-dir", "d"}, {{"OVERTAKE_DATA_DIR", ""}}, ""},
        {{}, {{"OVERTAKE_LANGUAGE", ""}, {"OVERTAKE_SEED", ""}}, ""},
        {{"--seed", "-1"}, {}, "--seed needs a whole number from 0 up, not '-1'"},
        {{}, {{"OVERTAKE_SEED", "x"}}, "OVERTAKE_SEED needs a whole number from 0 up, not 'x'"},
        // Flags of one kind of run given to another.
        {{"--race-seconds", "30"}, {}, "--race-seconds goes with --autoplay or --benchmark"},
        {{"--no-progress"}, {}, "--no-progress goes with --autoplay"},
        {{"--benchmark", "--fps", "30"},
         {},
         "--fps caps the frame rate of play; --benchmark draws its frames as fast as it can"},
        {{"--screenshot", "a.png", "--fps", "30"},
         {},
         "--fps caps the frame rate of play; --screenshot draws its frames as fast as it can"},
        {{"--benchmark", "--fullscreen"},
         {},
         "--benchmark draws in a hidden window of --width x --height; leave out --fullscreen"},
        {{"--benchmark", "--autopilot", "--ram"},
         {},
         "--benchmark measures a whole endless race; leave out --ram"},
        {{"--headless", "--width", "800"}, {}, "--width sets up the window; leave out --headless"},
        {{"--headless", "--no-vsync"}, {}, "--no-vsync sets up the window; leave out --headless"},
        {{"--headless", "--autopilot"},
         {},
         "--autopilot drives in the window; headless, --autoplay MODE lets it drive a race"},
        {{"--headless", "--autoplay", "career", "--mode", "endless:snow"},
         {},
         "--autoplay MODE names the race; leave out --mode"},
        {{"--headless", "--script", "a.script", "--mode", "career"},
         {},
         "--script sets up the race itself; leave out --mode"},
        {{"--race-seconds", "inf", "--headless", "--autoplay", "career"},
         {},
         "--race-seconds needs a number of game seconds above 0 and up to 86400, not 'inf'"},
        {{"--race-seconds", "10s", "--headless", "--autoplay", "career"},
         {},
         "--race-seconds needs a number of game seconds above 0 and up to 86400, not '10s'"},
        // The leaderboard's address: verified HTTPS, a base that paths are
        // appended to.
        {{"--leaderboard-url", "http://127.0.0.1:8080/api/"},
         {},
         "--leaderboard-url must start with https://, not 'http://127.0.0.1:8080/api/'"},
        {{"--leaderboard-url", "https://board.example/api"},
         {},
         "--leaderboard-url must end with /, not 'https://board.example/api'"},
        {{"--leaderboard-url", "https:///api/"},
         {},
         "--leaderboard-url names no server after https://, not 'https:///api/'"},
        {{"--leaderboard-url", "https://a b/"},
         {},
         "--leaderboard-url may not hold spaces or control characters, not 'https://a b/'"},
        // Paths are appended to the base, so a query or fragment would end
        // up in the middle of every request's address.
        {{"--leaderboard-url", "https://board.example/api/?key=1/"},
         {},
         "--leaderboard-url may not hold a query (?) or a fragment (#), not "
         "'https://board.example/api/?key=1/'"},
        {{"--leaderboard-url", "https://board.example/#top/"},
         {},
         "--leaderboard-url may not hold a query (?) or a fragment (#), not 'https://board.example/#top/'"},
        {{},
         {{"OVERTAKE_LEADERBOARD_URL", "https://board.example/?/"}},
         "OVERTAKE_LEADERBOARD_URL may not hold a query (?) or a fragment (#), not "
         "'https://board.example/?/'"},
        {{"--leaderboard-url", ""}, {}, "--leaderboard-url needs a value, not an empty one"},
        {{},
         {{"OVERTAKE_LEADERBOARD_URL", "ftp://x/"}},
         "OVERTAKE_LEADERBOARD_URL must start with https://, not 'ftp://x/'"},
        {{},
         {{"OVERTAKE_LEADERBOARD_URL", ""}},
         "OVERTAKE_LEADERBOARD_URL is set but empty; name the server or unset it"},
        {{},
         {{"OVERTAKE_LEADERBOARD_CA", ""}},
         "OVERTAKE_LEADERBOARD_CA is set but empty; name a certificate file or unset it"},
        {{"--leaderboard-ca", ""}, {}, "--leaderboard-ca needs a value, not an empty one"},
        {{"--leaderboard-url", "https://127.0.0.1:47811/api/"}, {{"OVERTAKE_LEADERBOARD_URL", "bad"}}, ""},
        {{"--leaderboard-url", "https://board.example/"}, {}, ""},
        {{"--ad-unit-id", ""}, {}, "--ad-unit-id needs a value, not an empty one"},
        {{},
         {{"OVERTAKE_AD_UNIT_ID", ""}},
         "OVERTAKE_AD_UNIT_ID is set but empty; name the ad unit or unset it"},
        {{"--ad-unit-id", "unit/1"}, {{"OVERTAKE_AD_UNIT_ID", ""}}, ""},
        // What these flags are for.
        {{"--headless", "--autoplay", "endless:ocean", "--ram", "--race-seconds", "90.5", "--no-progress"},
         {},
         ""},
        {{"--benchmark", "--race-seconds", "20", "--mode", "endless:desert"}, {}, ""},
    };
    for (const Case& c : cases) {
        // Many rows begin with the same flag, so the trace joins all the arguments. It is empty
        // for rows that set only variables; there the expected message names the variable.
        std::string trace;
        for (const auto& a : c.args) trace += a + " ";
        SCOPED_TRACE(trace);
        // Has to come before parseOptions, which reads the variables during the call.
        for (const auto& [name, value] : c.env) set(name, value);
        std::string error;
        const auto o = parseOptions(c.args, error);
        // Looks at the first character: an empty message ends at once and marks a row that must be
        // accepted. The pointer itself must not be null.
        if (*c.message) {
            EXPECT_FALSE(o);
            EXPECT_EQ(error, c.message);
        } else {
            EXPECT_TRUE(o) << error;
        }
        // Unset rather than put back, because the next row expects a cleared environment; TearDown
        // restores the originals.
        for (const auto& [name, value] : c.env) set(name, nullptr);
    }
    // A name that is neither a language of the game nor a locale code.
    for (const std::string bad : {"Klingon", "russian", "xx_XX", "en_US;rm"}) {
        std::string error;
        EXPECT_FALSE(parseOptions({"--language", bad}, error));
        EXPECT_EQ(error, "--language needs one of the game's languages (English, French, German, Italian, "
                         "Portuguese, Russian, Spanish, Turkish) or a locale code such as de_DE, not '" +
                             bad + "'");
    }
    // From here on the values themselves are checked; the table above only told accepted from
    // refused.
    std::string error;
    const auto autoplay =
        parseOptions({"--headless", "--autoplay", "endless:ocean", "--ram", "--race-seconds", "90.5"}, error);
    ASSERT_TRUE(autoplay) << error;
    EXPECT_TRUE(autoplay->ram);
    // The half second must survive, so the duration is not cut to whole seconds.
    EXPECT_DOUBLE_EQ(autoplay->raceSeconds, 90.5);
    // The help is checked against the constants, whereas the tables spell out 180 and 8192.
    // Changing a limit means editing those rows as well.
    EXPECT_NE(usage().find(std::to_string(kSmallestWindowSide) + " to " + std::to_string(kLargestWindowSide)),
              std::string::npos);
    // No flags, and the variables are unset again after the table, so these are the built-in
    // defaults.
    const auto plain = parseOptions({}, error);
    ASSERT_TRUE(plain) << error;
    // 0 can mean "not given" because an explicit --race-seconds must be above 0.
    EXPECT_EQ(plain->raceSeconds, 0.0) << "each tool has its own default";
    EXPECT_EQ(plain->leaderboardUrl, Constants::LEADERBOARD_BASE_URL);
    EXPECT_EQ(plain->leaderboardCa, "");
    // OVERTAKE_AD_UNIT_ID is not in the list cleared at the top; it is unset here because the rows
    // that use it unset it afterwards.
    EXPECT_EQ(plain->adUnitId, GoogleAdsManager::kDefaultAdUnitId);
    set("OVERTAKE_LEADERBOARD_URL", "https://env.example/api/");
    set("OVERTAKE_LEADERBOARD_CA", "env-ca.pem");
    set("OVERTAKE_AD_UNIT_ID", "env-unit");
    // With the three variables set and no flags, the variables replace the defaults just checked.
    const auto fromEnv = parseOptions({}, error);
    ASSERT_TRUE(fromEnv) << error;
    EXPECT_EQ(fromEnv->adUnitId, "env-unit");
    // The variable still says env-unit, so getting flag-unit shows that the flag comes first.
    const auto adFlagWins = parseOptions({"--ad-unit-id", "flag-unit"}, error);
    ASSERT_TRUE(adFlagWins) << error;
    EXPECT_EQ(adFlagWins->adUnitId, "flag-unit");
    set("OVERTAKE_AD_UNIT_ID", nullptr);
    EXPECT_EQ(fromEnv->leaderboardUrl, "https://env.example/api/");
    // The test creates no such file, yet parsing succeeds: whether a path can be read is left to
    // checkPaths, tested below.
    EXPECT_EQ(fromEnv->leaderboardCa, "env-ca.pem");
    // Must run while both leaderboard variables are still set, or it would only show flags
    // replacing defaults.
    const auto flagsWin = parseOptions(
        {"--leaderboard-url", "https://flag.example/", "--leaderboard-ca", "flag-ca.pem"}, error);
    ASSERT_TRUE(flagsWin) << error;
    EXPECT_EQ(flagsWin->leaderboardUrl, "https://flag.example/");
    EXPECT_EQ(flagsWin->leaderboardCa, "flag-ca.pem");
    set("OVERTAKE_LEADERBOARD_URL", nullptr);
    set("OVERTAKE_LEADERBOARD_CA", nullptr);
}

// Two steps are kept apart here: parseOptions accepts every one of these command lines, and
// checkPaths then looks at the disk and refuses the wrong ones.
TEST(Options, PathsMustNameTheRightKindOfThing) {
    const fs::path dir = test::freshTempDir("paths");
    // Each of these unnamed streams closes at the end of its statement, so the text is on disk
    // before checkPaths reads it.
    std::ofstream(dir / "a.script") << "frames 1\n";
    // Serves twice: as a file where a folder is wanted, and as a certificate file without a
    // certificate in it.
    std::ofstream(dir / "file") << "x";
    // The body is far too short for a real certificate. That the row passes shows checkPaths looks
    // for the PEM form and does not decode what is inside.
    std::ofstream(dir / "ca.pem") << "-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n";
    // An empty folder with three uses: a folder where a file is wanted, an assets folder without
    // cars.json, and an existing place to write a.png into.
    fs::create_directories(dir / "shots");
    // Assets folders: one with the cars but no English texts, one with both.
    fs::create_directories(dir / "carsOnly");
    std::ofstream(dir / "carsOnly" / "cars.json") << "{}";
    fs::create_directories(dir / "assets" / "Localizables" / "English");
    std::ofstream(dir / "assets" / "cars.json") << "{}";
    // Opening the stream creates the file, though nothing is written. The assets row still passes,
    // so the file has to exist but need not hold any text.
    std::ofstream(dir / "assets" / "Localizables" / "English" / "localizable.txt") << "";
    const std::string d = dir.string();
    struct Case {
        std::vector<std::string> args;
        // A string of its own rather than a pointer, since the messages are joined from the
        // temporary folder's path and a pointer into such a temporary would dangle.
        std::string message;  // empty: accepted
    };
    // A data folder may be missing, even with its parent (new/data), but a screenshot's folder
    // must exist already. A bare a.png names no folder and passes, as does - for a script. The
    // shots folder lacks both assets files and the message names cars.json, so that one is looked
    // for first; carsOnly gets past it to the missing texts.
    const Case cases[] = {
        {{"--headless", "--script", d + "/shots"}, "--script names a folder, not a script: " + d + "/shots"},
        {{"--headless", "--script", d + "/none.script"}, "--script: cannot read " + d + "/none.script"},
        {{"--headless", "--script", d + "/a.script"}, ""},
        {{"--headless", "--script", "-"}, ""},
        {{"--data-dir", d + "/file"}, "the data folder " + d + "/file is a file, not a folder"},
        {{"--data-dir", d + "/new/data"}, ""},
        {{"--assets-dir", d + "/none"}, "the assets folder " + d + "/none is not a folder"},
        {{"--assets-dir", d + "/file"}, "the assets folder " + d + "/file is not a folder"},
        {{"--assets-dir", d + "/shots"}, "the assets folder " + d + "/shots has no cars.json"},
        {{"--assets-dir", d + "/carsOnly"},
         "the assets folder " + d + "/carsOnly has no Localizables/English/localizable.txt"},
        {{"--assets-dir", d + "/assets"}, ""},
        {{"--screenshot", d + "/shots"}, "--screenshot names a folder, not a file: " + d + "/shots"},
        {{"--screenshot", d + "/none/a.png"},
         "--screenshot: there is no folder " + d + "/none to write " + d + "/none/a.png into"},
        {{"--screenshot", d + "/shots/a.png"}, ""},
        {{"--screenshot", "a.png"}, ""},
        {{"--leaderboard-ca", d + "/ca.pem"}, ""},
        {{"--leaderboard-ca", d + "/none.pem"}, "--leaderboard-ca: cannot read " + d + "/none.pem"},
        {{"--leaderboard-ca", d + "/shots"},
         "--leaderboard-ca names a folder, not a certificate file: " + d + "/shots"},
        {{"--leaderboard-ca", d + "/file"}, "--leaderboard-ca: " + d + "/file holds no PEM certificate"},
    };
    for (const Case& c : cases) {
        // The last argument is the path in each row, which tells apart rows that share a flag.
        SCOPED_TRACE(c.args.back());
        std::string error;
        const auto o = parseOptions(c.args, error);
        // A bad path must still parse; a refusal here would mean the message came from the wrong
        // step.
        ASSERT_TRUE(o) << error;
        // checkPaths returns true exactly for the rows without a message. For those the error text
        // is not looked at.
        EXPECT_EQ(checkPaths(*o, error), c.message.empty());
        if (!c.message.empty()) {
            EXPECT_EQ(error, c.message);
        }
    }
    fs::remove_all(dir);
}

// The push service's application id: the flag over the environment over
// the compiled-in default, and a UUID or nothing.
TEST_F(OptionsWithEnvironment, ThePushApplicationIdIsAUuidFromTheFlagTheEnvironmentOrTheDefault) {
    // Taken from the class, so a new default needs no change here; it is also the example quoted
    // in the refusals.
    const std::string def = OneSignalNotificationManager::kDefaultAppId;
    // This id and the next are both well formed but different from each other, so the parsed id
    // reveals which source it came from.
    const std::string env = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
    const std::string flag = "12345678-90ab-4cde-8f01-234567890abc";
    struct Case {
        std::vector<std::string> args;
        const char* envValue;  // null: unset
        std::string id;        // empty: refused with `message`
        std::string message;
    };
    // The c_str() pointers stay valid because env is a constant that outlives the table. An empty
    // variable is refused alone but ignored beside the flag, so the flag is settled first. Text
    // that is no UUID is refused from either source, and the message names the flag or the
    // variable it came from.
    const std::vector<Case> cases{
        {{}, nullptr, def, ""},
        {{}, env.c_str(), env, ""},
        {{"--push-app-id", flag}, env.c_str(), flag, ""},
        {{"--push-app-id", flag}, "", flag, ""},
        {{}, "", "", "OVERTAKE_PUSH_APP_ID is set but empty; name the application or unset it"},
        {{"--push-app-id", ""}, nullptr, "", "--push-app-id needs a value, not an empty one"},
        {{"--push-app-id", "game"},
         nullptr,
         "",
         "--push-app-id must be a UUID such as " + def + ", not \"game\""},
        {{}, "1234", "", "OVERTAKE_PUSH_APP_ID must be a UUID such as " + def + ", not \"1234\""},
    };
    for (const Case& c : cases) {
        // back() on an empty list is undefined, and several rows here have no arguments, hence the
        // fallback text.
        SCOPED_TRACE(c.args.empty() ? std::string("(no flag)") : c.args.back());
        set("OVERTAKE_PUSH_APP_ID", c.envValue);
        std::string error;
        // The variable was set or unset for this row just above, so nothing carries over from the
        // row before.
        const auto o = parseOptions(c.args, error);
        // An empty id can mark a refusal because no accepted row yields one: with neither flag nor
        // variable the result is the default.
        if (c.id.empty()) {
            EXPECT_FALSE(o);
            EXPECT_EQ(error, c.message);
        } else {
            ASSERT_TRUE(o) << error;
            EXPECT_EQ(o->pushAppId, c.id);
        }
    }
    set("OVERTAKE_PUSH_APP_ID", nullptr);
    EXPECT_NE(usage().find("--push-app-id"), std::string::npos);
}

}  // namespace
}  // namespace ot
