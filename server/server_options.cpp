/*
 * Turns the command line, the environment and an optional configuration file into one checked
 * ServerOptions. The table kSettings drives it: a row names a setting and holds the function that
 * reads its value, and the flags, variables, file keys and help rows come from the same table.
 * parseServerOptions first gathers the values as Given entries, weakest source first, then applies
 * them in that order so later ones win, and last checks the rules that span several settings.
 * Errors come back as text in the result; nothing is printed here.
 */
#include "server_options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>

#include "leaderboard_api.h"
#include "platform/text/help_columns.h"
#include "leaderboard_store.h"

namespace ot::server {

namespace {

// Takes digits only: a sign, a space or an empty text gives nullopt, while leading zeros pass, so
// "007" is 7.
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
        // "[::1]:8080" has its closing bracket at 4, so the host is the 3 characters from 1,
        // "::1", and the port text starts at 6.
        host = text.substr(1, close - 1);
        portText = text.substr(close + 2);
    } else {
        // The last colon splits, so "::1:8080" leaves "::1" as host and is refused below instead
        // of being read as a wrong address.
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
    // The only way to write no limit: "0/s" fails, because a count starts at 1.
    if (text == "0") return 0.0;
    const auto slash = text.find('/');
    if (slash == std::string::npos) return std::nullopt;
    const auto count = parseNumber(text.substr(0, slash), 1, 1'000'000);
    const std::string unit = text.substr(slash + 1);
    const double seconds = unit == "s" ? 1 : unit == "min" ? 60 : unit == "h" ? 3600 : 0;
    if (!count || seconds == 0) return std::nullopt;
    // seconds is a double, so "30/min" gives 0.5 a second, not 0.
    return *count / seconds;
}

// Carries default options, not the ones read so far, so half-applied settings do not get out.
ParsedOptions failure(std::string error) {
    ParsedOptions parsed;
    parsed.outcome = ParsedOptions::Outcome::Error;
    parsed.error = std::move(error);
    return parsed;
}

}  // namespace

// Judges the text alone and looks no name up: apart from the exact word localhost, a host name is
// not loopback, whatever it resolves to.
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

