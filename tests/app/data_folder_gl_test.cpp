// A screenshot plays on a copy of the player's data, so it runs beside the
// player's open game, which keeps its folder and its data.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/game_fixture.h"
#include "support/game_process.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

TEST(OneGamePerDataFolder, AScreenshotCopiesTheDataOfAnOpenGame) {
    const auto dir = test::freshTempDir("profile-lock-shot");
    const std::vector<std::string> data{"--data-dir", (dir / "data").string(), "--language", "English"};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), data.begin(), data.end());
        return args;
    };
    {
        test::GameProcess game(with({"--headless", "--script", "-"}));
        game.send("pref set-int money 4321");
        game.send("pref get money");
        ASSERT_TRUE(game.readLine());
        const test::GameExit shot =
            test::runGame(with({"--screenshot", (dir / "shot.png").string(), "--frames", "1"}),
                          {{"SDL_VIDEODRIVER", "offscreen"},
                           {"SDL_AUDIODRIVER", "dummy"},
                           {"ASAN_OPTIONS", "detect_leaks=0"}});
        EXPECT_EQ(shot.status, 0) << shot.err;
        EXPECT_TRUE(fs::is_regular_file(dir / "shot.png"));
        game.send("expect pref money 4321");
        EXPECT_EQ(game.wait().status, 0);
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ot
