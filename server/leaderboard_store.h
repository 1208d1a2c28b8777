#pragma once
// Where the leaderboard server keeps its rows: one storage interface with a
// SQLite and a PostgreSQL implementation behind it. No database header is
// seen here, so the routing and the tests stay free of them.
//
// Rows and ranks (the same on every backend):
// - a player has one row per location, keyed by (playerId, levelName),
//   holding the best distance ever posted there (km);
// - a post of a smaller or equal distance keeps the best; the row's name is
//   always the one of the latest post or rename;
// - the moment a row reached its current best orders equal bests: the first
//   to reach a distance is listed first;
// - rank = 1 + the number of rows on the location with a strictly greater
//   best, so equal bests share a rank.
//
// Every operation is safe to call from many threads at once. An operation
// that returns success has been committed durably; a failure means the
// database could not be reached, refused, or did not answer within the
// deadline (the server answers 503 and the next call tries again,
// reconnecting as needed). A failed write may still have been stored when
// its commit was under way as the deadline passed, but it is never
// reported as a success.
// Inputs are trusted here: the routing has checked them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "online/leaderboard_records.h"

namespace ot::server {

// Success, or the reason the database failed (for the server's log, not for
// clients).
struct StoreStatus {
    std::string error;
    // The failure is a deadline that passed (no answer in time, a lock held
    // too long) rather than a refusal or a broken connection.
    bool timedOut = false;

    [[nodiscard]] bool ok() const { return error.empty(); }
    static StoreStatus failed(std::string why, bool timedOut = false) {
        return StoreStatus{why.empty() ? "unknown failure" : std::move(why), timedOut};
    }
};

// How many rows one location holds.
struct LocationRows {
    std::string levelName;
    std::int64_t rows = 0;
};

struct StoreOptions {
    // Connections that serve reads at once (SQLite) or the PostgreSQL pool
    // size; requests beyond it wait for a free one.
    int connections = 8;
    // How long a SQLite statement waits for a lock held by another process
    // before the request fails.
    int busyTimeoutMs = 5000;
    // How long one PostgreSQL operation may take in all (waiting for a free
    // connection, connecting, every statement and the commit) before it
    // fails and its connection is dropped; ping() has the shorter of this
    // and pingTimeoutMs.
    int timeoutMs = 3000;
    int pingTimeoutMs = 800;
};

class LeaderboardStore {
public:
    virtual ~LeaderboardStore() = default;

    // A line for the startup log: which backend and where (never a password).
    [[nodiscard]] virtual std::string describe() const = 0;

    // Stores one posted distance for (playerId, levelName) under the rules
    // above.
    virtual StoreStatus post(const PlayerScoreDTO& score) = 0;
    // Renames the player on every location it has a row on; a player with no
    // row is not an error (nothing changes).
    virtual StoreStatus rename(const std::string& playerId, const std::string& playerName) = 0;
    // The top `limit` rows of `levelName` in rank order, `playerId`'s own row
    // (or none) and its rank (0 without a row), read from one consistent
    // snapshot. `limit` is already clamped by the caller.
    virtual StoreStatus leaderboard(const std::string& levelName, int limit, const std::string& playerId,
                                    GetLeaderboardResponse& out) = 0;
    // Whether the database answers a query now.
    virtual StoreStatus ping() = 0;
    // The rows of every location that has any, from the per-location
    // counts the ranks use (cheap: no walk over the rows); within the
    // shorter deadline of ping().
    virtual StoreStatus locationRows(std::vector<LocationRows>& out) = 0;
    // Loads rows in one transaction, as new rows that reach their best in
    // the given order (for benchmarks and tests: every (playerId, levelName)
    // must be new to the store).
    virtual StoreStatus bulkLoad(const std::vector<PlayerScoreDTO>& rows) = 0;
};

// Whether `location` names a PostgreSQL database (postgresql:// or
// postgres://) rather than a SQLite file.
[[nodiscard]] bool isPostgresLocation(const std::string& location);

// Opens (and on first use creates) the store at `location`: a SQLite file
// path or a PostgreSQL URL. Returns null with `error` filled when the store
// cannot be used (missing folder, not a database, refused connection, ...).
[[nodiscard]] std::unique_ptr<LeaderboardStore> openLeaderboardStore(const std::string& location,
                                                                     const StoreOptions& options, std::string& error);

}  // namespace ot::server
