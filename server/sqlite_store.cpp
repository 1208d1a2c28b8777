#include "sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "rank_buckets.h"

namespace ot::server {

namespace {

// The schema's history, oldest first: entry N takes a database from version
// N to N + 1. The version a database is at is kept in its header
// (PRAGMA user_version); the first entry is the schema as it was before the
// version was kept, so a database of that time has version 0 stored and is
// told apart from a new file by its tables.
constexpr const char* kMigrations[] = {
    R"sql(
CREATE TABLE IF NOT EXISTS leaderboard_rows (
    player_id   TEXT    NOT NULL,
    level_name  TEXT    NOT NULL,
    player_name TEXT    NOT NULL,
    best        REAL    NOT NULL,
    reached_at  INTEGER NOT NULL,
    PRIMARY KEY (player_id, level_name)
) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS leaderboard_rows_rank ON leaderboard_rows (level_name, best DESC, reached_at);
CREATE TABLE IF NOT EXISTS leaderboard_buckets (
    level_name TEXT    NOT NULL,
    bucket     INTEGER NOT NULL,
    players    INTEGER NOT NULL,
    PRIMARY KEY (level_name, bucket)
) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS leaderboard_meta (
    key   TEXT PRIMARY KEY,
    value INTEGER NOT NULL
) WITHOUT ROWID;
INSERT OR IGNORE INTO leaderboard_meta (key, value) VALUES ('next_reached', 1);
)sql",
    // Bands of buckets (the 6 is kBandShift), counted from the buckets.
    R"sql(
CREATE TABLE leaderboard_bands (
    level_name TEXT    NOT NULL,
    band       INTEGER NOT NULL,
    players    INTEGER NOT NULL,
    PRIMARY KEY (level_name, band)
) WITHOUT ROWID;
INSERT INTO leaderboard_bands (level_name, band, players)
    SELECT level_name, bucket >> 6, SUM(players) FROM leaderboard_buckets GROUP BY level_name, bucket >> 6;
)sql",
};
static_assert(kBandShift == 6, "a new shift needs a migration that counts the bands again");
constexpr int kSchemaVersion = static_cast<int>(std::size(kMigrations));
constexpr const char* kHasTables =
    "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = 'leaderboard_meta'";

constexpr const char* kSelectBest =
    "SELECT best FROM leaderboard_rows WHERE player_id = ?1 AND level_name = ?2";
constexpr const char* kInsertRow =
    "INSERT INTO leaderboard_rows (player_id, level_name, player_name, best, reached_at) VALUES (?1, ?2, ?3, "
    "?4, ?5)";
constexpr const char* kUpdateBest =
    "UPDATE leaderboard_rows SET player_name = ?3, best = ?4, reached_at = ?5 WHERE player_id = ?1 AND "
    "level_name = ?2";
constexpr const char* kUpdateName =
    "UPDATE leaderboard_rows SET player_name = ?3 WHERE player_id = ?1 AND level_name = ?2 AND player_name "
    "<> ?3";
constexpr const char* kRename =
    "UPDATE leaderboard_rows SET player_name = ?2 WHERE player_id = ?1 AND player_name <> ?2";
constexpr const char* kAddToBucket =
    "INSERT INTO leaderboard_buckets (level_name, bucket, players) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (level_name, bucket) DO UPDATE SET players = players + excluded.players";
constexpr const char* kAddToBand =
    "INSERT INTO leaderboard_bands (level_name, band, players) VALUES (?1, ?2, ?3) "
    "ON CONFLICT (level_name, band) DO UPDATE SET players = players + excluded.players";
constexpr const char* kReadCounter = "SELECT value FROM leaderboard_meta WHERE key = 'next_reached'";
constexpr const char* kWriteCounter = "UPDATE leaderboard_meta SET value = ?1 WHERE key = 'next_reached'";
constexpr const char* kTop =
    "SELECT player_id, player_name, best FROM leaderboard_rows WHERE level_name = ?1 "
    "ORDER BY best DESC, reached_at ASC LIMIT ?2";
constexpr const char* kOwnRow =
    "SELECT player_name, best FROM leaderboard_rows WHERE player_id = ?1 AND level_name = ?2";
