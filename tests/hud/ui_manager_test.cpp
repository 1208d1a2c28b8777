// The race HUD: which panels each kind of race shows, the read-outs it
// writes, the red time warning and its sound, the bonus count, the floating
// texts and the wrong-way warning.

#include "hud/ui_manager.h"

#include <gtest/gtest.h>

#include "hud/readouts.h"
#include "platform/audio/audio_source.h"
#include "platform/physics/rigid_body.h"
#include "platform/ui/animator.h"
#include "platform/vehicle/car_controller.h"
#include "race/level_manager.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

// Each test starts in a freshly loaded Career race and calls the UIManager on the Canvas itself,
// with made-up events, so the values it expects don't depend on how a race happens to run.
class Hud : public test::GameFixture {
protected:
    // The mode is stored before the level loads, so that whatever reads it during loading already
    // finds Career. The single frame then lets the new scene run once before a test looks at its
    // widgets.
    void SetUp() override {
        GameFixture::SetUp();
        prefs().setString("levelMode", "Career");
        load("GameLevel");
        frames(1);
    }
    UIManager& ui() { return component<UIManager>("Canvas"); }
    static UIEvent event(int seconds, int score, int speed, float km, float totalKm) {
        UIEvent e;
        e.numberOfSecondsRemaining = seconds;
        e.currentScore = score;
        e.currentSpeed = speed;
        e.currentDistance = km;
        e.totalDistance = totalKm;
        return e;
    }
};

