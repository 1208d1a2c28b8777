// The game as a player starts it: `overtake` with no race named opens its
// window on the menu, whose first drawn frame it notes in the log, at the
// size the player's settings keep.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/prefs/settings_store.h"
#include "support/files.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

// Starts the game in its window under the offscreen driver and reads its
// log until a line holds `wanted` or the game ends; then stops it. Returns
// the line, or empty. The game is stopped by the pid it was started with
// (SIGTERM: it quits as when its window is closed). `args` come after the
// data folder.
std::string firstLineWith(const std::string& wanted, const fs::path& dataDir,
                          std::vector<std::string> args = {"--width", "640", "--height", "360"}) {
    const std::string data = dataDir.string();
    std::vector<std::string> all = {OVERTAKE_BINARY, "--verbose", "--data-dir", data};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return "";
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDERR_FILENO);
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        unsetenv("OVERTAKE_QUIET_LOG");
        // A game that hangs is ended by the alarm, which outlives exec, so
        // the read below never waits for ever.
        alarm(30);
        execv(OVERTAKE_BINARY, argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string found;
    if (FILE* log = fdopen(out[0], "r")) {
        char line[4096];
        // A bound on what is read, not on time: the menu comes within a few
        // hundred lines.
        for (int n = 0; n < 5000 && std::fgets(line, sizeof line, log); ++n)
            if (std::string(line).find(wanted) != std::string::npos) {
                found = line;
                break;
            }
        kill(pid, SIGTERM);
        std::fclose(log);
    } else {
        kill(pid, SIGTERM);
        close(out[0]);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return found;
}

TEST(GameWindow, OpensOnTheMenu) {
    const fs::path dir = fs::temp_directory_path() / ("overtake-window-menu-" + std::to_string(getpid()));
    fs::remove_all(dir);
    const std::string line = firstLineWith("First menu frame drawn", dir);
    EXPECT_NE(line, "") << "the window never showed the menu";
    EXPECT_NE(line.find(" ms after start"), std::string::npos) << line;
    fs::remove_all(dir);
}

// The window opens as the settings file keeps it; flags of one run hold for
// that run and leave the file's vsync and frame limit as they were, while
// the window is remembered as it is left.
TEST(GameWindow, OpensAtTheStoredSizeAndRunFlagsLeaveTheStoredSettingsAlone) {
    const fs::path dir = fs::temp_directory_path() / ("overtake-window-settings-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "settings.json";
    test::writeBytes(file, R"({"windowWidth": 800, "windowHeight": 600, "vsync": true, "frameCap": 30})");
    const std::string line = firstLineWith("First menu frame drawn", dir, {"--no-vsync", "--fps", "100"});
    EXPECT_NE(line, "") << "the window never showed the menu";
    EXPECT_NE(test::readBytes(file).find("musicVolume"), std::string::npos)
        << "the game wrote its settings on the way out";
    Log log(false);
    const PlayerSettings after = SettingsStore(file, log).get();
    EXPECT_EQ(after.windowWidth, 800);
    EXPECT_EQ(after.windowHeight, 600);
    EXPECT_TRUE(after.vsync);
    EXPECT_EQ(after.frameCap, 30);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ot
