// Golden races: seeded headless races, one per mode, whose end states are
// recorded here as hashes. The same hashes must come out of every build of
// the game, whichever compiler made it (CI runs this program from a gcc and
// a clang build), so a race replays the same everywhere.
//
// A change to the game that moves cars or scores on purpose changes these
// hashes: the failure prints the new row to paste in, after checking that the
// change was meant.

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>

#include "app/autoplay.h"
#include "platform/engine/engine.h"
#include "scenes/scenes.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

struct GoldenRace {
    const char* mode;
    std::uint64_t seed;
    bool ram;
    double seconds;  // game seconds of racing at most
    std::uint64_t stateHash;
    int score;
    int collisions;
    const char* ended;
};

// Career level 1 is won within the time; the endless race on snow is rammed
// into its first crash, so the collision path is in the hashes too.
constexpr GoldenRace kGoldenRaces[] = {
    {"career", 1, false, 90.0, 0xb579a691dae240ceull, 182, 0, "won"},
    {"endless:ocean", 2, false, 90.0, 0x996ff392527a922aull, 333, 0, "time limit"},
    {"freeride:desert", 3, false, 90.0, 0xac6b66dfc7200728ull, 110, 0, "time limit"},
    {"endless:snow", 4, true, 90.0, 0xc7b1a1cd3c841b96ull, 17, 1, "lost"},
};

void PrintTo(const GoldenRace& race, std::ostream* os) { *os << race.mode << " seed " << race.seed; }

class GoldenRaceTest : public ::testing::TestWithParam<GoldenRace> {};

TEST_P(GoldenRaceTest, SeededRaceEndsInItsRecordedState) {
    const GoldenRace& golden = GetParam();
    const auto dir = test::freshTempDir("golden");
    {
        Engine engine(EngineOptions{dir, "English", golden.seed, {}, false});
        registerScenes(engine.scenes());
        std::string error;
        const auto mode = parseAutoplayMode(golden.mode, error);
        ASSERT_TRUE(mode) << error;
        AutoplayOptions options;
        options.maxSeconds = golden.seconds;
        options.progress = false;
        options.ram = golden.ram;
        std::ostringstream out;
        const auto report = runAutoplayRace(engine, *mode, options, out);
        ASSERT_TRUE(report) << out.str();

        char row[200];
        std::snprintf(row, sizeof row,
                      "{\"%s\", %" PRIu64 ", %s, %.1f, 0x%016" PRIx64 "ull, %d, %d, \"%s\"},", golden.mode,
                      golden.seed, golden.ram ? "true" : "false", golden.seconds, report->stateHash,
                      report->score, report->collisions, report->ended.c_str());
        EXPECT_EQ(report->ended, golden.ended) << row;
        EXPECT_EQ(report->score, golden.score) << row;
        EXPECT_EQ(report->collisions, golden.collisions) << row;
        EXPECT_EQ(report->stateHash, golden.stateHash)
            << "this build races differently; its row is\n    " << row;
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(OnePerMode, GoldenRaceTest, ::testing::ValuesIn(kGoldenRaces), [](const auto& info) {
    std::string name = info.param.mode;
    for (char& c : name)
        if (c == ':') c = '_';
    return name + (info.param.ram ? "_ram" : "");
});

}  // namespace
}  // namespace ot
