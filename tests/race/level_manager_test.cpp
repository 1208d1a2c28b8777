/*
 * Exercises the race rules one physics step of 0.02 s at a time, without the full race flow around
 * them. A test prepares a level with race, which also starts it unless handOver is false, then
 * feeds speeds, waypoint reports, collisions and overtakes, and reads the outcome from the rules'
 * fields, the HUD and the end popup. Input only changes counters; the verdict on a race falls in
 * the next step, so steps must run before a popup is checked. Tables call fresh before each case
 * to get a new scene, but the preference store keeps its values across that call.
 */
#include "race/level_manager.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/animator.h"
#include "race/rules_scene.h"

namespace ot {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using RaceRules = test::RulesScene;

// Labels for the failure traces. The switch has no default, so compilers that warn about unhandled
// enumerators will point here when a level type is added; the last return covers values outside
// the enum.
std::string typeName(LevelType t) {
    switch (t) {
        case LevelType::INFINITE: return "endless";
        case LevelType::CAREER: return "career";
        case LevelType::FREERIDE: return "free ride";
    }
    return "?";
}

// --- The end of a race ---

TEST_F(RaceRules, CollisionPenaltiesCountAgainstTheTimeLimit) {
    race(career(30));
    for (std::int32_t w : {10, 11}) rules_->setCurrentWaypoint(w);  // 0.10 km, which the game over pays
    // Below the bonus speed, so driving earns no points and the popup's score stays 0.
    car_->speed = 80.0f;
    for (int i = 0; i < 5; ++i) {
        steps(50);
        rules_->addCollision();
    }
    EXPECT_EQ(rules_->numberOfCollisions, 5);
    EXPECT_EQ(hudText("CollisionAnimationText"), "-2 sec");
    // 5 s driven plus 10 s of penalties: the 30 s run out after 20 s of driving.
    steps(745);
    EXPECT_TRUE(rules_->isStarted);
    EXPECT_EQ(endPopup(), "");
    steps(10);
    EXPECT_FALSE(rules_->isStarted);
    const std::string gameOver = "GameOverPopup: score 0, 0.10 KM, collisions 5";
    EXPECT_EQ(endPopup(), gameOver);
    EXPECT_EQ(car_->disableCalls, 1);
    const float paid = engine_.prefs().getFloat("CalculatedMoney");
    EXPECT_GT(paid, 0.0f);

    engine_.time().setTimeScale(1.0f);  // the popup stopped the clock
    steps(100);  // decided once: paid once
    EXPECT_EQ(endPopup(), gameOver);
    EXPECT_EQ(car_->disableCalls, 1);
    // A second payout in the 100 extra steps would make the player's money larger than the amount
    // worked out for this race.
    EXPECT_EQ(engine_.prefs().getFloat("PlayerMoney"), paid);
}

// In the first case the step brings the clock to 28.52 s, and the 1.48 s left are reported as 1.
// In the second it reaches 30.01 s, so the race is lost although the end waypoint was reached too.
// Coming from 31 to 30 is a step in the wrong direction, and the end waypoint does not count then.
TEST_F(RaceRules, ReachingTheEndWaypoint) {
    struct Case {
        const char* what;
        float secondsPassed;  // before the deciding step
        std::vector<std::int32_t> waypoints;
        const char* popup;  // empty: the race goes on
    };
    const Case cases[] = {
        {"with time left", 28.5f, {29, 30}, "LevelPassedPopup: score 0, 0.10 KM, collisions 0, 1 S"},
        // The time check comes first.
        {"as the time runs out", 29.99f, {29, 30}, "GameOverPopup: score 0, 0.10 KM, collisions 0"},
        {"driving backwards", 10.0f, {31, 30}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        race(career(30, 10, 30));
        rules_->numberOfSecondsPassed = c.secondsPassed;
        for (std::int32_t w : c.waypoints) rules_->setCurrentWaypoint(w);
        steps(1);
        // The race may have stopped only if a popup was expected, and must still run if none was.
        EXPECT_EQ(rules_->isStarted, std::string(c.popup).empty());
        EXPECT_EQ(endPopup(), c.popup);
    }
}

// One collision uses up the endless allowance. A collision during the countdown is kept and not
// cleared by startLevel, but it ends nothing until the race has started: 20 steps pass without a
// popup, and the first step after the start brings it.
TEST_F(RaceRules, EndlessEndsInTheStepAfterTheFirstCollision) {
    for (bool duringCountdown : {true, false}) {
        SCOPED_TRACE(duringCountdown ? "collision during the countdown" : "collision while racing");
        fresh();
        // With handOver false the level is prepared but not started, which leaves the moment of
        // startLevel to each branch.
        race(endless(), /*handOver*/ false);
        if (duringCountdown) {
            rules_->addCollision();
            steps(20);
            EXPECT_EQ(endPopup(), "");
            rules_->startLevel(level_);
        } else {
            rules_->startLevel(level_);
            steps(20);
            rules_->addCollision();
            EXPECT_TRUE(rules_->isStarted);
            EXPECT_EQ(endPopup(), "");
        }
        EXPECT_EQ(rules_->numberOfCollisions, 1);
        EXPECT_EQ(hudText("CollisionAnimationText"), "-1");
        steps(1);
        EXPECT_FALSE(rules_->isStarted);
        EXPECT_EQ(endPopup(), "GameOverPopup: score 0, 0.00 KM, collisions 1");
    }
}

TEST_F(RaceRules, TheEndReportsTheScoreTowardZeroWhileTheDisplayRoundsUp) {
    race(career(30, 10, 30));
    rules_->currentScore = 12.2f;
    steps(1);
    // 12.2 is rounded up to 13 on the display, while the end popup below cuts the same score to
    // 12.
    EXPECT_EQ(ui_->oldEvent.currentScore, 13);
    rules_->setCurrentWaypoint(30);
    steps(1);
    EXPECT_EQ(endPopup(), "LevelPassedPopup: score 12, 0.05 KM, collisions 0, 29 S");  // 29.96 s left
}

// The speeds 90, 150, 90 would open and close the bonus panel in a career race, and the overtake
// would pay 10 points. In a free ride only the speed points remain: one second at 150 km/h gives
// 3.375.
TEST_F(RaceRules, FreeRideShowsNoCollisionsNoOvertakesNoBonusButScoresSpeed) {
    race(freeRide());
    drive(90.0f, 1);
    drive(150.0f, 50);
    for (int i = 0; i < 3; ++i) rules_->addCollision();
    passBy_->onTriggerEnter(car_->gameObject());
    drive(90.0f, 1);

    EXPECT_NEAR(rules_->currentScore, 3.375f, 1e-3f);
    EXPECT_EQ(rules_->numberOfCollisions, 3);
    // 52 steps make 1.04 s. Three collisions still add 2 s each although nothing about them is
    // shown, giving 7.04 s, which the display cuts to 7.
    EXPECT_NEAR(rules_->numberOfSecondsPassed, 1.04f + 6.0f, 1e-3f);
    EXPECT_EQ(hudText("CollisionAnimationText"), "");
    EXPECT_EQ(hudText("CarPassAnimationText"), "");
    const Animator& bonus = *ui_->speedTresholdPassedPanel->getComponent<Animator>();
    EXPECT_FALSE(bonus.getBool("extraScoreOpen"));
    EXPECT_FALSE(bonus.getBool("extraScoreClosed"));
    EXPECT_EQ(logCount("Less than 10 secs remained"), 0);
    // The free ride's read-outs, refreshed up to the last step.
    EXPECT_FALSE(hudShows("TimeLeftPanel"));
    EXPECT_FALSE(hudShows("ScorePanel"));
    EXPECT_EQ(hudText("SpeedPanel/SpeedText"), "90 KMH");
    EXPECT_EQ(ui_->oldEvent.numberOfSecondsPassed, 7);
    EXPECT_TRUE(rules_->isStarted);
}

// --- Speed points and the bonus panel ---

TEST_F(RaceRules, SpeedPointsAccrueOnlyAboveTheBonusSpeed) {
    struct Case {
        float kmh;
        bool wrongWay;
        float pointsPerSecond;
    };
    const Case cases[] = {
        {150.0f, false, 3.375f}, {200.0f, false, 8.0f}, {100.5f, false, 1.0150751f},
        {100.0f, false, 0.0f},   {60.0f, false, 0.0f},  {150.0f, true, 0.0f},
        {-150.0f, false, 0.0f},  // sliding backwards after a spin
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kmh) + " km/h" + (c.wrongWay ? ", wrong way" : ""));
        fresh();
        race(career(30));
        if (c.wrongWay) {
            rules_->setCurrentWaypoint(11);
            rules_->setCurrentWaypoint(10);
            ASSERT_TRUE(rules_->isWrongWay);
        }
        // 50 steps are one second, so the score gained equals the rate per second.
        drive(c.kmh, 50);
        EXPECT_NEAR(rules_->currentScore, c.pointsPerSecond, 1e-3f);
        // The display cuts the fraction off, so 100.5 km/h is shown as 100.
        EXPECT_EQ(ui_->oldEvent.currentSpeed, static_cast<std::int32_t>(c.kmh));
    }
}

