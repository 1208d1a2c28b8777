// The operator's guide, server/README.md, against the server: its table of
// settings is the server's own, row for row, and its PostgreSQL recipe, run
// as it stands, makes a role two servers run with.

#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "online/leaderboard_records.h"
#include "server/server_test_support.h"
#include "server_options.h"
#include "support/temp_postgres.h"

namespace ot::server {
namespace {

// The whole guide as one string. A file that cannot be opened gives an empty string, so the tests
// fail on missing rows or missing statements.
std::string guide() {
    std::ifstream in(std::string(OVERTAKE_SOURCE_DIR) + "/server/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first three cells of every row of the table under `header`.
std::vector<std::string> tableKeys(const std::string& text, const std::string& header) {
    std::vector<std::string> rows;
    // The header must fill a whole line. The match starts at the newline before it, so the table's
    // text begins one newline, the header and one more newline further on.
    const auto at = text.find("\n" + header + "\n");
    if (at == std::string::npos) return rows;
    std::istringstream lines(text.substr(at + 1 + header.size() + 1));
    std::string line;
    std::getline(lines, line);  // |---|
    while (std::getline(lines, line) && line.starts_with("|")) {
        std::size_t end = 0;
        for (int cells = 0; cells < 3 && end != std::string::npos; ++cells) {
            // Each pass moves to the next cell border, starting past the row's opening bar. "| `a`
            // | `B` | `c` | text |" is cut to "| `a` | `B` | `c`". A row with too few cells
            // reaches npos and is kept whole, so it shows up in the comparison.
            end = line.find(" | ", end + 1);
            while (end != std::string::npos && line[end - 1] == '\\') end = line.find(" | ", end + 1);
        }
        rows.push_back(line.substr(0, end));
    }
    return rows;
}

TEST(ServerGuideTest, TheSettingsTableIsTheServersSettings) {
    std::vector<std::string> want;
    for (const ServerSetting& s : serverSettings()) {
        std::string flag = std::string("--") + s.name + (s.value[0] ? std::string(" ") + s.value : "");
        // A bare bar would end the Markdown cell, so the table writes it as \|. The insert pushes
        // the bar one place on, and the search must resume behind it or it would find the same bar
        // for ever: in "a|b" the bar moves from 1 to 2 and the search goes on from 3.
        for (std::size_t bar = flag.find('|'); bar != std::string::npos; bar = flag.find('|', bar + 2))
            flag.insert(bar, "\\");
        want.push_back("| `" + flag + "` | `" + settingEnv(s) + "` | `" + s.name + "`");
    }
    const std::vector<std::string> rows =
        tableKeys(guide(), "| Flag | Environment | Key | Default and meaning |");
    EXPECT_EQ(rows, want)
        << "server/README.md's settings table should start its rows as above, in this order";
    EXPECT_NE(guide().find(kConfigVariable), std::string::npos);
}

// The SQL block between the recipe's markers, as statements.
std::vector<std::string> recipe(const std::string& text) {
    // Each search starts where the one before it ended, which keeps the block between its markers.
    // All four results need testing: with no opening fence, open + 1 wraps to 0 and a closing
    // fence could still be found from the top.
    const auto marker = text.find("<!-- postgres-recipe");
    const auto open = text.find("```sql\n", marker);
    const auto close = text.find("\n```", open + 1);
    const auto end = text.find("<!-- end of postgres-recipe -->", close);
    if (marker == std::string::npos || open == std::string::npos || close == std::string::npos ||
        end == std::string::npos)
        return {};
    std::vector<std::string> statements;
    // 7 is the length of the opening fence with its newline.
    std::istringstream sql(text.substr(open + 7, close - open - 7));
    // One at a time: CREATE DATABASE runs outside a transaction only.
    for (std::string statement; std::getline(sql, statement, ';');)
        if (statement.find_first_not_of(" \n") != std::string::npos) statements.push_back(statement);
    return statements;
}

// The recipe runs as the superuser, then two servers log in as the role it made and share one
// database and one secret file. A score posted to one and ranked by the other shows that the
// role's rights are enough for both.
TEST(ServerGuideTest, ThePostgresRecipeMakesARoleTwoServersRankWith) {
    const std::vector<std::string> statements = recipe(guide());
    ASSERT_FALSE(statements.empty()) << "no ```sql block between the postgres-recipe markers";
    // Declared ahead of the servers, so it is destroyed after them even when an assertion returns
    // early.
    test::TempPostgres postgres;
    PGconn* superuser = PQconnectdb(postgres.url().c_str());
    ASSERT_EQ(PQstatus(superuser), CONNECTION_OK) << PQerrorMessage(superuser);
    for (const std::string& statement : statements) {
        PGresult* r = PQexec(superuser, statement.c_str());
        // PGRES_COMMAND_OK is the status of a statement that returns no rows, so a SELECT in the
        // recipe would fail here. A failed statement does not stop the loop, and the later ones
        // are still tried.
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << statement << ": " << PQerrorMessage(superuser);
        PQclear(r);
    }
    PQfinish(superuser);

    // The role and the database the recipe makes, over the cluster's socket.
    std::string url = postgres.url("overtake");
    // Everything from the user parameter on is replaced, so the servers connect as the recipe's
    // role and not as the superuser.
    url = url.substr(0, url.find("&user=")) + "&user=overtake";
    const auto dir = test::freshServerTempDir("guide");
    const auto start = [&](const std::string& log) {
        // Port 0 lets the system pick a free port, which waitUntilListening then returns. The
        // rates of 0 switch the limits off, so quick posts from one address are not refused.
        return std::make_unique<test::ServerProcess>(
            std::vector<std::string>{"--insecure-http", "--listen", "127.0.0.1:0", "--db", url,
                                     "--secret-file", (dir / "tags.secret").string(), "--post-rate", "0",
                                     "--query-rate", "0"},
            dir / log);
    };
    auto first = start("first.log");
    const int firstPort = first->waitUntilListening();
    ASSERT_GT(firstPort, 0) << first->log();
    auto second = start("second.log");
    const int secondPort = second->waitUntilListening();
    ASSERT_GT(secondPort, 0) << second->log();

    // Posted through one, ranked by the other.
    const httplib::Headers json = {{"Content-Type", "application/json"}};
    httplib::Client posts("127.0.0.1", firstPort);
    // The scores are posted out of order, so the rank cannot just follow the order of arrival: 9
    // comes first, 7 second and 5 third, which puts guide-c at rank 2.
    for (const auto& [id, score] : {std::pair{"guide-a", 5.0f}, {"guide-b", 9.0f}, {"guide-c", 7.0f}}) {
        const auto answer =
            posts.Post("/api/leaderboards/", json, toJson(PlayerScoreDTO{id, "Runner", "Spring", score}),
                       "application/json");
        // The result is false when no answer came at all, and its status may only be read after
        // this check.
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, 200) << answer->body << "\n" << first->log();
    }
    httplib::Client board("127.0.0.1", secondPort);
    const auto answer = board.Get("/api/leaderboards/Spring/5/guide-c");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    ASSERT_EQ(answer->status, 200) << answer->body;
    GetLeaderboardResponse r;
    std::string error;
    ASSERT_TRUE(fromJson(answer->body, r, error)) << error;
    EXPECT_EQ(r.playerRank, 2);
    ASSERT_EQ(r.leaderboardData.size(), 3u);
    EXPECT_EQ(r.leaderboardData[0].score, 9.0f);
    EXPECT_EQ(r.leaderboardData[1].playerId, "guide-c");
    EXPECT_EQ(r.leaderboardData[2].score, 5.0f);
    // Both server objects go before the folder that holds their logs and secret file.
    first.reset();
    second.reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ot::server