namespace {

// Like the other readers' messages, it lacks a subject; parseServerOptions puts the source in
// front: "--threads wants a number from 1 to 256, not 0".
std::string wantsNumber(int lo, int hi, const std::string& value) {
    return "wants a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not " + value;
}

// Field and range are template arguments, so each use is a plain function that fits a table row.
// An empty string means the value was taken.
template <int ServerOptions::*field, int lo, int hi>
std::string number(ServerOptions& o, const std::string& value) {
    const auto n = parseNumber(value, lo, hi);
    if (!n) return wantsNumber(lo, hi, value);
    o.*field = *n;
    return "";
}

template <std::string ServerOptions::*field>
std::string text(ServerOptions& o, const std::string& value) {
    o.*field = value;
    return "";
}

// Changes only the rate and leaves the burst, so the two settings may come from different sources
// in either order.
template <RateLimit LimitSettings::*limit>
std::string rate(ServerOptions& o, const std::string& value) {
    const auto perSecond = parseRate(value);
    if (!perSecond) return "wants 0 (no limit) or a count per time as N/s, N/min or N/h, not " + value;
    (o.limits.*limit).perSecond = *perSecond;
    return "";
}

template <RateLimit LimitSettings::*limit>
std::string burst(ServerOptions& o, const std::string& value) {
    const auto n = parseNumber(value, 1, 1'000'000);
    if (!n) return wantsNumber(1, 1'000'000, value);
    (o.limits.*limit).burst = *n;
    return "";
}

std::string listen(ServerOptions& o, const std::string& value) {
    if (!parseListen(value, o.host, o.port))
        return "wants HOST:PORT (or [IPv6]:PORT) with a port from 0 to 65535, not " + value;
    return "";
}

std::string metricsListen(ServerOptions& o, const std::string& value) {
    // Set both ways, so an address from a stronger source turns metrics on again after an off from
    // a weaker one. For off, the host and port stay as they were.
    o.metrics = value != "off";
    if (o.metrics && !parseListen(value, o.metricsHost, o.metricsPort))
        return "wants HOST:PORT (or [IPv6]:PORT) with a port from 0 to 65535, or off, not " + value;
    return "";
}

std::string db(ServerOptions& o, const std::string& value) {
    if (value.empty()) return "needs a file path or a postgresql:// URL";
    o.db = value;
    return "";
}

std::string secretFile(ServerOptions& o, const std::string& value) {
    if (value.empty()) return "needs a file path";
    o.secretFile = value;
    return "";
}

std::string prefix(ServerOptions& o, const std::string& value) {
    o.prefix = normalizePrefix(value);
    if (o.prefix.empty()) return "may hold only letters, digits, '-', '_', '.' and '/'";
    return "";
}

// A switch: on the command line by itself; from the environment or a file
// as a yes or a no.
std::string insecureHttp(ServerOptions& o, const std::string& value) {
    // Case matters: True is refused. A false must be stored too, since it may override a true from
    // a weaker source.
    if (value == "true" || value == "yes" || value == "on" || value == "1") {
        o.insecureHttp = true;
    } else if (value == "false" || value == "no" || value == "off" || value == "0") {
        o.insecureHttp = false;
    } else {
        return "wants true or false, not " + value;
    }
    return "";
}

// Each row holds the name, the placeholder for its value, the help and the reader. An empty
// placeholder marks a switch, which takes no value on the command line. Ranges and defaults in the
// help are plain text: change them together with the template arguments and the defaults in
// ServerOptions. The rows' order is the order of the help.
const ServerSetting kSettings[] = {
    {"listen", "HOST:PORT",
     "address to serve on (default 127.0.0.1:47810; [::1]:PORT for IPv6; port 0 picks a free port)", listen},
    {"db", "PATH|URL",
     "a SQLite file, made on first use (default leaderboard.db in the working folder), or a PostgreSQL "
     "database as postgresql://USER@HOST/DBNAME (also postgres://)",
     db},
    {"db-timeout", "S",
     "seconds a request may wait for the database before it is answered 503, 1 to 300 (default 3; /healthz "
     "waits at most 0.8 s)",
     number<&ServerOptions::dbTimeoutSeconds, 1, 300>},
    {"secret-file", "PATH",
     "the secret that keys the public tags shown in place of other players' ids (default: the SQLite file's "
     "path with .secret added; required with PostgreSQL); made with 32 random bytes, mode 600, when absent",
     secretFile},
    {"access-log", "PATH|-",
     "one JSON line per request (time, client, method, route with player ids as tags, status, bytes, "
     "microseconds), appended to the file PATH, reopened on SIGHUP, or - for standard output (default: none)",
     text<&ServerOptions::accessLog>},
    {"metrics-listen", "HOST:PORT|off",
     "where GET /metrics answers in the Prometheus text format, in plain HTTP: a loopback address only "
     "(default 127.0.0.1:47820; port 0 picks a free port), or off",
     metricsListen},
    {"cert", "FILE",
     "PEM certificate chain of this server, its own certificate first (HTTPS); read again with the key on "
     "SIGHUP",
     text<&ServerOptions::certFile>},
    {"key", "FILE", "PEM private key of that certificate", text<&ServerOptions::keyFile>},
    {"insecure-http", "",
     "serve plain HTTP instead: only on a loopback address, for local tests and benchmarks (in the "
     "environment or a file: true or false)",
     insecureHttp},
    {"prefix", "PATH", "path prefix of the requests (default /api/)", prefix},
    {"threads", "N", "threads kept ready for connections, 1 to 256 (default 16)",
     number<&ServerOptions::threads, 1, 256>},
    {"max-connections", "N",
     "connections served at once, 1 to 4096, each on a thread of its own started when needed (default "
     "512); more wait",
     number<&ServerOptions::maxConnections, 1, 4096>},
    {"post-rate", "RATE",
     "score posts and renames one address may send, as N/s, N/min or N/h, or 0 for no limit (default 5/s)",
     rate<&LimitSettings::postsPerAddress>},
    {"post-burst", "N", "of which at once (default 10)", burst<&LimitSettings::postsPerAddress>},
    {"rename-rate", "RATE", "renames of one player id (default 1/min)", rate<&LimitSettings::renamesPerPlayer>},
    {"rename-burst", "N", "of which at once (default 2)", burst<&LimitSettings::renamesPerPlayer>},
    {"query-rate", "RATE", "leaderboard queries one address may send (default 20/s)",
     rate<&LimitSettings::queriesPerAddress>},
    {"query-burst", "N", "of which at once (default 40)", burst<&LimitSettings::queriesPerAddress>},
};

// The pointer leads into the static table, so a Given can keep it. Names must match exactly:
// Threads is unknown.
const ServerSetting* findSetting(const std::string& name) {
    for (const ServerSetting& s : kSettings)
        if (name == s.name) return &s;
    return nullptr;
}

// Dropping \r lets files with Windows line ends read the same. For " a b " the first kept position
// is 1 and the last 3, so 3 characters are copied: "a b".
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// One value for one setting, and where it came from for a refusal.
struct Given {
    const ServerSetting* setting;
    std::string value;
    std::string from;  // "--threads", "OVERTAKE_LEADERBOARD_THREADS", "FILE:3: threads"
};

// Reads `path` into `out`; false with `error` when it cannot.
bool readConfig(const std::string& path, std::vector<Given>& out, std::string& error) {
    std::error_code ec;
    // Asked first because on Linux a folder can be opened for reading and fails only at the read,
    // which would look like an empty file. A missing path goes on to the open below.
    if (std::filesystem::is_directory(path, ec)) {
        error = "--config names a folder, not a file: " + path;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "--config: cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    // Room for one byte over the limit: a file of exactly kMaxConfigBytes passes, and a longer one
    // fills the extra byte without being read whole.
    std::string text(kMaxConfigBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxConfigBytes) {
        error = "--config: " + path + " is larger than " + std::to_string(kMaxConfigBytes / 1024) +
                " KiB; a configuration file holds a few lines";
        return false;
    }
    std::istringstream lines(text);
    std::map<std::string, int> seen;
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        // The first = splits, so a value may hold more of them: key = a=b gives the value a=b.
        const auto eq = line.find('=');
        if (eq == std::string::npos) {
            error = where + "wants key = value, not " + line;
            return false;
        }
        const std::string key = trimmed(line.substr(0, eq));
        // config is not in the table, so a file cannot name another file.
        const ServerSetting* setting = findSetting(key);
        if (!setting) {
            error = where + "unknown key " + key;
            return false;
        }
        // Twice in one file is refused, while a repeated flag is not: there the last one wins.
        if (const auto [at, fresh] = seen.emplace(key, number); !fresh) {
            error = where + key + " was already set on line " + std::to_string(at->second);
            return false;
        }
        // An empty value is passed on and left to the setting's reader, unlike an empty
        // environment variable for a setting, which is skipped.
        out.push_back({setting, trimmed(line.substr(eq + 1)), where + key});
    }
    return true;
}

std::optional<std::string> processEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

std::string settingEnv(const ServerSetting& setting) {
    std::string env = "OVERTAKE_LEADERBOARD_";
    for (const char c : std::string_view(setting.name)) env += c == '-' ? '_' : static_cast<char>(std::toupper(c));
    return env;
}

std::span<const ServerSetting> serverSettings() { return kSettings; }

ParsedOptions parseServerOptions(const std::vector<std::string>& args, const Environment& environment) {
    const Environment& env = environment ? environment : Environment(processEnvironment);
    ParsedOptions parsed;
    ServerOptions& o = parsed.options;
    // Held back until the file and the environment are in, since flags must be applied last.
    std::vector<Given> byFlag;
    std::optional<std::string> config;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string flag = args[i];
        std::optional<std::string> inlineValue;
        // Split at the first = only: --db=a=b gives the value a=b. An argument without the two
        // dashes is left whole.
        if (const auto eq = flag.find('='); flag.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = flag.substr(eq + 1);
            flag = flag.substr(0, eq);
        }
        // Answers at once, before any file is read or value checked; only an error in an earlier
        // argument comes first.
        if (flag == "--help" || flag == "-h") {
            parsed.outcome = ParsedOptions::Outcome::Help;
            return parsed;
        }
        if (flag == "--version") {
            parsed.outcome = ParsedOptions::Outcome::Version;
            return parsed;
        }
        const ServerSetting* setting = flag.rfind("--", 0) == 0 ? findSetting(flag.substr(2)) : nullptr;
        if (!setting && flag != "--config") return failure("unknown argument " + flag);
        // Stored as "true", so the reader used for files and variables serves the flag too.
        if (setting && setting->value[0] == '\0') {
            if (inlineValue) return failure(flag + " takes no value");
            byFlag.push_back({setting, "true", flag});
            continue;
        }
        if (!inlineValue && i + 1 >= args.size()) return failure(flag + " needs a value");
        // The next argument is taken whatever it looks like: in --db --threads the path is
        // --threads.
        const std::string value = inlineValue ? *inlineValue : args[++i];
        if (setting) {
            byFlag.push_back({setting, value, flag});
        } else {
            config = value;
        }
    }
    if (!config) config = env(kConfigVariable);
    std::vector<Given> given;
    if (config) {
        std::string error;
        if (config->empty()) return failure("--config needs a file");
        if (!readConfig(*config, given, error)) return failure(error);
    }
    // A variable set but empty is as one not set.
    for (const ServerSetting& s : kSettings)
        if (const auto value = env(settingEnv(s)); value && !value->empty())
            given.push_back({&s, *value, settingEnv(s)});
    // Order decides: with threads 8 in the file, 16 in the environment and 32 as a flag, the
    // readers run in that order and 32 stays.
    given.insert(given.end(), byFlag.begin(), byFlag.end());
    // Overridden values are read too, so a bad one in the file is an error even when a flag
    // replaces it.
    for (const Given& g : given)
        if (const std::string why = g.setting->read(o, g.value); !why.empty()) return failure(g.from + " " + why);