// Opening needs the previous speed below 100 and the new one above it; closing needs the reverse.
// Landing on exactly 100 therefore splits a crossing into two halves that both do nothing: 120,
// 100, 90 opens the panel on the way up from standstill but never closes it.
TEST_F(RaceRules, BonusPanelOpensAndClosesOnStrictCrossings) {
    struct Case {
        const char* what;
        Level level;
        bool wrongWay;
        std::vector<float> speeds;  // one physics step each
        int opened;
        int closed;
    };
    const Case cases[] = {
        {"rising above", career(), false, {90, 120}, 1, 0},
        {"rising and falling", career(), false, {90, 120, 90}, 1, 1},
        {"staying above", career(), false, {90, 120, 130, 150}, 1, 0},
        {"rising from exactly 100", career(), false, {100, 120}, 0, 0},
        {"rising to exactly 100", career(), false, {90, 100, 90}, 0, 0},
        {"falling to exactly 100", career(), false, {120, 100, 90}, 1, 0},
        {"wrong way: no opening, closing all the same", career(), true, {90, 120, 90}, 0, 1},
        {"endless", endless(), false, {90, 120, 90}, 1, 1},
        {"free ride", freeRide(), false, {90, 120, 90}, 0, 0},
        {"sliding backwards fast", career(), false, {90, -120, -150, 90}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        race(c.level);
        if (c.wrongWay) {
            rules_->setCurrentWaypoint(11);
            rules_->setCurrentWaypoint(10);
            ASSERT_TRUE(rules_->isWrongWay);
        }
        // The panel's parameters after each step: every switch to open or
        // to closed is one opening or closing.
        const Animator& panel = *ui_->speedTresholdPassedPanel->getComponent<Animator>();
        int opened = 0;
        int closed = 0;
        for (float kmh : c.speeds) {
            // Read before the step, because the parameters stay set afterwards; only the change
            // from false to true marks an opening or a closing.
            const bool wasOpen = panel.getBool("extraScoreOpen");
            const bool wasClosed = panel.getBool("extraScoreClosed");
            drive(kmh, 1);
            opened += !wasOpen && panel.getBool("extraScoreOpen");
            closed += !wasClosed && panel.getBool("extraScoreClosed");
        }
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(logCount("GameManager.OnCriticalSpeedTresholdFailed"), c.closed);
    }
}

// --- Time warning and telemetry ---

TEST_F(RaceRules, TimeWarningIsResentEveryStepFromTenSecondsLeft) {
    constexpr Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
    race(career(30));
    // One step makes this 19.98 s, leaving 10.02 s, just short of the warning. Starting from 19.98
    // the step lands on 20 s, and exactly 10 s left already warns.
    rules_->numberOfSecondsPassed = 19.96f;
    steps(1);
    EXPECT_EQ(logCount("Less than 10 secs remained"), 0);
    EXPECT_NE(ui_->numberOfSecondsText->color, kRed);
    rules_->numberOfSecondsPassed = 19.98f;
    steps(1);
    // Guards the boundary itself: if float rounding left the remainder slightly off 10, the checks
    // below would no longer test the exact limit.
    ASSERT_EQ(rules_->numberOfSeconsRemaining, 10.0f);
    EXPECT_EQ(logCount("Less than 10 secs remained"), 1);
    EXPECT_EQ(ui_->numberOfSecondsText->color, kRed);
    steps(9);
    // One warning from the step above and one from each of these nine.
    EXPECT_EQ(logCount("Less than 10 secs remained"), 10);
}

TEST_F(RaceRules, TelemetryGoesToTheDisplayOfTheLevelType) {
    struct Case {
        Level level;
        bool timeShown;
        bool scoreShown;
        bool collide;  // one collision (an endless race would end at it)
        std::int32_t secondsPassed;
        std::int32_t secondsRemaining;
        float totalDistance;
        std::int32_t remainingCollisions;
    };
    const std::int32_t max = std::numeric_limits<std::int32_t>::max();
    const Case cases[] = {
        {career(30, 10, 30), true, true, true, 3, 26, 1.0f, max - 1},
        {endless(), false, true, false, 1, max, 499.95f, 1},
        {freeRide(), false, false, true, 3, max, 499.95f, 9999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(typeName(c.level.levelType));
        fresh();
        race(c.level, /*handOver*/ false);
        // Reported before startLevel on purpose of the check on distance: both reports count 0.05
        // km each although the race has not begun, hence the 0.10 km expected below.
        rules_->setCurrentWaypoint(10);
        rules_->setCurrentWaypoint(11);
        rules_->startLevel(level_);
        drive(150.0f, 60);
        if (c.collide) rules_->addCollision();
        drive(150.0f, 1);  // 1.22 s, 4.1175 points

        EXPECT_EQ(hudShows("TimeLeftPanel"), c.timeShown);
        EXPECT_EQ(hudShows("ScorePanel"), c.scoreShown);
        EXPECT_EQ(hudText("SpeedPanel/SpeedText"), "150 KMH");
        const UIEvent& e = ui_->oldEvent;
        EXPECT_EQ(e.numberOfCollisions, c.collide ? 1 : 0);
        EXPECT_EQ(e.numberOfSecondsPassed, c.secondsPassed);
        // Career has 30 s minus 1.22 s driven and 2 s of penalty, so 26.78 is cut to 26. The types
        // without a time limit report the largest integer instead.
        EXPECT_EQ(e.numberOfSecondsRemaining, c.secondsRemaining);
        // The 4.1175 points are rounded up for the display.
        EXPECT_EQ(e.currentScore, 5);
        EXPECT_EQ(e.currentSpeed, 150);
        EXPECT_NEAR(e.currentDistance, 0.10f, 1e-6f);
        // The career distance is the 20 waypoints from 10 to 30 at 0.05 km each.
        EXPECT_FLOAT_EQ(e.totalDistance, c.totalDistance);
        EXPECT_EQ(e.remainingCollisions, c.remainingCollisions);
        EXPECT_EQ(e.currentWayPoint, 0);
        EXPECT_EQ(rules_->currentDistance, e.currentDistance);
    }
}

// --- Progress along the road ---

TEST_F(RaceRules, DistanceFollowsTheNearestWaypoint) {
    struct Case {
        Level level;
        std::vector<std::int32_t> waypoints;  // the first one sets the start
        float afterTheFirst;                  // km added by the rest
    };
    const Case cases[] = {
        {career(), {10, 11, 12, 11, 12}, 0.10f},
        {career(), {10, 11, 12, 11, 10, 11, 12}, 0.15f},
        {career(), {10, 12}, 0.05f},
        {career(), {38, 39, 0, 1}, 0.10f},  // the mark drops to 0 on a closed road
        {freeRide(), {10, 11, 12, 11, 12}, 0.10f},
        {endless(), {10, 11, 12, 11, 12}, 0.15f},
        {endless(), {10, 11, 12, 11, 10, 11, 12}, 0.20f},
        {endless(), {10, 12}, 0.05f},
        {endless(), {38, 39, 0, 1}, 0.15f},
    };
    for (const Case& c : cases) {
        std::string seq;
        for (auto w : c.waypoints) seq += std::to_string(w) + " ";
        SCOPED_TRACE(typeName(c.level.levelType) + ": " + seq);
        fresh();
        race(c.level, /*handOver*/ false);
        rules_->setCurrentWaypoint(c.waypoints[0]);
        // Subtracted below because the first report can itself add 0.05 km, which is the subject
        // of the next test.
        const float first = rules_->calculatedDistance;
        for (std::size_t i = 1; i < c.waypoints.size(); ++i) rules_->setCurrentWaypoint(c.waypoints[i]);
        EXPECT_NEAR(rules_->calculatedDistance - first, c.afterTheFirst, 1e-5f);
        EXPECT_EQ(rules_->getCurrentWaypoint(), c.waypoints.back());
    }
}

// A race beginning at waypoint 5 has 0.05 km as soon as that waypoint is reported, whereas a first
// report of 0 adds nothing and the distance begins with waypoint 1.
TEST_F(RaceRules, FirstReportCountsUnlessItIsWaypointZero) {
    struct Case {
        std::vector<std::int32_t> waypoints;
        float distance;
    };
    const Case cases[] = {{{5}, 0.05f}, {{0}, 0.0f}, {{0, 1}, 0.05f}};
    for (const Case& c : cases) {
        SCOPED_TRACE("first report " + std::to_string(c.waypoints[0]) + ", " + std::to_string(c.waypoints.size()) +
                     " reports");
        fresh();
        race(career(30, c.waypoints[0], 30));
        for (auto w : c.waypoints) rules_->setCurrentWaypoint(w);
        steps(1);
        EXPECT_NEAR(ui_->oldEvent.currentDistance, c.distance, 1e-6f);
    }
}

// Only a target exactly one lower is flagged. Skipping from 12 to 10 is not, nor is 0 to 39 across
// the seam of the closed road, because neither differs by one downwards.
TEST_F(RaceRules, WrongWayIsAStepBackByExactlyOne) {
    race(career());
    struct Case {
        std::int32_t from;
        std::int32_t to;
        bool wrongWay;
    };
    const Case cases[] = {
        {12, 11, true}, {1, 0, true},  {11, 12, false}, {12, 10, false},
        {0, 39, false}, {39, 0, false}, {20, 20, false}, {39, 38, true},
    };
    int warnings = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to));
        EXPECT_EQ(rules_->detectWrongWay(c.from, c.to), c.wrongWay);
        warnings += c.wrongWay;
        // The log is not cleared between the cases, so the expected count is a running total that
        // grows only with the flagged steps.
        EXPECT_EQ(logCount("On wrong way"), warnings);
        EXPECT_EQ(hudShows("WrongWay"), c.wrongWay);
        EXPECT_EQ(hudText("WrongWay").empty(), !c.wrongWay);
    }
    // Through the traffic's reports: flagged on the step back, cleared on the next step forward.
    for (std::int32_t w : {10, 11, 10}) rules_->setCurrentWaypoint(w);
    EXPECT_TRUE(rules_->isWrongWay);
    rules_->setCurrentWaypoint(11);
    EXPECT_FALSE(rules_->isWrongWay);
}

