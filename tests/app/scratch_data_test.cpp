// The drawing tools' copy of the player's data: it starts as the player's
// files, takes what the run writes, and goes when the run ends, leaving the
// player's folder as it was.

#include "app/scratch_data.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "support/game_fixture.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScratchData, CopiesThePlayersFilesAndLeavesThemAsTheyWere) {
    const fs::path player = test::freshTempDir("player");
    std::ofstream(player / "prefs.json") << R"({"levelMode":"Career"})";
    std::ofstream(player / "localizable.save") << "cache";
    fs::path copy;
    {
        std::string error;
        const auto scratch = ScratchData::copyOf(player, error);
        ASSERT_TRUE(scratch) << error;
        copy = scratch->path();
        EXPECT_NE(fs::weakly_canonical(copy), fs::weakly_canonical(player));
        EXPECT_EQ(contents(copy / "prefs.json"), R"({"levelMode":"Career"})");
        EXPECT_EQ(contents(copy / "localizable.save"), "cache");
        std::ofstream(copy / "prefs.json") << R"({"levelMode":"Infinite"})";
    }
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(contents(player / "prefs.json"), R"({"levelMode":"Career"})");

    // A player with no data yet: an empty copy, and still no folder of theirs.
    std::string error;
    const auto fresh = ScratchData::copyOf(player / "none", error);
    ASSERT_TRUE(fresh) << error;
    EXPECT_TRUE(fs::is_empty(fresh->path()));
    EXPECT_FALSE(fs::exists(player / "none"));
    fs::remove_all(player);
}

}  // namespace
}  // namespace ot