constexpr const char* kRank =
    "SELECT 1 + (SELECT COALESCE(SUM(players), 0) FROM leaderboard_bands WHERE level_name = ?1 AND band > ?2)"
    "         + (SELECT COALESCE(SUM(players), 0) FROM leaderboard_buckets WHERE level_name = ?1 AND bucket "
    "> ?3 AND bucket < ?4)"
    "         + (SELECT COUNT(*) FROM leaderboard_rows WHERE level_name = ?1 AND best > ?5 AND best < ?6)";
// The writer's settings. A commit writes its pages to the log without
// waiting for the disk: the store flushes the log itself before it answers
// the writes of the commit (see flushLog), while the next commit is under
// way. A checkpoint still flushes the log before it takes pages from it, and
// the file after. The automatic checkpoint folds the log into the file once it holds 256 pages
// (1 MB; SQLite's own default is a thousand, 4 MB): a log of 4 MB can fill a
// small disk alone, and then the file has no room left to take its pages in.
constexpr const char* kWriterSettings = "PRAGMA synchronous = NORMAL; PRAGMA wal_autocheckpoint = 256";
constexpr const char* kPing = "SELECT value FROM leaderboard_meta WHERE key = 'next_reached'";
constexpr const char* kLocationRows =
    "SELECT level_name, SUM(players) FROM leaderboard_buckets GROUP BY level_name HAVING SUM(players) > 0 "
    "ORDER BY level_name";

// Flushes the folder of `path`, so that the names of the files made in it
// (the log: its flushes are the store's own) last through a power cut.
bool syncFolderOf(const std::string& path, std::string& error) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool ok = dir >= 0 && ::fsync(dir) == 0;
    if (!ok) error = "cannot flush the folder " + folder + ": " + std::strerror(errno);
    if (dir >= 0) ::close(dir);
    return ok;
}

// Puts on the disk everything committed to the write-ahead log of the
// database at `path` so far.
StoreStatus flushLog(const std::string& path) {
    const std::string log = path + "-wal";
    const int fd = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fdatasync(fd) == 0;
    const std::string why = ok ? std::string() : std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return ok ? StoreStatus{} : StoreStatus::failed("cannot flush " + log + ": " + why);
}

// One connection and its prepared statements; used by one thread at a time.
class Connection {
public:
    ~Connection() {
        // Statements go first: sqlite3_close_v2 keeps the database open for as long as one of them
        // is left.
        for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
        if (db_) sqlite3_close_v2(db_);
    }

    // Opens `path`; null with `error` filled on failure.
    static std::unique_ptr<Connection> open(const std::string& path, bool writer, int busyTimeoutMs,
                                            std::string& error) {
        auto connection = std::unique_ptr<Connection>(new Connection);
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (writer ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(path.c_str(), &connection->db_, flags, nullptr) != SQLITE_OK) {
            error = connection->db_ ? sqlite3_errmsg(connection->db_) : "out of memory";
            return nullptr;
        }
        sqlite3_extended_result_codes(connection->db_, 1);
        sqlite3_busy_timeout(connection->db_, busyTimeoutMs);
        // journal_mode reads the file header, so a file that is no database
        // fails here rather than on the first request.
        std::string mode;
        if (!connection->queryText("PRAGMA journal_mode = WAL", mode) ||
            !connection->exec(writer ? kWriterSettings : "PRAGMA query_only = 1")) {
            error = connection->lastError_;
            return nullptr;
        }
        if (mode != "wal") {
            error = "the database refuses write-ahead logging (journal mode " + mode + ")";
            return nullptr;
        }
        if (writer && (!connection->migrate(error) || !syncFolderOf(path, error))) return nullptr;
        return connection;
    }

    // Brings the schema up to this server's version in one transaction;
    // refuses a database that a newer server has moved past it.
    bool migrate(std::string& error) {
        if (!exec("BEGIN IMMEDIATE")) {
            error = lastError_;
            return false;
        }
        std::string stored;
        std::string tables;
        bool ok = queryText("PRAGMA user_version", stored) && queryText(kHasTables, tables);
        int version = ok ? std::stoi(stored) : 0;
        if (ok && version == 0 && tables != "0") version = 1;
        if (ok && version > kSchemaVersion) {
            exec("ROLLBACK");
            error = "the database has schema version " + std::to_string(version) +
                    ", newer than this server knows (" + std::to_string(kSchemaVersion) +
                    "); run the newer server that wrote it";
            return false;
        }
        for (int v = version; ok && v < kSchemaVersion; ++v) ok = exec(kMigrations[v]);
        const std::string setVersion = "PRAGMA user_version = " + std::to_string(kSchemaVersion);
        if (ok && exec(setVersion.c_str()) && exec("COMMIT")) return true;
        error = lastError_;
        exec("ROLLBACK");
        return false;
    }

