// The score post of a lost endless race, against a real HTTPS server in the
// test process.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hud/ui_manager.h"
#include "online/leaderboard_records.h"
#include "race/game_manager.h"
#include "support/game_fixture.h"
#include "support/settled.h"
#include "support/test_https_server.h"
#include "support/test_tls.h"

namespace ot {
namespace {

// A race is started on a fresh profile and lost through OnLevelFailed, after which the tests look
// in two places: the requests a local server has recorded and the lines in the engine's log.
// RecordingBoard is that server, and ScorePost points the game at it before the base fixture is
// set up. Requests arrive on the server's own threads while the test runs frames, so the recorded
// list and the status to answer with share one mutex. Where a race is started, answerWith comes
// first, because it also empties the list.
constexpr const char* kRegId = "0c6f4a3e-1d2b-4c5d-8e9f-a0b1c2d3e4f5";

// Holds copies of the request's fields, as the request itself is gone once its handler returns.
struct Posted {
    std::string method, target, body;
};

// Records every request and answers each with `status`.
class RecordingBoard {
public:
    explicit RecordingBoard(const std::filesystem::path& dir) : ca_(dir, "post") {
        // The certificate comes from this object's own authority, whose file caFile() hands to the
        // client so that it can verify the connection.
        server_ = std::make_unique<test::TestHttpsServer>(ca_.issue("server"));
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex_);
            posted_.push_back({req.method, req.target, req.body});
            res.status = status_;
            res.set_content("{}", "application/json");
        };
        // Both methods and every path are caught, so a request sent the wrong way is recorded for
        // the checks instead of being lost in a 404.
        server_->http().Get(".*", handle);
        server_->http().Post(".*", handle);
        server_->start();
    }
    void answerWith(int status) {
        std::lock_guard lock(mutex_);
        status_ = status;
        posted_.clear();
    }
    // Returns a copy made under the lock, so the caller can examine it while further requests come
    // in.
    std::vector<Posted> posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }
    [[nodiscard]] const std::filesystem::path& caFile() const { return ca_.caFile(); }
    [[nodiscard]] std::string baseUrl() const { return server_->url("/api/"); }

private:
    test::TestCa ca_;
    std::unique_ptr<test::TestHttpsServer> server_;
    std::mutex mutex_;
    std::vector<Posted> posted_;
    int status_ = 200;
};

class ScorePost : public test::GameFixture {
protected:
    void SetUp() override {
        certDir_ = test::freshTempDir("post-certs");
        board_ = std::make_unique<RecordingBoard>(certDir_);
        // The address comes from the running server, so the board has to be built first; both
        // settings must be in place before the base SetUp below.
        deployment_.leaderboardUrl = board_->baseUrl();
        httpCaFile_ = board_->caFile();
        GameFixture::SetUp();
    }
    void TearDown() override {
        GameFixture::TearDown();
        // The server goes only after the game fixture has been torn down, and its certificate
        // directory last.
        board_.reset();
        std::filesystem::remove_all(certDir_);
    }

    // A fresh player with an id and a name (unless told otherwise), racing
    // `mode` on `levelType`.
    void startRace(const char* mode, int levelType, const char* regId = kRegId,
                   const char* name = "Pat / Two") {
        // Each race gets its own data directory, so nothing saved by an earlier case in the same
        // test leaks into this one.
        dataDir_ = test::freshTempDir("post");
        makeEngine();
        // An empty argument leaves the key unset, which is how the tests make a profile without an
        // id or a name.
        if (*regId) prefs().setString("regId", regId);
        if (*name) prefs().setString("PlayerName", name);
        prefs().setString("levelMode", mode);
        prefs().setInt("levelType", levelType);
        prefs().save();
        load("GameLevel");
        frames(1);
    }
    GameManager& flow() { return component<GameManager>("Scripts"); }
    // Loses the race started and checks that its popup opens and nothing is
    // sent or logged as an outcome, for long enough for a request to a
    // server on this machine to land.
    void loseAndExpectNoPost() {
        flow().OnLevelFailed(40, 2.5f, 1);
        EXPECT_TRUE(flow().uiManager->gameOverPopup->activeSelf());
        // The condition is never true, so frames run for the whole half second.
        test::runFramesUntil(
            engine(), [] { return false; }, std::chrono::milliseconds(500));
        EXPECT_TRUE(board_->posted().empty());
        EXPECT_FALSE(outcomeLogged());
    }
    bool outcomeLogged() { return engine().log().contains("Success") || engine().log().contains("Fail"); }
    // Keeps the messages in log order, so a test can look at the line before a given one.
    std::vector<std::string> logLines() {
        std::vector<std::string> out;
        for (const auto& e : engine().log().entries()) out.push_back(e.message);
        return out;
    }

