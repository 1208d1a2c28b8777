// server/deploy/nginx.conf as it stands (its ports and paths made the
// test's): nginx passing TLS through to three servers on one PostgreSQL
// database, and every player's rank right whichever server answered.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "online/leaderboard_records.h"
#include "server/server_test_support.h"
#include "support/test_tls.h"

namespace ot::server {
namespace {

using namespace ot::test;

const char* const kNginx = "/usr/sbin/nginx";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// A loopback port nothing listens on right now.
int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    close(fd);
    return ntohs(address.sin_port);
}

bool accepts(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

// nginx in the foreground, stopped (SIGQUIT, then waited for) when it goes.
struct Nginx {
    pid_t pid = -1;
    ~Nginx() {
        if (pid <= 0) return;
        kill(pid, SIGQUIT);
        int status = 0;
        waitpid(pid, &status, 0);
    }
};

TEST(ServerBalancerTest, NginxSpreadsThePlayersOverThreeServersThatRankAlike) {
    if (access(kNginx, X_OK) != 0) GTEST_SKIP() << "no nginx here (tools/setup installs nginx)";
    const auto dir = freshServerTempDir("balancer");
    const TestCa ca(dir, "board");
    const TlsFiles files = ca.issue("server");
    const std::string db = freshStoreLocation(Backend::Postgres, dir);

    std::vector<std::unique_ptr<ServerProcess>> servers;
    std::vector<int> ports;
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

    std::string conf = readFile(std::string(OVERTAKE_SOURCE_DIR) + "/server/deploy/nginx.conf");
    replaceOnce(conf, "user www-data;", geteuid() == 0 ? "user root;" : "");
    replaceOnce(conf, "worker_processes auto;", "worker_processes 1;\ndaemon off;");
    replaceOnce(conf, "pid /run/nginx.pid;", "pid " + (dir / "nginx.pid").string() + ";");
    replaceOnce(conf, "error_log /var/log/nginx/error.log;",
                "error_log " + (dir / "nginx.err").string() + ";");
    for (int i = 0; i < 3; ++i)
        replaceOnce(conf, "127.0.0.1:4781" + std::to_string(i + 1), "127.0.0.1:" + std::to_string(ports[i]));
    const int port = freePort();
    replaceOnce(conf, "listen 443;", "listen 127.0.0.1:" + std::to_string(port) + ";");
    std::ofstream(dir / "nginx.conf") << conf;

    Nginx nginx;
    nginx.pid = fork();
    if (nginx.pid == 0) {
        execl(kNginx, kNginx, "-p", dir.c_str(), "-c", (dir / "nginx.conf").c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!accepts(port) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(accepts(port)) << readFile(dir / "nginx.err");

    // Four players' clients post at once; every request is a connection of
    // its own, which nginx hands to the next server in turn.
    constexpr int kClients = 4, kPosts = 6;
    const auto client = [&] {
        auto c = std::make_unique<httplib::SSLClient>("127.0.0.1", port);
        c->set_ca_cert_path(ca.caFile().c_str());
        c->enable_server_certificate_verification(true);
        return c;
    };
    const auto id = [](int c, int i) { return "balanced-" + std::to_string(c) + "-" + std::to_string(i); };
    std::vector<std::thread> threads;
    std::vector<int> failures(kClients, 0);
    for (int c = 0; c < kClients; ++c)
        threads.emplace_back([&, c] {
            auto posts = client();
            for (int i = 0; i < kPosts; ++i) {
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
            EXPECT_EQ(r.playerRank, kClients * kPosts - (i * kClients + c)) << id(c, i);
            ASSERT_EQ(r.leaderboardData.size(), 3u);
            EXPECT_EQ(r.leaderboardData[0].score, static_cast<float>(kClients * kPosts));
        }

    servers.clear();
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(readFile(dir / ("server" + std::to_string(i) + ".access")).find("\"status\":200"),
                  std::string::npos)
            << "server " << i << " got no request through nginx";
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ot::server
