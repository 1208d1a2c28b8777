/*
 * Checks how flags, environment variables and a config file are turned into one set of server
 * options, without starting a server. Tables of cases go through parseServerOptions, which gives
 * back an outcome, the options and an error text for a refusal. The environment is handed in as a
 * lookup function over a map, so a case can set variables without touching the process's own. The
 * config tests share one file per test and rewrite it for each case, so a case has to be parsed
 * before the next one is written.
 */
#include "server_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "server/server_test_support.h"

namespace ot::server {
namespace {

using Outcome = ParsedOptions::Outcome;

using Env = std::map<std::string, std::string>;

// The map is captured by copy, so the lookup outlives a temporary passed in. A name that is not in
// the map gives nullopt, while a variable set to nothing gives an empty string; the parser is
// tested with both.
Environment environment(const Env& vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
        const auto it = vars.find(name);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
}

// Both spellings are mixed on purpose, "--db-timeout 7" and "--max-connections=64". The brackets
// of an IPv6 address are dropped from the host, and port 0 is accepted as it stands.
TEST(ServerOptionsTest, FlagsAreReadWithTheirValues) {
    const ParsedOptions p = parseServerOptions({"--listen", "[::1]:0", "--db=postgres://u@h/db", "--cert",
                                                "c.pem", "--key", "k.pem", "--prefix", "board", "--threads",
                                                "4", "--max-connections=64", "--db-timeout", "7",
                                                "--metrics-listen", "[::1]:9100"});
    ASSERT_EQ(p.outcome, Outcome::Run) << p.error;
    EXPECT_EQ(p.options.host, "::1");
    EXPECT_EQ(p.options.port, 0);
    EXPECT_EQ(p.options.db, "postgres://u@h/db");
    EXPECT_EQ(p.options.certFile, "c.pem");
    EXPECT_EQ(p.options.keyFile, "k.pem");
    // The prefix gets a slash on both sides, whichever way it was given: "board" becomes
    // "/board/".
    EXPECT_EQ(p.options.prefix, "/board/");
    EXPECT_EQ(p.options.threads, 4);
    EXPECT_EQ(p.options.maxConnections, 64);
    EXPECT_EQ(p.options.dbTimeoutSeconds, 7);
    EXPECT_TRUE(p.options.metrics);
    EXPECT_EQ(p.options.metricsHost, "::1");
    EXPECT_EQ(p.options.metricsPort, 9100);

    // Even the defaults need --insecure-http, because without a certificate the parser otherwise
    // refuses to run.
    const ParsedOptions defaults = parseServerOptions({"--insecure-http"});
    ASSERT_EQ(defaults.outcome, Outcome::Run) << defaults.error;
    EXPECT_EQ(defaults.options.host, "127.0.0.1");
    EXPECT_EQ(defaults.options.port, 47810);
    EXPECT_EQ(defaults.options.db, "leaderboard.db");
    EXPECT_EQ(defaults.options.prefix, "/api/");
    EXPECT_EQ(defaults.options.dbTimeoutSeconds, 3);
    EXPECT_TRUE(defaults.options.metrics);
    EXPECT_EQ(defaults.options.metricsHost, "127.0.0.1");
    EXPECT_EQ(defaults.options.metricsPort, 47820);
    EXPECT_FALSE(parseServerOptions({"--insecure-http", "--metrics-listen", "off"}).options.metrics);
    // Help is answered although these flags name neither a certificate nor --insecure-http, which
    // would be an error in a normal run.
    EXPECT_EQ(parseServerOptions({"--db", "x", "--help"}).outcome, Outcome::Help);
}

// The environment sets what no flag does; a bad value is refused like the
// flag's.
TEST(ServerOptionsTest, TheDatabaseDeadlineComesFromTheEnvironmentUnlessAFlagGivesIt) {
    // An empty variable counts as unset and leaves the default of 3. Zero can mark a refusal in
    // this table because 0 seconds is itself refused, as is 301.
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
        // The variable is put in the map for every case, also when its text is empty.
        const ParsedOptions p = parseServerOptions(c.args, environment({{kDbTimeoutVariable, c.environment}}));
        if (c.seconds == 0) {
            EXPECT_EQ(p.outcome, Outcome::Error) << c.environment << " " << c.args.back();
        } else {
            ASSERT_EQ(p.outcome, Outcome::Run) << p.error;
            EXPECT_EQ(p.options.dbTimeoutSeconds, c.seconds) << c.environment << " " << c.args.back();
        }
    }
}

TEST(ServerOptionsTest, LimitsAreReadAsACountPerTimeAndABurst) {
    // A rate is stored per second: 120/min becomes 120 / 60 = 2, and 2/h becomes 2 / 3600. The
    // burst is a plain count with a flag of its own.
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

    // A rate of 0 would mean no limit, so these checks hold that a server started without limit
    // flags still has all three.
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
        // The metrics are plain HTTP too, whatever the main listener serves.
        {{"--cert", "c.pem", "--key", "k.pem", "--listen", "0.0.0.0:443", "--metrics-listen", "0.0.0.0:9100"}, false},
        {{"--cert", "c.pem", "--key", "k.pem", "--listen", "0.0.0.0:443", "--metrics-listen", "[::1]:0"}, true},
        {{"--insecure-http", "--metrics-listen", "192.168.1.4:9100"}, false},
        {{"--insecure-http", "--metrics-listen", "off"}, true},
    };
    // The arguments are joined into one line so that a failure shows which case it was.
    for (const auto& c : cases) {
        const ParsedOptions p = parseServerOptions(c.args);
        std::string args;
        for (const auto& a : c.args) args += a + " ";
        EXPECT_EQ(p.outcome == Outcome::Run, c.runs) << args << "-> " << p.error;
        if (!c.runs) {
            EXPECT_FALSE(p.error.empty()) << args;
        }
    }
    // The text is checked as well as the outcome, so that the refusal is known to come from the
    // loopback rule and not from some other error.
    EXPECT_NE(parseServerOptions({"--insecure-http", "--listen", "0.0.0.0:80"}).error.find("loopback"),
              std::string::npos);
    EXPECT_NE(parseServerOptions({"--insecure-http", "--metrics-listen", "0.0.0.0:80"}).error.find("loopback"),
              std::string::npos);
}

