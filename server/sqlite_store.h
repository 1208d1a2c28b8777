#pragma once
// The embedded store: one SQLite file in WAL mode whose log is flushed to
// the disk before a write is answered, so an acknowledged post survives a
// crash of the process or of the machine.
//
// Writes go through one writer thread that commits whatever posts and
// renames are waiting as one transaction (a group commit); a second thread
// flushes the log once for every commit made while its last flush ran, so
// the writer goes on with the next commit meanwhile. Each caller waits for
// the flush that holds its write. Reads
// run in parallel on a small pool of read connections, each in its own
// snapshot. The file is made on first use; its folder must exist.

#include <memory>
#include <string>

#include "leaderboard_store.h"

namespace ot::server {

[[nodiscard]] std::unique_ptr<LeaderboardStore> openSqliteStore(const std::string& path, const StoreOptions& options,
                                                                std::string& error);

// Copies the SQLite database at `from` to the new file `to` as one consistent
// snapshot, while a server may be writing to it (SQLite's online backup).
// The copy is written beside `to` under a temporary name and takes its name
// only once complete; an existing `to` is never overwritten. False with
// `error` filled on failure, leaving nothing at `to`.
[[nodiscard]] bool backupSqliteDatabase(const std::string& from, const std::string& to, std::string& error);

}  // namespace ot::server