    // Checked only now, because a later source may change either side of these rules.
    const bool tls = !o.certFile.empty() || !o.keyFile.empty();
    if (o.insecureHttp && tls) return failure("--insecure-http and --cert/--key exclude each other");
    if (!o.insecureHttp && (o.certFile.empty() || o.keyFile.empty()))
        return failure(
            "HTTPS needs both --cert FILE and --key FILE (plain HTTP only with --insecure-http on a "
            "loopback address)");
    if (o.insecureHttp && !isLoopbackHost(o.host))
        return failure("--insecure-http is refused on " + o.host +
                       ": plain HTTP is served only on a loopback address (127.0.0.1, ::1 or localhost)");
    if (o.metrics && !isLoopbackHost(o.metricsHost))
        return failure("--metrics-listen is refused on " + o.metricsHost +
                       ": the metrics are plain HTTP, served only on a loopback address (127.0.0.1, ::1 or "
                       "localhost)");
    return parsed;
}

// Only the setting rows follow the table; the text around them is written by hand and must be
// changed along with the behaviour it tells of.
std::string serverUsage() {
    std::string out = R"(Usage: overtake-leaderboard --cert FILE --key FILE [options]
       overtake-leaderboard --insecure-http [options]     (loopback addresses only)
       overtake-leaderboard backup --db FILE --to FILE

The leaderboard server of Overtake: endless-mode distances per location, over
HTTPS with JSON, under the base address https://HOST:PORT/PREFIX.

)";
    // The flag in a column of this width, its help wrapped at kLine.
    constexpr std::size_t kColumn = 24, kLine = 80;
    const auto row = [&](const std::string& flag, const std::string& help) {
        out += helpRow(flag, help, kColumn, kLine);
    };
    for (const ServerSetting& s : kSettings)
        row(std::string("--") + s.name + (s.value[0] ? std::string(" ") + s.value : ""), s.help);
    row("--config FILE",
        "read settings from FILE, one key = value a line (the flags' names without the dashes; # starts a "
        "comment line)");
    row("--version", "the server's version (and the commit it was built from)");
    row("--help", "this text");
    out += R"(
