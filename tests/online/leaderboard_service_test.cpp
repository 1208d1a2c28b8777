/*
 * Runs the leaderboard client inside a real engine against an HTTPS server in the same process,
 * which records requests and sends back a preset answer. A test sets the answer, makes a call,
 * runs frames until the promise settles, then compares the outcome and the recorded requests with
 * what it expects. One server serves the whole test process, so setting the answer also empties
 * the record and has to come before the call. Engine and data folder are made anew for each test.
 */
#include "online/leaderboard_service.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/engine/engine.h"
#include "support/leaderboard_test_server.h"
#include "support/settled.h"
#include "support/test_https_server.h"
#include "support/test_tls.h"

namespace ot {
namespace {

using namespace std::chrono_literals;
using test::segmentsOf;
using test::Settled;

// `target` is the address as sent, escapes included, so a test can tell an escaped slash from one
// that separates segments.
struct Received {
    std::string method, target, contentType, body;
};

// What the server answers next; every request gets the same answer.
struct Answer {
    int status = 200;
    std::string body = "{}";
    bool silent = false;  // never answers
};

// A leaderboard server that records every request and answers as told.
struct FakeLeaderboard {
    std::filesystem::path dir;
    std::unique_ptr<test::TestCa> ca;
    std::unique_ptr<test::TestHttpsServer> server;
    // Guards `received` and `answer`: the handler runs on the server's threads while the test
    // reads and sets them from its own.
    std::mutex mutex;
    std::vector<Received> received;
    Answer answer;

    FakeLeaderboard() {
        // The process id keeps test processes running side by side out of each other's folder.
        dir = std::filesystem::temp_directory_path() / "overtake-tests" /
              ("board-" + std::to_string(::getpid()));
        ca = std::make_unique<test::TestCa>(dir, "board");
        server = std::make_unique<test::TestHttpsServer>(ca->issue("server"));
        auto handle = [this](const httplib::Request& req, httplib::Response& res) {
            // The answer is copied under the lock and used after it. A silent request held with
            // the lock taken would block `requests()` and `answerWith()` in the test.
            Answer a;
            {
                std::lock_guard lock(mutex);
                received.push_back({req.method, req.target, req.get_header_value("Content-Type"), req.body});
                a = answer;
            }
            // The request is already recorded here, so a test can count one that gets no answer.
            if (a.silent) server->holdUntilStopped();
            res.status = a.status;
            res.set_content(a.body, "application/json");
        };
        // The pattern takes any path, so a wrong address shows up in the record and fails a
        // comparison there instead of ending in a 404.
        server->http().Get(".*", handle);
        server->http().Post(".*", handle);
        server->start();
    }
    ~FakeLeaderboard() {
        // The server goes before the state its handler uses. Left to declaration order, `answer`,
        // `received` and `mutex` would be destroyed first.
        server.reset();
        std::filesystem::remove_all(dir);
    }

