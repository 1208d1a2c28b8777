/*
 * Runs the race scene frame by frame and checks how stored preferences decide the map, the
 * countdown, pausing, the music volume and the ways out of a race. A test writes its preferences
 * first; startRace then loads the scene and runs one frame, in which the mode and level are taken
 * from the store. From there the test steps frames, presses inputs through the engine and reads
 * the outcome from the components on "Scripts". Tables that rely on keys never having been written
 * give each case a new data directory and engine, so that one case's values cannot reach the next.
 */
#include "race/game_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/autoplay.h"
#include "localization/localization_manager.h"
#include "race/level_loader.h"
#include "race/level_manager.h"
#include "race/traffic_generator.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

class RaceFlow : public test::GameFixture {
protected:
    // Starts the race scene; after this the countdown's first step has run.
    void startRace() {
        load("GameLevel");
        frames(1);
    }
    // Looked up anew at each call instead of being kept, because several tests build a new engine
    // and load the scene again within one loop. Do not hold the returned reference across
    // makeEngine or a scene change.
    LevelManager& rules() { return component<LevelManager>("Scripts"); }
    GameManager& flow() { return component<GameManager>("Scripts"); }
    std::string countDown() { return text("CountDownText").text(); }
    // Expected texts go through the same localization lookup as the game's own, so the countdown
    // tests do not depend on the language in use.
    std::string localized(const char* key) {
        return LocalizationManager::getInstance(engine()).getLocalizable(key);
    }
};

// Outside career the stored levelType picks the map: absent gives Level1, 1 gives Level2, 2 gives
// Level4 and 3 gives Level5. Career goes by currentLevel instead, which is why levelType 3 with
// currentLevel 4 still expects Level2. A mode text that is not recognised falls back to free ride
// but still honours levelType.
TEST_F(RaceFlow, ModeDispatchPicksTheLevelFromTheStoredChoice) {
    struct Case {
        const char* levelMode;  // nullptr: never written
        int levelType;          // -1: never written
        int currentLevel;       // -1: never written
        const char* map;
        LevelType type;
    };
    const Case cases[] = {
        {nullptr, -1, -1, "Level1", LevelType::FREERIDE},  // fresh install: free ride on Spring
        {nullptr, 1, -1, "Level2", LevelType::FREERIDE},
        {"Career", -1, -1, "Level5", LevelType::CAREER},    // career level 1
        {"Career", 3, 4, "Level2", LevelType::CAREER},      // levelType ignored
        {"Career", -1, 19, "Level2", LevelType::CAREER},
        {"Infinite", -1, -1, "Level1", LevelType::INFINITE},
        {"Infinite", 2, -1, "Level4", LevelType::INFINITE},
        {"Infinite", 3, -1, "Level5", LevelType::INFINITE},
        {"FreeRide", 1, -1, "Level2", LevelType::FREERIDE},
        {"career", 2, -1, "Level4", LevelType::FREERIDE},   // exact text only
        {"", 3, -1, "Level5", LevelType::FREERIDE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("levelMode ") + (c.levelMode ? c.levelMode : "(absent)") + ", levelType " +
                     std::to_string(c.levelType) + ", currentLevel " + std::to_string(c.currentLevel));
        dataDir_ = test::freshTempDir("dispatch");
        makeEngine();
        // The sentinels skip the write altogether, so these cases reach the default for an absent
        // key and not the handling of a stored -1.
        if (c.levelMode) prefs().setString("levelMode", c.levelMode);
        if (c.levelType >= 0) prefs().setInt("levelType", c.levelType);
        if (c.currentLevel >= 0) prefs().setInt("currentLevel", c.currentLevel);
        startRace();
        // Comparing the whole list also proves that no second map was left active beside the
        // expected one.
        EXPECT_EQ(activeMaps(), std::vector<std::string>{c.map});
        ASSERT_NE(rules().currentLevel, nullptr);
        EXPECT_EQ(rules().currentLevel->levelType, c.type);
        EXPECT_EQ(rules().currentLevel->levelMap, c.map);
    }
}

// The countdown in frames of 1/60 s from the race scene's first frame.
struct Beat {
    int frame;
    std::string text;  // empty: the line is off
    bool started;
};

