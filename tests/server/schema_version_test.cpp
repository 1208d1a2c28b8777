// A database written before the schema carried a version opens, takes the
// version and ranks its rows as before; one from a newer server is refused.

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include "leaderboard_store.h"
#include "rank_buckets.h"
#include "server/server_test_support.h"

namespace ot::server {
namespace {

using test::Backend;

// The schema as the server made it before it kept a version, frozen here.
constexpr const char* kOldSqliteSchema = R"sql(
CREATE TABLE leaderboard_rows (player_id TEXT NOT NULL, level_name TEXT NOT NULL, player_name TEXT NOT NULL,
    best REAL NOT NULL, reached_at INTEGER NOT NULL, PRIMARY KEY (player_id, level_name)) WITHOUT ROWID;
CREATE INDEX leaderboard_rows_rank ON leaderboard_rows (level_name, best DESC, reached_at);
CREATE TABLE leaderboard_buckets (level_name TEXT NOT NULL, bucket INTEGER NOT NULL, players INTEGER NOT NULL,
    PRIMARY KEY (level_name, bucket)) WITHOUT ROWID;
CREATE TABLE leaderboard_meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;
INSERT INTO leaderboard_meta (key, value) VALUES ('next_reached', 5);
)sql";
// The same state for PostgreSQL. Here a sequence hands out reached_at, where SQLite kept
// next_reached in leaderboard_meta. Both go on from 5, just past the four old rows, and this
// schema has no leaderboard_meta at all.
constexpr const char* kOldPostgresSchema = R"sql(
CREATE TABLE leaderboard_rows (player_id text NOT NULL, level_name text NOT NULL, player_name text NOT NULL,
    best double precision NOT NULL, reached_at bigint NOT NULL, PRIMARY KEY (player_id, level_name));
CREATE INDEX leaderboard_rows_rank ON leaderboard_rows (level_name, best DESC, reached_at);
CREATE TABLE leaderboard_buckets (level_name text NOT NULL, bucket bigint NOT NULL, players bigint NOT NULL,
    PRIMARY KEY (level_name, bucket));
CREATE SEQUENCE leaderboard_reached START 5;
)sql";

// A smaller reachedAt is an earlier one and decides the order of rows with an equal best.
struct OldRow {
    const char* id;
    const char* name;
    float best;
    int reachedAt;
};
// Two equal bests: the one reached first ranks first.
constexpr OldRow kOldRows[] = {{"p1", "Ann", 12.5f, 1}, {"p2", "Bob", 30.0f, 2}, {"p3", "Cy", 12.5f, 3},
                               {"p4", "Di", 7.25f, 4}};

std::string oldDatabaseScript(Backend backend) {
    // One script makes the tables and fills them, so that runSql can send it in a single call.
    std::string sql = backend == Backend::Sqlite ? kOldSqliteSchema : kOldPostgresSchema;
    for (const OldRow& row : kOldRows) {
        // to_string writes six decimals, e.g. 12.500000. The bests used here are exact in binary
        // and in that form, so equal ones stay equal in the database.
        sql += "INSERT INTO leaderboard_rows VALUES ('" + std::string(row.id) + "', 'Spring', '" + row.name +
               "', " + std::to_string(row.best) + ", " + std::to_string(row.reachedAt) + ");";
        // The bucket counts must agree with the rows, as the server kept both. p1 and p3 have the
        // same best and so the same bucket: the second insert meets the first and raises players
        // to 2.
        sql += "INSERT INTO leaderboard_buckets VALUES ('Spring', " + std::to_string(rankBucket(row.best)) +
               ", 1) ON CONFLICT (level_name, bucket) DO UPDATE SET players = leaderboard_buckets.players + 1;";
    }
    return sql;
}