    bool exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        noteFailure(message ? message : sqlite3_errmsg(db_));
        sqlite3_free(message);
        return false;
    }

    // The cached statement for `sql`, reset and ready to bind; null on failure.
    sqlite3_stmt* statement(const char* sql) {
        // The key is the pointer, not the text, so `sql` must be a literal or constant that lives
        // as long as the connection. A buffer reused for another query would find the old
        // statement.
        auto it = statements_.find(sql);
        if (it == statements_.end()) {
            sqlite3_stmt* statement = nullptr;
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) !=
                SQLITE_OK) {
                noteFailure(sqlite3_errmsg(db_));
                return nullptr;
            }
            it = statements_.emplace(sql, statement).first;
        }
        // Clears what the last use left, so a parameter that is not bound this time is NULL and
        // not an old value.
        sqlite3_reset(it->second);
        sqlite3_clear_bindings(it->second);
        return it->second;
    }

    // Steps a statement; SQLITE_ROW or SQLITE_DONE, anything else is noted
    // as the failure.
    int step(sqlite3_stmt* statement) {
        const int rc = sqlite3_step(statement);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) noteFailure(sqlite3_errmsg(db_));
        return rc;
    }

    // Whether the connection should be dropped: any failure but a lock that
    // another process holds for too long.
    [[nodiscard]] bool broken() const { return broken_; }
    // The last failure, as the store reports it: a lock held past the busy
    // time-out is a deadline that passed.
    [[nodiscard]] StoreStatus failure() const { return StoreStatus::failed(lastError_, locked_); }

    void noteFailure(const std::string& message) {
        lastError_ = message.empty() ? "unknown SQLite failure" : message;
        const int code = sqlite3_errcode(db_) & 0xff;
        locked_ = code == SQLITE_BUSY || code == SQLITE_LOCKED;
        if (!locked_) broken_ = true;
        if (code == SQLITE_FULL) full_ = true;
    }
    // Whether a write failed because the disk is full.
    [[nodiscard]] bool full() const { return full_; }

    // Folds the whole write-ahead log into the database file and cuts the
    // log to nothing. False when it could not finish: a reader still reads
    // from the log, or the file has no room yet for the log's pages. The log
    // then stays as it was and can be folded in later.
    bool truncateLog() {
        return sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
               SQLITE_OK;
    }

private:
    Connection() = default;

    bool queryText(const char* sql, std::string& out) {
        sqlite3_stmt* s = statement(sql);
        if (!s) return false;
        const int rc = step(s);
        // Copied before the reset, which ends the life of SQLite's text pointer. Without a row
        // `out` stays as it was.
        if (rc == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_reset(s);
        return rc == SQLITE_ROW || rc == SQLITE_DONE;
    }

    sqlite3* db_ = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> statements_;
    std::string lastError_;
    bool broken_ = false;
    bool locked_ = false;
    bool full_ = false;
};

