// The access log's lines: their fields, routes without player ids, whole
// lines from many threads, and a reopen after the file was moved away.

#include "access_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include "leaderboard_api.h"
#include "leaderboard_store.h"
#include "platform/net/json_record.h"
#include "server/server_test_support.h"
#include "server_log.h"

namespace ot::test {
namespace {

using namespace ot::server;

// A file that cannot be opened gives no lines, just like an empty one, so the size checks below
// also catch a log that was never created.
std::vector<std::string> linesOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The time ends in 7 milliseconds to show that they are padded to three digits, ".007Z", and the
// route holds quotes to show that they are escaped inside the JSON string.
TEST(AccessLogTest, ALineIsOneJsonObjectWithEveryField) {
    AccessRecord record{std::chrono::system_clock::time_point(std::chrono::milliseconds(1'798'888'888'007)),
                        "::1", "POST", "/api/leaderboards/\"x\"", 429, 321, 1234};
    const std::string line = accessLine(record);
    EXPECT_EQ(line,
              R"({"time":"2027-01-02T11:21:28.007Z","client":"::1","method":"POST",)"
              R"("route":"/api/leaderboards/\"x\"","status":429,"bytes":321,"micros":1234})");
}

// The expected tags hold only while playerTag() uses the same secret as this API, kSecretBytes
// times 's'. A player id is decoded before it is tagged, so "pl%61yer-2" gets the tag of
// "player-2", while a name stays as it was sent. The query is dropped, and a path outside the
// API's prefix is left alone.
TEST(AccessLogTest, ARouteShowsTagsInPlaceOfPlayerIds) {
    const auto dir = freshServerTempDir("access-route");
    std::string error;
    auto store = openLeaderboardStore((dir / "board.db").string(), StoreOptions{}, error);
    ASSERT_TRUE(store) << error;
    const LeaderboardApi api(*store, "/api/", PublicTags(std::string(kSecretBytes, 's')));
    const struct {
        std::string target;
        std::string route;
    } cases[] = {
        {"/api/leaderboards/Spring/10/player-1?x=1", "/api/leaderboards/Spring/10/" + playerTag("player-1")},
        {"/api/leaderboards/pl%61yer-2/New%20Name", "/api/leaderboards/" + playerTag("player-2") + "/New%20Name"},
        {"/api/leaderboards/", "/api/leaderboards/"},
        {"/healthz", "/healthz"},
        {"/elsewhere/player-1", "/elsewhere/player-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(api.logRoute(c.target), c.route) << c.target;
    // The store goes before its directory does; `api` still refers to it and must not be used from
    // here on.
    store.reset();
    std::filesystem::remove_all(dir);
}

TEST(AccessLogTest, LinesFromManyThreadsStayWholeAndAReopenStartsANewFile) {
    const auto dir = freshServerTempDir("access-lines");
    const auto path = dir / "access.log";
    AccessLog log;
    std::string error;
    ASSERT_TRUE(log.open(path.string(), error)) << error;
    // Lines of over 3000 characters make it likely that two writes running into each other show up
    // as a line that does not parse.
    const std::string longRoute = "/api/" + std::string(3000, 'r');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&log, &longRoute, t] {
            for (int i = 0; i < 100; ++i)
                log.write(AccessRecord{std::chrono::system_clock::now(), "127.0.0.1", "GET", longRoute, 200 + t,
                                       static_cast<std::uint64_t>(i), i});
        });
    for (auto& t : threads) t.join();
    const auto lines = linesOf(path);
    // 8 threads with 100 lines each. The log is still open here, so a line has to be in the file
    // once write() has returned.
    ASSERT_EQ(lines.size(), 800u);
    for (const auto& line : lines) {
        std::string parseError;
        ASSERT_TRUE(JsonRecordReader::parseObject(line, parseError)) << parseError << ": " << line.substr(0, 80);
    }

    // The rename moves the file under the open log. Only reopen() makes the log go back to the
    // path, so the next line has to be alone in a new file and the moved one has to keep its 800.
    std::filesystem::rename(path, dir / "access.log.1");
    log.reopen();
    log.write(AccessRecord{std::chrono::system_clock::now(), "127.0.0.1", "GET", "/healthz", 200, 1, 1});
    ASSERT_EQ(linesOf(path).size(), 1u);
    EXPECT_NE(linesOf(path)[0].find("/healthz"), std::string::npos);
    EXPECT_EQ(linesOf(dir / "access.log.1").size(), 800u);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ot::test
