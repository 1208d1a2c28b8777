// The game as a player sees it: `overtake --screenshot` under the offscreen
// video driver, checked pixel by pixel. A frame of the loading screen is
// widgets only; a frame of the countdown is the race with its interface.
// Under OpenGL ES the game draws the same pictures as under desktop GL.

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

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
    // exit status. `env` (VAR=value ...) comes after the environment every
    // run has, and may undo it; standard error goes to `err` when named.
    int run(const std::string& args, const std::string& env = "", const fs::path& err = {}) {
        const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy OVERTAKE_QUIET_LOG=1 ASAN_OPTIONS=detect_leaks=0 " +
                                    env + " '" + std::string(OVERTAKE_BINARY) + "' --screenshot '" + png().string() +
                                    "' " + args + " --width 640 --height 360 --language English --seed 3 --data-dir '" +
                                    (dir_ / "data").string() + "' > /dev/null 2>" +
                                    (err.empty() ? std::string("&1") : "'" + err.string() + "'");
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

std::string contents(const fs::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Which OpenGL the game draws with: the one asked for, else by itself
// desktop 3.3 core and, where the driver has none, ES 3.0; where neither
// opens the game says so and points to --headless. (Mesa is held below a
// version by its own variables.)
TEST_F(Screenshot, TheGameDrawsWithTheOpenGlAskedForOrTheOneThereIs) {
    struct Case {
        const char* env;
        const char* args;
        int status;
        std::vector<const char*> says;  // on standard error, with --verbose
    };
    const std::string neither = "neither an OpenGL 3.3 core context nor an OpenGL ES 3.0 one";
    const Case cases[] = {
        {"", "", 0, {"Window open: OpenGL 3.3 core on "}},
        {"", "--gl es", 0, {"Window open: OpenGL ES 3.0 on "}},
        {"MESA_GL_VERSION_OVERRIDE=3.2", "", 0, {"Window open: OpenGL ES 3.0 on "}},
        {"MESA_GL_VERSION_OVERRIDE=3.2", "--gl desktop", 1,
         {"no OpenGL 3.3 core context", "try --gl es", "--headless"}},
        {"MESA_GLES_VERSION_OVERRIDE=2.0", "--gl es", 1,
         {"no OpenGL ES 3.0 context", "try --gl desktop", "--headless"}},
        {"MESA_GL_VERSION_OVERRIDE=3.2 MESA_GLES_VERSION_OVERRIDE=2.0", "", 1, {neither.c_str(), "--headless"}},
    };
    const fs::path err = dir_ / "err.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.env) + " overtake " + c.args);
        fs::remove(png());
        EXPECT_EQ(run(std::string(c.args) + " --frames 2 --verbose", std::string(c.env) + " OVERTAKE_QUIET_LOG=0", err),
                  c.status);
        const std::string said = contents(err);
        for (const char* words : c.says) EXPECT_NE(said.find(words), std::string::npos) << said;
        EXPECT_EQ(fs::exists(png()), c.status == 0);
    }
}

// Under OpenGL ES 3.0 the game draws what it draws under desktop GL: a race
// with its interface, and the menu. llvmpipe compiles both shading languages
// to the same code and computes everything at full precision, so here the
// pictures come out alike to the byte. A driver may round the 8-bit result
// of a colour the other way under one of them: one step in 255, in the 3D
// pass and again where the interface is blended over it, so up to two steps
// per channel pass.
TEST_F(Screenshot, OpenGlEsDrawsTheRaceAndTheMenuAsDesktopGlDoes) {
    constexpr int kMostApart = 2;
    const fs::path menu = dir_ / "menu.script";
    std::ofstream(menu) << "pref set-int IsPlayerNameSelected 1\npref set-text PlayerName Speedy_Ana\n"
                           "pref set-float PlayerMoney 12345.5\nscene load characterSelect\nframes 90\n";
    struct Case {
        const char* name;
        std::string args;
    };
    const Case cases[] = {
        {"race", "--frames 200 --mode endless:spring --autopilot"},
        {"menu", "--script '" + menu.string() + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(run(c.args + " --gl desktop"), 0);
        const Image desktop = load();
        ASSERT_EQ(run(c.args + " --gl es"), 0);
        const Image es = load();
        ASSERT_TRUE(desktop.pixels && es.pixels);
        ASSERT_EQ(es.width, desktop.width);
        ASSERT_EQ(es.height, desktop.height);
        int most = 0, atX = 0, atY = 0;
        for (int y = 0; y < es.height; ++y)
            for (int x = 0; x < es.width; ++x) {
                const Image::Rgb a = desktop.at(x, y), b = es.at(x, y);
                const int apart = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
                if (apart > most) {
                    most = apart;
                    atX = x;
                    atY = y;
                }
            }
        EXPECT_LE(most, kMostApart) << "at " << atX << "," << atY;
    }
}

// The benchmark says which OpenGL its figures are for.
TEST_F(Screenshot, TheBenchmarkNamesTheOpenGlItRanOn) {
    for (const char* api : {"desktop", "es"}) {
        const fs::path out = dir_ / "out.txt";
        const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy OVERTAKE_QUIET_LOG=1 "
                                    "ASAN_OPTIONS=detect_leaks=0 '" +
                                    std::string(OVERTAKE_BINARY) + "' --benchmark --gl " + api +
                                    " --race-seconds 1 --width 320 --height 180 --data-dir '" +
                                    (dir_ / "data").string() + "' > '" + out.string() + "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << api;
        const std::string said = contents(out);
        const std::string named = std::string("\nrenderer: ") + (std::string(api) == "es" ? "OpenGL ES 3.0" : "OpenGL 3.3 core") + " on ";
        EXPECT_NE(said.find(named), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace ot