    std::filesystem::path certDir_;
    std::unique_ptr<RecordingBoard> board_;
};

TEST_F(ScorePost, ALostEndlessRacePostsItsDistanceAndOnlyLogsTheOutcome) {
    struct Case {
        int status;
        std::string outcome;
        bool errorLine;  // a line naming the error comes just before "Fail"
    };
    // Only 200 counts as success. 201 is a success code in HTTP, yet here it must end in "Fail",
    // without a line naming an error.
    const Case cases[] = {
        {200, "Success", false},
        {500, "Fail", true},
        {201, "Fail", false},  // rejected without an error
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        board_->answerWith(c.status);
        startRace("Infinite", 1);  // Ocean
        flow().OnLevelFailed(40, 2.5f, 1);
        // The popup does not wait for the server.
        EXPECT_TRUE(flow().uiManager->gameOverPopup->activeSelf());
        // No frame has run since the loss, so an outcome already in the log would mean the call
        // had waited for the reply.
        EXPECT_FALSE(outcomeLogged());
        ASSERT_TRUE(test::runFramesUntil(engine(), [&] { return outcomeLogged(); }));
        // A few more frames give a second outcome line or a repeated post the chance to appear
        // before the counts are checked.
        frames(5);

        const auto posted = board_->posted();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].method, "POST");
        EXPECT_EQ(posted[0].target, "/api/leaderboards/");
        PlayerScoreDTO dto;
        std::string error;
        ASSERT_TRUE(fromJson(posted[0].body, dto, error)) << error;
        EXPECT_EQ(dto.playerId, kRegId);
        EXPECT_EQ(dto.playerName, "Pat / Two");
        EXPECT_EQ(dto.levelName, "Ocean");
        // Exact comparison works because 2.5 has an exact binary form and survives the trip
        // through JSON.
        EXPECT_EQ(dto.score, 2.5f);  // the distance, not the points

        // Other scene objects (the rewarded ad loading) log beside the post,
        // so the outcome is found by its text, not by being the last line.
        const auto lines = logLines();
        EXPECT_EQ(engine().log().count("Success") + engine().log().count("Fail"), 1);
        const auto outcome = std::find(lines.begin(), lines.end(), c.outcome);
        ASSERT_NE(outcome, lines.end());
        // The line before the outcome is read next, so the outcome must not be the first entry.
        ASSERT_NE(outcome, lines.begin());
        const std::string before = *std::prev(outcome);
        // Compares two truths, so it fails both when the 500 case lacks its error line and when
        // another case has one.
        EXPECT_EQ(before.find("500") != std::string::npos, c.errorLine) << before;
    }
}

TEST_F(ScorePost, CareerAndFreeRideFailuresPostNothing) {
    for (const auto& [mode, levelType] : {std::pair{"Career", 0}, std::pair{"FreeRide", 3}}) {
        SCOPED_TRACE(mode);
        // The server stands ready to accept, so an empty list means that nothing was sent.
        board_->answerWith(200);
        startRace(mode, levelType);
        loseAndExpectNoPost();
    }
}

TEST_F(ScorePost, AProfileWithoutAnIdOrANamePostsNothingAndSaysWhichIsMissing) {
    struct Case {
        const char* regId;
        const char* name;
        const char* warning;
    };
    const Case cases[] = {
        {"", "Pat / Two", "Score not posted: the profile has no regId"},
        {kRegId, "", "Score not posted: the profile has no PlayerName"},
        {"", "", "Score not posted: the profile has no regId and no PlayerName"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        board_->answerWith(200);
        startRace("Infinite", 1, c.regId, c.name);
        loseAndExpectNoPost();
        const auto lines = logLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.warning), lines.end());
        // The id must stay out of the log even in the case where the profile has one and only the
        // name is missing.
        for (const auto& line : lines) EXPECT_EQ(line.find(kRegId), std::string::npos) << line;
    }
}

TEST_F(ScorePost, TheOutcomeIsLoggedAfterTheRaceSceneHasBeenLeft) {
    board_->answerWith(200);
    startRace("Infinite", 3);  // Desert
    flow().OnLevelFailed(0, 0.35f, 1);
    // Leaves in the same breath as the loss, with no frame between, so the reply has to be handled
    // after the race scene is gone.
    flow().goGarage();
    frames(1);
    EXPECT_EQ(scene().name(), "characterSelect");
    ASSERT_TRUE(test::runFramesUntil(engine(), [&] { return outcomeLogged(); }));
    EXPECT_TRUE(engine().log().contains("Success"));
    ASSERT_EQ(board_->posted().size(), 1u);
}

}  // namespace
}  // namespace ot
