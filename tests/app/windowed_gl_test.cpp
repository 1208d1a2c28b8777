// The game as a player sees it: `overtake --screenshot` under the offscreen
// video driver, checked pixel by pixel. A frame of the loading screen is
// widgets only; a frame of the countdown is the race with its interface.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <string>

namespace ot {
namespace {

namespace fs = std::filesystem;

struct Image {
    int width = 0, height = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels{nullptr, stbi_image_free};

    struct Rgb {
        int r, g, b;
    };
    [[nodiscard]] Rgb at(int x, int y) const {
        const unsigned char* p = pixels.get() + (static_cast<std::size_t>(y) * width + x) * 3;
        return {p[0], p[1], p[2]};
    }
    // Pixels inside a rectangle given on the 1920x1080 canvas (the test
    // windows are 16:9, so the canvas fills them) that `match`.
    template <typename F>
    [[nodiscard]] int count(float cx, float cy, float cw, float ch, F match) const {
        const float s = static_cast<float>(width) / 1920.0f;
        int n = 0;
        for (int y = static_cast<int>(cy * s); y < static_cast<int>((cy + ch) * s) && y < height; ++y)
            for (int x = static_cast<int>(cx * s); x < static_cast<int>((cx + cw) * s) && x < width; ++x)
                if (match(at(x, y))) ++n;
        return n;
    }
};

class Screenshot : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process: the same test may run in another build at once.
        dir_ = fs::temp_directory_path() / ("overtake-shot-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs `overtake --screenshot` with `args` at 640x360; returns its
    // exit status.
    int run(const std::string& args) {
        const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy OVERTAKE_QUIET_LOG=1 ASAN_OPTIONS=detect_leaks=0 '" +
                                    std::string(OVERTAKE_BINARY) + "' --screenshot '" + png().string() + "' " + args +
                                    " --width 640 --height 360 --language English --seed 3 --data-dir '" +
                                    (dir_ / "data").string() + "' > /dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    [[nodiscard]] fs::path png() const { return dir_ / "shot.png"; }

    // Runs the game to frame `frames` of `mode` and loads the PNG it wrote.
    Image shoot(const std::string& mode, int frames) {
        EXPECT_EQ(run("--frames " + std::to_string(frames) + " --mode " + mode), 0);
        return load();
    }
    Image load() {
        const fs::path png = this->png();
        Image image;
        int channels = 0;
        image.pixels.reset(stbi_load(png.string().c_str(), &image.width, &image.height, &channels, 3));
        EXPECT_TRUE(image.pixels) << "no image at " << png;
        return image;
    }

    fs::path dir_;
};

TEST_F(Screenshot, TheLoadingScreenIsItsWidgetsWithTheTitleInWhite) {
    const Image shot = shoot("career", 2);
    ASSERT_TRUE(shot.pixels);
    ASSERT_EQ(shot.width, 640);
    ASSERT_EQ(shot.height, 360);
    auto background = [](Image::Rgb c) { return std::abs(c.r - 13) < 8 && std::abs(c.g - 18) < 8 && std::abs(c.b - 31) < 8; };
    auto white = [](Image::Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    // The corners are the dark background; the title's rectangle holds
    // white text, and the space between title and spinner holds none.
    EXPECT_TRUE(background(shot.at(2, 2)));
    EXPECT_TRUE(background(shot.at(637, 357)));
    EXPECT_GT(shot.count(360, 300, 1200, 120, white), 100);
    EXPECT_EQ(shot.count(0, 440, 700, 40, white), 0);
}

TEST_F(Screenshot, TheCountdownShowsSkyRoadAndTheCountdownLine) {
    const Image shot = shoot("endless:spring", 45);
    ASSERT_TRUE(shot.pixels);
    // Sky at the top: blue over red.
    const auto sky = shot.at(320, 8);
    EXPECT_GT(sky.b, sky.r + 20) << sky.r << "," << sky.g << "," << sky.b;
    // The road ahead at the bottom centre, below the car: grey asphalt.
    const auto road = shot.at(320, 352);
    EXPECT_LT(std::abs(road.r - road.b), 30) << road.r << "," << road.g << "," << road.b;
    EXPECT_LT(road.r, 150);
    // The countdown line is drawn in its yellow.
    auto yellow = [](Image::Rgb c) { return c.r > 200 && c.g > 160 && c.b < 110; };
    EXPECT_GT(shot.count(360, 330, 1200, 220, yellow), 100);
}

TEST_F(Screenshot, AScriptStagesThePictureAndAFailedScriptWritesNone) {
    const fs::path script = dir_ / "pause.script";
    std::ofstream(script) << "pref set-text levelMode Infinite\npref set-int levelType 0\n"
                             "scene load LoadingScene\nuntil scene GameLevel 10\nframes 1\nwait 1\n"
                             "press Canvas/HUD/PauseButton\nwait 0.5\n";
    ASSERT_EQ(run("--script '" + script.string() + "'"), 0);
    const Image shot = load();
    ASSERT_TRUE(shot.pixels);
    // The pause popup is open: its green resume button is in the card.
    auto green = [](Image::Rgb c) { return c.g > 150 && c.g > c.r + 60 && c.g > c.b + 40; };
    EXPECT_GT(shot.count(600, 460, 200, 160, green), 200);

    fs::remove(png());
    std::ofstream(script) << "expect scene Nowhere\n";
    EXPECT_EQ(run("--script '" + script.string() + "'"), 1);
    EXPECT_FALSE(fs::exists(png()));
}

// The drawing tools play on a copy of the player's data: the race they
// pick and whatever the race stores leave the player's file as it was.
TEST_F(Screenshot, ScreenshotAndBenchmarkLeaveThePlayersDataAsItWas) {
    const fs::path data = dir_ / "data";
    const std::string game =
        "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy OVERTAKE_QUIET_LOG=1 "
        "ASAN_OPTIONS=detect_leaks=0 '" +
        std::string(OVERTAKE_BINARY) + "' --data-dir '" + data.string() + "' ";
    const fs::path script = dir_ / "choice.script";
    std::ofstream(script) << "pref set-text levelMode FreeRide\npref set-int levelType 3\n";
    ASSERT_EQ(std::system((game + "--headless --script '" + script.string() + "' > /dev/null").c_str()), 0);
    auto stored = [&] {
        std::ifstream in(data / "prefs.json", std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string before = stored();
    ASSERT_NE(before.find("FreeRide"), std::string::npos) << before;

    EXPECT_EQ(run("--frames 2 --mode endless:snow"), 0);
    EXPECT_EQ(stored(), before);
    EXPECT_EQ(
        std::system((game + "--benchmark --mode endless:ocean --race-seconds 1 --width 320 --height 180 "
                            "> /dev/null 2>&1")
                        .c_str()),
        0);
    EXPECT_EQ(stored(), before);
}

TEST_F(Screenshot, WithoutOpenGl33TheGameSaysSoAndPointsToHeadless) {
    const fs::path err = dir_ / "err.txt";
    const std::string command = "MESA_GL_VERSION_OVERRIDE=3.2 SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "
                                "OVERTAKE_QUIET_LOG=1 ASAN_OPTIONS=detect_leaks=0 '" +
                                std::string(OVERTAKE_BINARY) + "' --screenshot '" + (dir_ / "x.png").string() +
                                "' --frames 2 --data-dir '" + (dir_ / "data").string() + "' 2> '" + err.string() +
                                "' > /dev/null";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::ifstream in(err);
    const std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(message.find("no OpenGL 3.3 core context"), std::string::npos) << message;
    EXPECT_NE(message.find("--headless"), std::string::npos) << message;
    EXPECT_FALSE(fs::exists(dir_ / "x.png"));
}

}  // namespace
}  // namespace ot
