// The server's metrics for a scraper: what a scrape shows after real
// requests over TLS (counts by route and status, the latency histogram, the
// refusals of the limits, the rows per location on both backends), a scrape
// while the database hangs, and the routes' shapes.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "leaderboard_api.h"
#include "online/leaderboard_records.h"
#include "server/server_test_support.h"
#include "support/test_tls.h"

namespace ot::test {
namespace {

using namespace ot::server;

const httplib::Headers kJson = {{"Content-Type", "application/json"}};

// A scrape's samples by name and labels as written, e.g.
// `requests_total{route="/healthz",status="200"}` (the common prefix left
// out). Fails the test on a line that is not in the text format: every
// sample of a family declared by # HELP and # TYPE before it, counters
// ending in _total, a histogram's samples its _bucket, _sum and _count.
std::map<std::string, double> samplesOf(const std::string& text) {
    // The patterns are static so that they are compiled once, since a test may parse scrapes up to
    // 200 times while it polls. regex_match takes the whole line, so anything left over at either
    // end makes the line fail. The captured name is without the common prefix.
    static const std::regex help(R"(# HELP overtake_leaderboard_([a-z_]+) \S.*)");
    static const std::regex type(R"(# TYPE overtake_leaderboard_([a-z_]+) (counter|gauge|histogram))");
    // Group 1 is the name, group 2 the label block with its braces, if there is one, and group 3
    // the value. A label value may hold escaped characters such as \" and \\, so a quote inside it
    // does not end it early.
    static const std::regex sample(
        R"re(overtake_leaderboard_([a-z_]+)(\{[a-z_]+="(?:[^"\\]|\\.)*"(?:,[a-z_]+="(?:[^"\\]|\\.)*")*\})? (-?[0-9.e+]+|\+Inf))re");
    std::map<std::string, double> samples;
    std::string family;
    std::string kind;
    std::istringstream lines(text);
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, help)) {
            family = m[1];
            // A new family starts without a kind, so that a histogram's kind does not carry over
            // to the samples of the next family.
            kind.clear();
        } else if (std::regex_match(line, m, type)) {
            EXPECT_EQ(m[1], family) << line;
            kind = m[2];
            if (kind == "counter") {
                EXPECT_TRUE(family.ends_with("_total")) << line;
            }
        } else if (std::regex_match(line, m, sample)) {
            const std::string name = m[1];
            const bool histogramPart =
                name == family + "_bucket" || name == family + "_sum" || name == family + "_count";
            // A histogram has no sample under its bare name: under request_duration_seconds only
            // the names with _bucket, _sum and _count pass. A counter or gauge sample must bear
            // exactly the family's name.
            EXPECT_TRUE(kind == "histogram" ? histogramPart : name == family) << line;
            // The label block stays part of the key, in the order it was written. Without labels
            // group 2 is empty, so the key is the plain name, as for rows_read_ok. stod also reads
            // +Inf.
            samples[name + m[2].str()] = std::stod(m[3]);
        } else {
            ADD_FAILURE() << "not a line of the text format: " << line;
        }
    }
    // getline gives the same last line with or without a closing newline, so the newline is
    // checked on the text itself.
    EXPECT_TRUE(text.ends_with("\n"));
    return samples;
}

// Builds a key just as samplesOf stores it. The keys are compared as text, so route must come
// before status here as it does in the scrape.
std::string requests(const std::string& route, int status) {
    return "requests_total{route=\"" + route + "\",status=\"" + std::to_string(status) + "\"}";
}

std::string scrape(int metricsPort) {
    httplib::Client client("127.0.0.1", metricsPort);
    // Well past the rows' deadline (that of /healthz, 0.8 s).
    client.set_read_timeout(3);
    const auto answer = client.Get("/metrics");
    // The reason comes back in place of a scrape. It is no line of the text format, so samplesOf
    // fails the test and prints it.
    if (!answer) return "no answer: " + httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    EXPECT_TRUE(answer->get_header_value("Content-Type").starts_with("text/plain; version=0.0.4"));
    return answer->body;
}