void bindText(sqlite3_stmt* s, int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may go away before the statement
    // is stepped.
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// A statement run to completion (no rows wanted).
bool run(Connection& c, sqlite3_stmt* s) {
    if (!s) return false;
    const int rc = c.step(s);
    // A statement left in the middle of its rows would keep its read transaction open, so it is
    // reset whether it succeeded or not.
    sqlite3_reset(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// Adds `players` to the count of a bucket (kAddToBucket) or a band (kAddToBand).
bool addToCount(Connection& c, const char* sql, const std::string& levelName, std::int64_t key,
                std::int64_t players) {
    sqlite3_stmt* s = c.statement(sql);
    if (!s) return false;
    bindText(s, 1, levelName);
    sqlite3_bind_int64(s, 2, key);
    sqlite3_bind_int64(s, 3, players);
    return run(c, s);
}

// A row's best moved from `old` (none when the row is new) to `best`.
bool moveCounts(Connection& c, const std::string& levelName, const double* old, double best) {
    return server::moveCounts(old, best, [&](bool band, std::int64_t key, std::int64_t players) {
        return addToCount(c, band ? kAddToBand : kAddToBucket, levelName, key, players);
    });
}

// The write half of the rules: best kept, name from the latest post, the
// reaching moment only moves when the best does.
bool applyPost(Connection& c, const PlayerScoreDTO& score, std::int64_t& nextReached) {
    sqlite3_stmt* select = c.statement(kSelectBest);
    if (!select) return false;
    bindText(select, 1, score.playerId);
    bindText(select, 2, score.levelName);
    const int rc = c.step(select);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) return false;
    const bool exists = rc == SQLITE_ROW;
    const double old = exists ? sqlite3_column_double(select, 0) : 0.0;
    sqlite3_reset(select);

    const double best = score.score;
    const bool better = !exists || best > old;
    sqlite3_stmt* write = c.statement(!exists ? kInsertRow : better ? kUpdateBest : kUpdateName);
    if (!write) return false;
    bindText(write, 1, score.playerId);
    bindText(write, 2, score.levelName);
    bindText(write, 3, score.playerName);
    if (better) {
        sqlite3_bind_double(write, 4, best);
        sqlite3_bind_int64(write, 5, nextReached++);
    }
    if (!run(c, write)) return false;
    return !better || moveCounts(c, score.levelName, exists ? &old : nullptr, best);
}

bool applyRename(Connection& c, const std::string& playerId, const std::string& playerName) {
    sqlite3_stmt* s = c.statement(kRename);
    if (!s) return false;
    bindText(s, 1, playerId);
    bindText(s, 2, playerName);
    return run(c, s);
}

bool applyBulkLoad(Connection& c, const std::vector<PlayerScoreDTO>& rows, std::int64_t& nextReached) {
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> buckets;
    std::map<std::pair<std::string, std::int64_t>, std::int64_t> bands;
    for (const PlayerScoreDTO& row : rows) {
        sqlite3_stmt* s = c.statement(kInsertRow);
        if (!s) return false;
        bindText(s, 1, row.playerId);
        bindText(s, 2, row.levelName);
        bindText(s, 3, row.playerName);
        sqlite3_bind_double(s, 4, row.score);
        sqlite3_bind_int64(s, 5, nextReached++);
        if (!run(c, s)) return false;
        ++buckets[{row.levelName, rankBucket(row.score)}];
        ++bands[{row.levelName, bandOf(rankBucket(row.score))}];
    }
    for (const auto& [key, players] : buckets)
        if (!addToCount(c, kAddToBucket, key.first, key.second, players)) return false;
    for (const auto& [key, players] : bands)
        if (!addToCount(c, kAddToBand, key.first, key.second, players)) return false;
    return true;
}

// Expects the best in the column right after the name: kTop has them at 1 and 2, kOwnRow at 0 and
// 1.
GetLeaderboardDTO rowFrom(sqlite3_stmt* s, int nameColumn, const std::string& playerId,
                          const std::string& level) {
    GetLeaderboardDTO row;
    row.playerId = playerId;
    row.playerName = reinterpret_cast<const char*>(sqlite3_column_text(s, nameColumn));
    row.levelName = level;
    row.score = static_cast<float>(sqlite3_column_double(s, nameColumn + 1));
    return row;
}

bool readLeaderboard(Connection& c, const std::string& levelName, int limit, const std::string& playerId,
                     GetLeaderboardResponse& out) {
    sqlite3_stmt* top = c.statement(kTop);
    if (!top) return false;
    bindText(top, 1, levelName);
    sqlite3_bind_int(top, 2, limit);
    int rc = SQLITE_ROW;
    while ((rc = c.step(top)) == SQLITE_ROW) {
        const std::string id = reinterpret_cast<const char*>(sqlite3_column_text(top, 0));
        out.leaderboardData.push_back(rowFrom(top, 1, id, levelName));
    }
    sqlite3_reset(top);
    if (rc != SQLITE_DONE) return false;

    sqlite3_stmt* own = c.statement(kOwnRow);
    if (!own) return false;
    bindText(own, 1, playerId);
    bindText(own, 2, levelName);
    rc = c.step(own);
    if (rc == SQLITE_ROW) out.playerData.push_back(rowFrom(own, 0, playerId, levelName));
    sqlite3_reset(own);
    if (rc != SQLITE_ROW) return rc == SQLITE_DONE;

    const double best = out.playerData[0].score;
    sqlite3_stmt* rank = c.statement(kRank);
    if (!rank) return false;
    const std::int64_t bucket = rankBucket(best);
    bindText(rank, 1, levelName);
    sqlite3_bind_int64(rank, 2, bandOf(bucket));
    sqlite3_bind_int64(rank, 3, bucket);
    sqlite3_bind_int64(rank, 4, bandCeiling(bandOf(bucket)));
    sqlite3_bind_double(rank, 5, best);
    sqlite3_bind_double(rank, 6, bucketCeiling(bucket));
    rc = c.step(rank);
    if (rc == SQLITE_ROW) out.playerRank = static_cast<std::int32_t>(sqlite3_column_int64(rank, 0));
    sqlite3_reset(rank);
    return rc == SQLITE_ROW;
}

class SqliteStore final : public LeaderboardStore {
public:
    SqliteStore(std::string path, const StoreOptions& options, std::unique_ptr<Connection> writer)
        : path_(std::move(path)), options_(options), writer_(std::move(writer)) {
        writerThread_ = std::thread([this] { writerLoop(); });
        flushThread_ = std::thread([this] { flushLoop(); });
    }

    ~SqliteStore() override {
        {
            std::lock_guard lock(queueMutex_);
            stopping_ = true;
        }
        queueReady_.notify_all();
        writerThread_.join();
        flushThread_.join();
        std::lock_guard lock(readersMutex_);
        idleReaders_.clear();
        writer_.reset();  // the last connection out checkpoints the log into the file
    }

    std::string describe() const override { return "SQLite file " + path_; }

    StoreStatus post(const PlayerScoreDTO& score) override {
        return write([&score](Connection& c, std::int64_t& next) { return applyPost(c, score, next); });
    }

    StoreStatus rename(const std::string& playerId, const std::string& playerName) override {
        return write([&](Connection& c, std::int64_t&) { return applyRename(c, playerId, playerName); });
    }

    StoreStatus bulkLoad(const std::vector<PlayerScoreDTO>& rows) override {
        // Capturing by reference is enough, since write() does not return before the job is done,
        // and it saves a copy of all rows.
        return write([&rows](Connection& c, std::int64_t& next) { return applyBulkLoad(c, rows, next); });
    }

    StoreStatus leaderboard(const std::string& levelName, int limit, const std::string& playerId,
                            GetLeaderboardResponse& out) override {
        return read([&](Connection& c) {
            // Filled apart from `out`, so a query that fails halfway leaves the caller's object as
            // it was.
            GetLeaderboardResponse response;
            if (!readLeaderboard(c, levelName, limit, playerId, response)) return false;
            out = std::move(response);
            return true;
        });
    }

    StoreStatus ping() override {
        return read([](Connection& c) { return run(c, c.statement(kPing)); });
    }

    StoreStatus locationRows(std::vector<LocationRows>& out) override {
        return read([&](Connection& c) {
            sqlite3_stmt* s = c.statement(kLocationRows);
            if (!s) return false;
            std::vector<LocationRows> rows;
            int rc = SQLITE_ROW;
            while ((rc = c.step(s)) == SQLITE_ROW)
                rows.push_back({reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), sqlite3_column_int64(s, 1)});
            sqlite3_reset(s);
            if (rc != SQLITE_DONE) return false;
            out = std::move(rows);
            return true;
        });
    }

private:
    // A write's step refers to the caller's data: write() waits until it ran.
    using WriteStep = std::function<bool(Connection&, std::int64_t& nextReached)>;
    struct WriteJob {
        WriteStep apply;
        std::promise<StoreStatus> done;
    };

    // The job lives on this stack frame and the queue holds just a pointer to it. That works
    // because get() blocks until commitBatch sets the promise; a job taken from the queue without
    // an answer would hang its caller.
    StoreStatus write(WriteStep step) {
        WriteJob job{std::move(step), {}};
        std::future<StoreStatus> done = job.done.get_future();
        {
            std::lock_guard lock(queueMutex_);
            if (stopping_) return StoreStatus::failed("the store is closing");
            queue_.push_back(&job);
        }
        queueReady_.notify_one();
        return done.get();
    }

    void writerLoop() {
        std::unique_lock lock(queueMutex_);
        while (true) {
            queueReady_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) break;  // stopping, and every write that came in is committed
            std::vector<WriteJob*> batch(queue_.begin(), queue_.end());
            queue_.clear();
            lock.unlock();
            commitBatch(batch);
            lock.lock();
        }
        lock.unlock();
        {
            std::lock_guard flushLock(flushMutex_);
            flushStopping_ = true;
        }
        flushReady_.notify_one();
    }

    // One transaction for every waiting write: all are committed or none.
    // A committed batch waits for the next flush of the log; a failed one
    // is answered at once.
    void commitBatch(const std::vector<WriteJob*>& batch) {
        const StoreStatus status = applyBatch(batch);
        if (status.ok()) {
            {
                std::lock_guard lock(flushMutex_);
                unflushed_.insert(unflushed_.end(), batch.begin(), batch.end());
            }
            flushReady_.notify_one();
            return;
        }
        if (writer_ && writer_->full()) shrinkLog_ = true;
        if (writer_ && writer_->broken()) writer_.reset();
        for (WriteJob* job : batch) job->done.set_value(status);
    }

    // Flushes the log for every write committed since the last flush, and
    // answers them: one flush of the disk for every commit that came in
    // while the last flush ran. Reads may see a committed write a moment
    // before it is answered; it is never answered before it is on the disk.
    void flushLoop() {
        std::unique_lock lock(flushMutex_);
        while (true) {
            flushReady_.wait(lock, [&] { return flushStopping_ || !unflushed_.empty(); });
            if (unflushed_.empty()) return;
            std::vector<WriteJob*> committed;
            committed.swap(unflushed_);
            lock.unlock();
            const StoreStatus status = flushLog(path_);
            for (WriteJob* job : committed) job->done.set_value(status);
            lock.lock();
        }
    }

    StoreStatus applyBatch(const std::vector<WriteJob*>& batch) {
        if (!writer_) {
            std::string error;
            writer_ = Connection::open(path_, true, options_.busyTimeoutMs, error);
            if (!writer_) return StoreStatus::failed(error);
        }
        Connection& c = *writer_;
        // The log file only shrinks at a checkpoint that cuts it back. After
        // the disk was full it may hold much of the space, and its pages can
        // only go into the file while there is room: so every batch first
        // tries to fold the log in and cut it back, until that is done (a try
        // that cannot finish yet, with a reader in the log or no room for the
        // pages, leaves it to the next).
        if (shrinkLog_ && c.truncateLog()) shrinkLog_ = false;
        if (!c.exec("BEGIN IMMEDIATE")) return c.failure();
        std::int64_t nextReached = 0;
        sqlite3_stmt* counter = c.statement(kReadCounter);
        bool ok = counter && c.step(counter) == SQLITE_ROW;
        if (ok) nextReached = sqlite3_column_int64(counter, 0);
        if (counter) sqlite3_reset(counter);
        for (std::size_t i = 0; ok && i < batch.size(); ++i) ok = batch[i]->apply(c, nextReached);
        if (ok) {
            sqlite3_stmt* save = c.statement(kWriteCounter);
            ok = save && (sqlite3_bind_int64(save, 1, nextReached), run(c, save));
        }
        if (ok && c.exec("COMMIT")) return {};
        const StoreStatus failure = c.failure();
        c.exec("ROLLBACK");
        return failure;
    }

    // Runs `query` in a read transaction on a pooled read connection.
    template <class Query>
    StoreStatus read(Query&& query) {
        std::string error;
        std::unique_ptr<Connection> c = checkoutReader(error);
        if (!c) return StoreStatus::failed(error);
        bool ok = c->exec("BEGIN") && query(*c);
        ok = c->exec(ok ? "COMMIT" : "ROLLBACK") && ok;
        const StoreStatus status = ok ? StoreStatus{} : c->failure();
        returnReader(std::move(c));
        return status;
    }

    // Hands out an idle reader, opens a new one while fewer than options_.connections exist, or
    // waits for one to come back. `connections` must be at least 1, or the wait would not end.
    std::unique_ptr<Connection> checkoutReader(std::string& error) {
        {
            std::unique_lock lock(readersMutex_);
            readerFree_.wait(lock,
                             [&] { return !idleReaders_.empty() || openReaders_ < options_.connections; });
            if (!idleReaders_.empty()) {
                auto c = std::move(idleReaders_.back());
                idleReaders_.pop_back();
                return c;
            }
            // Claims the place before the lock is released, so that threads opening at the same
            // time cannot exceed the limit, while the slow opening itself holds up nobody.
            ++openReaders_;
        }
        auto c = Connection::open(path_, false, options_.busyTimeoutMs, error);
        if (!c) {
            std::lock_guard lock(readersMutex_);
            // Gives the place back and wakes a waiting thread, which may then try to open a
            // connection itself.
            --openReaders_;
            readerFree_.notify_one();
        }
        return c;
    }

    void returnReader(std::unique_ptr<Connection> c) {
        std::lock_guard lock(readersMutex_);
        if (c->broken()) {
            // A broken reader is not pooled; the lower count lets a new one be opened in its
            // place. Either way one place becomes free, so one waiting thread is woken.
            --openReaders_;
        } else {
            idleReaders_.push_back(std::move(c));
        }
        readerFree_.notify_one();
    }

    const std::string path_;
    const StoreOptions options_;

    std::unique_ptr<Connection> writer_;  // only the writer thread touches it after construction
    bool shrinkLog_ = false;              // the writer thread's too
    std::thread writerThread_;
    std::mutex queueMutex_;
    std::condition_variable queueReady_;
    // Not owned: each job belongs to the write() call that waits for it. Guarded by queueMutex_,
    // as is `stopping_`.
    std::deque<WriteJob*> queue_;
    bool stopping_ = false;

    std::thread flushThread_;
    std::mutex flushMutex_;
    std::condition_variable flushReady_;
    std::vector<WriteJob*> unflushed_;  // committed, waiting for the log to be flushed
    bool flushStopping_ = false;         // the writer thread has ended

    std::mutex readersMutex_;
    std::condition_variable readerFree_;
    std::vector<std::unique_ptr<Connection>> idleReaders_;
    // Counts idle readers, those in use and those being opened; guarded by readersMutex_.
    int openReaders_ = 0;
};

}  // namespace

