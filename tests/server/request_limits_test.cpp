// How often one address may post and query and one player rename: the
// requests through the routing with a clock the test moves.

#include "request_limits.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "leaderboard_api.h"
#include "leaderboard_store.h"
#include "online/leaderboard_records.h"
#include "platform/net/json_record.h"
#include "server/server_test_support.h"

namespace ot::server {
namespace {

using Ask = std::function<ApiRequest(const std::string& who)>;

// Only the address changes. The player and score stay the same, and a repeated post of the same
// score still gets 200.
ApiRequest postFrom(const std::string& address) {
    return {"POST", "/api/leaderboards/", "application/json",
            toJson(PlayerScoreDTO{"p", "Runner", "Ocean", 2.5f}), address};
}

// Here the player in the path changes and the address stays fixed, so separate buckets can only
// come from the player.
ApiRequest renameOf(const std::string& player) {
    return {"POST", "/api/leaderboards/" + player + "/Runner", "application/json", "{}", "10.0.0.1"};
}

ApiRequest queryFrom(const std::string& address) {
    return {"GET", "/api/leaderboards/Ocean/5/p", "", "", address};
}

struct LimitCase {
    const char* name;
    // Points to the member of LimitSettings that limitTo sets for this case, which lets one test
    // body serve all three limits.
    RateLimit LimitSettings::*limit;
    LimitKind kind;
    Ask ask;  // the request of one address or player
};

// GoogleTest finds this by its name and prints the case's name in place of its raw bytes.
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

const LimitCase kCases[] = {
    {"PostPerAddress", &LimitSettings::postsPerAddress, LimitKind::PostPerAddress, postFrom},
    {"RenamePerPlayer", &LimitSettings::renamesPerPlayer, LimitKind::RenamePerPlayer, renameOf},
    {"QueryPerAddress", &LimitSettings::queriesPerAddress, LimitKind::QueryPerAddress, queryFrom},
};

class RequestLimitsTest : public ::testing::TestWithParam<LimitCase> {
protected:
    void SetUp() override {
        dir_ = test::freshServerTempDir("limits");
        std::string error;
        store_ = openLeaderboardStore(test::freshStoreLocation(test::Backend::Sqlite, dir_), StoreOptions{},
                                      error);
        ASSERT_TRUE(store_) << error;
    }

    void TearDown() override {
        // Torn down in the reverse order of building: the api was given a pointer to the limits
        // and a reference to the store, so it goes first.
        api_.reset();
        limits_.reset();
        store_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Only the case's limit is on.
    void limitTo(RateLimit limit, std::size_t maxTracked = 1000) {
        // A rate of 0 turns a limit off, so the other two cannot refuse a request and blur the
        // result.
        LimitSettings settings{{0, 1}, {0, 1}, {0, 1}, maxTracked};
        settings.*GetParam().limit = limit;
        // The clock reads now_ at each call, so a test that moves now_ moves the time for buckets
        // that already exist.
        limits_ = std::make_unique<RequestLimits>(settings, [this] { return now_; });
        api_ = std::make_unique<LeaderboardApi>(*store_, "/api/", PublicTags(std::string(kSecretBytes, 's')),
                                                limits_.get());
    }

    ApiResponse ask(const std::string& who) { return api_->handle(GetParam().ask(who)); }

    std::filesystem::path dir_;
    std::unique_ptr<LeaderboardStore> store_;
    std::unique_ptr<RequestLimits> limits_;
    std::unique_ptr<LeaderboardApi> api_;
    std::chrono::steady_clock::time_point now_;
};

TEST_P(RequestLimitsTest, TheBurstPassesTheNextWaitsForTheRefillAndOthersHaveTheirOwnBucket) {
    limitTo({0.5, 3});  // a request every 2 s
    // The message is only evaluated when the assertion fails, so its extra ask does not spend from
    // the bucket in a passing run.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(ask("a").status, 200) << "request " << i << ": " << ask("a").body;
    const ApiResponse refused = ask("a");
    EXPECT_EQ(refused.status, 429);
    // The bucket is empty, and a whole request at 0.5 a second takes 2 s.
    EXPECT_EQ(refused.retryAfterSeconds, 2);
    std::string error;
    auto reader = JsonRecordReader::parseObject(refused.body, error);
    ASSERT_TRUE(reader) << error;
    std::string message;
    EXPECT_TRUE(reader->read("error", message));
    EXPECT_NE(message.find("too many requests"), std::string::npos) << message;
    EXPECT_EQ(limits_->refused(GetParam().kind), 1u);

    EXPECT_EQ(ask("b").status, 200) << "another address or player";

    // After 1.5 s the bucket holds 0.75 of a request. The missing 0.25 takes another 0.5 s, which
    // is reported as 1.
    now_ += std::chrono::milliseconds(1500);
    const ApiResponse early = ask("a");
    EXPECT_EQ(early.status, 429);
    EXPECT_EQ(early.retryAfterSeconds, 1) << "whole seconds, rounded up";
    // Now 2 s have passed and exactly one request is back, so one passes and the next is refused.
    // The refusals in between must have cost nothing.
    now_ += std::chrono::milliseconds(500);
    EXPECT_EQ(ask("a").status, 200);
    EXPECT_EQ(ask("a").status, 429);
    // The first refusal, the early one and the one just now. Those that passed, b's among them, do
    // not count.
    EXPECT_EQ(limits_->refused(GetParam().kind), 3u);
}

TEST_P(RequestLimitsTest, ARateOfZeroIsNoLimit) {
    limitTo({0, 1});
    for (int i = 0; i < 50; ++i) ASSERT_EQ(ask("a").status, 200) << "request " << i;
    EXPECT_EQ(limits_->tracked(GetParam().kind), 0u);
}

TEST_P(RequestLimitsTest, AFloodOfNewKeysKeepsTheTrackedBucketsCapped) {
    // Each key may ask once and then once a second, and at most 4 buckets are held.
    limitTo({1, 1}, 4);
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(ask("k" + std::to_string(i)).status, 200);
        ASSERT_LE(limits_->tracked(GetParam().kind), 4u);
    }
    // The most recent keys are still held; a refilled bucket is forgotten
    // first, so a key seen within the second keeps its empty bucket.
    EXPECT_EQ(ask("k39").status, 429);
    // After this second the held buckets are full again. k38 empties its own anew, so when fresh
    // needs room a full one has to go. Had k38's bucket been dropped, its next request would start
    // a new one and pass.
    now_ += std::chrono::seconds(1);
    ASSERT_EQ(ask("k38").status, 200);
    EXPECT_EQ(ask("fresh").status, 200);
    EXPECT_EQ(ask("k38").status, 429) << "the refilled buckets went, not the one just emptied";
}

// The names become part of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Limits, RequestLimitsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

}  // namespace
}  // namespace ot::server
