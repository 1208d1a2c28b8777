// server/deploy/nginx.conf as it stands (its ports and paths made the
// test's): nginx passing TLS through to three servers on one PostgreSQL
// database, and every player's rank right whichever server answered.

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "online/leaderboard_records.h"
#include "server/server_test_support.h"
#include "support/test_nginx.h"
#include "support/test_tls.h"

namespace ot::server {
namespace {

using namespace ot::test;

// A file that cannot be opened gives an empty text, so a search in it finds nothing and the check
// fails.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ServerBalancerTest, NginxSpreadsThePlayersOverThreeServersThatRankAlike) {
    if (!TestNginx::available()) GTEST_SKIP() << "no nginx here (tools/setup installs nginx)";
    const auto dir = freshServerTempDir("balancer");
    const TestCa ca(dir, "board");
    // One certificate serves all three servers. nginx does not end the TLS connection, so the
    // client verifies the certificate of whichever server it reaches.
    const TlsFiles files = ca.issue("server");
    const std::string db = freshStoreLocation(Backend::Postgres, dir);

    std::vector<std::unique_ptr<ServerProcess>> servers;
    std::vector<int> ports;
    // Each server is listening before the next one starts. They share the database and the secret
    // file, but each has its own access log. The rates of 0 turn the limits off, as all the
    // requests here come from one machine.
    for (int i = 0; i < 3; ++i) {
        const std::string name = "server" + std::to_string(i);
        servers.push_back(std::make_unique<ServerProcess>(
            std::vector<std::string>{"--listen", "127.0.0.1:0", "--cert", files.cert.string(), "--key",
                                     files.key.string(), "--db", db, "--secret-file",
                                     (dir / "tags.secret").string(), "--post-rate", "0", "--query-rate", "0",
                                     "--access-log", (dir / (name + ".access")).string()},
            dir / (name + ".log")));
        ports.push_back(servers.back()->waitUntilListening());
        ASSERT_GT(ports.back(), 0) << servers.back()->log();
    }

    // Made after the servers, because their ports are known only once they listen.
    const TestNginx nginx(dir, {ports[0], ports[1], ports[2]});
    const int port = nginx.port();

    // Four players' clients post at once; every request is a connection of
    // its own, which nginx hands to the next server in turn.
    constexpr int kClients = 4, kPosts = 6;
    // Each call makes a new client, so no two threads share one. Keep-alive is not turned on,
    // which is what makes each request a connection of its own.
    const auto client = [&] {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        c->set_ca_cert_path(ca.caFile().c_str());
        c->enable_server_certificate_verification(true);
        return c;
    };
    const auto id = [](int c, int i) { return "balanced-" + std::to_string(c) + "-" + std::to_string(i); };
    std::vector<std::thread> threads;
    // Each thread writes only to its own element, and the vector does not change its size while
    // they run, so no lock is needed. The counts are read after the joins.
    std::vector<int> failures(kClients, 0);
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            auto posts = client();
            for (int i = 0; i < kPosts; ++i) {
                // Gives each post a different score: client 0 starts at 1 and client 3 ends at 5 *
                // 4 + 3 + 1 = 24. Without ties each rank is exact.
                const float score = static_cast<float>(i * kClients + c + 1);
                const auto answer = posts->Post("/api/leaderboards/", {},
                                                toJson(PlayerScoreDTO{id(c, i), "Runner", "Spring", score}),
                                                "application/json");
                if (!answer || answer->status != 200) ++failures[c];
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(failures, std::vector<int>(kClients, 0));

    // Scores 1..24: the player with score s ranks 25 - s.
    auto board = client();
    for (int c = 0; c < kClients; ++c)
        for (int i = 0; i < kPosts; ++i) {
            const auto answer = board->Get("/api/leaderboards/Spring/3/" + id(c, i));
            ASSERT_TRUE(answer) << httplib::to_string(answer.error());
            ASSERT_EQ(answer->status, 200) << answer->body;
            GetLeaderboardResponse r;
            std::string error;
            ASSERT_TRUE(fromJson(answer->body, r, error)) << error;
            // For client 1 and post 2 the score is 2 * 4 + 1 + 1 = 10 and the rank 24 - 9 = 15. A
            // server that counted only its own posts would give a better rank than this to many
            // players.
            EXPECT_EQ(r.playerRank, kClients * kPosts - (i * kClients + c)) << id(c, i);
            // Three rows were asked for, and the best of all players leads them whoever asks.
            ASSERT_EQ(r.leaderboardData.size(), 3u);
            EXPECT_EQ(r.leaderboardData[0].score, static_cast<float>(kClients * kPosts));
        }

    // The ServerProcess objects go before their access logs are read and before the directory with
    // their files is removed.
    servers.clear();
    // The ranks above would also be right if one server had answered everything, so each log must
    // show a request that succeeded.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(readFile(dir / ("server" + std::to_string(i) + ".access")).find("\"status\":200"),
                  std::string::npos)
            << "server " << i << " got no request through nginx";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ot::server
