#include "app/autoplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "app/race_report.h"
#include "platform/physics/rigid_body.h"
#include "platform/vehicle/ai_driver.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/waypoint_container.h"
#include "race/autopilot.h"
#include "race/level_manager.h"
#include "race/traffic_generator.h"
#include "support/game_fixture.h"
#include "vocabulary/scene_names.h"

namespace ot {
namespace {

class HeadlessRace : public test::GameFixture {
public:
    // Parses the label, runs one race and returns its report. A run that gives no report is
    // recorded as a failure together with its output, and a default report is returned so that the
    // calling test still finishes.
    AutoplayReport race(const std::string& label, double maxSeconds, bool ram = false) {
        std::string error;
        const auto mode = parseAutoplayMode(label, error);
        EXPECT_TRUE(mode) << error;
        AutoplayOptions options;
        options.maxSeconds = maxSeconds;
        options.progress = false;
        options.ram = ram;
        std::ostringstream out;
        const auto report = runAutoplayRace(engine(), *mode, options, out);
        EXPECT_TRUE(report) << out.str();
        return report.value_or(AutoplayReport{});
    }

    // A slow traffic car placed in a lane a number of waypoints ahead of the
    // player's start.
    struct Slow {
        int lane;
        float waypointsAhead;
    };
    struct Scripted {
        LevelManager* rules = nullptr;
        Autopilot* pilot = nullptr;
    };
    // Scripted traffic on Spring's straight start (`label` is a race there):
    // the slow cars at 40 km/h, the rest of the traffic far ahead and faster
    // than the player gains on it; the autopilot drives from the start.
    // A career race is of the stored level `careerLevel`.
    Scripted scriptedRace(const std::string& label, const std::vector<Slow>& cars, int careerLevel = 0) {
        makeEngine();
        std::string error;
        prefs().setInt("currentLevel", careerLevel);
        chooseRace(prefs(), *parseAutoplayMode(label, error));
        load(kLoadingScene);
        for (int i = 0; i < 1200 && scene().name() != kRaceScene; ++i) frames(1);
        EXPECT_EQ(scene().name(), kRaceScene);
        auto* rules = raceComponent<LevelManager>(engine());
        auto* traffic = raceComponent<TrafficGenerator>(engine());
        auto* pilot = raceComponent<Autopilot>(engine());
        if (!rules || !traffic || !pilot) {
            ADD_FAILURE() << "no race";
            return {};
        }
        for (int i = 0; i < 600 && !rules->isStarted; ++i) frames(1);
        EXPECT_TRUE(rules->isStarted);
        pilot->on = true;

        const std::int32_t start = rules->currentWaypoint;
        auto place = [&](AICar& ai, int lane, float waypointsAhead, float kmh) {
            WaypointContainer& lineOf = *traffic->allWaypointsContainer[static_cast<std::size_t>(lane)];
            const auto n = static_cast<std::int32_t>(lineOf.waypoints.size());
            const std::int32_t i = start + static_cast<std::int32_t>(waypointsAhead);
            auto at = [&](std::int32_t w) { return lineOf.waypoints[static_cast<std::size_t>(w % n)]->transform().position(); };
            const Vector3 a = at(i), b = at(i + 1);
            const Vector3 along = flat(b - a).normalized();
            auto& car = *ai.car->getComponent<CarController>();
            car.setMaxSpeed(kmh);
            car.placeAt(Vector3::lerp(a, b, waypointsAhead - std::floor(waypointsAhead)), Quaternion::lookRotation(along));
            car.body().setVelocity(along * (kmh / kMsToKmh));
            auto& driver = *ai.car->getComponent<AiDriver>();
            driver.container = &lineOf;
            driver.currentWaypoint = (i + 1) % n;
            driver.cruiseFactor = 1.0f;
            ai.waypointContainerId = lane;
        };
        EXPECT_GE(traffic->carsInScene.size(), cars.size());
        for (std::size_t c = 0; c < traffic->carsInScene.size(); ++c) {
            if (c < cars.size())
                place(traffic->carsInScene[c], cars[c].lane, cars[c].waypointsAhead, 40.0f);
            else
                place(traffic->carsInScene[c], static_cast<int>(c % 2), 14.0f + static_cast<float>(c), 140.0f);
        }
        return {rules, pilot};
    }
};

TEST_F(HeadlessRace, AutopilotWinsTheFirstCareerLevelInItsTime) {
    const AutoplayReport r = race("career", 80);
    EXPECT_EQ(r.ended, "won");
    EXPECT_GT(r.secondsLeft, 0);
    EXPECT_EQ(r.collisions, 0);
    // Accepts distances from 1.699 to 1.801.
    EXPECT_NEAR(r.distance, 1.75, 0.051);
    // The level-passed popup saved the progress.
    makeEngine();
    // A new engine has nothing in memory from the race, so the 1 can only come from the saved
    // store.
    EXPECT_EQ(prefs().getInt("currentLevel"), 1);
}

TEST_F(HeadlessRace, EndlessRaceOnOceanEndsAtTheFirstCountedCollision) {
    const AutoplayReport r = race("endless:ocean", 120, /*ram*/ true);
    EXPECT_EQ(r.ended, "lost");
    EXPECT_EQ(r.collisions, 1);
    EXPECT_EQ(r.level, "Ocean");
    EXPECT_TRUE(active("GameOverPopup"));
}

TEST_F(HeadlessRace, SeededRaceGivesTheSameResultHashTwice) {
    const AutoplayReport first = race("endless:spring", 40);
    makeEngine();
    prefs().setInt("IsMusicOpen", 1);  // any difference in the store must not matter
    const AutoplayReport second = race("endless:spring", 40);
    // Compared exactly, without a tolerance, floating-point results included: the same seed must
    // repeat the race to the last bit.
    EXPECT_EQ(first.stateHash, second.stateHash);
    EXPECT_EQ(first.score, second.score);
    EXPECT_EQ(first.distance, second.distance);
}

// Scripted traffic on Spring's straight start: slow cars (40 km/h) placed
// ahead at a number of waypoints in a lane, the rest of the traffic far
// ahead and faster than the player gains on it. The autopilot (in the
// starting car) gets past them all, overtaking at speed, with no touch; two
// cars abreast, which no lane change can pass, it passes on the shoulder.
TEST_F(HeadlessRace, PassesSlowCarsInOneLaneWeavesThroughStaggeredOnesAndPassesAWallOnTheShoulder) {
    struct Scene {
        const char* name;
        std::vector<Slow> cars;
        bool byShoulder = false;
    };
    const Scene scenes[] = {
        {"a platoon in the car's lane", {{0, 2.0f}, {0, 2.35f}, {0, 2.7f}}},
        {"a platoon in the other lane", {{1, 2.0f}, {1, 2.35f}, {1, 2.7f}}},
        {"staggered across both lanes", {{0, 2.0f}, {1, 3.2f}, {0, 4.4f}, {1, 5.6f}}},
        {"two walls of cars abreast", {{0, 2.0f}, {1, 2.05f}, {0, 4.0f}, {1, 4.02f}}, true},
    };
    for (const Scene& sc : scenes) {
        SCOPED_TRACE(sc.name);
        const Scripted race = scriptedRace("endless:spring", sc.cars);
        ASSERT_TRUE(race.rules && race.pilot);
        LevelManager* rules = race.rules;
        Autopilot* pilot = race.pilot;
        bool shoulder = false;
        for (int f = 0; f < 30 * 60; ++f) {
            frames(1);
            shoulder = shoulder || pilot->onShoulder();
        }
        if (sc.byShoulder) {
            EXPECT_TRUE(shoulder);
        }
        EXPECT_TRUE(rules->isStarted);
        EXPECT_EQ(rules->numberOfCollisions, 0);
        EXPECT_GE(rules->overtakesScored, static_cast<int>(sc.cars.size()));
        // Following a slow car would have covered about half of this.
        EXPECT_GT(rules->calculatedDistance, 0.6f);
    }
}

// The stakes decide the risks: an endless race ends at the first collision,
// a career race's collision costs two seconds against its clock. Past the
// same two walls of slow cars abreast the career's autopilot is past them
// much sooner than the endless one, which keeps to a careful speed beside
// them on the shoulder; neither touches them.
TEST_F(HeadlessRace, ACareerRacePassesWallsOfSlowCarsSoonerThanAnEndlessOne) {
    const std::vector<Slow> walls = {{0, 2.0f}, {1, 2.05f}, {0, 4.0f}, {1, 4.02f}};
    int framesToPass[2] = {0, 0};
    const char* labels[2] = {"endless:spring", "career"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(labels[i]);
        // Career level 3 is on Spring, from the endless race's start.
        const Scripted race = scriptedRace(labels[i], walls, 2);
        ASSERT_TRUE(race.rules && race.pilot);
        while (framesToPass[i] < 40 * 60 && race.rules->overtakesScored < static_cast<int>(walls.size())) {
            frames(1);
            ++framesToPass[i];
        }
        EXPECT_EQ(race.rules->numberOfCollisions, 0);
    }
    EXPECT_LT(framesToPass[0], 40 * 60);
    // Endless: about 30 s; a career: about 20 s.
    EXPECT_LT(framesToPass[1] * 5, framesToPass[0] * 4);
}

// The race an autoplay run picks is the tool's, not the player's: the stored
// choice is the same after the run, on disk too.
TEST_F(HeadlessRace, TheStoredRaceChoiceIsLeftAsItWas) {
    // Both values differ from those of the race below, which parses to "Infinite" and 1, so a
    // choice left behind by the run would show in either key.
    prefs().setString("levelMode", "FreeRide");
    prefs().setInt("levelType", 2);
    prefs().save();
    race("endless:ocean", 5);
    EXPECT_EQ(prefs().getString("levelMode"), "FreeRide");
    makeEngine();
    EXPECT_EQ(prefs().getString("levelMode"), "FreeRide");
    EXPECT_EQ(prefs().getInt("levelType"), 2);
}

// The executable itself: --ram with --autoplay aims at traffic, so an endless
// race ends at its first crash (in 40 s the racing autopilot has none).
TEST(AutoplayCommandLine, RamDrivesIntoTrafficAndTheChoiceStays) {
    const auto dir = test::freshTempDir("autoplay-ram");
    const std::string script = (dir / "choice.script").string();
    // The temporary stream closes at the end of this statement, so the script is complete on disk
    // before the executable reads it.
    std::ofstream(script) << "pref set-text levelMode Career\n";
    // The quiet setting is an environment variable for this one command, and the single quotes
    // keep paths with spaces whole in the shell. All three runs share the data directory, which is
    // how the last one can see what the first one stored.
    const std::string quiet = "OVERTAKE_QUIET_LOG=1 '" + std::string(OVERTAKE_BINARY) +
                              "' --headless --data-dir '" + (dir / "data").string() + "' ";
    ASSERT_EQ(std::system((quiet + "--script '" + script + "' > /dev/null").c_str()), 0);
    const std::string out = (dir / "out.json").string();
    ASSERT_EQ(
        std::system(
            (quiet + "--autoplay endless:snow --ram --race-seconds 40 --no-progress --seed 4 > '" + out + "'")
                .c_str()),
        0);
    std::ifstream in(out);
    const std::string result((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(result.find(R"("ended":"lost")"), std::string::npos) << result;
    EXPECT_NE(result.find(R"("collisions":1)"), std::string::npos) << result;
    // Replaces the first script. The choice must still be Career although the run between raced in
    // endless mode; the exit code tells whether the expectation held.
    std::ofstream(script) << "expect pref levelMode Career\n";
    EXPECT_EQ(std::system((quiet + "--script '" + script + "' > /dev/null").c_str()), 0);
    std::filesystem::remove_all(dir);
}

// Ten minutes of endless racing, as `--autoplay endless:LOCATION --seed N`
// runs it: the autopilot never crashes, and may wait behind traffic but
// never stands still for long (a car stuck across the road once held it
// for minutes; traffic jammed round one now is crawled round).
class EndlessAutopilot : public ::testing::TestWithParam<std::tuple<int, const char*>> {};

TEST_P(EndlessAutopilot, NeverCrashesNorStandsStillForMoreThanTwentySeconds) {
    const auto [seed, location] = GetParam();
    const auto dir = test::freshTempDir("endless-autopilot");
    {
        Engine engine(EngineOptions{dir, "English", static_cast<std::uint64_t>(seed), {}, false});
        registerScenes(engine.scenes());
        std::string error;
        const auto mode = parseAutoplayMode(std::string("endless:") + location, error);
        ASSERT_TRUE(mode) << error;
        AutoplayOptions options;
        options.progress = false;
        std::ostringstream out;
        const auto report = runAutoplayRace(engine, *mode, options, out);
        ASSERT_TRUE(report) << out.str();
        EXPECT_LE(report->longestStandstill, 20.0) << report->json(*mode);
        // An endless race ends at its first crash: the autopilot has none.
        EXPECT_EQ(report->ended, "time limit") << report->json(*mode);
        EXPECT_EQ(report->collisions, 0) << report->json(*mode);
    }
    std::filesystem::remove_all(dir);
}

// Four seeds by four locations make 16 runs.
INSTANTIATE_TEST_SUITE_P(SeedsAndLocations, EndlessAutopilot,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3),
                                            ::testing::Values("spring", "ocean", "snow", "desert")),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores and must
                             // be unique; seed 2 on snow becomes "snow_seed2".
                             return std::string(std::get<1>(info.param)) + "_seed" +
                                    std::to_string(std::get<0>(info.param));
                         });

TEST(AutoplayMode, ParsesEveryModeAndRejectsTheRest) {
    std::string error;
    // Label, expected levelMode and expected levelType. The type follows the location: spring 0,
    // ocean 1, snow 2, desert 3; career takes no location and gives 0.
    const std::tuple<const char*, const char*, int> good[] = {
        {"career", "Career", 0},          {"endless:spring", "Infinite", 0}, {"endless:ocean", "Infinite", 1},
        {"freeride:snow", "FreeRide", 2}, {"freeride:desert", "FreeRide", 3}};
    for (const auto& [text, levelMode, type] : good) {
        const auto m = parseAutoplayMode(text, error);
        ASSERT_TRUE(m) << text;
        EXPECT_EQ(m->levelMode, levelMode);
        EXPECT_EQ(m->levelType, type);
    }
    // Matching is case-sensitive, so "Career" and "freeride:Ocean" fail, and an endless race needs
    // a known location after the colon.
    for (const char* bad : {"", "Career", "endless", "endless:", "endless:moon", "freeride:Ocean", "race:spring"})
        EXPECT_FALSE(parseAutoplayMode(bad, error)) << bad;
}

}  // namespace
}  // namespace ot