// All cases but the last pass --insecure-http, so the missing certificate cannot be what refuses
// them. Several sit on an edge: 65536 is one past the highest port, "::1:80" lacks the brackets
// that part address from port, and "0/min" is refused although a bare 0 is a valid rate.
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
        {"--insecure-http", "--metrics-listen", "9100"},
        {"--insecure-http", "--metrics-listen", "no"},
        {"--insecure-http", "--metrics-listen="},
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
    // A null environment leaves the variable out and "" sets it to nothing; both fall through to
    // the next source. With no --db the path is built from the default database, leaderboard.db.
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
        Env env;
        // A null pointer must not reach the string assignment, which needs a real C string.
        if (c.environment) env[kSecretFileVariable] = c.environment;
        const ParsedOptions p = parseServerOptions(args, environment(env));
        // Parsing succeeds even for a PostgreSQL database with no secret file named. It is
        // secretFilePath that refuses, with an empty path and a reason.
        ASSERT_EQ(p.outcome, Outcome::Run) << p.error;
        std::string error;
        EXPECT_EQ(secretFilePath(p.options, error), c.path) << args.back();
        // Exactly one of path and error is filled in.
        EXPECT_EQ(error.empty(), !c.path.empty()) << args.back() << ": " << error;
    }
}

// Gives each test its own folder with one config file in it, and removes the folder afterwards.
class ServerConfigTest : public ::testing::Test {
protected:
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Replaces the file's content and returns its path, ready to follow --config. Binary mode
    // keeps "\r\n" as written on every platform, and the temporary stream closes at the end of its
    // statement, so the text is on disk before the parser opens it.
    std::string config(const std::string& text) {
        std::ofstream(file_, std::ios::binary) << text;
        return file_.string();
    }

    // This has to stay above file_, which is built from it: members are initialised in the order
    // they are declared.
    const std::filesystem::path dir_ = ot::test::freshServerTempDir("config");
    const std::filesystem::path file_ = dir_ / "server.conf";
};

