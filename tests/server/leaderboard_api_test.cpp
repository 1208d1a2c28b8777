// The leaderboard's requests and ranking rules, run in-process through the
// routing on both stores.

#include "leaderboard_api.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>

#include "leaderboard_store.h"
#include "online/leaderboard_records.h"
#include "platform/net/json_record.h"
#include "public_tags.h"
#include "server/server_test_support.h"
#include "server_log.h"

namespace ot::server {
namespace {

using test::Backend;

const std::string kLocations[] = {"Spring", "Ocean", "Desert", "Snow"};
const PublicTags kTags(std::string(kSecretBytes, 's'));

// What an answer shows of another player's id.
std::string tag(const std::string& id) { return kTags.tag(id); }

// Percent-encodes everything but unreserved characters, as the game's
// client does for each data part of an address.
std::string segment(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string scoreBody(const std::string& id, const std::string& name, const std::string& level, float score) {
    return toJson(PlayerScoreDTO{id, name, level, score});
}

class LeaderboardApiTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        dir_ = test::freshServerTempDir("api");
        location_ = test::freshStoreLocation(GetParam(), dir_);
        StoreOptions options;
        options.busyTimeoutMs = 200;
        std::string error;
        store_ = openLeaderboardStore(location_, options, error);
        ASSERT_TRUE(store_) << error;
        api_ = std::make_unique<LeaderboardApi>(*store_, "/api/", kTags);
    }

    void TearDown() override {
        api_.reset();
        store_.reset();
        std::filesystem::remove_all(dir_);
    }

    ApiResponse query(const std::string& level, const std::string& limit, const std::string& id) {
        return request("GET", "/api/leaderboards/" + segment(level) + "/" + limit + "/" + segment(id));
    }

    ApiResponse request(const std::string& method, const std::string& target, const std::string& body = "",
                        const std::string& contentType = "application/json") {
        return api_->handle(ApiRequest{method, target, contentType, body, ""});
    }

    ApiResponse post(const std::string& id, const std::string& name, const std::string& level, float score) {
        return request("POST", "/api/leaderboards/", scoreBody(id, name, level, score));
    }

    ApiResponse rename(const std::string& id, const std::string& name) {
        return request("POST", "/api/leaderboards/" + segment(id) + "/" + segment(name), "{}");
    }

    GetLeaderboardResponse board(const std::string& level, const std::string& limit, const std::string& id) {
        const ApiResponse answer = query(level, limit, id);
        EXPECT_EQ(answer.status, 200) << answer.body;
        GetLeaderboardResponse response;
        std::string error;
        EXPECT_TRUE(fromJson(answer.body, response, error)) << error << ": " << answer.body;
        return response;
    }

    // The whole store as (location, player id, name, best) rows, read back
    // through the requests.
    std::vector<std::string> everyRow() {
        std::vector<std::string> rows;
        for (const auto& level : kLocations)
            for (const auto& row : board(level, "100", "nobody").leaderboardData)
                rows.push_back(level + "/" + row.playerId + "/" + row.playerName + "/" + std::to_string(row.score));
        return rows;
    }

    std::filesystem::path dir_;
    std::string location_;
    std::unique_ptr<LeaderboardStore> store_;
    std::unique_ptr<LeaderboardApi> api_;
};

std::vector<std::string> ids(const std::vector<GetLeaderboardDTO>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) out.push_back(row.playerId);
    return out;
}

TEST_P(LeaderboardApiTest, ARowKeepsItsBestDistanceAndTheNameOfTheLatestPost) {
    ASSERT_EQ(post("p", "First", "Spring", 5.5f).status, 200);
    ASSERT_EQ(post("p", "Second", "Spring", 3.25f).status, 200);
    GetLeaderboardResponse r = board("Spring", "5", "p");
    EXPECT_TRUE(r.isSuccess);
    ASSERT_EQ(r.playerData.size(), 1u);
    EXPECT_EQ(r.playerData[0].playerName, "Second");
    EXPECT_EQ(r.playerData[0].score, 5.5f);
    EXPECT_EQ(r.playerData[0].levelName, "Spring");
    EXPECT_EQ(r.playerRank, 1);

    ASSERT_EQ(post("p", "Third", "Spring", 7.1f).status, 200);
    r = board("Spring", "5", "p");
    ASSERT_EQ(r.leaderboardData.size(), 1u);
    EXPECT_EQ(r.leaderboardData[0].score, 7.1f);
    EXPECT_EQ(r.leaderboardData[0].playerName, "Third");
    EXPECT_TRUE(board("Ocean", "5", "p").playerData.empty()) << "a post counts only for its own location";
}

