#include "server_options.h"

#include <gtest/gtest.h>

namespace ot::server {
namespace {

using Outcome = ParsedOptions::Outcome;

TEST(ServerOptionsTest, FlagsAreReadWithTheirValues) {
    const ParsedOptions p = parseServerOptions({"--listen", "[::1]:0", "--db=postgres://u@h/db", "--cert",
                                                "c.pem", "--key", "k.pem", "--prefix", "board", "--threads",
                                                "4", "--max-connections=64", "--db-timeout", "7"});
    ASSERT_EQ(p.outcome, Outcome::Run) << p.error;
    EXPECT_EQ(p.options.host, "::1");
    EXPECT_EQ(p.options.port, 0);
    EXPECT_EQ(p.options.db, "postgres://u@h/db");
    EXPECT_EQ(p.options.certFile, "c.pem");
    EXPECT_EQ(p.options.keyFile, "k.pem");
    EXPECT_EQ(p.options.prefix, "/board/");
    EXPECT_EQ(p.options.threads, 4);
    EXPECT_EQ(p.options.maxConnections, 64);
    EXPECT_EQ(p.options.dbTimeoutSeconds, 7);

    const ParsedOptions defaults = parseServerOptions({"--insecure-http"});
    ASSERT_EQ(defaults.outcome, Outcome::Run) << defaults.error;
    EXPECT_EQ(defaults.options.host, "127.0.0.1");
    EXPECT_EQ(defaults.options.port, 47810);
    EXPECT_EQ(defaults.options.db, "leaderboard.db");
    EXPECT_EQ(defaults.options.prefix, "/api/");
    EXPECT_EQ(defaults.options.dbTimeoutSeconds, 3);
    EXPECT_EQ(parseServerOptions({"--db", "x", "--help"}).outcome, Outcome::Help);
}

// The environment sets what no flag does; a bad value is refused like the
// flag's.
TEST(ServerOptionsTest, TheDatabaseDeadlineComesFromTheEnvironmentUnlessAFlagGivesIt) {
    static std::string timeout;
    const auto lookup = [](const char* name) -> const char* {
        return std::string(name) == kDbTimeoutVariable ? timeout.c_str() : nullptr;
    };
    const struct {
        std::string environment;
        std::vector<std::string> args;
        int seconds;  // 0: refused
    } cases[] = {
        {"", {"--insecure-http"}, 3},
        {"9", {"--insecure-http"}, 9},
        {"9", {"--insecure-http", "--db-timeout", "2"}, 2},
        {"soon", {"--insecure-http"}, 0},
        {"", {"--insecure-http", "--db-timeout=0"}, 0},
        {"", {"--insecure-http", "--db-timeout", "301"}, 0},
    };
    for (const auto& c : cases) {
        timeout = c.environment;
        const ParsedOptions p = parseServerOptions(withEnvironment(c.args, lookup));
        if (c.seconds == 0) {
            EXPECT_EQ(p.outcome, Outcome::Error) << c.environment << " " << c.args.back();
        } else {
            ASSERT_EQ(p.outcome, Outcome::Run) << p.error;
            EXPECT_EQ(p.options.dbTimeoutSeconds, c.seconds) << c.environment << " " << c.args.back();
        }
    }
}

TEST(ServerOptionsTest, LimitsAreReadAsACountPerTimeAndABurst) {
    const ParsedOptions p =
        parseServerOptions({"--insecure-http", "--post-rate", "120/min", "--post-burst=3", "--rename-rate",
                            "2/h", "--rename-burst", "1", "--query-rate=0"});
    ASSERT_EQ(p.outcome, Outcome::Run) << p.error;
    const LimitSettings& l = p.options.limits;
    EXPECT_DOUBLE_EQ(l.postsPerAddress.perSecond, 2);
    EXPECT_EQ(l.postsPerAddress.burst, 3);
    EXPECT_DOUBLE_EQ(l.renamesPerPlayer.perSecond, 2.0 / 3600);
    EXPECT_EQ(l.renamesPerPlayer.burst, 1);
    EXPECT_EQ(l.queriesPerAddress.perSecond, 0) << "0 is no limit";

    const LimitSettings defaults = parseServerOptions({"--insecure-http"}).options.limits;
    EXPECT_GT(defaults.postsPerAddress.perSecond, 0);
    EXPECT_GT(defaults.renamesPerPlayer.perSecond, 0);
    EXPECT_GT(defaults.queriesPerAddress.perSecond, 0);
}

TEST(ServerOptionsTest, PlainHttpOnlyWhenAskedForAndOnlyOnLoopback) {
    const struct {
        std::vector<std::string> args;
        bool runs;
    } cases[] = {
        {{"--insecure-http"}, true},
        {{"--insecure-http", "--listen", "127.8.9.1:80"}, true},
        {{"--insecure-http", "--listen", "localhost:80"}, true},
        {{"--insecure-http", "--listen", "[::1]:80"}, true},
        {{"--insecure-http", "--listen", "0.0.0.0:80"}, false},
        {{"--insecure-http", "--listen", "192.168.1.4:80"}, false},
        {{"--insecure-http", "--listen", "[::]:80"}, false},
        {{"--insecure-http", "--listen", "example.com:80"}, false},
        {{"--insecure-http", "--listen", "128.0.0.1:80"}, false},
        {{}, false},                   // no certificate and no --insecure-http
        {{"--cert", "c.pem"}, false},  // a certificate without its key
        {{"--cert", "c.pem", "--key", "k.pem", "--insecure-http"}, false},
        {{"--cert", "c.pem", "--key", "k.pem", "--listen", "0.0.0.0:443"}, true},
    };
    for (const auto& c : cases) {
        const ParsedOptions p = parseServerOptions(c.args);
        std::string args;
        for (const auto& a : c.args) args += a + " ";
        EXPECT_EQ(p.outcome == Outcome::Run, c.runs) << args << "-> " << p.error;
        if (!c.runs) {
            EXPECT_FALSE(p.error.empty()) << args;
        }
    }
    EXPECT_NE(parseServerOptions({"--insecure-http", "--listen", "0.0.0.0:80"}).error.find("loopback"),
              std::string::npos);
}

TEST(ServerOptionsTest, BadFlagsAreRefusedWithAReason) {
    const std::vector<std::vector<std::string>> cases = {
        {"--insecure-http", "--port", "80"},
        {"--insecure-http", "--listen"},
        {"--insecure-http", "--listen", "127.0.0.1"},
        {"--insecure-http", "--listen", "127.0.0.1:65536"},
        {"--insecure-http", "--listen", "127.0.0.1:-1"},
        {"--insecure-http", "--listen", "::1:80"},
        {"--insecure-http", "--listen", ":80"},
        {"--insecure-http", "--db", ""},
        {"--insecure-http", "--secret-file="},
        {"--insecure-http", "--prefix", "a b"},
        {"--insecure-http", "--threads", "0"},
        {"--insecure-http", "--threads", "many"},
        {"--insecure-http", "--max-connections", "0"},
        {"--insecure-http", "--max-connections", "4097"},
        {"--insecure-http", "--post-rate", "5"},
        {"--insecure-http", "--post-rate", "5/day"},
        {"--insecure-http", "--rename-rate", "0/min"},
        {"--insecure-http", "--query-rate", "-1/s"},
        {"--insecure-http", "--query-burst", "0"},
        {"--insecure-http=yes"},
        {"insecure-http"},
    };
    for (const auto& args : cases) {
        const ParsedOptions p = parseServerOptions(args);
        EXPECT_EQ(p.outcome, Outcome::Error) << args.back();
        EXPECT_FALSE(p.error.empty()) << args.back();
    }
}

// The flag, then the environment, then beside a SQLite file; a PostgreSQL
// database must be told.
TEST(ServerOptionsTest, TheSecretFileIsTheFlagsTheEnvironmentsOrBesideTheDatabase) {
    const struct {
        std::vector<std::string> args;
        const char* environment;
        std::string path;  // "" when refused
    } cases[] = {
        {{"--db", "/srv/lb.db"}, nullptr, "/srv/lb.db.secret"},
        {{}, "", "leaderboard.db.secret"},
        {{"--db", "/srv/lb.db"}, "/etc/env.secret", "/etc/env.secret"},
        {{"--db", "/srv/lb.db", "--secret-file", "/etc/flag.secret"}, "/etc/env.secret", "/etc/flag.secret"},
        {{"--db", "postgresql://u@h/db", "--secret-file=/etc/flag.secret"}, nullptr, "/etc/flag.secret"},
        {{"--db", "postgres://u@h/db"}, "/etc/env.secret", "/etc/env.secret"},
        {{"--db", "postgresql://u@h/db"}, nullptr, ""},
        {{"--db", "postgres://u@h/db"}, "", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--insecure-http"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ParsedOptions p = parseServerOptions(args);
        ASSERT_EQ(p.outcome, Outcome::Run) << p.error;
        std::string error;
        EXPECT_EQ(secretFilePath(p.options, c.environment, error), c.path) << args.back();
        EXPECT_EQ(error.empty(), !c.path.empty()) << args.back() << ": " << error;
    }
}

}  // namespace
}  // namespace ot::server
