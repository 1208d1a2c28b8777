#include "app/autoplay.h"

#include <gtest/gtest.h>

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
    EXPECT_TRUE(logHasLineContaining("UIManager.showGameOverPopup"));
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
