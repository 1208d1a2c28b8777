// The game as a player starts it: `overtake` with no race named opens its
// window on the menu, whose first drawn frame it notes in the log.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace ot {
namespace {

namespace fs = std::filesystem;

// Starts the game in its window under the offscreen driver and reads its
// log until a line holds `wanted` or the game ends; then stops it. Returns
// the line, or empty. The game is stopped by the pid it was started with.
std::string firstLineWith(const std::string& wanted, const fs::path& dataDir) {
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
        const std::string data = dataDir.string();
        execl(OVERTAKE_BINARY, OVERTAKE_BINARY, "--verbose", "--width", "640", "--height", "360",
              "--data-dir", data.c_str(), static_cast<char*>(nullptr));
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

}  // namespace
}  // namespace ot
