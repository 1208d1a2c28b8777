/*
 * Checks how player settings travel between memory, JSON text and a file on disk. The two table
 * tests feed text straight to the static parse and compare the result with the defaults, while the
 * others build a store over a real path and look at what it loads, logs and leaves on disk. The
 * fixture gives each test its own folder, removed afterwards, and a log in which warnings are
 * looked up by a fragment of their text. Loading happens in the store's constructor, so a test
 * puts the file in place before it creates the store.
 */
#include "platform/prefs/settings_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "support/files.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

// Whether a warning holds `part`.
bool warned(const Log& log, const std::string& part) {
    // Entries of other levels do not count, even when their text matches, and the match is
    // case-sensitive.
    for (const LogEntry& e : log.entries())
        if (e.level == LogLevel::Warning && e.message.find(part) != std::string::npos) return true;
    return false;
}

class SettingsStoreTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::freshTempDir("settings"); }
    void TearDown() override { fs::remove_all(dir_); }
    // Nothing is created at this path by the fixture, so a test that writes no file starts with
    // the settings file absent.
    [[nodiscard]] fs::path file() const { return dir_ / "settings.json"; }

    fs::path dir_;
    Log log_{false};
};

TEST_F(SettingsStoreTest, WhatIsSavedIsReadBackWholeAndNothingIsWrittenUntilSaved) {
    {
        // The block ends this store before the next one is built, so the values compared below
        // have come back through the file.
        SettingsStore store(file(), log_);
        EXPECT_FALSE(store.loadedFromFile());
        EXPECT_EQ(store.get(), PlayerSettings{});
        store.set({.musicVolume = 35,
                   .effectsVolume = 0,
                   .language = "Russian",
                   .fullscreen = true,
                   .windowWidth = 1600,
                   .windowHeight = 900,
                   .vsync = false,
                   .frameCap = 144,
                   .renderScale = 75});
        EXPECT_FALSE(fs::exists(file()));
        ASSERT_TRUE(store.save());
    }
    SettingsStore again(file(), log_);
    EXPECT_TRUE(again.loadedFromFile());
    // The values are positional and follow the declaration order of PlayerSettings. A field
    // inserted among them shifts the rest, whereas the designated form above would still name the
    // right ones.
    EXPECT_EQ(again.get(), (PlayerSettings{35, 0, "Russian", true, 1600, 900, false, 144, 75}));
    EXPECT_TRUE(log_.entries().empty());
}

