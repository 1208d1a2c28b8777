/*
 * Gives each server test a temporary folder of its own and an empty store, while one PostgreSQL
 * cluster serves the whole program. The cluster sits in a function-local slot that sharedPostgres
 * fills on first use and a global GoogleTest environment empties after the last test.
 */
#include "server/server_test_support.h"

#include <unistd.h>

#include <atomic>
#include <memory>

namespace ot::test {

namespace {

std::unique_ptr<TempPostgres>& clusterSlot() {
    static std::unique_ptr<TempPostgres> cluster;
    return cluster;
}

class PostgresEnvironment : public ::testing::Environment {
public:
    void TearDown() override { clusterSlot().reset(); }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PostgresEnvironment);

}  // namespace

std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

std::filesystem::path freshServerTempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for calls within one program.
    std::string name = tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("-") + info->name();
    // Parameterized test names contain slashes, which would turn into nested folders.
    for (char& c : name)
        if (c == '/') c = '_';
    const auto dir = std::filesystem::temp_directory_path() / "overtake-tests" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TempPostgres& sharedPostgres() {
    if (!clusterSlot()) clusterSlot() = std::make_unique<TempPostgres>();
    return *clusterSlot();
}

std::string freshStoreLocation(Backend backend, const std::filesystem::path& dir) {
    if (backend == Backend::Sqlite) return (dir / "leaderboard.db").string();
    return sharedPostgres().createDatabase();
}

}  // namespace ot::test