// Beats must be in ascending order, since each one runs only the frames that separate it from the
// beat before. The callbacks are called again at every beat, so they must read the live scene and
// not a value captured earlier.
void expectTimeline(test::GameFixture& f, const std::vector<Beat>& beats, std::function<std::string()> countDown,
                    std::function<bool()> started, std::function<bool()> lineOn) {
    int at = 0;
    for (const Beat& b : beats) {
        // The beats hold absolute frame numbers: going from 59 to 60 runs exactly one frame, which
        // pins a change of text to that frame.
        f.engine().runFrames(b.frame - at, 1.0 / 60.0);
        at = b.frame;
        SCOPED_TRACE("frame " + std::to_string(b.frame));
        // Once the line is off only its object's active state is checked; whatever text it still
        // holds does not matter.
        if (b.text.empty()) {
            EXPECT_FALSE(lineOn());
        } else {
            EXPECT_TRUE(lineOn());
            EXPECT_EQ(countDown(), b.text);
        }
        EXPECT_EQ(started(), b.started);
    }
}

TEST_F(RaceFlow, CareerCountdownShowsTheLevelThenReadyThenStart) {
    prefs().setString("levelMode", "Career");
    prefs().setInt("currentLevel", 4);
    startRace();
    // The stored level counts from zero and the shown one from one, so a stored 4 reads as level
    // 5.
    const std::string level5 = localized("Level") + " 5";
    EXPECT_EQ(countDown(), level5);
    EXPECT_FALSE(rules().isStarted);
    // Career shows the level for two steps of 60 frames and "Ready" for one. At frame 180 the race
    // starts together with the "Start" text, which stays up for another 60 frames while the race
    // is already running.
    expectTimeline(*this,
                   {{59, level5, false}, {60, level5, false}, {119, level5, false}, {120, localized("Ready"), false},
                    {179, localized("Ready"), false}, {180, localized("Start"), true},
                    {239, localized("Start"), true}, {240, "", true}},
                   [&] { return countDown(); }, [&] { return rules().isStarted; },
                   [&] { return active("CountDownText"); });
}

TEST_F(RaceFlow, EndlessCountdownCountsThreeTwoOne) {
    prefs().setString("levelMode", "Infinite");
    prefs().setInt("levelType", 1);
    startRace();
    EXPECT_EQ(countDown(), "3");
    // Three steps of 60 frames put the start at frame 180, the same as in career, although each
    // step shows its own digit here.
    expectTimeline(*this,
                   {{59, "3", false}, {60, "2", false}, {120, "1", false}, {179, "1", false},
                    {180, localized("Start"), true}, {240, "", true}},
                   [&] { return countDown(); }, [&] { return rules().isStarted; },
                   [&] { return active("CountDownText"); });
}

TEST_F(RaceFlow, CountdownStandsStillWhileTheClockIsStopped) {
    prefs().setString("levelMode", "Infinite");
    startRace();
    frames(90);  // halfway through "2"
    EXPECT_EQ(countDown(), "2");
    engine().time().setTimeScale(0.0f);
    const double stoppedAt = engine().time().time();
    // Ten steps' worth of frames pass with the time scale at zero. Had the countdown counted
    // frames instead of game time, the race would have started long before the end of them.
    frames(600);
    EXPECT_EQ(countDown(), "2");
    EXPECT_FALSE(rules().isStarted);
    EXPECT_EQ(engine().time().time(), stoppedAt);
    engine().time().setTimeScale(1.0f);
    // 90 frames ran before the stop, so 29 more make 119, the last frame of "2"; the next one
    // reaches 120 and shows "1". The 60 after that reach 180, where the race starts.
    frames(29);
    EXPECT_EQ(countDown(), "2");
    frames(1);
    EXPECT_EQ(countDown(), "1");
    frames(60);
    EXPECT_TRUE(rules().isStarted);
}

TEST_F(RaceFlow, RaceStartSetsTheClockRunning) {
    // Set before the scene is loaded, so the single frame in startRace has to restore the scale by
    // itself. Without that a race entered from a paused one would never leave its countdown.
    engine().time().setTimeScale(0.0f);  // as a popup leaves it
    startRace();
    EXPECT_EQ(engine().time().timeScale(), 1.0f);
}

