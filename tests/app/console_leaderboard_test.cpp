// The console's leaderboard commands and `settle`, against a real HTTPS
// server in the test process.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "online/leaderboard_service.h"
#include "platform/net/http_client.h"
#include "support/game_fixture.h"
#include "support/leaderboard_test_server.h"
#include "support/test_https_server.h"
#include "support/test_tls.h"

namespace ot {
namespace {

// Two board rows, then the player's own row and rank. The first case compares the printed line
// with this text verbatim, so spacing, key order and number format matter: a score printed as
// 0.3499999 instead of 0.35 would fail it.
const char* kBoard =
    R"({"isSuccess":true,"leaderboardData":[{"playerId":"A","playerName":"Ann","levelName":"Desert","score":12.5},)"
    R"({"playerId":"me","playerName":"Pat","levelName":"Desert","score":0.35}],)"
    R"("playerData":[{"playerId":"me","playerName":"Pat","levelName":"Desert","score":0.35}],"playerRank":2})";

// The server's handler runs outside the test's thread, so mutex_ guards what the two share: the
// answer to give (status_, body_) and the requests seen (targets_).
class ConsoleLeaderboard : public test::GameFixture {
protected:
    void SetUp() override {
        certDir_ = test::freshTempDir("console-board");
        ca_ = std::make_unique<test::TestCa>(certDir_, "console");
        server_ = std::make_unique<test::TestHttpsServer>(ca_->issue("server"));
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            // The raw target keeps its percent-encoding, which lets the cases tell "a%2Fb" from a
            // path with one more segment.
            targets_.push_back(req.method + " " + req.target);
            res.status = status_;
            res.set_content(body_, "application/json");
        };
        // The pattern matches every path, so a request to a wrong address is recorded and shows up
        // in targets() instead of getting the server's own 404.
        server_->http().Get(".*", handle);
        server_->http().Post(".*", handle);
        server_->start();
        // The address and the CA file must be in place before GameFixture::SetUp(), after which
        // the engine and its preferences are in use.
        deployment_.leaderboardUrl = server_->url("/api/");
        httpCaFile_ = ca_->caFile();
        GameFixture::SetUp();
        prefs().setString("regId", "me");
    }
    void TearDown() override {
        GameFixture::TearDown();
        // server_ is declared before the mutex and the data its handler uses, so left to the
        // destructor it would outlive them. Resetting it here ends it while they still exist.
        server_.reset();
        std::filesystem::remove_all(certDir_);
    }

    void answerWith(int status, std::string body) {
        std::lock_guard lock(mutex_);
        status_ = status;
        body_ = std::move(body);
        // Forgetting earlier requests lets each case compare the whole list with its single
        // expected request.
        targets_.clear();
    }
    std::vector<std::string> targets() {
        std::lock_guard lock(mutex_);
        return targets_;
    }
    // The one line `line` prints; a failure of the command is a failure here.
    std::string run(const std::string& line) {
        // An exception from execute() passes through to the caller: it fails an ordinary test, and
        // the settle test expects one. Text written to err is dropped.
        std::ostringstream out, err;
        Console console(engine(), out, err);
        console.execute(line);
        return out.str();
    }

