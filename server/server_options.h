#pragma once
// The leaderboard server's settings: from its command line, its
// environment and a configuration file.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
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
    // The access log: "" none, "-" standard output, else a file.
    std::string accessLog;
    // Where GET /metrics is served in plain HTTP (a loopback address only;
    // port 0: any free port, the startup log says which), unless off.
    bool metrics = true;
    std::string metricsHost = "127.0.0.1";
    int metricsPort = 47820;
    // How often one address may post and query, and one player rename.
    LimitSettings limits;
};

struct ParsedOptions {
    enum class Outcome { Run, Help, Version, Error };
    Outcome outcome = Outcome::Run;
    ServerOptions options;
    std::string error;  // for Error: what is wrong, in one line
};

// One setting: the flag --NAME, the environment variable settingEnv() and
// the key NAME in a configuration file all set it.
struct ServerSetting {
    const char* name;   // "post-rate"
    const char* value;  // what the flag takes, as --help shows it ("RATE"); "": a switch
    const char* help;   // for --help and the operator's guide
    // Reads `value` into the options; "" or what is wrong with it.
    std::string (*read)(ServerOptions&, const std::string& value);
};

// Every setting, in the order --help lists them.
[[nodiscard]] std::span<const ServerSetting> serverSettings();

// OVERTAKE_LEADERBOARD_ and the name in capitals, '_' for '-':
// OVERTAKE_LEADERBOARD_POST_RATE.
[[nodiscard]] std::string settingEnv(const ServerSetting& setting);

// A configuration file larger than this is refused.
inline constexpr std::size_t kMaxConfigBytes = 64 * 1024;

// The value of an environment variable, nullopt when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// Reads the arguments after the program name, then the environment (`env`;
// empty: the process's own) and the configuration file --config FILE or
// OVERTAKE_LEADERBOARD_CONFIG names. A flag wins over its variable, a variable
// over the file's line, the file over the default. Flags take their value
// as the next argument or after "="; a file holds "key = value" lines, blank
// lines and lines starting with "#".
// Refused, naming the flag, the variable or the file's line: unknown flags
// or keys, a key given twice in the file, missing values, a bad address or
// port, a rate that is neither 0 nor N/s, N/min or N/h, a burst below 1, a
// file that cannot be read or holds more than kMaxConfigBytes; and after
// all of them HTTPS without both a certificate and a key, plain HTTP on any
// address but a loopback one, both at once, metrics on any address but a
// loopback one.
[[nodiscard]] ParsedOptions parseServerOptions(const std::vector<std::string>& args, const Environment& env = {});

[[nodiscard]] std::string serverUsage();

// The environment variables of two settings, for the messages that name them.
inline constexpr const char* kSecretFileVariable = "OVERTAKE_LEADERBOARD_SECRET_FILE";
inline constexpr const char* kDbTimeoutVariable = "OVERTAKE_LEADERBOARD_DB_TIMEOUT";
// The variable naming the configuration file when --config does not.
inline constexpr const char* kConfigVariable = "OVERTAKE_LEADERBOARD_CONFIG";

// Where the secret of the public tags is kept: --secret-file (or its
// variable or key), else beside a SQLite database as DB.secret. A PostgreSQL
// database has no such default, since every server sharing it must use the
// same secret: "" and `error`.
[[nodiscard]] std::string secretFilePath(const ServerOptions& options, std::string& error);

// 127.0.0.0/8, ::1 and "localhost".
[[nodiscard]] bool isLoopbackHost(const std::string& host);

}  // namespace ot::server