TEST_F(RaceFlow, BackPausesARunningRaceAndResumesIt) {
    prefs().setString("levelMode", "Infinite");
    startRace();
    // 300 frames are well past the start at frame 180, so the press lands in a running race and
    // not in the countdown.
    frames(60 * 5);
    ASSERT_TRUE(rules().isStarted);
    // The press takes effect in a frame, hence the frame that is run before the state is read. The
    // same input pauses a running race and resumes a paused one.
    engine().backPresses().press();
    frames(1);
    EXPECT_TRUE(flow().isPaused());
    EXPECT_EQ(engine().time().timeScale(), 0.0f);
    EXPECT_EQ(engine().audio().masterVolume(), 0.0f);
    EXPECT_TRUE(active("PausePopup"));
    // Game time is sampled after the pausing frame, so the 30 frames that follow must add nothing
    // to it.
    const double frozen = engine().time().time();
    frames(30);
    EXPECT_EQ(engine().time().time(), frozen);

    engine().backPresses().press();
    frames(1);
    EXPECT_FALSE(flow().isPaused());
    EXPECT_EQ(engine().time().timeScale(), 1.0f);
    EXPECT_EQ(engine().audio().masterVolume(), 1.0f);
}

// Back toggles the pause, while an interruption can only set it. That keeps two interruptions in a
// row from cancelling out and leaving the race running while the player is away.
TEST_F(RaceFlow, LosingThePlayersAttentionPausesTheRaceUntilTheyResumeIt) {
    prefs().setString("levelMode", "Infinite");
    startRace();
    frames(60 * 5);
    ASSERT_TRUE(rules().isStarted);
    engine().interruptions().press();
    frames(1);
    EXPECT_TRUE(flow().isPaused());
    EXPECT_EQ(engine().time().timeScale(), 0.0f);
    EXPECT_TRUE(active("PausePopup"));
    // Another one (focus lost, then minimised) never resumes it.
    engine().interruptions().press();
    frames(1);
    EXPECT_TRUE(flow().isPaused());

    engine().backPresses().press();
    frames(1);
    ASSERT_FALSE(flow().isPaused());
    // Back and an interruption in one frame: paused, not toggled twice.
    engine().backPresses().press();
    engine().interruptions().press();
    frames(1);
    EXPECT_TRUE(flow().isPaused());
}

TEST_F(RaceFlow, BackDuringTheCountdownPausesItAndTheNextResumesWhereItStood) {
    prefs().setString("levelMode", "Infinite");
    startRace();
    frames(29);  // 30 frames into "3"
    engine().backPresses().press();
    frames(1);
    EXPECT_TRUE(flow().isPaused());
    EXPECT_TRUE(active("PausePopup"));
    EXPECT_EQ(engine().time().timeScale(), 0.0f);
    frames(120);
    EXPECT_EQ(countDown(), "3");
    EXPECT_FALSE(rules().isStarted);

    engine().backPresses().press();
    frames(1);
    EXPECT_FALSE(flow().isPaused());
    EXPECT_FALSE(active("PausePopup"));
    EXPECT_EQ(engine().time().timeScale(), 1.0f);
    // The second runs its 60 frames of game time in all: 29, the frame that
    // paused, and the rest after the pause.
    int framesToTwo = 0;
    while (countDown() == "3" && framesToTwo < 120) {
        frames(1);
        ++framesToTwo;
    }
    EXPECT_EQ(countDown(), "2");
    // The 29 frames before the press and the one that paused make 30, and 30 more complete the
    // step of 60. The frame that handled the resume is not in this sum, because it ran before the
    // count began and added no game time.
    EXPECT_EQ(framesToTwo, 30);
    frames(120);
    EXPECT_TRUE(rules().isStarted);
}