// Runs `sql` on the database at `location` outside the server.
void runSql(Backend backend, const std::string& location, const std::string& sql) {
    if (backend == Backend::Sqlite) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(location.c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
        // The message is copied before it is freed, and the database is closed before the
        // assertion, which would return from here and leave it open.
        const std::string why = message ? message : "";
        sqlite3_free(message);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK) << why;
    } else {
        PGconn* conn = PQconnectdb(location.c_str());
        // Without a BEGIN in it, PQexec runs the whole string as one transaction and returns the
        // result of the last statement, or the error of the one that failed.
        PGresult* result = PQexec(conn, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        // Copied before PQfinish, since the text belongs to the connection.
        const std::string why = PQerrorMessage(conn);
        PQclear(result);
        PQfinish(conn);
        ASSERT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << why;
    }
}

// SQLite keeps the number in the database file itself, PostgreSQL in a row of leaderboard_meta.
// The UPDATE changes nothing if that row is missing, so the server must have opened the database
// once before.
std::string storedVersionSql(Backend backend, int version) {
    return backend == Backend::Sqlite
               ? "PRAGMA user_version = " + std::to_string(version)
               : "UPDATE leaderboard_meta SET value = " + std::to_string(version) + " WHERE key = 'schema_version'";
}

class SchemaVersionTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        dir_ = test::freshServerTempDir("schema");
        location_ = test::freshStoreLocation(GetParam(), dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::unique_ptr<LeaderboardStore> open(std::string& error) {
        return openLeaderboardStore(location_, StoreOptions{}, error);
    }

    std::filesystem::path dir_;
    std::string location_;
};

TEST_P(SchemaVersionTest, ADatabaseFromBeforeTheVersionOpensAndRanksItsRowsAsBefore) {
    // An ASSERT inside runSql only leaves runSql, so the test has to stop itself when the script
    // failed.
    ASSERT_NO_FATAL_FAILURE(runSql(GetParam(), location_, oldDatabaseScript(GetParam())));
    // The first opening meets the old schema, the second a database that already has its version.
    // The store is closed at the end of each round, and both rounds must show the same board.
    for (int opening = 0; opening < 2; ++opening) {
        std::string error;
        auto store = open(error);
        ASSERT_TRUE(store) << error;
        // A post after the move reaches its best after every old row.
        if (opening == 0) {
            // Posted only once, with the same best as p1 and p3. It comes after both only if its
            // reached_at goes on from the old counter; a counter begun again at 1 would not put it
            // behind p3.
            ASSERT_TRUE(store->post({"p5", "Ed", "Spring", 12.5f}).ok());
        }
        GetLeaderboardResponse board;
        ASSERT_TRUE(store->leaderboard("Spring", 10, "p3", board).ok());
        std::vector<std::string> order;
        for (const auto& row : board.leaderboardData) order.push_back(row.playerId + "/" + row.playerName);
        EXPECT_EQ(order, (std::vector<std::string>{"p2/Bob", "p1/Ann", "p3/Cy", "p5/Ed", "p4/Di"}));
        // p3 stands third in the list but ranks 2: only Bob has a better score, and equal scores
        // share a rank.
        EXPECT_EQ(board.playerRank, 2);
        ASSERT_EQ(board.playerData.size(), 1u);
        EXPECT_FLOAT_EQ(board.playerData[0].score, 12.5f);
    }
}

TEST_P(SchemaVersionTest, ADatabaseFromANewerServerIsRefusedAndLeftAsItWas) {
    {
        // The server makes the current schema here, version included. The store is closed at the
        // end of this block, before runSql changes the version from outside.
        std::string error;
        ASSERT_TRUE(open(error)) << error;
    }
    ASSERT_NO_FATAL_FAILURE(runSql(GetParam(), location_, storedVersionSql(GetParam(), 1000)));
    std::string error;
    EXPECT_FALSE(open(error));
    EXPECT_NE(error.find("schema version 1000, newer than this server knows"), std::string::npos) << error;
    // Refused again, so nothing was written over the version.
    error.clear();
    EXPECT_FALSE(open(error));
    EXPECT_NE(error.find("schema version 1000"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Backends, SchemaVersionTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         test::backendName);

}  // namespace
}  // namespace ot::server
