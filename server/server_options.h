#pragma once
// The leaderboard server's command line.

#include <string>
#include <vector>

#include "request_limits.h"

namespace ot::server {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 47810;  // 0: any free port (the startup line says which)
    // A SQLite file (relative to the working folder) or a postgresql:// URL.
    std::string db = "leaderboard.db";
    // The secret of the public tags; "" for the default (see secretFilePath).
    std::string secretFile;
    // How long one request may wait for the database before it is answered
    // 503 (/healthz waits at most 800 ms of it).
    int dbTimeoutSeconds = 3;
    std::string certFile;  // PEM certificate chain, server certificate first
    std::string keyFile;   // PEM private key of that certificate
    bool insecureHttp = false;
    std::string prefix = "/api/";  // starts and ends with "/"
    // Each open connection is served by a thread of its own: `threads` wait
    // ready, more start while all are busy, up to `maxConnections` (or
    // `threads` if larger); connections beyond that wait for a free thread.
    int threads = 16;
    int maxConnections = 512;
    // How often one address may post and query, and one player rename.
    LimitSettings limits;
};

struct ParsedOptions {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    ServerOptions options;
    std::string error;  // for Error: what is wrong, in one line
};

// Reads the arguments after the program name. Flags take their value as the
// next argument or after "=". Refused: unknown flags, missing values, a bad
// address or port, HTTPS without both a certificate and a key, plain HTTP
// without --insecure-http or on any address but a loopback one, both at once,
// a rate that is neither 0 nor N/s, N/min or N/h, a burst below 1.
[[nodiscard]] ParsedOptions parseServerOptions(const std::vector<std::string>& args);

[[nodiscard]] std::string serverUsage();

// The environment variable naming the secret file when --secret-file does not.
inline constexpr const char* kSecretFileVariable = "OVERTAKE_LEADERBOARD_SECRET_FILE";

// Where the secret of the public tags is kept: --secret-file, else
// `fromEnvironment` (the variable above; null or "" when unset), else beside
// a SQLite database as DB.secret. A PostgreSQL database has no such default,
// since every server sharing it must use the same secret: "" and `error`.
[[nodiscard]] std::string secretFilePath(const ServerOptions& options, const char* fromEnvironment,
                                         std::string& error);

// The environment variable that sets --db-timeout when no flag does.
inline constexpr const char* kDbTimeoutVariable = "OVERTAKE_LEADERBOARD_DB_TIMEOUT";

// `args` with the settings that environment variables give (`lookup` reads
// one: null or "" when unset) in front, as flags, so the command line's own
// flags come after them and win.
[[nodiscard]] std::vector<std::string> withEnvironment(std::vector<std::string> args,
                                                       const char* (*lookup)(const char*));

// 127.0.0.0/8, ::1 and "localhost".
[[nodiscard]] bool isLoopbackHost(const std::string& host);

}  // namespace ot::server