TEST_P(LeaderboardApiTest, EqualBestsShareARankAndTheFirstToReachItIsListedFirst) {
    ASSERT_EQ(post("late", "Late", "Ocean", 8.0f).status, 200);   // the first post of all, but of less
    ASSERT_EQ(post("early", "Early", "Ocean", 10.0f).status, 200);
    ASSERT_EQ(post("late", "Late", "Ocean", 10.0f).status, 200);  // reaches 10 after "early"
    ASSERT_EQ(post("top", "Topper", "Ocean", 12.0f).status, 200);
    ASSERT_EQ(post("early", "Early", "Ocean", 10.0f).status, 200);  // the same best again changes nothing
    ASSERT_EQ(post("low", "Lowest", "Ocean", 9.0f).status, 200);

    const GetLeaderboardResponse r = board("Ocean", "10", "late");
    EXPECT_EQ(ids(r.leaderboardData), (std::vector<std::string>{tag("top"), tag("early"), "late", tag("low")}));
    EXPECT_EQ(r.playerRank, 2);
    EXPECT_EQ(board("Ocean", "10", "early").playerRank, 2);
    EXPECT_EQ(board("Ocean", "10", "top").playerRank, 1);
    EXPECT_EQ(board("Ocean", "10", "low").playerRank, 4) << "two players share rank 2, the next one is 4th";
}

// Ranks are counted with per-band totals; a table of distance mixes (dense
// ties, band edges, zero, the largest plausible distance, players moving up
// between bands) checks them against a plain count of greater bests.
TEST_P(LeaderboardApiTest, RanksMatchACountOfStrictlyGreaterBests) {
    std::mt19937 random(1234);
    std::vector<float> distances = {0.0f, 0.0f, 1e-7f, 0.05f, 1.0f, 1.0f, 2.0f, 100000.0f, 99999.99f};
    // Both sides of bucket edges (bit patterns that are multiples of 2^13) and
    // of the edges of runs of 64 buckets (multiples of 2^19).
    for (std::uint32_t bits : {0x41200000u, 0x41202000u, 0x41201fffu, 0x41204000u, 0x41203fffu, 0x4127ffffu,
                               0x4127e000u, 0x41280000u, 0x41281fffu, 0x411fffffu, 0x3f800000u, 0x3f7fffffu}) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        distances.push_back(f);
        distances.push_back(f);
    }
    std::uniform_real_distribution<float> near10(10.0f, 10.02f);  // one to three buckets, many rows
    std::exponential_distribution<float> spread(1.0f / 8.0f);
    for (int i = 0; i < 60; ++i) distances.push_back(near10(random));
    for (int i = 0; i < 60; ++i) distances.push_back(spread(random));

    std::vector<float> best(distances.size());
    for (std::size_t i = 0; i < distances.size(); ++i) {
        best[i] = distances[i];
        ASSERT_EQ(post("p" + std::to_string(i), "Pilot", "Desert", distances[i]).status, 200);
    }
    // Some players improve (within their bucket, into the next one, across a
    // run of buckets or far up), some post less.
    for (std::size_t i = 0; i < distances.size(); i += 3) {
        const float factors[] = {1.0005f, 0.5f, 3.0f};
        const float again = best[i] * factors[i / 3 % 3] + (i / 3 % 3 == 0 ? 0.001f : 0.0f);
        best[i] = std::max(best[i], again);
        ASSERT_EQ(post("p" + std::to_string(i), "Pilot", "Desert", again).status, 200);
    }

    for (std::size_t i = 0; i < best.size(); ++i) {
        const auto greater = std::count_if(best.begin(), best.end(), [&](float b) { return b > best[i]; });
        const GetLeaderboardResponse r = board("Desert", "3", "p" + std::to_string(i));
        ASSERT_EQ(r.playerData.size(), 1u);
        EXPECT_EQ(r.playerData[0].score, best[i]);
        EXPECT_EQ(r.playerRank, 1 + greater) << "player " << i << " at " << best[i];
    }
    std::vector<float> sorted = best;
    std::sort(sorted.rbegin(), sorted.rend());
    const GetLeaderboardResponse top = board("Desert", "100", "p0");
    ASSERT_EQ(top.leaderboardData.size(), 100u);
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(top.leaderboardData[i].score, sorted[i]) << "place " << i + 1;
}

