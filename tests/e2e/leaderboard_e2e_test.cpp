// The game and a real overtake-leaderboard, both as processes: a headless
// endless race that crashes posts its distance over verified HTTPS, and the
// console's `leaderboard top` then shows the run with its rank.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "server/server_test_support.h"
#include "support/test_tls.h"

namespace ot {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each test runs the game binary as a child process against a server process of its own and judges
// it by exit code, printed JSON and log. The fixture starts the server first, because the port it
// reports goes into the arguments of later game runs. Runs made through game() and script() share
// one data folder, so a preference set by one run still holds in the next. runGame() keeps a run's
// output in files and returns it as text, from which lastJsonLine() picks the result.
// postDirectly() goes around the game to put rows on the board.
struct GameRun {
    int exitCode = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// A file that cannot be opened reads as an empty string, not as an error.
std::string readAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The game run to its end with `args`; its output is kept in `dir`.
GameRun runGame(const std::vector<std::string>& args, const fs::path& dir) {
    // The strings own the characters that the pointers below refer to, so this vector must not
    // change once those are taken.
    std::vector<std::string> argv{OVERTAKE_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (auto& a : argv) pointers.push_back(a.data());
    // execv finds the end of the arguments by this null pointer.
    pointers.push_back(nullptr);
    const fs::path outFile = dir / "game.out", errFile = dir / "game.err";
    // O_TRUNC keeps an earlier run's output in the same folder out of this one. O_CLOEXEC closes
    // these descriptors at exec, while the copies made by dup2 do not carry the flag and stay open
    // as the game's output.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        // A blocked-signal mask survives exec, so without this reset the game would inherit
        // whatever the test process blocks.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // The test reads the game's log on standard error.
        ::unsetenv("OVERTAKE_QUIET_LOG");
        ::execv(pointers[0], pointers.data());
        ::_exit(127);
    }
    ::close(out);
    ::close(err);
    int status = 0;
    ::waitpid(pid, &status, 0);
    GameRun run;
    // A death by signal maps to 128 plus its number, as in a shell: signal 11 gives 139. A binary
    // that could not be started gives the 127 from the child branch.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readAll(outFile);
    run.err = readAll(errFile);
    return run;
}

// The last line of `text` that parses as a JSON object.
json lastJsonLine(const std::string& text) {
    std::istringstream lines(text);
    // Stays null when no line starts with a brace, which the is_object() checks in the tests then
    // report.
    json last;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line.front() == '{') last = json::parse(line, nullptr, false);
    return last;
}

class LeaderboardEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::freshServerTempDir("e2e");
        ca_ = std::make_unique<test::TestCa>(dir_, "e2e");
        // The certificate comes from this test's own CA, whose file is later handed to the game
        // and to the direct client so that both can verify the server.
        const test::TlsFiles tls = ca_->issue("server");
        server_ = std::make_unique<test::ServerProcess>(
            std::vector<std::string>{"--listen", "127.0.0.1:0", "--db", (dir_ / "leaderboard.db").string(),
                                     "--cert", tls.cert.string(), "--key", tls.key.string()},
            dir_ / "server.log");
        // The server was told to listen on port 0, which lets the system pick a free one; the real
        // number is known only from here on.
        port_ = server_->waitUntilListening();
        ASSERT_GT(port_, 0) << server_->log();
        dataDir_ = dir_ / "game-data";
    }
    // GoogleTest calls this even after a fatal failure in SetUp, so the server may not exist yet.
    // Exit code 0 after SIGTERM is thus checked at the end of each test.
    void TearDown() override {
        if (server_) {
            server_->signal(SIGTERM);
            EXPECT_EQ(server_->waitForExit(), 0) << server_->log();
        }
        // The server goes before the folder that holds its database and log.
        server_.reset();
        fs::remove_all(dir_);
    }

    // The game on this test's data folder, talking to this test's server.
    GameRun game(std::vector<std::string> args) {
        // The common options go after the caller's, so the caller's own arguments stay first on
        // the command line.
        args.insert(args.end(), {"--headless", "--data-dir", dataDir_.string(), "--language", "English",
                                 "--leaderboard-url", baseUrl(), "--leaderboard-ca", ca_->caFile().string()});
        return runGame(args, dir_);
    }
    GameRun script(const std::string& text) {
        const fs::path file = dir_ / "run.script";
        // The temporary stream closes at the end of this statement, so the script is fully on disk
        // before the game starts. Each call overwrites the previous script.
        std::ofstream(file) << text;
        return game({"--script", file.string()});
    }
    [[nodiscard]] std::string baseUrl() const {
        return "https://127.0.0.1:" + std::to_string(port_) + "/api/";
    }

    // Another player's post, straight to the server.
    void postDirectly(const std::string& body) {
        httplib::SSLClient client("127.0.0.1", port_);
        client.set_ca_cert_path(ca_->caFile().c_str());
        client.enable_server_certificate_verification(true);
        const auto res = client.Post("/api/leaderboards/", body, "application/json");
        // ASSERT macros return from the enclosing function, so this helper has to return void.
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200) << res->body;
    }

    fs::path dir_, dataDir_;
    std::unique_ptr<test::TestCa> ca_;
    std::unique_ptr<test::ServerProcess> server_;
    int port_ = -1;
};

