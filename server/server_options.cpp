#include "server_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <iterator>
#include <optional>

#include "leaderboard_api.h"
#include "leaderboard_store.h"

namespace ot::server {

namespace {

std::optional<int> parseNumber(const std::string& text, int lo, int hi) {
    if (text.empty() || text.size() > 6) return std::nullopt;
    int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < lo || value > hi) return std::nullopt;
    return value;
}

// "HOST:PORT" or "[IPv6]:PORT".
bool parseListen(const std::string& text, std::string& host, int& port) {
    std::string portText;
    if (!text.empty() && text[0] == '[') {
        const auto close = text.find(']');
        if (close == std::string::npos || close + 1 >= text.size() || text[close + 1] != ':') return false;
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        if (colon == std::string::npos) return false;
        host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.find(':') != std::string::npos) return false;  // an IPv6 address needs brackets
    }
    const auto number = parseNumber(portText, 0, 65535);
    if (host.empty() || !number) return false;
    port = *number;
    return true;
}

// "0" (no limit) or "N/s", "N/min", "N/h" with N from 1 to 1000000.
std::optional<double> parseRate(const std::string& text) {
    if (text == "0") return 0.0;
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto count = parseNumber(text.substr(0, slash), 1, 1'000'000);
    const std::string unit = text.substr(slash + 1);
    const double seconds = unit == "s" ? 1 : unit == "min" ? 60 : unit == "h" ? 3600 : 0;
    if (!count || seconds == 0) return std::nullopt;
    return *count / seconds;
}

struct LimitFlag {
    const char* rate;
    const char* burst;
    RateLimit LimitSettings::*limit;
};

constexpr LimitFlag kLimitFlags[] = {
    {"--post-rate", "--post-burst", &LimitSettings::postsPerAddress},
    {"--rename-rate", "--rename-burst", &LimitSettings::renamesPerPlayer},
    {"--query-rate", "--query-burst", &LimitSettings::queriesPerAddress},
};

// nullopt when `flag` is no limit's flag; else "" once read, or what is wrong
// with `value`.
std::optional<std::string> readLimitFlag(const std::string& flag, const std::string& value,
                                         LimitSettings& limits) {
    for (const LimitFlag& f : kLimitFlags) {
        RateLimit& limit = limits.*f.limit;
        if (flag == f.rate) {
            const auto rate = parseRate(value);
            if (!rate)
                return flag + " wants 0 (no limit) or a count per time as N/s, N/min or N/h, not " + value;
            limit.perSecond = *rate;
            return "";
        }
        if (flag == f.burst) {
            const auto n = parseNumber(value, 1, 1'000'000);
            if (!n) return flag + " wants a number from 1 to 1000000, not " + value;
            limit.burst = *n;
            return "";
        }
    }
    return std::nullopt;
}

bool isLimitFlag(const std::string& flag) {
    for (const LimitFlag& f : kLimitFlags)
        if (flag == f.rate || flag == f.burst) return true;
    return false;
}

ParsedOptions failure(std::string error) {
    ParsedOptions parsed;
    parsed.outcome = ParsedOptions::Outcome::Error;
    parsed.error = std::move(error);
    return parsed;
}

}  // namespace

std::vector<std::string> withEnvironment(std::vector<std::string> args, const char* (*lookup)(const char*)) {
    const char* timeout = lookup(kDbTimeoutVariable);
    if (timeout && *timeout) args.insert(args.begin(), std::string("--db-timeout=") + timeout);
    return args;
}

bool isLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        static const in6_addr loopback = IN6ADDR_LOOPBACK_INIT;
        return std::equal(std::begin(v6.s6_addr), std::end(v6.s6_addr), std::begin(loopback.s6_addr));
    }
    return false;
}