// With no level to play there is nothing to pause, so back and the pause button both lead out to
// the character selection. The stored numbers lie outside the lists: a career level below 0 or
// above 19, and a levelType of 7.
TEST_F(RaceFlow, ARaceWithoutALevelIsLeftByBackOrThePauseButton) {
    // Adding one to this value would overflow a 32-bit integer, so it has to be rejected before
    // any arithmetic that turns the index into a level number.
    constexpr int kLargest = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* levelMode;
        const char* key;
        int stored;
        const char* race;
    };
    const Case cases[] = {
        {"Career", "currentLevel", -5, "career"},      {"Career", "currentLevel", 1000, "career"},
        {"Career", "currentLevel", kLargest, "career"}, {"Infinite", "levelType", 7, "endless"},
        {"FreeRide", "levelType", 7, "free ride"},
    };
    for (const Case& c : cases) {
        for (const bool byButton : {false, true}) {
            SCOPED_TRACE(std::string(c.levelMode) + " " + c.key + " " + std::to_string(c.stored) +
                         (byButton ? ", pause button" : ", back"));
            dataDir_ = test::freshTempDir("nolevel");
            makeEngine();
            prefs().setString("levelMode", c.levelMode);
            prefs().setInt(c.key, c.stored);
            startRace();
            frames(60 * 5);
            EXPECT_FALSE(flow().hasLevel());
            EXPECT_TRUE(activeMaps().empty());
            EXPECT_EQ(rules().currentLevel, nullptr);
            EXPECT_EQ(rules().player, nullptr);
            EXPECT_TRUE(component<TrafficGenerator>("Scripts").carsInScene.empty());
            // Exactly one warning is expected even after 300 frames, so the refusal must not be
            // logged again each frame. Its text has to name the kind of race, the key and the
            // stored value.
            int warnings = 0;
            for (const auto& e : engine().log().entries()) {
                if (e.message.find("cannot start") == std::string::npos) continue;
                ++warnings;
                EXPECT_EQ(e.level, LogLevel::Warning);
                EXPECT_NE(e.message.find(std::string("The ") + c.race + " race"), std::string::npos) << e.message;
                EXPECT_NE(e.message.find(std::string("\"") + c.key + "\" " + std::to_string(c.stored)),
                          std::string::npos)
                    << e.message;
            }
            EXPECT_EQ(warnings, 1);
            // The refusal is an ordinary outcome with a warning; an exception escaping from the
            // scene's start would show up as this line.
            EXPECT_FALSE(logHasLineContaining("GameManager.onStart failed"));

            if (byButton) {
                scene().findByPath("Canvas/HUD/PauseButton")->getComponent<Button>()->press();
            } else {
                engine().backPresses().press();
            }
            frames(1);
            EXPECT_EQ(scene().name(), "characterSelect");
            EXPECT_EQ(engine().time().timeScale(), 1.0f);
        }
    }
}

// The career index is not looked at in the other modes, so a value that would stop a career race
// must not stop this one.
TEST_F(RaceFlow, AnEndlessRaceStartsWhateverCareerLevelIsStored) {
    prefs().setString("levelMode", "Infinite");
    prefs().setInt("currentLevel", std::numeric_limits<std::int32_t>::max());
    startRace();
    EXPECT_EQ(countDown(), "3");
    frames(60 * 3);
    EXPECT_TRUE(rules().isStarted);
}

TEST_F(RaceFlow, TheMusicSwitchHoldsFromTheRacesFirstFrame) {
    struct Case {
        const char* via;
        int isMusicOpen;      // -1: never written
        float volumeBefore;   // as the last scene left it
        float volume;
    };
    const Case cases[] = {
        {"GameLevel", 0, 1.0f, 0.0f},
        {"LoadingScene", 0, 1.0f, 0.0f},
        {"LoadingScene", -1, 0.0f, 1.0f},  // a pause popup of the last race muted it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.via) + ", IsMusicOpen " + std::to_string(c.isMusicOpen));
        dataDir_ = test::freshTempDir("music");
        makeEngine();
        // As --mode stores it before the window's first frame.
        std::string error;
        chooseRace(prefs(), *parseAutoplayMode("endless:ocean", error));
        if (c.isMusicOpen >= 0) prefs().setInt("IsMusicOpen", c.isMusicOpen);
        engine().audio().setMasterVolume(c.volumeBefore);
        load(c.via);
        // The loading scene takes a number of frames to hand over. The loop stops as soon as the
        // race scene is current, and the bound of 600 turns a hand-over that never comes into a
        // failed assertion instead of a hang.
        for (int i = 0; i < 600 && scene().name() != "GameLevel"; ++i) frames(1);
        ASSERT_EQ(scene().name(), "GameLevel");
        frames(1);  // the race scene's first frame
        EXPECT_EQ(engine().audio().masterVolume(), c.volume);
    }
}