    // New answer and empty record come under one lock, so `requests()` afterwards counts from this
    // call on.
    void answerWith(Answer a) {
        std::lock_guard lock(mutex);
        answer = std::move(a);
        received.clear();
    }
    std::vector<Received> requests() {
        std::lock_guard lock(mutex);
        return received;
    }
};

// Built on first use and kept until the process ends, so the certificates and the server are made
// once for all tests.
FakeLeaderboard& board() {
    static FakeLeaderboard b;
    return b;
}

// Pat is second of two, which agrees with the rank of 2. Both scores, 12.5 and 2.5, are exact as
// floats, so tests may compare them with plain equality.
const char* kBoard =
    R"({"isSuccess":true,"leaderboardData":[{"playerId":"A","playerName":"Ann","levelName":"Desert","score":12.5},)"
    R"({"playerId":"P","playerName":"Pat","levelName":"Desert","score":2.5}],)"
    R"("playerData":[{"playerId":"P","playerName":"Pat","levelName":"Desert","score":2.5}],"playerRank":2})";

class LeaderboardServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A parameterised test's name ends in a slash and its index, so each parameter gets a
        // subfolder of its own.
        dataDir_ = std::filesystem::temp_directory_path() / "overtake-tests" /
                   ("service-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The base address ends in a slash, yet the targets expected below have no doubled one:
        // the joining has to cope with it.
        engine_ = makeEngine(board().server->url("/api/"));
        engine_->addSystem(probe_);
    }
    void TearDown() override {
        // The probe belongs to the fixture, so it is taken out while the engine still exists; the
        // folder goes last, once no engine uses it.
        engine_->removeSystem(probe_);
        engine_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    // An engine whose deployment's leaderboard is at `leaderboardUrl`.
    [[nodiscard]] std::unique_ptr<Engine> makeEngine(const std::string& leaderboardUrl) const {
        EngineOptions o;
        o.dataDir = dataDir_;
        o.language = "English";
        o.echoLog = false;
        // Makes the engine accept the certificate issued by the test's own authority.
        o.httpCaFile = board().ca->caFile();
        o.deployment.leaderboardUrl = leaderboardUrl;
        return std::make_unique<Engine>(o);
    }

    LeaderboardService& service() { return LeaderboardService::getInstance(*engine_); }

    // Runs frames until the promise settles, then a few more, and checks it
    // settled once, on the main thread, in the settle step.
    template <class T>
    Settled<T> settle(Promise<T> promise, std::chrono::milliseconds limit = 20s) {
        const auto out = test::watch(promise, &probe_);
        // The result needs no check: if the limit passes first, `calls()` is still 0 and the count
        // below fails.
        test::runFramesUntil(
            *engine_, [&] { return out->calls() > 0; }, limit);
        // Gives a second settlement the chance to appear, which the count of exactly 1 would then
        // catch.
        engine_->runFrames(5);
        EXPECT_EQ(out->calls(), 1);
        EXPECT_TRUE(out->onMainThread);
        EXPECT_TRUE(out->inSettleStep);
        return *out;
    }

    std::filesystem::path dataDir_;
    std::unique_ptr<Engine> engine_;
    test::SettleProbe probe_;
};

enum class Op { SetPlayerScore, UpdatePlayerName, GetLeaderboard };

TEST_F(LeaderboardServiceTest, EachRequestHasItsMethodAddressHeaderAndBody) {
    // `target` is compared as sent and `segments` after decoding. The name "a b/c" goes out as
    // "a%20b%2Fc" and decodes to one segment, where a bare slash would have made two.
    struct Case {
        Op op;
        std::string method, target, body;
        std::vector<std::string> segments;
    };
    const std::vector<Case> cases = {
        {Op::SetPlayerScore,
         "POST",
         "/api/leaderboards/",
         R"({"playerId":"P","playerName":"Pat","levelName":"Ocean","score":2.5})",
         {"api", "leaderboards", ""}},
        {Op::UpdatePlayerName,
         "POST",
         "/api/leaderboards/P/a%20b%2Fc",
         "{}",
         {"api", "leaderboards", "P", "a b/c"}},
        {Op::GetLeaderboard,
         "GET",
         "/api/leaderboards/Desert/5/P",
         "",
         {"api", "leaderboards", "Desert", "5", "P"}},
    };
    for (const auto& c : cases) {
        board().answerWith({200, kBoard});
        switch (c.op) {
            case Op::SetPlayerScore:
                settle(service().setPlayerScore({"P", "Pat", "Ocean", 2.5f}));
                break;
            case Op::UpdatePlayerName:
                settle(service().updatePlayerName("P", "a b/c"));
                break;
            case Op::GetLeaderboard:
                settle(service().getLeaderboard("P", "Desert", 5));
                break;
        }
        const auto got = board().requests();
        // Stops the test here on a wrong count, as the lines below index the first request.
        ASSERT_EQ(got.size(), 1u) << c.target;
        EXPECT_EQ(got[0].method, c.method);
        EXPECT_EQ(got[0].target, c.target);
        EXPECT_EQ(segmentsOf(got[0].target), c.segments) << c.target;
        // Expected on the GET as well, though its body is empty.
        EXPECT_EQ(got[0].contentType, "application/json") << c.target;
        EXPECT_EQ(got[0].body, c.body);
    }
}

class LeaderboardServiceStatus : public LeaderboardServiceTest,
                                 public ::testing::WithParamInterface<std::tuple<Op, int>> {};

TEST_P(LeaderboardServiceStatus, ResolvesOn200RejectsBareBelow400AndWithTheErrorFrom400) {
    const auto [op, status] = GetParam();
    board().answerWith({status, kBoard});
    bool resolved = false;
    std::optional<NetError> error;
    // Each branch keeps its own `out`, because the leaderboard promise carries a value and the
    // other two do not; only the common facts are carried out of the switch.
    switch (op) {
        case Op::SetPlayerScore: {
            const auto out = settle(service().setPlayerScore({"P", "Pat", "Ocean", 2.5f}));
            resolved = out.resolvedCalls == 1;
            error = out.error;
            break;
        }
        case Op::UpdatePlayerName: {
            const auto out = settle(service().updatePlayerName("P", "Pat"));
            resolved = out.resolvedCalls == 1;
            error = out.error;
            break;
        }
        case Op::GetLeaderboard: {
            const auto out = settle(service().getLeaderboard("P", "Desert", 5));
            resolved = out.resolvedCalls == 1;
            error = out.error;
            if (resolved) {
                EXPECT_EQ(out.value->playerRank, 2);
            }
            break;
        }
    }
    // For 201, 204 and 302 both `resolved` and `error` stay empty. That `settle` counted one call
    // is what shows the promise was rejected and not left waiting.
    EXPECT_EQ(resolved, status == 200);
    if (status >= 400) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->status, status);
    } else {
        EXPECT_FALSE(error) << error->message;
    }
}

