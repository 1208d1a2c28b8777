// The race-end popups: the money rules as the popups pay them, and whole
// races that end in their popup with its texts filled and the money
// credited once.

#include <gtest/gtest.h>

#include <sstream>

#include "app/autoplay.h"
#include "hud/readouts.h"
#include "hud/ui_manager.h"
#include "platform/ui/animator.h"
#include "race/game_manager.h"
#include "race/level_manager.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

// The tests reach a race end in two ways: they call a popup method directly with chosen numbers on
// a loaded career race, or let autoplay drive a race until it stops. Either way the result is read
// back from the stored preferences, where CalculatedMoney is one race's pay and PlayerMoney the
// running total, and from the texts under PopupCanvas. Money is compared exactly, so the expected
// values must be worked out in float just as the game does.
class RaceEnd : public test::GameFixture {
protected:
    // The mode must be one that parses, since the result is dereferenced unchecked. With `ram` the
    // car crashes on purpose; `maxSeconds` bounds a race that would not end by itself.
    std::optional<AutoplayReport> drive(const char* mode, bool ram) {
        std::string error;
        const auto m = parseAutoplayMode(mode, error);
        AutoplayOptions options;
        options.progress = false;
        options.ram = ram;
        options.maxSeconds = 200;
        std::ostringstream out;
        return runAutoplayRace(engine(), *m, options, out);
    }
    // `child` is a path below the popup's card and may contain slashes. A missing object or one
    // without a Text gives "(none)", so a wrong path shows up as a failed comparison instead of a
    // crash.
    std::string popupText(const char* popup, const char* child) {
        GameObject* o = engine().scenes().activeScene()->findByPath(std::string("PopupCanvas/") + popup + "/Card/" + child);
        return o && o->getComponent<Text>() ? o->getComponent<Text>()->text() : "(none)";
    }
    // Looks at the popup's own active flag, not its parents'. A popup that does not exist counts
    // as closed.
    bool popupOpen(const char* popup) {
        GameObject* o = engine().scenes().activeScene()->findByPath(std::string("PopupCanvas/") + popup);
        return o && o->activeSelf();
    }
    UIManager& openCareerRace() {
        // Set before loading, so the level already starts in career mode.
        prefs().setString("levelMode", "Career");
        load("GameLevel");
        frames(1);
        return component<UIManager>("Canvas");
    }
};

// The money rules, in single precision, as the popups pay them: the race's
// money stored, the player's money grown by it, and the total shown.
TEST_F(RaceEnd, AGameOverPaysTheScoreTimesTheDistanceOrTheDistanceAloneWithoutPoints) {
    struct Case {
        std::int32_t score;
        float km;
        float money;
        const char* total;
    };
    // With 120 points, 120 x 2.5 km pays 300. Zero and negative scores both pay the bare 2.5, so a
    // penalty never turns into negative money.
    const Case cases[] = {{0, 2.5f, 2.5f, "2.50"}, {120, 2.5f, 300.0f, "300.00"}, {-5, 2.5f, 2.5f, "2.50"}};
    UIManager& ui = openCareerRace();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        // Reset for each case, as the previous one has already added its pay. The -1 default below
        // tells a missing CalculatedMoney from a stored 0.
        prefs().setFloat("PlayerMoney", 1000.0f);
        ui.showGameOverPopup(c.score, c.km, 2);
        EXPECT_EQ(prefs().getFloat("CalculatedMoney", -1.0f), c.money);
        EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1000.0f + c.money);
        EXPECT_EQ(popupText("GameOverPopup", "Details/Total"), c.total);
    }
}

// With points the pay is score x km x seconds, without them seconds x km, and the final level's
// popup follows the same rule.
TEST_F(RaceEnd, APassedLevelPaysTheScoreTimesTheDistanceTimesTheSecondsLeftOrTheSecondsTimesTheDistance) {
    struct Case {
        std::int32_t score;
        float km;
        std::int32_t seconds;
        bool final;
        float money;
        const char* total;
    };
    // Worked through: 30 x 4.65 = 139.50 without points, and 100 x 4.65 = 465, times 30 = 13950,
    // with them. No seconds left pays 0 whatever the score. The brackets fix the order of the
    // float products, which could change the last bit.
    const Case cases[] = {
        {0, 4.65f, 30, false, 30.0f * 4.65f, "139.50"},
        {100, 4.65f, 30, false, (100.0f * 4.65f) * 30.0f, "13950.00"},
        {100, 4.65f, 30, true, (100.0f * 4.65f) * 30.0f, "13950.00"},
        {100, 4.65f, 0, false, 0.0f, "0.00"},
        {0, 4.65f, 0, true, 0.0f, "0.00"},
    };
    UIManager& ui = openCareerRace();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.score << " points, " << c.seconds << " s" << (c.final ? ", final" : ""));
        prefs().setFloat("PlayerMoney", 1000.0f);
        if (c.final) {
            ui.showFinalLevelPassedPopup(c.score, c.km, 0, c.seconds);
        } else {
            ui.showLevelPassedPopup(c.score, c.km, 0, c.seconds);
        }
        EXPECT_EQ(prefs().getFloat("CalculatedMoney", -1.0f), c.money);
        EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1000.0f + c.money);
        EXPECT_EQ(popupText(c.final ? "FinalLevelPassedPopup" : "LevelPassedPopup", "Details/Total"), c.total);
    }
}

