/*
 * Round-trips leaderboard records through their JSON form and checks what a read leaves in the
 * target on success and on failure. Each test fills plain records, passes them to toJson or
 * fromJson and compares the exact text or single fields. The tests share no state, and a failed
 * read returns false and puts its reason in the error string.
 */
#include "online/leaderboard_records.h"

#include <gtest/gtest.h>

#include <string>

namespace ot {
namespace {

TEST(LeaderboardRecords, AScoreIsWrittenWithItsFieldsInOrder) {
    // The expected text is a raw string, so its backslashes are real characters: quotes inside a
    // name must come out escaped.
    EXPECT_EQ(toJson(PlayerScoreDTO{"id-1", "Pat \"P\"", "Ocean", 2.5f}),
              R"({"playerId":"id-1","playerName":"Pat \"P\"","levelName":"Ocean","score":2.5})");
    EXPECT_EQ(toJson(GetLeaderboardResponse{}),
              R"({"isSuccess":false,"leaderboardData":[],"playerData":[],"playerRank":0})");
}

TEST(LeaderboardRecords, AResponseReadsBackAsWritten) {
    GetLeaderboardResponse r;
    r.isSuccess = true;
    // The name is split after \xA9 because a hex escape swallows every hex digit that follows, and
    // the next letter, a, is one.
    r.leaderboardData = {{"a", "Ann", "Snow", 12.345f},
                         {"b",
                          "B\xC3\xA9"
                          "a",
                          "Snow", 0.1f}};
    r.playerData = {{"b",
                     "B\xC3\xA9"
                     "a",
                     "Snow", 0.1f}};
    r.playerRank = 2;
    GetLeaderboardResponse back;
    std::string error;
    ASSERT_TRUE(fromJson(toJson(r), back, error)) << error;
    EXPECT_EQ(toJson(back), toJson(r));
    // 0.1f has no exact binary value, so this holds only if enough digits are written to recover
    // the same float.
    EXPECT_EQ(back.leaderboardData[1].score, 0.1f);
    EXPECT_EQ(back.playerData[0].playerName,
              "B\xC3\xA9"
              "a");

    PlayerScoreDTO score;
    // Keys may come in another order, unknown ones are skipped even when nested, a whole number is
    // accepted as a float, and absent fields keep their defaults.
    ASSERT_TRUE(fromJson(R"({"score":7,"levelName":"Desert","unknown":{"x":[]}})", score, error)) << error;
    EXPECT_EQ(score.levelName, "Desert");
    EXPECT_EQ(score.score, 7.0f);
    EXPECT_EQ(score.playerId, "");
}

TEST(LeaderboardRecords, AReadingErrorNamesTheFieldAndLeavesTheRecord) {
    GetLeaderboardResponse r;
    r.playerRank = 9;
    std::string error;
    // The valid rank and first row come before the bad score, yet the old rank 9 survives below: a
    // read changes the target only when all of it succeeds.
    EXPECT_FALSE(fromJson(R"({"playerRank":1,"leaderboardData":[{"score":1},{"score":"far"}]})", r, error));
    EXPECT_NE(error.find("leaderboardData[1]"), std::string::npos) << error;
    EXPECT_NE(error.find("score"), std::string::npos) << error;
    EXPECT_EQ(r.playerRank, 9);

    GetLeaderboardDTO row;
    row.playerName = "kept";
    EXPECT_FALSE(fromJson(R"({"playerName":"new","score":true})", row, error));
    EXPECT_EQ(row.playerName, "kept");
}

}  // namespace
}  // namespace ot