TEST_P(LeaderboardApiTest, APlayerOutsideTheTopGetsItsOwnRowAndRank) {
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(post("p" + std::to_string(i), "Pilot" + std::to_string(i), "Snow", 1.0f + i).status, 200);
    const GetLeaderboardResponse r = board("Snow", "5", "p7");  // 8.0: twelve players above
    EXPECT_EQ(ids(r.leaderboardData), (std::vector<std::string>{tag("p19"), tag("p18"), tag("p17"), tag("p16"), tag("p15")}));
    ASSERT_EQ(r.playerData.size(), 1u);
    EXPECT_EQ(r.playerData[0].playerId, "p7");
    EXPECT_EQ(r.playerData[0].playerName, "Pilot7");
    EXPECT_EQ(r.playerData[0].score, 8.0f);
    EXPECT_EQ(r.playerRank, 13);

    const GetLeaderboardResponse stranger = board("Snow", "5", "nobody");
    EXPECT_TRUE(stranger.isSuccess);
    EXPECT_TRUE(stranger.playerData.empty());
    EXPECT_EQ(stranger.playerRank, 0);
    EXPECT_EQ(stranger.leaderboardData.size(), 5u);
}

// Another player's id never leaves the server: each row that is not the
// asking player's shows a tag that stays the same for as long as the secret.
TEST_P(LeaderboardApiTest, AnAnswerShowsTheAskersOwnIdAndTagsInPlaceOfEveryOtherId) {
    const std::string ann = "ann-3f1e2d4c", bob = "bob-5b6a4789", cy = "cy-8a0bc1d2";
    ASSERT_EQ(post(ann, "Anna", "Spring", 5.0f).status, 200);
    ASSERT_EQ(post(bob, "Bobby", "Spring", 7.0f).status, 200);
    ASSERT_EQ(post(cy, "Cyril", "Spring", 3.0f).status, 200);

    const GetLeaderboardResponse forAnn = board("Spring", "5", ann);
    EXPECT_EQ(ids(forAnn.leaderboardData), (std::vector<std::string>{tag(bob), ann, tag(cy)}));
    EXPECT_EQ(ids(forAnn.playerData), std::vector<std::string>{ann});
    EXPECT_EQ(forAnn.playerRank, 2);
    EXPECT_EQ(ids(board("Spring", "5", bob).leaderboardData), (std::vector<std::string>{bob, tag(ann), tag(cy)}));
    EXPECT_EQ(ids(board("Spring", "5", "nobody").leaderboardData),
              (std::vector<std::string>{tag(bob), tag(ann), tag(cy)}));
    for (const std::string& asker : {ann, bob, cy, std::string("nobody")}) {
        const std::string body = query("Spring", "5", asker).body;
        for (const std::string& id : {ann, bob, cy})
            EXPECT_EQ(body.find(id) != std::string::npos, id == asker) << asker << " is answered " << body;
    }
    for (const std::string& id : {ann, bob, cy}) {
        EXPECT_EQ(tag(id).size(), 64u);
        EXPECT_EQ(tag(id).find_first_not_of("0123456789abcdef"), std::string::npos) << tag(id);
    }

    // Another server on the same rows answers the same with the same secret,
    // and with tags of its own with another.
    const LeaderboardApi twin(*store_, "/api/", PublicTags(std::string(kSecretBytes, 's')));
    const ApiRequest get{"GET", "/api/leaderboards/Spring/5/" + ann, "", "", ""};
    EXPECT_EQ(twin.handle(get).body, query("Spring", "5", ann).body);
    const LeaderboardApi stranger(*store_, "/api/", PublicTags(std::string(kSecretBytes, 't')));
    GetLeaderboardResponse other;
    std::string error;
    ASSERT_TRUE(fromJson(stranger.handle(get).body, other, error)) << error;
    ASSERT_EQ(other.leaderboardData.size(), 3u);
    EXPECT_EQ(other.leaderboardData[1].playerId, ann);
    for (const std::size_t i : {0u, 2u}) {
        EXPECT_NE(other.leaderboardData[i].playerId, forAnn.leaderboardData[i].playerId);
        EXPECT_EQ(other.leaderboardData[i].playerId.size(), 64u);
    }
}