// Each setting reads the same from its flag, its variable and its key.
TEST_F(ServerConfigTest, EverySettingComesFromAFlagAVariableOrTheFile) {
    // Each case carries its own check, a lambda without captures that converts to the function
    // pointer. The db value has a # in its password, so a # inside a value must not start a
    // comment in the file.
    const struct {
        std::string name, value;
        bool (*holds)(const ServerOptions&);
    } cases[] = {
        {"listen", "[::1]:8080", [](const ServerOptions& o) { return o.host == "::1" && o.port == 8080; }},
        {"db", "postgresql://u:p#w@h/db", [](const ServerOptions& o) { return o.db == "postgresql://u:p#w@h/db"; }},
        {"db-timeout", "12", [](const ServerOptions& o) { return o.dbTimeoutSeconds == 12; }},
        {"secret-file", "/etc/lb.secret", [](const ServerOptions& o) { return o.secretFile == "/etc/lb.secret"; }},
        {"prefix", "board", [](const ServerOptions& o) { return o.prefix == "/board/"; }},
        {"threads", "3", [](const ServerOptions& o) { return o.threads == 3; }},
        {"max-connections", "70", [](const ServerOptions& o) { return o.maxConnections == 70; }},
        {"post-rate", "120/min", [](const ServerOptions& o) { return o.limits.postsPerAddress.perSecond == 2; }},
        {"post-burst", "7", [](const ServerOptions& o) { return o.limits.postsPerAddress.burst == 7; }},
        {"rename-rate", "0", [](const ServerOptions& o) { return o.limits.renamesPerPlayer.perSecond == 0; }},
        {"rename-burst", "9", [](const ServerOptions& o) { return o.limits.renamesPerPlayer.burst == 9; }},
        {"query-rate", "3/h", [](const ServerOptions& o) { return o.limits.queriesPerAddress.perSecond == 3.0 / 3600; }},
        {"query-burst", "11", [](const ServerOptions& o) { return o.limits.queriesPerAddress.burst == 11; }},
    };
    for (const auto& c : cases) {
        // The variable's name comes from the server's own table through settingEnv, so a case
        // whose name is not in that table fails the assertion before the pointer is used.
        const ServerSetting* setting = nullptr;
        for (const ServerSetting& s : serverSettings())
            if (c.name == s.name) setting = &s;
        ASSERT_NE(setting, nullptr) << c.name;
        // The same value goes in by flag, by variable and by file, each time with the other two
        // sources leaving that setting alone.
        const ParsedOptions ways[] = {
            parseServerOptions({"--insecure-http", "--" + c.name, c.value}, environment({})),
            parseServerOptions({"--insecure-http"}, environment({{settingEnv(*setting), c.value}})),
            parseServerOptions({"--insecure-http", "--config", config(c.name + " = " + c.value + "\n")},
                               environment({})),
        };
        for (const ParsedOptions& p : ways) {
            ASSERT_EQ(p.outcome, Outcome::Run) << c.name << ": " << p.error;
            EXPECT_TRUE(c.holds(p.options)) << c.name << " = " << c.value;
        }
    }
    // The certificate pair and the switch, which only make sense together.
    const ParsedOptions tls = parseServerOptions(
        {"--config", config("cert=c.pem\n")}, environment({{"OVERTAKE_LEADERBOARD_KEY", "k.pem"}}));
    // The certificate comes from the file and its key from a variable, so the pair can only be
    // judged once all the sources have been read.
    ASSERT_EQ(tls.outcome, Outcome::Run) << tls.error;
    EXPECT_EQ(tls.options.certFile, "c.pem");
    EXPECT_EQ(tls.options.keyFile, "k.pem");
    // These texts have no newline at the end, so the file's last line must be read without one.
    for (const std::string yes : {"true", "yes", "on", "1"}) {
        const ParsedOptions p = parseServerOptions({"--config", config("insecure-http = " + yes)}, environment({}));
        EXPECT_EQ(p.outcome, Outcome::Run) << yes << ": " << p.error;
    }
    // "no" has to count as a value that beats the file's true, not as an unset variable.
    const ParsedOptions off = parseServerOptions(
        {"--config", config("insecure-http = true\n")}, environment({{"OVERTAKE_LEADERBOARD_INSECURE_HTTP", "no"}}));
    EXPECT_EQ(off.outcome, Outcome::Error) << "the variable turned plain HTTP off again, leaving no certificate";
}

// All eight combinations of the three sources are tried. Each source sets its own number, 2 in the
// file, 3 in the environment and 4 by flag, with 16 as the default, so the result tells which one
// won.
TEST_F(ServerConfigTest, AFlagWinsOverTheEnvironmentWhichWinsOverTheFile) {
    const struct {
        bool file, env, flag;
        int threads;
    } cases[] = {
        {false, false, false, 16}, {true, false, false, 2}, {false, true, false, 3}, {true, true, false, 3},
        {false, false, true, 4},   {true, false, true, 4},  {false, true, true, 4},  {true, true, true, 4},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--insecure-http"};
        if (c.file) args.insert(args.end(), {"--config", config("# the file's\nthreads = 2\n")});
        if (c.flag) args.push_back("--threads=4");
        Env env;
        if (c.env) env["OVERTAKE_LEADERBOARD_THREADS"] = "3";
        const ParsedOptions p = parseServerOptions(args, environment(env));
        ASSERT_EQ(p.outcome, Outcome::Run) << p.error;
        EXPECT_EQ(p.options.threads, c.threads) << "file " << c.file << " env " << c.env << " flag " << c.flag;
    }
    // The file may also be named by the environment; the flag's file wins.
    const std::string named = config("threads = 2\n");
    EXPECT_EQ(parseServerOptions({"--insecure-http"}, environment({{"OVERTAKE_LEADERBOARD_CONFIG", named}})).options.threads,
              2);
    // The variable names a file that does not exist, so the 2 has to come from the file the flag
    // names.
    EXPECT_EQ(parseServerOptions({"--insecure-http", "--config", named},
                                 environment({{"OVERTAKE_LEADERBOARD_CONFIG", (dir_ / "none").string()}}))
                  .options.threads,
              2);
}