Every setting may also come from the environment, as OVERTAKE_LEADERBOARD_ and
the flag's name in capitals with '_' for '-' (OVERTAKE_LEADERBOARD_POST_RATE=5/s;
OVERTAKE_LEADERBOARD_CONFIG for --config). A flag wins over the environment,
which wins over the file.

Requests: POST PREFIXleaderboards/ (a score), POST PREFIXleaderboards/ID/NAME
(a rename), GET PREFIXleaderboards/LOCATION/LIMIT/ID (a leaderboard), and
GET /healthz (503 while the database does not answer). A request over its
limit is answered 429 with a Retry-After header. GET /metrics answers on the
--metrics-listen address only.
SIGTERM or SIGINT stops the server after the requests in flight (a
connection still open 5 s after the signal is cut off).

backup copies the SQLite database FILE to the new file given by --to, one
consistent snapshot taken while a server may be writing; it never overwrites
a file (exit 0: copied, 1: failed, 2: wrong command line).

See server/README.md for running one.
)";
    return out;
}

// An empty result means failure and sets error; otherwise error is left alone. With the SQLite
// file scores.db and no setting, the secret is scores.db.secret.
std::string secretFilePath(const ServerOptions& options, std::string& error) {
    if (!options.secretFile.empty()) return options.secretFile;
    if (!isPostgresLocation(options.db)) return options.db + ".secret";
    // There is no local path to derive one from, and servers with different secrets would give one
    // player different tags.
    error = std::string("a PostgreSQL database needs --secret-file PATH (or ") + kSecretFileVariable +
            "): every server sharing it must use the same secret";
    return "";
}

}  // namespace ot::server