// Three calls times seven statuses give 21 tests, with 200 the only status that resolves.
INSTANTIATE_TEST_SUITE_P(Statuses, LeaderboardServiceStatus,
                         ::testing::Combine(::testing::Values(Op::SetPlayerScore, Op::UpdatePlayerName,
                                                              Op::GetLeaderboard),
                                            ::testing::Values(200, 201, 204, 302, 404, 429, 500)));

TEST_F(LeaderboardServiceTest, ReadsTheLeaderboardByFieldName) {
    board().answerWith({200, kBoard});
    const auto out = settle(service().getLeaderboard("P", "Desert", 5));
    ASSERT_TRUE(out.value);
    const GetLeaderboardResponse& r = *out.value;
    EXPECT_TRUE(r.isSuccess);
    ASSERT_EQ(r.leaderboardData.size(), 2u);
    EXPECT_EQ(r.leaderboardData[0].playerName, "Ann");
    EXPECT_EQ(r.leaderboardData[0].score, 12.5f);
    ASSERT_EQ(r.playerData.size(), 1u);
    EXPECT_EQ(r.playerData[0].playerId, "P");
    EXPECT_EQ(r.playerRank, 2);

    // Unknown fields are passed over and absent ones keep their defaults: "rank":9 is not taken
    // for `playerRank`, which stays 0, and the entry without a score reads as 0.
    board().answerWith(
        {200, R"({"isSuccess":true,"leaderboardData":[{"playerId":"A","extra":[1]}],"rank":9})"});
    const auto partial = settle(service().getLeaderboard("P", "Desert", 5));
    ASSERT_TRUE(partial.value) << "a body without playerData resolves";
    EXPECT_TRUE(partial.value->playerData.empty());
    ASSERT_EQ(partial.value->leaderboardData.size(), 1u);
    EXPECT_EQ(partial.value->leaderboardData[0].score, 0.0f);
    EXPECT_EQ(partial.value->playerRank, 0);
}

TEST_F(LeaderboardServiceTest, AnUnreadableLeaderboardRejectsWithTheReadingError) {
    // Each body is paired with a part of the message it must cause: broken JSON, a wrong outermost
    // type, then single fields of the wrong type, where the message has to name the field.
    const std::vector<std::pair<std::string, std::string>> bodies = {
        {"not json", "not valid JSON"},
        {R"({"isSuccess":true,"leaderboardData":[{"playerId":"P")", "not valid JSON"},
        {"[]", "not a JSON object"},
        {R"({"isSuccess":"yes"})", "isSuccess"},
        {R"({"playerRank":1.5})", "playerRank"},
        {R"({"playerRank":"2"})", "playerRank"},
        {R"({"leaderboardData":{}})", "leaderboardData"},
        {R"({"playerData":[{"score":"far"}]})", "score"},
        {R"({"playerData":[{"playerName":7}]})", "playerName"},
    };
    for (const auto& [body, part] : bodies) {
        board().answerWith({200, body});
        const auto out = settle(service().getLeaderboard("P", "Desert", 5));
        ASSERT_TRUE(out.error) << body;
        // The server did answer 200, but an error from reading the body carries status 0.
        EXPECT_EQ(out.error->status, 0);
        EXPECT_NE(out.error->message.find("cannot read the leaderboard"), std::string::npos)
            << out.error->message;
        EXPECT_NE(out.error->message.find(part), std::string::npos) << out.error->message;
    }
}