// --- Overtakes ---

TEST_F(RaceRules, OvertakeScoresForThePlayerAboveAHundred) {
    struct Case {
        const char* tag;
        float kmh;
        Level level;
        bool scores;
    };
    const Case cases[] = {
        {"Player1", 150.0f, career(), true},   {"Player1", 100.5f, career(), true},
        {"Player1", 100.0f, career(), false},  {"Player1", 60.0f, career(), false},
        {"Car", 150.0f, career(), false},      {"Untagged", 150.0f, career(), false},
        {"Player1", 150.0f, endless(), true},  {"Player1", 150.0f, freeRide(), false},
        {"Player1", -150.0f, career(), false},  // sliding backwards past it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " at " + std::to_string(c.kmh) + ", " + typeName(c.level.levelType));
        fresh();
        race(c.level);
        steps(1);  // the trigger starts and finds the rules
        // Set after the step, so no physics step runs at this speed and the score difference below
        // comes from overtakes alone, without speed points.
        car_->speed = c.kmh;
        car_->gameObject().tag = c.tag;
        const float before = rules_->currentScore;
        passBy_->onTriggerEnter(car_->gameObject());
        passBy_->onTriggerEnter(car_->gameObject());  // every entry counts
        // Two entries at 10 points each. The limit of 100 km/h is strict, and the object entering
        // must carry the "Player1" tag.
        EXPECT_FLOAT_EQ(rules_->currentScore - before, c.scores ? 20.0f : 0.0f);
        EXPECT_EQ(rules_->overtakesScored, c.scores ? 2 : 0);
        EXPECT_EQ(rules_->numberOfCarsPassed, 0);  // the rules' own field stays unused
        EXPECT_EQ(hudText("CarPassAnimationText"), c.scores ? "+10" : "");
    }
}