TEST_P(LeaderboardApiTest, ARenameRenamesThePlayerOnEveryLocation) {
    ASSERT_EQ(post("p", "Old Name", "Spring", 4.0f).status, 200);
    ASSERT_EQ(post("p", "Old Name", "Ocean", 6.0f).status, 200);
    ASSERT_EQ(post("other", "Other", "Spring", 5.0f).status, 200);
    // A "/" and a space travel inside one segment of the address.
    ASSERT_EQ(rename("p", "A/B C").status, 200);
    EXPECT_EQ(board("Spring", "5", "p").playerData.at(0).playerName, "A/B C");
    EXPECT_EQ(board("Ocean", "5", "p").playerData.at(0).playerName, "A/B C");
    EXPECT_EQ(board("Spring", "5", "other").playerData.at(0).playerName, "Other");
    EXPECT_EQ(board("Spring", "5", "p").playerData.at(0).score, 4.0f) << "a rename keeps the distance";

    ASSERT_EQ(rename("never-posted", "Ghost").status, 200) << "renaming a player without rows is no error";
    EXPECT_EQ(everyRow().size(), 3u) << "and makes no row";
}

TEST_P(LeaderboardApiTest, TheLimitIsClampedToOneToAHundred) {
    std::vector<PlayerScoreDTO> rows;
    for (int i = 0; i < 120; ++i) rows.push_back({"p" + std::to_string(i), "P", "Spring", 0.5f + i});
    ASSERT_TRUE(store_->bulkLoad(rows).ok());
    const std::pair<const char*, std::size_t> cases[] = {{"0", 1},    {"-5", 1},   {"1", 1},
                                                         {"7", 7},    {"100", 100}, {"101", 100},
                                                         {"1000", 100}, {"99999999999", 100}};
    for (const auto& [limit, rowsShown] : cases) {
        const GetLeaderboardResponse r = board("Spring", limit, "p3");
        EXPECT_EQ(r.leaderboardData.size(), rowsShown) << "limit " << limit;
        EXPECT_EQ(r.playerRank, 117) << "limit " << limit;
    }
    EXPECT_EQ(board("Spring", "1", "p3").leaderboardData.at(0).playerId, tag("p119"));
}

struct Refused {
    const char* what;
    std::string method;
    std::string target;
    std::string body;
    int status = 400;
    std::string contentType = "application/json";
};

