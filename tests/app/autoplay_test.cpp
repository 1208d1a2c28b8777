#include "app/autoplay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/game_fixture.h"

namespace ot {
namespace {

class HeadlessRace : public test::GameFixture {
public:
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
};

TEST_F(HeadlessRace, AutopilotWinsTheFirstCareerLevelInItsTime) {
    const AutoplayReport r = race("career", 80);
    EXPECT_EQ(r.ended, "won");
    EXPECT_GT(r.secondsLeft, 0);
    EXPECT_EQ(r.collisions, 0);
    EXPECT_NEAR(r.distance, 1.75, 0.051);
    // The level-passed popup saved the progress.
    makeEngine();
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
    EXPECT_EQ(first.stateHash, second.stateHash);
    EXPECT_EQ(first.score, second.score);
    EXPECT_EQ(first.distance, second.distance);
}

// The race an autoplay run picks is the tool's, not the player's: the stored
// choice is the same after the run, on disk too.
TEST_F(HeadlessRace, TheStoredRaceChoiceIsLeftAsItWas) {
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
    std::ofstream(script) << "pref set-text levelMode Career\n";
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
    std::ofstream(script) << "expect pref levelMode Career\n";
    EXPECT_EQ(std::system((quiet + "--script '" + script + "' > /dev/null").c_str()), 0);
    std::filesystem::remove_all(dir);
}

// Ten minutes of endless racing, as `--autoplay endless:LOCATION --seed N`
// runs it: the autopilot may wait behind traffic, but never stands still
// for long (a car stuck across the road once held it for minutes).
class EndlessAutopilot : public ::testing::TestWithParam<std::tuple<int, const char*>> {};

TEST_P(EndlessAutopilot, NeverStandsStillForMoreThanTwentySeconds) {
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
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(SeedsAndLocations, EndlessAutopilot,
                         ::testing::Combine(::testing::Values(0, 1, 2, 3),
                                            ::testing::Values("spring", "ocean", "snow", "desert")),
                         [](const auto& info) {
                             return std::string(std::get<1>(info.param)) + "_seed" +
                                    std::to_string(std::get<0>(info.param));
                         });

TEST(AutoplayMode, ParsesEveryModeAndRejectsTheRest) {
    std::string error;
    const std::tuple<const char*, const char*, int> good[] = {
        {"career", "Career", 0},          {"endless:spring", "Infinite", 0}, {"endless:ocean", "Infinite", 1},
        {"freeride:snow", "FreeRide", 2}, {"freeride:desert", "FreeRide", 3}};
    for (const auto& [text, levelMode, type] : good) {
        const auto m = parseAutoplayMode(text, error);
        ASSERT_TRUE(m) << text;
        EXPECT_EQ(m->levelMode, levelMode);
        EXPECT_EQ(m->levelType, type);
    }
    for (const char* bad : {"", "Career", "endless", "endless:", "endless:moon", "freeride:Ocean", "race:spring"})
        EXPECT_FALSE(parseAutoplayMode(bad, error)) << bad;
}

}  // namespace
}  // namespace ot