// An error in the file starts with its path and line, and an error in a variable with the
// variable's name, so an operator can tell which source to correct.
TEST_F(ServerConfigTest, ABadFileOrVariableIsRefusedByNameAndLine) {
    const std::string f = file_.string();
    const struct {
        std::string text;  // the file's
        Env env;
        std::string says;
    } cases[] = {
        {"threads = 4\nbogus = 1\n", {}, f + ":2: unknown key bogus"},
        {"# a comment\n\n  threads = many\n", {}, f + ":3: threads wants a number from 1 to 256, not many"},
        {"threads 4\n", {}, f + ":1: wants key = value, not threads 4"},
        {"threads = 2\r\nthreads = 3\r\n", {}, f + ":2: threads was already set on line 1"},
        {"--threads = 4\n", {}, f + ":1: unknown key --threads"},
        {"config = other.conf\n", {}, f + ":1: unknown key config"},
        {"insecure-http = maybe\n", {}, f + ":1: insecure-http wants true or false, not maybe"},
        {"listen = 127.0.0.1\n", {}, f + ":1: listen wants HOST:PORT"},
        {"db =\n", {}, f + ":1: db needs a file path"},
        {std::string(kMaxConfigBytes + 1, '#'), {}, "larger than 64 KiB"},
        {"", {{"OVERTAKE_LEADERBOARD_POST_BURST", "0"}}, "OVERTAKE_LEADERBOARD_POST_BURST wants a number from 1 to 1000000"},
        {"", {{"OVERTAKE_LEADERBOARD_INSECURE_HTTP", "maybe"}}, "OVERTAKE_LEADERBOARD_INSECURE_HTTP wants true or false"},
    };
    for (const auto& c : cases) {
        // The cases about variables write an empty file, which is accepted, so the variable is the
        // only thing left to refuse.
        const ParsedOptions p = parseServerOptions({"--insecure-http", "--config", config(c.text)}, environment(c.env));
        EXPECT_EQ(p.outcome, Outcome::Error) << c.says;
        EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error;
    }
    // A file of comments and blank lines, right at the size limit, sets nothing.
    std::string quiet = "# nothing here\n\n   # indented\r\n";
    // Spaces fill the file to exactly kMaxConfigBytes, the largest size accepted; the table above
    // holds the case one byte over. The padding forms a last blank line with no newline.
    quiet += std::string(kMaxConfigBytes - quiet.size(), ' ');
    EXPECT_EQ(parseServerOptions({"--insecure-http", "--config", config(quiet)}, environment({})).outcome,
              Outcome::Run);

    std::filesystem::create_directories(dir_ / "folder");
    // These fail before any line is read, so the message names the flag and not a line.
    // --insecure-http is left out, so the trouble with the file must be reported ahead of the
    // missing certificate.
    const struct {
        std::vector<std::string> args;
        std::string says;
    } files[] = {
        {{"--config", (dir_ / "missing.conf").string()}, "--config: cannot read " + (dir_ / "missing.conf").string()},
        {{"--config", (dir_ / "folder").string()}, "--config names a folder"},
        {{"--config"}, "--config needs a value"},
        {{"--config="}, "--config needs a file"},
    };
    for (const auto& c : files) {
        const ParsedOptions p = parseServerOptions(c.args, environment({}));
        EXPECT_EQ(p.outcome, Outcome::Error) << c.says;
        EXPECT_NE(p.error.find(c.says), std::string::npos) << p.error;
    }
}

// The help is held against the server's own table, so a setting added there without its help text
// fails here.
TEST(ServerOptionsTest, TheHelpNamesEverySettingAndItsVariable) {
    const std::string help = serverUsage();
    for (const ServerSetting& s : serverSettings()) {
        // For a setting that takes a value, the space after the name matters: without it "--db"
        // would be found inside "--db-timeout".
        EXPECT_NE(help.find(std::string("  --") + s.name + (s.value[0] ? " " : "")), std::string::npos) << s.name;
        EXPECT_TRUE(settingEnv(s).starts_with("OVERTAKE_LEADERBOARD_")) << s.name;
    }
    // This relies on listen being the first entry of the table. It also pins one variable name in
    // full, where the loop checks only the prefix.
    EXPECT_EQ(settingEnv(serverSettings()[0]), "OVERTAKE_LEADERBOARD_LISTEN");
    for (const std::string flag : {"--config FILE", "--version", "--help", "OVERTAKE_LEADERBOARD_CONFIG"})
        EXPECT_NE(help.find(flag), std::string::npos) << flag;
}

}  // namespace
}  // namespace ot::server