TEST_F(LeaderboardServiceTest, AnAnswerOverTheSizeLimitRejects) {
    // The body is well-formed JSON of a little over 5 MiB, so its size alone is the reason to
    // reject it.
    board().answerWith({200, R"({"isSuccess":true,"pad":")" + std::string(5 * 1024 * 1024, 'x') + "\"}"});
    const auto out = settle(service().getLeaderboard("P", "Desert", 5));
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->status, 0);
    EXPECT_NE(out.error->message.find("larger than"), std::string::npos) << out.error->message;
}

TEST_F(LeaderboardServiceTest, EachEngineSendsToItsOwnDeploymentAndNoConnectionRejectsWithAnError) {
    board().answerWith({200, kBoard});
    const std::unique_ptr<Engine> elsewhere = makeEngine(test::unreachableLeaderboardUrl());
    LeaderboardService& unreachable = LeaderboardService::getInstance(*elsewhere);
    ASSERT_NE(&unreachable, &service());
    EXPECT_EQ(&LeaderboardService::getInstance(*elsewhere), &unreachable);

    auto refused = unreachable.setPlayerScore({"P", "Pat", "Ocean", 2.5f});
    // Watched without the probe, which is registered with the fixture's engine. `settle` would not
    // do either, since it runs that engine's frames and not this one's.
    const auto out = test::watch(refused);
    test::runFramesUntil(
        *elsewhere, [&] { return out->calls() > 0; }, 20s);
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->status, 0);

    EXPECT_EQ(settle(service().setPlayerScore({"P", "Pat", "Ocean", 2.5f})).resolvedCalls, 1);
    EXPECT_EQ(board().requests().size(), 1u) << "only this engine's post reached the board";
}

TEST_F(LeaderboardServiceTest, AServiceForReadingOnlyAsksButRefusesPostsAndRenamesAtOnce) {
    // Only `writes` is named, so the other settings keep their defaults. The service belongs to
    // this test's engine, so the change does not reach the next test.
    service().configure({.writes = false});
    board().answerWith({200, kBoard});
    for (VoidPromise write : {service().setPlayerScore({"P", "Pat", "Ocean", 2.5f}),
                              service().updatePlayerName("P", "Pat Two")}) {
        // No frame has run yet, so the refusal comes from the call itself and not from an answer.
        EXPECT_TRUE(write.rejected());
        const auto out = test::watch(write);
        ASSERT_TRUE(out->error);
        EXPECT_NE(out->error->message.find("no posts"), std::string::npos) << out->error->message;
    }
    const auto read = settle(service().getLeaderboard("P", "Desert", 5));
    EXPECT_EQ(read.resolvedCalls, 1);
    // The single GET also shows that neither refused write was sent later, during the frames run
    // for the read.
    const auto got = board().requests();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].method, "GET");
}

TEST_F(LeaderboardServiceTest, AServerThatNeverAnswersIsCutOffAtTheRequestTimeLimit) {
    // Checks the default limit, then shortens it so that the test need not wait ten seconds.
    EXPECT_EQ(LeaderboardService::Settings{}.requestTimeout, 10s);
    service().configure({.requestTimeout = 600ms});
    board().answerWith({200, kBoard, true});
    auto promise = service().setPlayerScore({"P", "Pat", "Ocean", 2.5f});
    const auto out = test::watch(promise, &probe_);
    // Stops at half the 600 ms limit, when the promise must still be open. `settle` cannot be
    // used, as it would run straight through to the end.
    test::runFramesUntil(
        *engine_, [&] { return out->calls() > 0; }, 300ms);
    EXPECT_EQ(out->calls(), 0) << "still waiting within the limit";
    test::runFramesUntil(
        *engine_, [&] { return out->calls() > 0; }, 10s);
    engine_->runFrames(5);
    EXPECT_EQ(out->calls(), 1);
    ASSERT_TRUE(out->error);
    EXPECT_EQ(out->error->status, 0);
    EXPECT_TRUE(out->onMainThread);
    EXPECT_TRUE(out->inSettleStep);
    EXPECT_EQ(board().requests().size(), 1u) << "not retried";
}

}  // namespace
}  // namespace ot
