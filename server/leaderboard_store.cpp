/*
 * Picks the storage backend from the location text: a PostgreSQL URL goes to one opener, anything
 * else that is not empty is taken as a SQLite path.
 */
#include "leaderboard_store.h"

#include "postgres_store.h"
#include "sqlite_store.h"

namespace ot::server {

bool isPostgresLocation(const std::string& location) {
    // rfind with position 0 matches only at the start.
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<LeaderboardStore> openLeaderboardStore(const std::string& location, const StoreOptions& options,
                                                       std::string& error) {
    if (location.empty()) {
        error = "no database given";
        return nullptr;
    }
    if (isPostgresLocation(location)) return openPostgresStore(location, options, error);
    return openSqliteStore(location, options, error);
}

}  // namespace ot::server