// Traffic cars are copies of templates, and a template may never have started. The copy must
// therefore find the rules in its own start and not rely on a pointer taken over from the
// original.
TEST_F(RaceRules, ACopiedOvertakeTriggerFindsTheRulesWhenItStarts) {
    race(career());
    passBy_->levelManager = nullptr;  // a template that never started
    std::unique_ptr<Component> copy = passBy_->clone();
    ASSERT_NE(copy, nullptr);
    GameObject& spawned = scene().createObject("Spawned traffic car");
    // Ownership moves into the object here, which is why the trigger is fetched back with
    // getComponent instead of through copy.
    spawned.attach(std::move(copy));
    steps(1);
    auto* trigger = spawned.getComponent<CarPassBy>();
    ASSERT_NE(trigger, nullptr);
    EXPECT_EQ(trigger->levelManager, rules_);
    car_->speed = 150.0f;
    trigger->onTriggerEnter(car_->gameObject());
    EXPECT_EQ(hudText("CarPassAnimationText"), "+10");
}

// --- Placing the race ---

TEST_F(RaceRules, WithoutAMatchingCarTemplateTheRaceIsNotPlaced) {
    struct Case {
        const char* stored;  // nullptr: nothing stored; "" an empty text
        std::vector<const char*> templates;
        bool warnsOfTheStoredCar;  // before falling back to "Buggy"
    };
    const Case cases[] = {
        {nullptr, {"Sport"}, false},  // first: the store keeps what later cases write
        {"Muscle", {"Sport", "buggy"}, true},
        {"", {"Sport"}, false},
        {"Buggy", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(nothing stored)");
        fresh();
        if (c.stored) engine_.prefs().setString("selectedCar", c.stored);
        for (const char* name : c.templates) {
            GameObject& t = scene().createObject(name);
            t.setActive(false);
            rules_->carList.push_back(&t);
        }
        level_ = career(30);
        // The level has to be handed over before start, which takes the start waypoint from it.
        rules_->beforeStartLevel(level_);
        try {
            rules_->start();
            ADD_FAILURE() << "start placed a race without a car";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr("\"Buggy\""));
        }
        EXPECT_EQ(warned("\"Muscle\""), c.warnsOfTheStoredCar);
        EXPECT_EQ(rules_->player, nullptr);
        EXPECT_EQ(rules_->playerManager, nullptr);
        EXPECT_EQ(traffic_->starts, 0);
        // The waypoints and the camera are already set when the car lookup throws, while the
        // traffic has not been started. These checks fix that order.
        ASSERT_NE(rules_->levelStartPosition, nullptr);
        EXPECT_EQ(rules_->levelStartPosition->name, "Waypoint 10");
        EXPECT_EQ(rules_->secondWaypoint->name, "Waypoint 11");
        EXPECT_EQ(rules_->mainCamera, camera_);

        // The countdown still ends; the race runs out its clock without a car.
        rules_->startLevel(level_);
        // 1600 steps are 32 s, past the limit of 30 s, so every step and the end of the race must
        // cope with a null player.
        steps(1600);
        EXPECT_FALSE(rules_->isStarted);
        EXPECT_THAT(endPopup(), StartsWith("GameOverPopup:"));
    }
}

// The road has waypoints 0 to 39, so a start at 39 asks for a second waypoint 40 that does not
// exist. An object that is switched off counts as not found, and the exception has to name it.
TEST_F(RaceRules, AMissingStartWaypointOrCameraStopsThePlacing) {
    struct Case {
        const char* what;
        std::int32_t start;
        const char* missing;  // object switched off before the start
        const char* message;
    };
    const Case cases[] = {
        {"second waypoint beyond the road", 39, nullptr, "\"Waypoint 40\""},
        {"start waypoint switched off", 10, "Waypoint 10", "\"Waypoint 10\""},
        {"no chase camera", 10, LevelManager::kMainCameraName, LevelManager::kMainCameraName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        if (c.missing) scene().find(c.missing)->setActive(false);
        level_ = career(30, c.start, 39);
        rules_->beforeStartLevel(level_);
        try {
            rules_->start();
            ADD_FAILURE() << "start placed the race";
        } catch (const std::runtime_error& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.message));
        }
        // Each of these lookups fails before the car is placed, so no player or traffic may be
        // left behind by the aborted start.
        EXPECT_EQ(rules_->player, nullptr);
        EXPECT_EQ(traffic_->starts, 0);
    }
}

}  // namespace
}  // namespace ot
