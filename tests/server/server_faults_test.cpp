// The leaderboard server under faults, in short runs: a database that goes
// away and comes back, one that hangs, a full disk, slow clients and 200
// clients at once.
// tools/server-faults runs the same scenarios for longer and prints them.

#include "server/faults/server_faults.h"

#include <gtest/gtest.h>

#include <iostream>

#include "server/server_test_support.h"

namespace ot::test {
namespace {

void expectPassed(const FaultReport& report) {
    std::cout << report.text();
    if (!report.skipped.empty()) GTEST_SKIP() << report.skipped;
    EXPECT_TRUE(report.passed()) << report.text();
}

class ServerFaultsTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = freshServerTempDir("faults"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::filesystem::path dir_;
};

TEST_F(ServerFaultsTest, PostgresStoppedMidStreamGives503AndTheSameServerRecovers) {
    expectPassed(postgresRestart(dir_, sharedPostgres(), 8, 1.0));
}

TEST_F(ServerFaultsTest, PostgresHungGives503WithinTheDeadlineAndTheSameServerRecovers) {
    expectPassed(postgresHung(dir_, sharedPostgres(), 8, 3.0));
}

// On 2 MB the write-ahead log holds much of the disk when it fills; on
// 16 MB the rows and the log share it.
TEST_F(ServerFaultsTest, AFullDiskUnderSqliteGives503AndPostsResumeOnceThereIsSpace) {
    for (const int megabytes : {2, 16}) expectPassed(sqliteFullDisk(dir_, megabytes));
}

// More slow connections than the server's 16 steady threads, for longer
// than its 5 s read time-out.
TEST_F(ServerFaultsTest, SlowClientsHoldingConnectionsDoNotKeepOthersWaiting) {
    expectPassed(slowClients(dir_, 48, 7.0));
}

class ConcurrentClientsTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ConcurrentClientsTest, TwoHundredClientsAtOnceGetCorrectAnswers) {
    const auto dir = freshServerTempDir("concurrent");
    const std::string name = GetParam() == Backend::Sqlite ? "SQLite" : "PostgreSQL";
    expectPassed(concurrentClients(dir, freshStoreLocation(GetParam(), dir), name, 200, 3.0));
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrentClientsTest,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace ot::test