TEST_F(Hud, EachKindOfRaceShowsItsReadouts) {
    struct Case {
        const char* kind;
        void (UIManager::*refresh)(const UIEvent&);
        bool timeShown, scoreShown;
        const char* distance;
    };
    // All three rows send the same event through a different refresh method, so a difference on
    // screen can only come from that method. They also share one scene: endless has to hide the
    // clock that career showed, and free ride the score panel as well.
    const Case cases[] = {
        {"career", &UIManager::updateUi, true, true, "1.25/4.65 KM"},
        {"endless", &UIManager::updateInfiniteLevelUi, false, true, "1.25 KM"},
        {"free ride", &UIManager::updateFreeRideUi, false, false, "1.25 KM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        (ui().*c.refresh)(event(42, 1250, 135, 1.25f, 4.65f));
        EXPECT_EQ(active("TimeLeftPanel"), c.timeShown);
        EXPECT_EQ(active("ScorePanel"), c.scoreShown);
        EXPECT_EQ(text("SpeedText").text(), "135 KMH");
        EXPECT_EQ(text("DistanceText").text(), c.distance);
        EXPECT_EQ(ui().oldEvent.currentScore, 1250);
        // The pause button keeps beside the clock, or takes its corner.
        frames(1);
        // The positions are read after a frame because hiding the clock moves the button only once
        // the layout has run. With the clock shown, the button starts right of the clock's right
        // edge. With it hidden, both have the same left edge.
        const Rect pause = component<Widget>("PauseButton").canvasRect();
        const Rect clock = component<Widget>("TimeLeftPanel").canvasRect();
        EXPECT_EQ(pause.x > clock.x + clock.width, c.timeShown) << pause.x;
        if (!c.timeShown) {
            EXPECT_EQ(pause.x, clock.x);
        }
    }
    // The two distances are written differently: the driven part keeps two decimals, so 0.4
    // becomes 0.40, while a whole total drops them, so 5.0 becomes 5. A total of 4.65 keeps its
    // decimals, as the career row above shows.
    ui().updateUi(event(42, 1250, 135, 0.4f, 5.0f));
    EXPECT_EQ(text("NumberOfSecondsText").text(), "42 S");
    EXPECT_EQ(text("ScoreText").text(), "1250");
    EXPECT_EQ(text("DistanceText").text(), "0.40/5 KM");
}

TEST_F(Hud, AtTheCriticalTimeTheReadoutTurnsRedAndTheWarningSoundsWhileItIs) {
    auto& beep = *engine().scenes().activeScene()->find("CriticalTimeTresholdSound")->getComponent<AudioSource>();
    ui().updateUi(event(11, 0, 0, 0, 1));
    EXPECT_FALSE(beep.isPlaying());
    // This call turns the text red. The sound is checked only after the next refresh, which starts
    // it if it isn't already playing, and that is why repeated refreshes at the same second must
    // leave the play count alone.
    ui().OnCriticalTresholdPassed();
    EXPECT_EQ(text("NumberOfSecondsText").color, (Color{1, 0, 0, 1}));
    ui().updateUi(event(10, 0, 0, 0, 1));
    EXPECT_TRUE(beep.isPlaying());
    const unsigned plays = beep.playCount();
    ui().updateUi(event(10, 0, 0, 0, 1));
    EXPECT_EQ(beep.playCount(), plays);  // still playing: not restarted
    frames(120);                         // the beep has ended
    ui().updateUi(event(8, 0, 0, 0, 1));
    EXPECT_EQ(beep.playCount(), plays + 1);
}

TEST_F(Hud, TheBonusCountsThePointsSinceThePanelOpened) {
    auto& panel = component<Animator>("SpeedTresholdPassedPanel");
    ui().setScore(37);
    EXPECT_EQ(text("SpeedTresholdPassedText").text(), "X 37");  // nothing opened yet: the score itself
    ui().OnCriticalSpeedTresholdPassed();
    EXPECT_TRUE(panel.getBool("extraScoreOpen"));
    EXPECT_FALSE(panel.getBool("extraScoreClosed"));
    EXPECT_EQ(panel.currentState(), "open");
    EXPECT_EQ(ui().animScore, 37);
    struct Step {
        int score;
        const char* text;
    };
    // The bonus is the score less the 37 kept in animScore, and never below 1: 37 gives 0 and
    // shows X 1, 38 gives 1, 50 gives 13, and 20 gives -17, which again shows X 1.
    for (const Step& s : {Step{37, "X 1"}, Step{38, "X 1"}, Step{50, "X 13"}, Step{20, "X 1"}}) {
        ui().setScore(s.score);
        EXPECT_EQ(text("SpeedTresholdPassedText").text(), s.text) << s.score;
    }
    ui().OnCriticalSpeedTresholdFailed();
    EXPECT_TRUE(panel.getBool("extraScoreClosed"));
    EXPECT_FALSE(panel.getBool("extraScoreOpen"));
    EXPECT_EQ(panel.currentState(), "close");
    EXPECT_TRUE(engine().log().contains("UIManager.OnCriticalTresholdFailed"));
}

TEST_F(Hud, FloatingTextsAndTheWrongWayWarning) {
    ui().OnCarPass(10);
    EXPECT_EQ(text("CarPassAnimationText").text(), "+10");
    auto& rise = component<Animator>("CarPassAnimationText");
    EXPECT_EQ(rise.currentState(), "go_up2");
    frames(30);
    // The animator is in the same state before and after the second overtake, so its name can't
    // reveal a restart. The time spent in the state can: it must be lower than after these 30
    // frames.
    const float halfway = rise.stateTime();
    ui().OnCarPass(20);  // a second overtake restarts it with the new text
    EXPECT_EQ(text("CarPassAnimationText").text(), "+20");
    EXPECT_LT(rise.stateTime(), halfway);
    ui().OnCollision("-2 sec");
    EXPECT_EQ(text("CollisionAnimationText").text(), "-2 sec");
    EXPECT_EQ(component<Animator>("CollisionAnimationText").currentState(), "go_up");

    ui().ClearOnWrongWay();  // on a hidden warning: stays hidden and empty
    EXPECT_FALSE(active("WrongWay"));
    ui().onWrongWay();
    EXPECT_TRUE(active("WrongWay"));
    EXPECT_FALSE(text("WrongWay").text().empty());
    EXPECT_NE(text("WrongWay").text(), "WrongWay");  // the localized text, not the key
    ui().ClearOnWrongWay();
    EXPECT_FALSE(active("WrongWay"));
    EXPECT_EQ(text("WrongWay").text(), "");
}

TEST_F(Hud, ACarSlidingBackwardsShowsItsSpeedWithoutASign) {
    frames(60 * 4 + 2);  // past the countdown: the rules run
    auto& rules = component<LevelManager>("Scripts");
    ASSERT_TRUE(rules.isStarted);
    ASSERT_NE(rules.player, nullptr);
    auto& car = *rules.player->getComponent<CarController>();
    // The score, the bonus panel and its starting score are noted before the slide, since the race
    // is already running and they need not be at their initial values.
    const float scoreBefore = rules.currentScore;
    const auto& bonus = component<Animator>("SpeedTresholdPassedPanel");
    const bool bonusBefore = bonus.getBool("extraScoreOpen");
    const std::int32_t bonusScoreBefore = ui().animScore;
    for (int i = 0; i < 10; ++i) {
        // The velocity is set anew before each frame so that the simulation can't slow the car in
        // between. Dividing by 3.6 turns 120 km/h into about 33.3 m/s, and the minus sign points
        // it against the car's forward direction.
        car.body().setVelocity(car.transform().forward() * (-120.0f / 3.6f));
        frames(1);
    }
    // The car's own speed keeps its sign. Without this check, the tests on the shown text would
    // also pass for a car that never went backwards.
    ASSERT_LT(car.currentSpeed(), -100.0f);
    const std::string shown = text("SpeedText").text();
    EXPECT_EQ(shown.find('-'), std::string::npos) << shown;
    // std::stoi reads the leading digits and stops at the unit behind them.
    EXPECT_GT(std::stoi(shown), 100) << shown;
    EXPECT_EQ(shown, readout::speed(ui().oldEvent.currentSpeed));
    // Backwards is no speed: no points, no bonus panel.
    EXPECT_EQ(rules.currentScore, scoreBefore);
    EXPECT_EQ(bonus.getBool("extraScoreOpen"), bonusBefore);
    EXPECT_EQ(ui().animScore, bonusScoreBefore);
}

TEST_F(Hud, TheMusicSwitchSetsTheMasterVolume) {
    struct Case {
        const char* stored;  // nullptr: never written
        int value;
        float volume;
    };
    // Only a missing value or exactly 1 gives full volume, and any other number mutes. The absent
    // case has to come first, because the later ones write the preference and nothing removes it
    // again.
    const Case cases[] = {{nullptr, 0, 1.0f}, {"1", 1, 1.0f}, {"0", 0, 0.0f}, {"2", 2, 0.0f}, {"-1", -1, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "absent");
        if (c.stored) prefs().setInt("IsMusicOpen", c.value);
        // Half volume is none of the expected results, so a call that left the volume alone would
        // fail in every case.
        engine().audio().setMasterVolume(0.5f);
        ui().checkMusicVolume();
        EXPECT_EQ(engine().audio().masterVolume(), c.volume);
    }
}

}  // namespace
}  // namespace ot