TEST(ServerMetricsTest, TheRouteOfAPathIsItsShapeWhateverItsIds) {
    // The routes are worked out from the target alone, but a LeaderboardApi is built on a store,
    // so a real one is opened.
    const auto dir = freshServerTempDir("metrics-routes");
    std::string error;
    auto store = openLeaderboardStore((dir / "board.db").string(), StoreOptions{}, error);
    ASSERT_TRUE(store) << error;
    const LeaderboardApi api(*store, "/api/", PublicTags(std::string(kSecretBytes, 's')));
    // The number of segments after leaderboards/ decides: none is a score, two a rename, three a
    // board, and one or four are Other. The query string is cut off first, or the slashes of
    // ?x=a/b/c would count. An escaped slash (%2F) does not split a name.
    const struct {
        std::string target;
        ApiRoute route;
    } cases[] = {
        {"/api/leaderboards/", ApiRoute::Score},
        {"/api/leaderboards/?x=a/b/c", ApiRoute::Score},
        {"/api/leaderboards/player-1/New%2FName", ApiRoute::Rename},
        {"/api/leaderboards/Spring/10/player-1", ApiRoute::Leaderboard},
        {"/api/leaderboards/a/b/c/d", ApiRoute::Other},
        {"/api/leaderboards/player-1", ApiRoute::Other},
        {"/api/leaderboards", ApiRoute::Other},
        {"/api/leaderboardsX/a/b", ApiRoute::Other},
        {"/healthz", ApiRoute::Health},
        {"/metrics", ApiRoute::Other},
        {"", ApiRoute::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(api.route(c.target), c.route) << c.target;
    // The pattern follows the prefix it is given, here /board/ and not the /api/ of the cases
    // above.
    EXPECT_EQ(routePattern(ApiRoute::Leaderboard, "/board/"), "/board/leaderboards/{location}/{count}/{playerId}");
    // The store is closed before its directory is removed. The api was built on it and is not used
    // after this.
    store.reset();
    std::filesystem::remove_all(dir);
}

class ServerMetricsProcessTest : public ::testing::TestWithParam<Backend> {};

TEST_P(ServerMetricsProcessTest, AScrapeCountsTheRequestsByRouteAndStatusAndTheRowsPerLocation) {
    const auto dir = freshServerTempDir("metrics");
    const TestCa ca(dir, "metrics");
    CertOptions names;
    names.dnsNames = {"localhost"};
    const TlsFiles files = ca.issue("server", names);
    // Port 0 lets the system pick a free port, which waitUntilListening then returns. With a burst
    // of 3 and one more post a minute, the fourth post in a row is refused.
    ServerProcess server({"--listen", "127.0.0.1:0", "--cert", files.cert.string(), "--key", files.key.string(),
                          "--db", freshStoreLocation(GetParam(), dir), "--secret-file", (dir / "tags.secret").string(),
                          "--post-rate", "1/min", "--post-burst", "3"},
                         dir / "server.log");
    const int port = server.waitUntilListening();
    ASSERT_GT(port, 0) << server.log();
    const int metricsPort = server.metricsPort();
    ASSERT_GT(metricsPort, 0) << server.log();

    httplib::SSLClient client("127.0.0.1", port);
    client.set_ca_cert_path(ca.caFile().c_str());
    client.enable_server_certificate_verification(true);
    // The connection stays open between requests and during the scrapes, which is what the
    // open_connections check below relies on.
    client.set_keep_alive(true);
    const struct {
        const char* id;
        const char* location;
        // The refused post of dan must leave no row, so Ocean ends with one row and Spring with
        // two.
        int status;
    } posts[] = {{"ann", "Spring", 200}, {"bob", "Spring", 200}, {"cat", "Ocean", 200}, {"dan", "Ocean", 429}};
    for (const auto& p : posts) {
        const auto answer = client.Post("/api/leaderboards/", kJson,
                                        toJson(PlayerScoreDTO{p.id, "Runner", p.location, 5.0f}), "application/json");
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        EXPECT_EQ(answer->status, p.status) << p.id;
    }
    // The player ann has no score in Ocean, and the query is still answered with 200.
    for (const char* target : {"/api/leaderboards/Spring/5/ann", "/api/leaderboards/Ocean/5/ann"}) {
        const auto answer = client.Get(target);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
    }
    // The main listener knows no /metrics.
    for (const char* target : {"/metrics", "/nowhere"}) {
        const auto answer = client.Get(target);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 404) << target;
    }

    // A request is counted just after its answer is sent: the scrape is
    // taken again until the last one is in.
    const auto requestsIn = [](const std::map<std::string, double>& samples) {
        // Sums over all routes and statuses. The brace in the prefix keeps limited_requests_total
        // and other families out.
        double n = 0;
        for (const auto& [key, value] : samples)
            if (key.starts_with("requests_total{")) n += value;
        return n;
    };
    std::string text = scrape(metricsPort);
    auto samples = samplesOf(text);
    // Eight requests were sent: 4 posts, 2 queries and 2 unknown paths. Both the counters and the
    // histogram must reach 8, as one may be seen before the other. After 200 tries the loop gives
    // up and the checks below fail with the text of the last scrape.
    for (int tries = 0; (requestsIn(samples) < 8 || samples["request_duration_seconds_count"] < 8) && tries < 200;
         ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        text = scrape(metricsPort);
        samples = samplesOf(text);
    }
    EXPECT_EQ(samples[requests("/api/leaderboards/", 200)], 3) << text;
    EXPECT_EQ(samples[requests("/api/leaderboards/", 429)], 1) << text;
    EXPECT_EQ(samples[requests("/api/leaderboards/{location}/{count}/{playerId}", 200)], 2) << text;
    EXPECT_EQ(samples[requests("other", 404)], 2) << text;
    EXPECT_EQ(samples["limited_requests_total{limit=\"post\"}"], 1);
    EXPECT_EQ(samples["limited_requests_total{limit=\"query\"}"], 0);
    EXPECT_EQ(samples["store_errors_total{kind=\"timeout\"}"] + samples["store_errors_total{kind=\"failure\"}"], 0);
    EXPECT_EQ(samples["rows{location=\"Spring\"}"], 2) << text;
    EXPECT_EQ(samples["rows{location=\"Ocean\"}"], 1) << text;
    // count() is used and not [], which would add the missing key and read it as 0. A location
    // without rows must have no sample at all.
    EXPECT_EQ(samples.count("rows{location=\"Snow\"}"), 0u);
    EXPECT_EQ(samples["rows_read_ok"], 1);
    EXPECT_GE(samples["open_connections"], 1) << "the client keeps its connection open";

    // The histogram holds every request once, in buckets that only grow.
    const double counted = requestsIn(samples);
    // Exactly 8, however many scrapes the loop above took: requests to the metrics port are not
    // among the counted ones.
    EXPECT_EQ(counted, 8);
    EXPECT_EQ(samples["request_duration_seconds_count"], counted);
    EXPECT_EQ(samples["request_duration_seconds_bucket{le=\"+Inf\"}"], counted);
    EXPECT_GT(samples["request_duration_seconds_sum"], 0);
    double previous = 0;
    // Each bucket also holds the requests of the smaller ones, so the numbers may stay equal but
    // not fall from one bound to the next.
    for (const char* le : {"0.0005", "0.001", "0.005", "0.05", "0.5", "5", "+Inf"}) {
        const double n = samples[std::string("request_duration_seconds_bucket{le=\"") + le + "\"}"];
        EXPECT_GE(n, previous) << le;
        previous = n;
    }
    // This id was in the path of both queries, so a label made from the raw path would show it.
    EXPECT_EQ(text.find("ann"), std::string::npos) << "no player id in a label";

    // The metrics listener serves /metrics and nothing else.
    httplib::Client metrics("127.0.0.1", metricsPort);
    // The main port answered this same target with 200.
    const auto elsewhere = metrics.Get("/api/leaderboards/Spring/5/ann");
    ASSERT_TRUE(elsewhere);
    EXPECT_EQ(elsewhere->status, 404);

    // The server must end by itself with code 0 before the directory that holds its files is
    // removed.
    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.log();
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerMetricsProcessTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// The rows come from the database: while it hangs, a scrape still answers
// with everything else, and says that the rows could not be read.
TEST(ServerMetricsTest, AScrapeWhileTheDatabaseHangsShowsTheRestAndMarksTheRows) {
    const auto dir = freshServerTempDir("metrics-hung");
    TempPostgres& postgres = sharedPostgres();
    // Without TLS, so a plain client will do.
    ServerProcess server({"--insecure-http", "--listen", "127.0.0.1:0", "--db", postgres.createDatabase(),
                          "--secret-file", (dir / "tags.secret").string()},
                         dir / "server.log");
    const int port = server.waitUntilListening();
    ASSERT_GT(port, 0) << server.log();
    const int metricsPort = server.metricsPort();
    ASSERT_GT(metricsPort, 0) << server.log();
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Get("/healthz");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);

    // The server reached the database for its start and for /healthz, and only the scrape meets it
    // hanging. It is resumed before anything is checked, because the instance is shared and a
    // failed check must not leave it paused. The checks inside scrape do not throw or leave this
    // test early.
    postgres.pause();
    const std::string text = scrape(metricsPort);
    postgres.resume();
    auto samples = samplesOf(text);
    EXPECT_EQ(samples[requests("/healthz", 200)], 1) << text;
    EXPECT_EQ(samples["rows_read_ok"], 0) << text;
    // One scrape makes one read of the rows, which times out once and is counted in the same
    // scrape that it spoils.
    EXPECT_EQ(samples["store_errors_total{kind=\"timeout\"}"], 1) << text;
    EXPECT_NE(server.log().find("cannot read the rows per location"), std::string::npos) << server.log();

    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0) << server.log();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ot::test