TEST_F(LeaderboardEndToEnd, ACrashedEndlessRaceReachesTheBoardWithItsRank) {
    const std::string id = "3f1e2d4c-5b6a-4789-8a0b-c1d2e3f4a5b6";
    // This run only stores the id and name; the race below is a new process that finds them in the
    // shared data folder.
    ASSERT_EQ(script("pref set-text regId " + id + "\npref set-text PlayerName Pat E2E\n").exitCode, 0);
    // Someone else is far ahead on Ocean.
    postDirectly(R"({"playerId":"leader","playerName":"Anna","levelName":"Ocean","score":99.5})");

    // Ramming makes the endless race end in a crash, which the "lost" check below confirms.
    const GameRun race = game({"--autoplay", "endless:ocean", "--ram", "--no-progress", "--verbose"});
    ASSERT_EQ(race.exitCode, 0) << race.err;
    const json result = lastJsonLine(race.out);
    ASSERT_TRUE(result.is_object()) << race.out;
    ASSERT_EQ(result["ended"], "lost") << race.out;
    const double distance = result["distance"].get<double>();
    EXPECT_NE(race.err.find("[info] Success"), std::string::npos) << race.err;

    const GameRun top = script("leaderboard top Ocean 5\n");
    ASSERT_EQ(top.exitCode, 0) << top.err;
    // Indexing a null result by key gives null instead of throwing, so a run that printed no JSON
    // fails at the next check with its output shown.
    const json board = lastJsonLine(top.out)["leaderboard"];
    ASSERT_TRUE(board.is_object()) << top.out;
    EXPECT_EQ(board["isSuccess"], true);
    ASSERT_EQ(board["leaderboardData"].size(), 2u) << board;
    // The leader's id stays on the server: the game sees its public tag.
    const std::string leaderTag = board["leaderboardData"][0]["playerId"];
    EXPECT_EQ(leaderTag.size(), 64u) << board;
    // The quotes matter: the key leaderboardData also contains the word leader, and a bare search
    // would find it.
    EXPECT_EQ(board.dump().find("\"leader\""), std::string::npos) << board;
    const json& mine = board["leaderboardData"][1];
    EXPECT_EQ(mine["playerId"], id);
    EXPECT_EQ(mine["playerName"], "Pat E2E");
    EXPECT_EQ(mine["levelName"], "Ocean");
    EXPECT_NEAR(mine["score"].get<double>(), distance, 0.005);  // the report rounds to 10 m
    ASSERT_EQ(board["playerData"].size(), 1u);
    EXPECT_EQ(board["playerData"][0], mine);
    // Second place, behind the leader's 99.5 posted above.
    EXPECT_EQ(board["playerRank"], 2);

    // The other locations saw nothing.
    const json spring = lastJsonLine(script("leaderboard top Spring 5\n").out)["leaderboard"];
    EXPECT_TRUE(spring["leaderboardData"].empty()) << spring;
    // Rank 0 stands for a player with no row on that board.
    EXPECT_EQ(spring["playerRank"], 0);
}