// Each bad value costs only itself, with a warning naming its key; the
// rest of the file is read.
TEST_F(SettingsStoreTest, BadValuesAreClampedOrIgnoredOneByOne) {
    // The expected value is a whole PlayerSettings, so each case also proves that the keys it does
    // not name kept their defaults.
    struct Case {
        const char* json;
        PlayerSettings expected;
        const char* warning;  // a part of the warning; null: none
    };
    const PlayerSettings d;
    auto with = [&](auto change) {
        PlayerSettings s = d;
        change(s);
        return s;
    };
    // Volumes and render scale are pulled to the nearest limit (140 to 100, -5 to 0, 30 to 50) and
    // a fraction is cut, 42.7 to 42. A bad window size, frame cap, language or type is dropped for
    // the default instead: a height of 99999 does not become the largest one allowed. An empty
    // language, a frame cap of 0 and a render scale of "auto" are valid and raise no warning, nor
    // does an unknown key. Text that does not parse to an object gives the defaults throughout.
    const Case cases[] = {
        {R"({"musicVolume": 140, "vsync": false})", with([](auto& s) {
             s.musicVolume = 100;
             s.vsync = false;
         }),
         "a volume of 140 is taken as 100"},
        {R"({"effectsVolume": -5})", with([](auto& s) { s.effectsVolume = 0; }), "taken as 0"},
        {R"({"effectsVolume": 42.7})", with([](auto& s) { s.effectsVolume = 42; }), "taken as 42"},
        {R"({"musicVolume": "loud", "effectsVolume": 50})", with([](auto& s) { s.effectsVolume = 50; }),
         "musicVolume \"loud\" cannot be used"},
        {R"({"language": "Klingon", "frameCap": 60})", with([](auto& s) { s.frameCap = 60; }),
         "language \"Klingon\""},
        {R"({"language": "Unknown"})", d, "language \"Unknown\""},
        {R"({"language": ""})", d, nullptr},
        {R"({"language": 7})", d, "language 7"},
        {R"({"windowWidth": 100, "windowHeight": 900})", with([](auto& s) { s.windowHeight = 900; }),
         "windowWidth 100"},
        {R"({"windowHeight": 99999})", d, "windowHeight 99999"},
        {R"({"windowWidth": 1300.5})", d, "windowWidth 1300.5"},
        {R"({"fullscreen": "yes"})", d, "fullscreen \"yes\""},
        {R"({"vsync": 1})", d, "vsync 1"},
        {R"({"frameCap": 5})", d, "frameCap 5"},
        {R"({"frameCap": 0})", d, nullptr},
        {R"({"frameCap": 1000, "somethingElse": [1, 2]})", with([](auto& s) { s.frameCap = 1000; }), nullptr},
        {R"({"renderScale": 75})", with([](auto& s) { s.renderScale = 75; }), nullptr},
        {R"({"renderScale": "auto"})", d, nullptr},
        {R"({"renderScale": 30})", with([](auto& s) { s.renderScale = 50; }), "render scale of 30 is taken as 50"},
        {R"({"renderScale": 250})", with([](auto& s) { s.renderScale = 100; }), "taken as 100"},
        {R"({"renderScale": 0})", with([](auto& s) { s.renderScale = 50; }), "taken as 50"},
        {R"({"renderScale": "sharp"})", d, "renderScale \"sharp\" cannot be used"},
        {R"([1, 2, 3])", d, "no JSON object"},
        {R"({"musicVolume": 50)", d, "no JSON object"},
        {"", d, "no JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        // A new log for each case keeps the warning of one from satisfying, or spoiling, the check
        // of the next.
        Log log(false);
        EXPECT_EQ(SettingsStore::parse(c.json, log), c.expected);
        if (c.warning)
            EXPECT_TRUE(warned(log, c.warning));
        else
            EXPECT_TRUE(log.entries().empty());
    }
    // Memory takes what a file could hold, and no more.
    SettingsStore store(file(), log_);
    // Setting applies the limits that parsing does: 250 becomes 100 and 20 becomes 50, while
    // "Klingon" and a cap of 3 turn into the empty language and 0.
    store.set({.musicVolume = 250, .language = "Klingon", .frameCap = 3, .renderScale = 20});
    EXPECT_EQ(store.get().musicVolume, 100);
    EXPECT_EQ(store.get().language, "");
    EXPECT_EQ(store.get().frameCap, 0);
    EXPECT_EQ(store.get().renderScale, 50);
}

TEST_F(SettingsStoreTest, ControlsAreStoredByActionAndABadActionFallsBackToItsDefaultsAlone) {
    using A = DrivingAction;
    PlayerSettings rebound;
    rebound.controls[A::Throttle] = {{Key::Space, Key::W}, {PadControl::RightShoulder}};
    rebound.controls[A::Brake].keys = {Key::W};  // a clash is the player's to keep
    // The empty second list leaves Pause with no pad control, and it has to come back from the
    // file just as empty.
    rebound.controls[A::Pause] = {{*keyFromName("P")}, {}};
    {
        SettingsStore store(file(), log_);
        store.set(rebound);
        ASSERT_TRUE(store.save());
    }
    EXPECT_EQ(SettingsStore(file(), log_).get(), rebound);
    EXPECT_TRUE(log_.entries().empty());

    struct Case {
        const char* json;
        std::vector<A> fallBack;  // the actions that keep their defaults
        const char* warning;      // a part of the warning; null: none
    };
    // One bad entry costs the action both its lists: Space is a good key, yet it is lost along
    // with NoSuchKey. Two pad controls are the most an action holds, so three are refused, and
    // Escape is refused for Throttle but accepted for Pause. An unknown action only warns. A new
    // case must either give Brake the pad list ["Y"] or name Brake as falling back, because the
    // loop below relies on it.
    const Case cases[] = {
        {R"({"controls": {"Throttle": {"keys": ["Space", "NoSuchKey"]}, "Brake": {"pad": ["Y"]}}})",
         {A::Throttle},
         "controls Throttle"},
        {R"({"controls": {"SteerLeft": {"keys": ["A", "a"]}, "Brake": {"pad": ["Y"]}}})",
         {A::SteerLeft},
         "controls SteerLeft"},
        {R"({"controls": {"Brake": {"pad": ["Y", "Y"]}}})", {A::Brake}, "controls Brake"},
        {R"({"controls": {"Brake": {"pad": ["Y", "X", "A"]}}})", {A::Brake}, "controls Brake"},
        {R"({"controls": {"Throttle": {"keys": ["Escape"]}, "Brake": {"pad": ["Y"]}}})",
         {A::Throttle},
         "controls Throttle"},
        {R"({"controls": {"Pause": {"keys": ["Escape", "P"]}, "Brake": {"pad": ["Y"]}}})", {}, nullptr},
        {R"({"controls": {"Pause": {"pad": "Start"}, "Brake": {"pad": ["Y"]}}})",
         {A::Pause},
         "controls Pause"},
        {R"({"controls": {"Jump": {"keys": ["J"]}, "Brake": {"pad": ["Y"]}}})", {}, "no action \"Jump\""},
        {R"({"controls": {"SteerRight": 3, "Brake": {"pad": ["Y"]}}})",
         {A::SteerRight},
         "controls SteerRight"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        Log log(false);
        const ControlBindings read = SettingsStore::parse(c.json, log).controls;
        for (A action : kDrivingActions) {
            const bool fallsBack = std::ranges::count(c.fallBack, action) == 1;
            // Brake and Pause are the actions that some case rebinds with success, so they are
            // held to the defaults only where the case says they fall back. The others must match
            // their defaults in every case.
            if (fallsBack || (action != A::Brake && action != A::Pause)) {
                EXPECT_EQ(read[action], ControlBindings::defaults()[action]) << actionName(action);
            }
        }
        if (std::ranges::count(c.fallBack, A::Brake) == 0) {
            // The good action beside the bad one is read; the list it gives
            // replaces the one it names, the other list stays.
            EXPECT_EQ(read[A::Brake].pad, (std::array{PadControl::Y, PadControl::None}));
            EXPECT_EQ(read[A::Brake].keys, ControlBindings::defaults()[A::Brake].keys);
        }
        if (c.warning)
            EXPECT_TRUE(warned(log, c.warning));
        else
            EXPECT_TRUE(log.entries().empty());
    }
    // When the controls value itself has the wrong type, there is no single action to blame and
    // all of them keep their defaults.
    Log log(false);
    EXPECT_EQ(SettingsStore::parse(R"({"controls": []})", log).controls, ControlBindings::defaults());
    EXPECT_TRUE(warned(log, "controls [] cannot be used"));
}

TEST_F(SettingsStoreTest, AFileThatIsNoFileOrTooLargeIsNotReadAndTheDefaultsHold) {
    struct Case {
        const char* what;
        // A plain function pointer takes only lambdas without captures. The void return is what
        // allows ASSERT_EQ inside one, and a failure there leaves the lambda, not the test.
        void (*make)(const fs::path& file);
        const char* warning;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, "not a regular file"},
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "not a regular file"},
        {"a link to nothing", [](const fs::path& f) { fs::create_symlink(f.parent_path() / "gone", f); },
         "is a link to"},
        {"too large",
         [](const fs::path& f) {
             // The padding is blanks inside the braces, so the text is still valid JSON and only
             // its size, 19 bytes over the limit, can get it refused.
             test::writeBytes(f,
                              "{\"musicVolume\": 10" + std::string(SettingsStore::kMaxFileBytes, ' ') + "}");
         },
         "is larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes what the last case left, and of a link only the link itself. The target that the
        // link case's save creates stays until TearDown, so a later case linking to the same name
        // would no longer dangle.
        fs::remove_all(file());
        c.make(file());
        Log log(false);
        SettingsStore store(file(), log);  // a FIFO would hang here if it were opened
        EXPECT_FALSE(store.loadedFromFile());
        EXPECT_EQ(store.get(), PlayerSettings{});
        EXPECT_TRUE(warned(log, c.warning));
        // What is there stays: no save of the run replaces it (a link to
        // nothing is no file of the player's, and is written through).
        const bool dangling = std::string(c.what) == "a link to nothing";
        EXPECT_EQ(store.save(), dangling);
        // The check follows links, so the link counts once the save has created its target. The
        // oversized file was regular from the start; the folder and the FIFO must still be what
        // they were.
        EXPECT_EQ(fs::is_regular_file(file()), dangling || std::string(c.what) == "too large");
    }
}

TEST_F(SettingsStoreTest, AFileThatIsNoSettingsObjectIsKeptAsideNotWrittenOver) {
    // The doubled comma breaks the JSON, so even the readable volume before it is not taken.
    const std::string typo = "{\"musicVolume\": 40,, }";
    test::writeBytes(file(), typo);
    SettingsStore store(file(), log_);
    EXPECT_FALSE(store.loadedFromFile());
    EXPECT_EQ(store.get(), PlayerSettings{});
    EXPECT_TRUE(warned(log_, "kept as settings.json.corrupt-"));
    std::vector<fs::path> aside;
    // Only the start of the name is known here, so the copy is found by its prefix.
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().filename().string().starts_with("settings.json.corrupt-")) aside.push_back(e.path());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readBytes(aside[0]), typo);
    // Saving is allowed again because the player's text is already kept under another name; the
    // second read shows that the save did not touch it.
    EXPECT_TRUE(store.save());
    EXPECT_EQ(test::readBytes(aside[0]), typo);
}

TEST_F(SettingsStoreTest, AFileTheGameMayNotReadIsLeftAsItIs) {
    test::writeBytes(file(), "{\"musicVolume\": 40}");
    ASSERT_EQ(::chmod(file().c_str(), 0200), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);  // the folder can be looked in, the file not read
    // Root may read a file whatever its mode, so the check has to run as a user whom the mode
    // binds. The result comes back as a number: 1 when the file was loaded or a save was not
    // refused, 2 when only the warning is missing.
    const int code = test::exitCodeUnprivileged([this] {
        Log log(false);
        SettingsStore store(file(), log);
        if (store.loadedFromFile() || !store.savesRefused() || store.save()) return 1;
        return warned(log, "left as it is") ? 0 : 2;
    });
    if (code == -1) GTEST_SKIP() << "cannot run as another user here";
    EXPECT_EQ(code, 0);
    // The owner needs read permission back before the content can be compared. A skipped run never
    // gets here, but TearDown can still delete the file, since that depends on the folder's mode.
    ASSERT_EQ(::chmod(file().c_str(), 0600), 0);
    EXPECT_EQ(test::readBytes(file()), "{\"musicVolume\": 40}");
}

}  // namespace
}  // namespace ot