TEST_F(RaceEnd, APassedLevelOpensItsPopupAndPaysOnce) {
    prefs().setFloat("PlayerMoney", 1000.0f);
    const auto report = drive("career", false);
    ASSERT_TRUE(report);
    // On failure the report is printed, to show how the race ended.
    ASSERT_TRUE(report->won) << report->json({"Career", 0, "career"});
    EXPECT_TRUE(popupOpen("LevelPassedPopup"));
    EXPECT_FALSE(popupOpen("GameOverPopup"));
    auto& ui = component<UIManager>("Canvas");
    ASSERT_NE(ui.popupAnimator, nullptr);
    // The animator has to reach its open state even though the popup leaves the game's time scale
    // at 0.
    EXPECT_EQ(ui.popupAnimator->getInteger("state"), 1);
    EXPECT_EQ(ui.popupAnimator->currentState(), "open");
    EXPECT_EQ(engine().time().timeScale(), 0.0f);
    const float money = prefs().getFloat("CalculatedMoney", -1.0f);
    EXPECT_GT(money, 0.0f);
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1000.0f + money);
    EXPECT_EQ(popupText("LevelPassedPopup", "Score"), std::to_string(report->score));
    // The text is compared with the read-out function's result, because the money of a driven race
    // is not known beforehand.
    EXPECT_EQ(popupText("LevelPassedPopup", "Details/Total"), readout::twoDecimals(money));
    EXPECT_EQ(popupText("LevelPassedPopup", "Details/NumberOfSeconds"), readout::seconds(report->secondsLeft));
    EXPECT_EQ(popupText("LevelPassedPopup", "LevelPassedText"), "Level Complete!");
    // Only a part is searched for, since more text may follow the line break.
    EXPECT_NE(popupText("LevelPassedPopup", "WatchVideo/WatchVideo").find("3X Bonus\n"), std::string::npos);
    frames(120);  // nothing pays twice
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1000.0f + money);
}

TEST_F(RaceEnd, ALevelPassedWithNoTimeLeftPaysNothingAndLeavesTheMoneyAsItWas) {
    prefs().setFloat("PlayerMoney", 1000.0f);
    openCareerRace().showLevelPassedPopup(0, 4.65f, 0, 0);
    // The -1 default shows that a 0 was really stored, not that the key is missing.
    EXPECT_EQ(prefs().getFloat("CalculatedMoney", -1.0f), 0.0f);
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1000.0f);
    EXPECT_EQ(popupText("LevelPassedPopup", "Details/Total"), "0.00");
    EXPECT_EQ(popupText("LevelPassedPopup", "Details/NumberOfSeconds"), "0 S");
    // What was stored survives a restart of the game.
    makeEngine();
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1000.0f);
    EXPECT_EQ(prefs().getFloat("CalculatedMoney", -1.0f), 0.0f);
}

TEST_F(RaceEnd, AnEndlessCrashOpensTheGameOverPopupWithTheConnectionNotice) {
    // Overridden before the race starts, so the connection is already gone when the popup opens.
    engine().application().overrideReachability(NetworkReachability::NotReachable);
    const auto report = drive("endless:ocean", true);
    ASSERT_TRUE(report);
    ASSERT_EQ(report->ended, "lost");
    EXPECT_TRUE(popupOpen("GameOverPopup"));
    const float money = prefs().getFloat("CalculatedMoney", -1.0f);
    // The game over's money for the race's own score and distance.
    const float km = component<LevelManager>("Scripts").calculatedDistance;
    EXPECT_EQ(money, report->score > 0 ? static_cast<float>(report->score) * km : km);
    EXPECT_EQ(popupText("GameOverPopup", "Details/Total"), readout::twoDecimals(money));
    // No starting money was set in this test, so the total equals this race's pay.
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), money);
    EXPECT_EQ(popupText("GameOverPopup", "GameOverText"), "Game Over");
    EXPECT_EQ(popupText("GameOverPopup", "Details/NumberOfCollisions"), std::to_string(report->collisions));
    EXPECT_TRUE(active("ConnectionError"));
    EXPECT_FALSE(active("WrongWay"));
    frames(120);  // nothing pays twice
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), money);
}

TEST_F(RaceEnd, AFreeRideNeverEndsInAPopupAndPaysNothingLeavingItThroughPause) {
    prefs().setFloat("PlayerMoney", 500.0f);
    std::string error;
    const auto mode = parseAutoplayMode("freeride:snow", error);
    // Built by hand instead of through drive(), which allows 200 seconds; a free ride has to run
    // out its limit, so 60 keeps the test shorter.
    AutoplayOptions options;
    options.progress = false;
    options.ram = true;  // crashes do not end a free ride
    options.maxSeconds = 60;
    std::ostringstream out;
    const auto report = runAutoplayRace(engine(), *mode, options, out);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->ended, "time limit");
    for (const char* popup : {"GameOverPopup", "LevelPassedPopup", "FinalLevelPassedPopup", "PausePopup"})
        EXPECT_FALSE(popupOpen(popup)) << popup;
    // Esc opens the pause popup; its garage button leaves, paying nothing.
    engine().backPresses().press();
    // The press is handled while frames run, so the popup is checked only after two of them.
    frames(2);
    ASSERT_TRUE(popupOpen("PausePopup"));
    GameObject* garage = scene().findByPath("PopupCanvas/PausePopup/Card/MenuButton");
    ASSERT_NE(garage, nullptr);
    garage->getComponent<Button>()->press();
    frames(2);
    EXPECT_NE(scene().name(), "GameLevel");
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 500.0f);
    // The key itself must be absent; a stored 0, as a level passed with no time left leaves
    // behind, would fail here.
    EXPECT_EQ(prefs().values().count("CalculatedMoney"), 0u);
}

}  // namespace
}  // namespace ot