    std::filesystem::path certDir_;
    std::unique_ptr<test::TestCa> ca_;
    std::unique_ptr<test::TestHttpsServer> server_;
    std::mutex mutex_;
    std::vector<std::string> targets_;
    int status_ = 200;
    std::string body_ = "{}";
};

TEST_F(ConsoleLeaderboard, CommandsPrintTheSettledOutcomeAsOneLine) {
    struct Case {
        std::string line;
        int status;
        std::string body;
        std::string request;
        std::string printed;  // a prefix of the printed line
    };
    // The second row leaves out the count and expects 5 in the request. The 204 and 201 rows show
    // that an empty answer counts as a failure even with a 2xx status, and the "[1]" row that
    // valid JSON of the wrong shape does too.
    const std::vector<Case> cases = {
        {"leaderboard top Desert 5", 200, kBoard, "GET /api/leaderboards/Desert/5/me",
         std::string("{\"leaderboard\":") + kBoard + "}\n"},
        {"leaderboard top Ocean", 200, kBoard, "GET /api/leaderboards/Ocean/5/me", "{\"leaderboard\":{"},
        {"leaderboard top Ocean 3", 500, "{}", "GET /api/leaderboards/Ocean/3/me",
         "{\"leaderboard\":null,\"error\":\""},
        {"leaderboard top Ocean 3", 200, "[1]", "GET /api/leaderboards/Ocean/3/me",
         "{\"leaderboard\":null,\"error\":\"cannot read the leaderboard"},
        {"leaderboard top Ocean 3", 204, "", "GET /api/leaderboards/Ocean/3/me",
         "{\"leaderboard\":null,\"error\":\"rejected without an error\"}\n"},
        {"leaderboard rename Pat Two", 200, "{}", "POST /api/leaderboards/me/Pat%20Two",
         "{\"rename\":\"Success\"}\n"},
        {"leaderboard rename \"a/b\"", 404, "{}", "POST /api/leaderboards/me/a%2Fb",
         "{\"rename\":\"Fail\",\"error\":\""},
        {"leaderboard post Spring 2.5", 200, "{}", "POST /api/leaderboards/", "{\"post\":\"Success\"}\n"},
        {"leaderboard post Spring 2.5", 201, "", "POST /api/leaderboards/",
         "{\"post\":\"Fail\",\"error\":\"rejected without an error\"}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " answered " + std::to_string(c.status));
        answerWith(c.status, c.body);
        const std::string printed = run(c.line);
        // rfind from position 0 can match only at the start, so this is a "starts with" test.
        // Error texts that may vary are cut off in the table after their opening quote.
        EXPECT_EQ(printed.rfind(c.printed, 0), 0u) << printed;
        // The first newline must also be the last character, so the output is a single line.
        EXPECT_EQ(printed.find('\n'), printed.size() - 1) << printed;
        EXPECT_EQ(targets(), std::vector<std::string>{c.request});
        // The command itself waited for the answer; no request is left running behind it.
        EXPECT_EQ(engine().http().inFlight(), 0u);
    }
}

TEST_F(ConsoleLeaderboard, SettleWaitsForTheRequestsInFlight) {
    answerWith(200, "{}");
    // Called on the service directly, because the console's own post command would wait for the
    // answer and leave nothing for settle to do.
    auto post = LeaderboardService::getInstance(engine()).setPlayerScore({"me", "Pat", "Spring", 1.5f});
    ASSERT_EQ(engine().http().inFlight(), 1u);
    // No frame runs in no time, so nothing can settle.
    EXPECT_THROW(run("settle 0"), std::runtime_error);
    EXPECT_TRUE(post.pending());
    // Settling prints nothing, and the promise is resolved by the time the command returns.
    EXPECT_EQ(run("settle 20"), "");
    EXPECT_TRUE(post.resolved());
    EXPECT_EQ(engine().http().inFlight(), 0u);
    EXPECT_EQ(run("settle 0"), "") << "nothing in flight: done at once";
}

TEST_F(ConsoleLeaderboard, AnUnreachableServerIsAnOutcomeNotAFailedCommand) {
    deployment_.leaderboardUrl = test::unreachableLeaderboardUrl();
    // The engine made in SetUp was given the test server's address, so the changed one needs a new
    // engine, whose store then gets the player id again.
    makeEngine();
    prefs().setString("regId", "me");
    // run() would throw if the command failed, so getting a printed line back already shows that
    // the network error was reported as a result.
    const std::string printed = run("leaderboard top Snow 5");
    EXPECT_EQ(printed.rfind("{\"leaderboard\":null,\"error\":\"", 0), 0u) << printed;
    EXPECT_EQ(run("leaderboard rename Pat").rfind("{\"rename\":\"Fail\",\"error\":\"", 0), 0u);
}

}  // namespace
}  // namespace ot