ParsedOptions parseServerOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    ServerOptions& o = parsed.options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
        }
        if (flag == "--help" || flag == "-h") {
            parsed.outcome = ParsedOptions::Outcome::Help;
            return parsed;
        }
        if (flag == "--version") {
            parsed.outcome = ParsedOptions::Outcome::Version;
            return parsed;
        }
        if (flag == "--insecure-http") {
            if (inlineValue) return failure("--insecure-http takes no value");
            o.insecureHttp = true;
            continue;
        }
        const bool known = flag == "--listen" || flag == "--db" || flag == "--secret-file" ||
                           flag == "--cert" || flag == "--key" || flag == "--prefix" || flag == "--threads" ||
                           flag == "--max-connections" || flag == "--db-timeout" || isLimitFlag(flag);
        if (!known) return failure("unknown argument " + flag);
        if (!inlineValue && i + 1 >= args.size()) return failure(flag + " needs a value");
        const std::string value = inlineValue ? *inlineValue : args[++i];
        if (const auto limitError = readLimitFlag(flag, value, o.limits)) {
            if (!limitError->empty()) return failure(*limitError);
        } else if (flag == "--listen") {
            if (!parseListen(value, o.host, o.port))
                return failure("--listen wants HOST:PORT (or [IPv6]:PORT) with a port from 0 to 65535, not " +
                               value);
        } else if (flag == "--db") {
            if (value.empty()) return failure("--db needs a file path or a postgresql:// URL");
            o.db = value;
        } else if (flag == "--secret-file") {
            if (value.empty()) return failure("--secret-file needs a file path");
            o.secretFile = value;
        } else if (flag == "--db-timeout") {
            const auto n = parseNumber(value, 1, 300);
            if (!n) return failure("--db-timeout wants a number of seconds from 1 to 300, not " + value);
            o.dbTimeoutSeconds = *n;
        } else if (flag == "--cert") {
            o.certFile = value;
        } else if (flag == "--key") {
            o.keyFile = value;
        } else if (flag == "--prefix") {
            o.prefix = normalizePrefix(value);
            if (o.prefix.empty())
                return failure("--prefix may hold only letters, digits, '-', '_', '.' and '/'");
        } else if (flag == "--threads") {
            const auto n = parseNumber(value, 1, 256);
            if (!n) return failure("--threads wants a number from 1 to 256, not " + value);
            o.threads = *n;
        } else if (flag == "--max-connections") {
            const auto n = parseNumber(value, 1, 4096);
            if (!n) return failure("--max-connections wants a number from 1 to 4096, not " + value);
            o.maxConnections = *n;
        }
    }
    const bool tls = !o.certFile.empty() || !o.keyFile.empty();
    if (o.insecureHttp && tls) return failure("--insecure-http and --cert/--key exclude each other");
    if (!o.insecureHttp && (o.certFile.empty() || o.keyFile.empty()))
        return failure(
            "HTTPS needs both --cert FILE and --key FILE (plain HTTP only with --insecure-http on a "
            "loopback address)");
    if (o.insecureHttp && !isLoopbackHost(o.host))
        return failure("--insecure-http is refused on " + o.host +
                       ": plain HTTP is served only on a loopback address (127.0.0.1, ::1 or localhost)");
    return parsed;
}

std::string serverUsage() {
    return R"(Usage: overtake-leaderboard --cert FILE --key FILE [options]
       overtake-leaderboard --insecure-http [options]     (loopback addresses only)

The leaderboard server of Overtake: endless-mode distances per location, over
HTTPS with JSON, under the base address https://HOST:PORT/PREFIX.

  --listen HOST:PORT  address to serve on (default 127.0.0.1:47810; [::1]:PORT
                      for IPv6; port 0 picks a free port)
  --db PATH|URL       a SQLite file, made on first use (default leaderboard.db
                      in the working folder), or a PostgreSQL database as
                      postgresql://USER@HOST/DBNAME (also postgres://)
  --db-timeout S      seconds a request may wait for the database before it
                      is answered 503 (default 3; /healthz waits at most
                      0.8 s); also OVERTAKE_LEADERBOARD_DB_TIMEOUT
  --secret-file PATH  the secret that keys the public tags shown in place of
                      other players' ids (default: the SQLite file's path
                      with .secret added; required with PostgreSQL); made
                      with 32 random bytes, mode 600, when absent. Also
                      OVERTAKE_LEADERBOARD_SECRET_FILE
  --cert FILE         PEM certificate chain of this server (HTTPS)
  --key FILE          PEM private key of that certificate
  --insecure-http     serve plain HTTP instead: only on a loopback address,
                      for local tests and benchmarks
  --prefix PATH       path prefix of the requests (default /api/)
  --threads N         threads kept ready for connections (default 16)
  --max-connections N connections served at once, each on a thread of its
                      own started when needed (default 512); more wait
  --post-rate RATE    score posts and renames one address may send, as N/s,
                      N/min or N/h, or 0 for no limit (default 5/s)
  --post-burst N      of which at once (default 10)
  --rename-rate RATE  renames of one player id (default 1/min)
  --rename-burst N    of which at once (default 2)
  --query-rate RATE   leaderboard queries one address may send (default 20/s)
  --query-burst N     of which at once (default 40)
  --version           the server's version (and the commit it was built from)
  --help              this text

Requests: POST PREFIXleaderboards/ (a score), POST PREFIXleaderboards/ID/NAME
(a rename), GET PREFIXleaderboards/LOCATION/LIMIT/ID (a leaderboard), and
GET /healthz (503 while the database does not answer). A request over its
limit is answered 429 with a Retry-After header.
SIGTERM or SIGINT stops the server after the requests in flight (a
connection still open 5 s after the signal is cut off).
)";
}

std::string secretFilePath(const ServerOptions& options, const char* fromEnvironment, std::string& error) {
    if (!options.secretFile.empty()) return options.secretFile;
    if (fromEnvironment && *fromEnvironment) return fromEnvironment;
    if (!isPostgresLocation(options.db)) return options.db + ".secret";
    error = std::string("a PostgreSQL database needs --secret-file PATH (or ") + kSecretFileVariable +
            "): every server sharing it must use the same secret";
    return "";
}

}  // namespace ot::server