TEST_P(LeaderboardApiTest, EveryRefusedInputIsAnErrorInJsonAndStoresNothing) {
    const std::string id = "0123456789abcdef-secret-player-id";
    const auto body = [&](const std::string& fields) { return "{" + fields + "}"; };
    const std::string good = "\"playerId\":\"" + id + "\",\"playerName\":\"Anna\",\"levelName\":\"Spring\"";
    const std::string longId(65, 'x');
    const Refused cases[] = {
        {"malformed JSON", "POST", "/api/leaderboards/", "{\"playerId\":"},
        {"not an object", "POST", "/api/leaderboards/", "[1,2]"},
        {"empty body", "POST", "/api/leaderboards/", ""},
        {"score missing", "POST", "/api/leaderboards/", body(good)},
        {"score null", "POST", "/api/leaderboards/", body(good + ",\"score\":null")},
        {"score a string", "POST", "/api/leaderboards/", body(good + ",\"score\":\"5\"")},
        {"score negative", "POST", "/api/leaderboards/", body(good + ",\"score\":-0.5")},
        {"score too large for a float", "POST", "/api/leaderboards/", body(good + ",\"score\":1e39")},
        {"score implausible", "POST", "/api/leaderboards/", body(good + ",\"score\":100000.01")},
        {"playerId missing", "POST", "/api/leaderboards/",
         body("\"playerName\":\"Anna\",\"levelName\":\"Spring\",\"score\":1")},
        {"playerId a number", "POST", "/api/leaderboards/",
         body("\"playerId\":5,\"playerName\":\"Anna\",\"levelName\":\"Spring\",\"score\":1")},
        {"playerId empty", "POST", "/api/leaderboards/", scoreBody("", "Anna", "Spring", 1)},
        {"playerId over 64", "POST", "/api/leaderboards/", scoreBody(longId, "Anna", "Spring", 1)},
        {"playerName null", "POST", "/api/leaderboards/",
         body("\"playerId\":\"" + id + "\",\"playerName\":null,\"levelName\":\"Spring\",\"score\":1")},
        {"playerName empty", "POST", "/api/leaderboards/", scoreBody(id, "", "Spring", 1)},
        {"playerName 15 units", "POST", "/api/leaderboards/", scoreBody(id, "abcdefghijklmno", "Spring", 1)},
        {"playerName 15 units with a non-BMP character", "POST", "/api/leaderboards/",
         scoreBody(id, "abcdefghijklm\xF0\x9F\x9A\x97", "Spring", 1)},
        {"playerName with a newline", "POST", "/api/leaderboards/", scoreBody(id, "Anna\nBob", "Spring", 1)},
        {"playerName with a C1 control", "POST", "/api/leaderboards/",
         scoreBody(id, "Anna\xC2\x85", "Spring", 1)},
        {"playerName with a bidi override", "POST", "/api/leaderboards/",
         scoreBody(id, "Anna\xE2\x80\xAE", "Spring", 1)},
        {"playerName under 4 units", "POST", "/api/leaderboards/", scoreBody(id, "Ann", "Spring", 1)},
        {"playerName with a zero-width space", "POST", "/api/leaderboards/",
         scoreBody(id, "An\xE2\x80\x8Bna", "Spring", 1)},
        {"playerName of spaces only", "POST", "/api/leaderboards/", scoreBody(id, "    ", "Spring", 1)},
        {"levelName unknown", "POST", "/api/leaderboards/", scoreBody(id, "Anna", "Moon", 1)},
        {"levelName in other case", "POST", "/api/leaderboards/", scoreBody(id, "Anna", "spring", 1)},
        {"not JSON content", "POST", "/api/leaderboards/", scoreBody(id, "Anna", "Spring", 1), 415,
         "text/plain"},
        {"body over 4 KB", "POST", "/api/leaderboards/",
         body(good + ",\"score\":1,\"pad\":\"" + std::string(4096, 'x') + "\"")},
        {"rename: name over 14", "POST", "/api/leaderboards/" + id + "/abcdefghijklmno", "{}"},
        {"rename: name invalid UTF-8", "POST", "/api/leaderboards/" + id + "/Ann%FF", "{}"},
        {"rename: name with NUL", "POST", "/api/leaderboards/" + id + "/Ann%00", "{}"},
        {"rename: name with a byte-order mark", "POST", "/api/leaderboards/" + id + "/%EF%BB%BFAnna", "{}"},
        {"rename: name under 4 units", "POST", "/api/leaderboards/" + id + "/Ann", "{}"},
        {"rename: name empty", "POST", "/api/leaderboards/" + id + "/", "{}"},
        {"rename: broken escape", "POST", "/api/leaderboards/" + id + "/Ann%2", "{}"},
        {"rename: id over 64", "POST", "/api/leaderboards/" + longId + "/Anna", "{}"},
        {"rename: body not JSON", "POST", "/api/leaderboards/" + id + "/Anna", "x"},
        {"query: limit not a number", "GET", "/api/leaderboards/Spring/five/" + id, ""},
        {"query: limit a fraction", "GET", "/api/leaderboards/Spring/5.5/" + id, ""},
        {"query: limit empty", "GET", "/api/leaderboards/Spring//" + id, ""},
        {"query: unknown location", "GET", "/api/leaderboards/Mars/5/" + id, ""},
        {"query: id over 64", "GET", "/api/leaderboards/Spring/5/" + longId, ""},
        {"query: id empty", "GET", "/api/leaderboards/Spring/5/", ""},
        {"wrong method", "GET", "/api/leaderboards/", "", 405},
        {"unknown path", "POST", "/api/scores/", "{}", 404},
        {"outside the prefix", "GET", "/leaderboards/Spring/5/" + id, "", 404},
        {"one segment too many", "GET", "/api/leaderboards/Spring/5/" + id + "/x", "", 404},
    };

    std::vector<std::string> logLines;
    std::mutex logMutex;
    setLogSink([&](const std::string& line) {
        std::lock_guard lock(logMutex);
        logLines.push_back(line);
    });
    for (const Refused& c : cases) {
        const ApiResponse answer = request(c.method, c.target, c.body, c.contentType);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        std::string error;
        auto reader = JsonRecordReader::parseObject(answer.body, error);
        std::string message;
        ASSERT_TRUE(reader) << c.what << ": " << answer.body;
        EXPECT_TRUE(reader->read("error", message) && !message.empty()) << c.what << ": " << answer.body;
    }
    setLogSink(nullptr);

    EXPECT_TRUE(everyRow().empty());
    // The boundaries just inside the rules are taken.
    EXPECT_EQ(post(std::string(64, 'x'), "abcdefghijklmn", "Spring", 100000.0f).status, 200);
    EXPECT_EQ(post(id, "abcdefghijkl\xF0\x9F\x9A\x97", "Spring", 0.0f).status, 200);
    EXPECT_EQ(post(id, " A  ", "Snow", -0.0f).status, 200) << "-0 is a distance of 0";
    EXPECT_EQ(everyRow().size(), 3u);

    ASSERT_FALSE(logLines.empty());
    for (const auto& line : logLines) EXPECT_EQ(line.find(id), std::string::npos) << "a log line holds the id: " << line;
}

