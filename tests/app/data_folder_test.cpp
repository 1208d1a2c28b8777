// One game at a time on a data folder, with real game processes: a second
// game is refused at once and the first keeps its data; a game killed
// outright leaves no lock behind. And no folder of the player's own, no game.
// (A screenshot beside an open game: tests/app/data_folder_gl_test.cpp.)

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "support/game_fixture.h"
#include "support/game_process.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

class OneGamePerDataFolder : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::freshTempDir("profile-lock"); }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path data() const { return dir_ / "data"; }
    std::vector<std::string> on(std::vector<std::string> args) const {
        args.insert(args.end(), {"--data-dir", data().string(), "--language", "English"});
        return args;
    }
    fs::path script(const std::string& name, const std::string& lines) const {
        const fs::path file = dir_ / name;
        std::ofstream(file) << lines;
        return file;
    }

    // A console game that has stored `money` and waits for more commands.
    std::unique_ptr<test::GameProcess> openGame(int money) {
        auto game = std::make_unique<test::GameProcess>(on({"--headless", "--script", "-"}));
        game->send("pref set-int money " + std::to_string(money));
        game->send("pref get money");
        const auto line = game->readLine();
        EXPECT_TRUE(line && line->find(std::to_string(money)) != std::string::npos)
            << line.value_or("(none)");
        return game;
    }

    fs::path dir_;
};

TEST_F(OneGamePerDataFolder, ASecondGameIsRefusedNamingTheFolderAndTheFirstKeepsItsData) {
    auto first = openGame(5536);
    const std::string spend = script("spend.script", "pref set-int money 100\n").string();
    const struct {
        const char* what;
        std::vector<std::string> args;
    } seconds[] = {
        {"window", {}},
        {"headless", {"--headless"}},
        {"autoplay", {"--headless", "--autoplay", "career", "--no-progress"}},
        {"console", {"--headless", "--script", spend}},
    };
    for (const auto& second : seconds) {
        SCOPED_TRACE(second.what);
        const test::GameExit refused =
            test::runGame(on(second.args), {{"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}});
        EXPECT_EQ(refused.status, 2) << refused.err;
        EXPECT_NE(refused.err.find("the data folder " + data().string() + " is in use"), std::string::npos)
            << refused.err;
        EXPECT_EQ(refused.out, "");
    }
    first->send("expect pref money 5536");
    first->send("pref set-int money 5600");
    const test::GameExit ended = first->wait();
    EXPECT_EQ(ended.status, 0) << ended.err;
    // The first game ended, and with it its lock: the next one starts.
    const test::GameExit next =
        test::runGame(on({"--headless", "--script", script("check.script", "expect pref money 5600\n")}));
    EXPECT_EQ(next.status, 0) << next.out << next.err;
}

TEST_F(OneGamePerDataFolder, AGameKilledOutrightLeavesNoLockBehind) {
    auto first = openGame(777);
    first->kill(SIGKILL);
    EXPECT_EQ(first->wait().status, 128 + SIGKILL);
    const test::GameExit next =
        test::runGame(on({"--headless", "--script", script("check.script", "expect pref money 777\n")}));
    EXPECT_EQ(next.status, 0) << next.out << next.err;
}

// What the game makes for the player is the player's alone, whatever the
// umask would give: its folders (those above the data folder it made too)
// mode 700, its files 600.
TEST(DataFolder, TheFoldersAndFilesTheGameMakesAreItsPlayersAlone) {
    const auto dir = test::freshTempDir("private-data");
    const fs::path data = dir / "a" / "b" / "data";
    std::ofstream(dir / "menu.script")
        << "pref set-int money 5\nscene load characterSelect\nframes 5\npush settle\n";
    const mode_t umask = ::umask(022);
    const test::GameExit run = test::runGame({"--headless", "--script", (dir / "menu.script").string(),
                                              "--data-dir", data.string(), "--language", "English"});
    ::umask(umask);
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    auto mode = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };
    for (const fs::path& folder : {dir / "a", dir / "a" / "b", data})
        EXPECT_EQ(mode(folder), 0700u) << folder;
    std::set<std::string> files;
    for (const auto& entry : fs::directory_iterator(data)) {
        files.insert(entry.path().filename().string());
        EXPECT_EQ(mode(entry.path()), 0600u) << entry.path();
    }
    for (const char* file : {"prefs.json", "push_registration.json", "localizable.save", ".lock"})
        EXPECT_TRUE(files.count(file)) << file;
    fs::remove_all(dir);
}

// Without --data-dir the game needs a folder of the player's own from the
// environment; it never falls back on a folder other users share.
TEST(DataFolder, WithoutOneOfThePlayersOwnTheGameRefusesToStart) {
    const auto dir = test::freshTempDir("no-home");
    const std::string home = (dir / "home").string();
    const struct {
        const char* what;
        std::optional<std::string> xdg, home;
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {"neither set", std::nullopt, std::nullopt, {}, 2},
        {"both empty", "", "", {}, 2},
        {"a relative XDG_DATA_HOME and no HOME", "relative/data", std::nullopt, {}, 2},
        {"a relative XDG_DATA_HOME and HOME", "relative/data", home, {}, 0},
        {"--data-dir", std::nullopt, std::nullopt, {"--data-dir", (dir / "flagged").string()}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--headless", "--language", "English"});
        const test::GameExit run = test::runGame(
            args, {{"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}, {"OVERTAKE_DATA_DIR", std::nullopt}});
        EXPECT_EQ(run.status, c.status) << run.err;
        if (c.status == 2) {
            EXPECT_EQ(
                run.err,
                "overtake: there is no folder for the player's data: neither XDG_DATA_HOME (an absolute "
                "path) nor HOME is set; name one with --data-dir DIR or OVERTAKE_DATA_DIR\n");
        }
    }
    EXPECT_TRUE(fs::is_directory(dir / "home" / ".local" / "share" / "overtake"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "relative"));
    fs::remove_all(dir);
}

// A game whose output goes to a pipe nobody reads any more (a closed
// terminal, a reader that stopped early) goes on and keeps what it was told
// to store, instead of being ended by the first write there.
TEST(DataFolder, AGameWhoseOutputNobodyReadsStillStoresWhatItIsTold) {
    const auto dir = test::freshTempDir("unread-output");
    const fs::path script = dir / "commands.txt";
    {
        std::ofstream commands(script);
        for (int i = 0; i < 20; ++i) commands << "dump prefs\n";
        commands << "pref set-int Marker 7\n";
    }
    const std::string data = (dir / "data").string(), scriptPath = script.string();
    const pid_t pid = ::fork();
    if (pid == 0) {
        int out[2];
        if (::pipe(out) != 0) ::_exit(126);
        ::close(out[0]);  // nobody reads
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(out[1], STDERR_FILENO);
        ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it
        ::execl(OVERTAKE_BINARY, OVERTAKE_BINARY, "--headless", "--data-dir", data.c_str(), "--script",
                scriptPath.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
    {
        std::ofstream commands(script);
        commands << "pref get Marker\n";
    }
    const test::GameExit read = test::runGame({"--headless", "--data-dir", data, "--script", scriptPath});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find("\"value\":7"), std::string::npos) << read.out;
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ot
