#pragma once
// Shared by the leaderboard server's tests: the two backends every store
// test runs on, a fresh store location per test, and (from support/) the
// server executable run as a real process.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/server_process.h"
#include "support/temp_postgres.h"

namespace ot::test {

enum class Backend { Sqlite, Postgres };

std::string backendName(const ::testing::TestParamInfo<Backend>& info);

// A new empty folder under the system's temporary folder, named after the
// running test.
std::filesystem::path freshServerTempDir(const std::string& tag);

// This test program's PostgreSQL cluster, started on first use and stopped
// after the last test.
TempPostgres& sharedPostgres();

// Where a fresh, empty store lives: a SQLite file in `dir`, or a new
// database on the shared cluster.
std::string freshStoreLocation(Backend backend, const std::filesystem::path& dir);

}  // namespace ot::test