TEST_P(LeaderboardApiTest, ABodyOfExactly4096BytesIsTaken) {
    std::string text = scoreBody("p", "Anna", "Spring", 2.0f);
    text.insert(text.size() - 1, ",\"pad\":\"\"");
    text.insert(text.size() - 2, std::string(4096 - text.size(), 'x'));
    ASSERT_EQ(text.size(), 4096u);
    EXPECT_EQ(request("POST", "/api/leaderboards/", text).status, 200);
    EXPECT_EQ(request("POST", "/api/leaderboards/", text + " ").status, 400);
    EXPECT_EQ(everyRow().size(), 1u);
}

TEST_P(LeaderboardApiTest, ADatabaseThatGoesAwayIsA503UntilItComesBack) {
    ASSERT_EQ(post("p", "Anna", "Spring", 1.0f).status, 200);
    sqlite3* locker = nullptr;
    if (GetParam() == Backend::Sqlite) {
        // Another process holding the write lock longer than the store waits.
        ASSERT_EQ(sqlite3_open(location_.c_str(), &locker), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(locker, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    } else {
        test::sharedPostgres().stop();
    }
    setLogSink([](const std::string&) {});
    const ApiResponse down = post("p", "Anna", "Spring", 2.0f);
    EXPECT_EQ(down.status, 503);
    EXPECT_EQ(down.body, "{\"error\":\"database unavailable\"}");
    if (GetParam() == Backend::Postgres) {
        EXPECT_EQ(request("GET", "/healthz").status, 503);
        EXPECT_EQ(request("GET", "/api/leaderboards/Spring/5/p").status, 503);
    }
    setLogSink(nullptr);

    if (locker) {
        sqlite3_exec(locker, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(locker);
    } else {
        test::sharedPostgres().start();
    }
    EXPECT_EQ(request("GET", "/healthz").status, 200);
    EXPECT_EQ(board("Spring", "5", "p").playerData.at(0).score, 1.0f) << "the refused post stored nothing";
    EXPECT_EQ(post("p", "Anna", "Spring", 3.0f).status, 200);
    EXPECT_EQ(board("Spring", "5", "p").playerData.at(0).score, 3.0f);
}

INSTANTIATE_TEST_SUITE_P(Backends, LeaderboardApiTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         test::backendName);

}  // namespace
}  // namespace ot::server
