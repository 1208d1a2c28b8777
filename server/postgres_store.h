#pragma once
// The store for operators who outgrow one machine: a PostgreSQL database
// reached through libpq, addressed by a postgresql:// (or postgres://) URL.
//
// Each request takes a connection from a small pool and runs in its own
// transaction; PostgreSQL commits durably (synchronous_commit as the
// database sets it). A connection that breaks is dropped and the next
// request connects again, so the server comes back by itself when the
// database does. The tables are made on first use; the database should use
// UTF-8.

#include <memory>
#include <string>

#include "leaderboard_store.h"

namespace ot::server {

[[nodiscard]] std::unique_ptr<LeaderboardStore> openPostgresStore(const std::string& url, const StoreOptions& options,
                                                                  std::string& error);

}  // namespace ot::server