TEST_F(LeaderboardEndToEnd, ARenameReachesEveryRowOfThePlayer) {
    const std::string id = "9a8b7c6d-5e4f-4a3b-9c2d-1e0f9a8b7c6d";
    // The raw string stops just after an opening quote, so the id lands between quotes in the
    // JSON.
    postDirectly(R"({"playerId":")" + id + R"(","playerName":"Old Name","levelName":"Snow","score":3.25})");
    postDirectly(R"({"playerId":")" + id + R"(","playerName":"Old Name","levelName":"Desert","score":1.5})");
    const GameRun run =
        script("pref set-text regId " + id +
               "\nleaderboard rename New/Name\nleaderboard top Snow 5\nleaderboard top Desert 5\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<json> lines;
    std::istringstream out(run.out);
    // Parsing is strict here: a line that is not JSON throws and fails the test. Four commands
    // give three lines, as setting a preference prints nothing.
    for (std::string line; std::getline(out, line);) lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0], json({{"rename", "Success"}}));
    for (const json& top : {lines[1], lines[2]}) {
        const json& board = top["leaderboard"];
        ASSERT_EQ(board["playerData"].size(), 1u) << top;
        // The slash in the name has to come back unchanged.
        EXPECT_EQ(board["playerData"][0]["playerName"], "New/Name");
        EXPECT_EQ(board["playerRank"], 1);
    }
}

}  // namespace
}  // namespace ot

namespace ot {
namespace {

// A screenshot's race plays on a copy of the player's data: when it crashes
// in endless mode, nothing reaches the board under the player's name.
TEST_F(LeaderboardEndToEnd, AScreenshotsCrashedRacePostsNothing) {
    ASSERT_EQ(
        script(
            "pref set-text regId 11111111-2222-4333-8444-555555555555\npref set-text PlayerName Shot Taker\n")
            .exitCode,
        0);
    // The variables set below are inherited by the child process and stay set in this test process
    // afterwards.
    const fs::path picture = dir_ / "shot.png";
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    // The GL driver leaks by design, as in the other windowed tests.
    ::setenv("ASAN_OPTIONS", "abort_on_error=1:detect_leaks=0", 1);
    // Calls runGame() directly, because game() would add --headless while this race needs a window
    // to picture. The data folder and server are still the fixture's.
    const GameRun shot =
        runGame({"--screenshot", picture.string(), "--frames", "1500", "--mode", "endless:ocean",
                 "--autopilot", "--ram", "--width", "320", "--height", "180", "--data-dir", dataDir_.string(),
                 "--verbose", "--leaderboard-url", baseUrl(), "--leaderboard-ca", ca_->caFile().string()},
                dir_);
    ASSERT_EQ(shot.exitCode, 0) << shot.err;
    // Without a crash the empty board below would prove nothing.
    ASSERT_NE(shot.err.find("UIManager.showGameOverPopup"), std::string::npos) << "the race did not crash";
    EXPECT_NE(shot.err.find("[info] Fail"), std::string::npos) << shot.err;
    // The board is read by a separate run on the real data folder, so a posted row would show up
    // here.
    const json board = lastJsonLine(script("leaderboard top Ocean 5\n").out)["leaderboard"];
    EXPECT_TRUE(board["leaderboardData"].empty()) << board;
}

}  // namespace
}  // namespace ot