TEST_F(RaceFlow, RulesArePlacedAtTheStartWaypointAfterTheLevelIsKnown) {
    prefs().setString("levelMode", "Career");
    startRace();
    ASSERT_NE(rules().levelStartPosition, nullptr);
    EXPECT_EQ(rules().levelStartPosition->name, "Waypoint 5");
    EXPECT_EQ(rules().secondWaypoint->name, "Waypoint 6");
    EXPECT_EQ(rules().maxNumberOfSecondsRequired, 70.0f);
    // Stored as a copy, so the positions found below all refer to the same snapshot of the log.
    const auto entries = engine().log().entries();
    auto at = [&](const std::string& line) {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].message == line) return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(at("LevelManager.start"), 0);
    EXPECT_EQ(at("5"), at("LevelManager.start") + 1);
    EXPECT_LT(at("Activated level is Level5"), at("LevelManager.start"));
}

// Valid career indices run from 0 to 19, so 20 is the first one past the end. The 300 frames go
// beyond frame 180, where a race with a level would have started.
TEST_F(RaceFlow, OutOfRangeCareerLevelStartsNoRace) {
    for (int stored : {20, -1, 1000}) {
        SCOPED_TRACE(stored);
        dataDir_ = test::freshTempDir("range");
        makeEngine();
        prefs().setString("levelMode", "Career");
        prefs().setInt("currentLevel", stored);
        startRace();
        frames(300);
        EXPECT_TRUE(activeMaps().empty());
        EXPECT_EQ(countDown(), "");
        EXPECT_EQ(rules().currentLevel, nullptr);
        EXPECT_FALSE(rules().isStarted);
        EXPECT_FALSE(flow().hasLevel());
        EXPECT_EQ(scene().name(), "GameLevel");
    }
}

TEST_F(RaceFlow, CompletingACareerLevelAdvancesTheStoredProgress) {
    // Finishing index 18 moves on to 19, the last of 20 levels. Finishing 19 leaves the index
    // where it is and opens the final popup instead.
    struct Case {
        int stored;
        int after;
        const char* popup;
    };
    for (const Case c : {Case{0, 1, "LevelPassedPopup"}, Case{18, 19, "LevelPassedPopup"},
                         Case{19, 19, "FinalLevelPassedPopup"},
                         // Beyond the list (no level was built): kept, not wrapped.
                         Case{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max(),
                              "LevelPassedPopup"}}) {
        SCOPED_TRACE(c.stored);
        dataDir_ = test::freshTempDir("progress");
        makeEngine();
        prefs().setString("levelMode", "Career");
        prefs().setInt("currentLevel", c.stored);
        prefs().save();
        startRace();
        flow().OnLevelCompleted(120, 2.5f, 1, 7);
        EXPECT_EQ(prefs().getInt("currentLevel"), c.after);
        EXPECT_TRUE(engine().log().contains("level lenght 20"));
        for (const char* popup : {"LevelPassedPopup", "FinalLevelPassedPopup"})
            EXPECT_EQ(active(popup), popup == std::string(c.popup)) << popup;
        // The popup's save makes the progress last across a restart.
        makeEngine();
        EXPECT_EQ(prefs().getInt("currentLevel"), c.after);
    }
}

TEST_F(RaceFlow, SceneChangesOfTheRaceButtons) {
    struct Case {
        std::function<void(GameManager&)> press;
        const char* scene;
    };
    const Case cases[] = {
        {[](GameManager& g) { g.retryGame(); }, "LoadingScene"},
        {[](GameManager& g) { g.loadNextLevel(); }, "GameLevel"},
        {[](GameManager& g) { g.goGarage(); }, "characterSelect"},
    };
    for (const auto& c : cases) {
        makeEngine();
        startRace();
        engine().time().setTimeScale(0.0f);
        // Switched off after the race has begun, so the volume of 0 checked straight after the
        // press comes from the button's own action and not from the race's start.
        prefs().setInt("IsMusicOpen", 0);
        c.press(flow());
        EXPECT_EQ(engine().audio().masterVolume(), 0.0f);
        frames(1);
        EXPECT_EQ(scene().name(), c.scene);
        // All cases share one data directory, so the switch is set back before the next race is
        // started.
        prefs().setInt("IsMusicOpen", 1);
    }
    EXPECT_EQ(engine().time().timeScale(), 1.0f);  // goGarage restarts the clock
}

}  // namespace
}  // namespace ot