std::unique_ptr<LeaderboardStore> openSqliteStore(const std::string& path, const StoreOptions& options,
                                                  std::string& error) {
    std::error_code ec;
    // Made absolute so that connections opened later find the same file even if the working folder
    // changes. It also turns ":memory:" into an ordinary file name; a database in memory would be
    // a separate one for each connection.
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    const std::string where = ec ? path : absolute.string();
    std::string why;
    // Opened here rather than on the writer thread, so that a bad path or a file that is no
    // database is reported to the caller at once. `error` is written on failure only.
    auto writer = Connection::open(where, true, options.busyTimeoutMs, why);
    if (!writer) {
        error = "cannot use the SQLite database " + where + ": " + why;
        return nullptr;
    }
    return std::make_unique<SqliteStore>(where, options, std::move(writer));
}

bool backupSqliteDatabase(const std::string& from, const std::string& to, std::string& error) {
    std::error_code ec;
    if (std::filesystem::exists(to, ec) || ec) {
        error = ec ? "cannot look at " + to + ": " + ec.message() : to + " exists already; it is not overwritten";
        return false;
    }
    if (!std::filesystem::exists(from, ec)) {
        error = "there is no database " + from;
        return false;
    }
    const std::string partial = to + ".partial-" + std::to_string(::getpid());
    sqlite3* source = nullptr;
    sqlite3* target = nullptr;
    const auto fail = [&](sqlite3* db, const std::string& what) {
        error = what + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        sqlite3_close_v2(source);
        sqlite3_close_v2(target);
        std::filesystem::remove(partial, ec);
        return false;
    };
    if (sqlite3_open_v2(from.c_str(), &source, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return fail(source, "cannot open " + from);
    sqlite3_busy_timeout(source, 5000);
    if (sqlite3_open_v2(partial.c_str(), &target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                        nullptr) != SQLITE_OK)
        return fail(target, "cannot make " + partial);
    // One step copies every page in one read transaction: a snapshot that
    // the server's writes go on beside, never a copy started over.
    sqlite3_backup* backup = sqlite3_backup_init(target, "main", source, "main");
    if (!backup) return fail(target, "cannot back up " + from);
    int rc = SQLITE_OK;
    for (int tries = 0; tries < 100; ++tries) {
        rc = sqlite3_backup_step(backup, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) break;
        sqlite3_sleep(50);
    }
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) return fail(target, "cannot back up " + from);
    if (sqlite3_exec(target, "PRAGMA quick_check", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(target, "the copy of " + from + " does not read back");
    sqlite3_close_v2(source);
    source = nullptr;
    if (sqlite3_close(target) != SQLITE_OK) return fail(target, "cannot finish " + partial);
    target = nullptr;
    // link() takes the name only when nothing has it yet.
    if (::link(partial.c_str(), to.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        std::filesystem::remove(partial, ec);
        error = "cannot name the copy " + to + ": " + why;
        return false;
    }
    std::filesystem::remove(partial, ec);
    return true;
}

}  // namespace ot::server
