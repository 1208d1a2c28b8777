// overtake-leaderboard over TLS against clients that send what no honest
// one does: heads and bodies without end, lengths that read two ways,
// requests sent back to back.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <memory>
#include <regex>

#include "online/leaderboard_records.h"
#include "server/server_test_support.h"
#include "support/test_tls.h"

namespace ot::test {
namespace {

// A TLS connection that writes raw bytes and reads whatever comes back. A
// write after the server has closed fails instead of raising SIGPIPE.
class RawTlsClient {
public:
    explicit RawTlsClient(int port) : ctx_(SSL_CTX_new(TLS_client_method())) {
        std::signal(SIGPIPE, SIG_IGN);
        sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ssl_ = SSL_new(ctx_);
        SSL_set_fd(ssl_, sock_);
        connected_ = connected_ && SSL_connect(ssl_) == 1;
    }
    ~RawTlsClient() {
        SSL_free(ssl_);
        SSL_CTX_free(ctx_);
        ::close(sock_);
    }
    RawTlsClient(const RawTlsClient&) = delete;
    RawTlsClient& operator=(const RawTlsClient&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }
    bool send(const std::string& bytes) {
        return SSL_write(ssl_, bytes.data(), static_cast<int>(bytes.size())) == static_cast<int>(bytes.size());
    }
    // Whether an answer is waiting to be read.
    bool answered() {
        pollfd p{sock_, POLLIN, 0};
        return SSL_pending(ssl_) > 0 || ::poll(&p, 1, 0) > 0;
    }
    // Everything until the server closes (or 10 s pass).
    std::string readAll() {
        timeval limit{10, 0};
        ::setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string text;
        char buffer[4096];
        int n = 0;
        while ((n = SSL_read(ssl_, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }

private:
    SSL_CTX* ctx_;
    SSL* ssl_ = nullptr;
    int sock_ = -1;
    bool connected_ = false;
};

// The status codes of the answers in `text`, in order.
std::vector<int> statuses(const std::string& text) {
    static const std::regex line("HTTP/1\\.1 ([0-9]{3}) ");
    std::vector<int> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
        found.push_back(std::stoi((*it)[1]));
    return found;
}

// A /proc/PID/status figure in kB.
long statusKb(pid_t pid, const std::string& field) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(file, line))
        if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
    return -1;
}

const std::string kScore = toJson(PlayerScoreDTO{"p1", "Runner", "Spring", 12.5f});

std::string post(const std::string& framing, const std::string& body) {
    return "POST /api/leaderboards/ HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + framing + "\r\n" +
           body;
}

std::string chunked(const std::string& body) {
    char size[16];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return std::string(size) + "\r\n" + body + "\r\n0\r\n\r\n";
}

class HostileInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = freshServerTempDir("hostile");
        ca_ = std::make_unique<TestCa>(dir_, "hostile");
        const TlsFiles files = ca_->issue("server", CertOptions{});
        server_ = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--listen", "127.0.0.1:0", "--cert", files.cert.string(), "--key",
                                     files.key.string(), "--db", (dir_ / "lb.db").string(), "--secret-file",
                                     (dir_ / "tags.secret").string(), "--post-rate", "0", "--query-rate", "0"},
            dir_ / "server.log");
        port_ = server_->waitUntilListening();
        ASSERT_GT(port_, 0) << server_->log();
    }
    void TearDown() override {
        server_->signal(SIGTERM);
        EXPECT_EQ(server_->waitForExit(), 0) << server_->log();
        std::filesystem::remove_all(dir_);
    }

    std::filesystem::path dir_;
    std::unique_ptr<TestCa> ca_;
    std::unique_ptr<ServerProcess> server_;
    int port_ = -1;
};

TEST_F(HostileInputTest, EachHostileRequestIsRefusedWithItsStatusAndTheConnectionCloses) {
    std::string manyLines;
    for (int i = 0; i < 101; ++i) manyLines += "X-" + std::to_string(i) + ": y\r\n";
    const struct {
        const char* what;
        std::string request;
        int status;
    } cases[] = {
        {"101 header lines", "GET /healthz HTTP/1.1\r\nHost: x\r\n" + manyLines.substr(manyLines.find('\n') + 1) +
                                 "\r\n",
         431},
        {"a head over 16 KB in few lines", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(16400, 'a') +
                                               "\r\n\r\n",
         431},
        {"a head that never ends", "GET /healthz HTTP/1.1\r\nX-Big: " + std::string(20000, 'a'), 431},
        {"a chunked body over 4 KB", post("Transfer-Encoding: chunked\r\n", chunked(std::string(5000, ' '))), 413},
        {"4 KB chunks, the second one over",
         post("Transfer-Encoding: chunked\r\n", "1000\r\n" + std::string(4096, ' ') + "\r\n1\r\n "), 413},
        {"a body without length over 4 KB", post("", std::string(5000, ' ')), 413},
        {"two different Content-Lengths",
         post("Content-Length: 5\r\nContent-Length: " + std::to_string(kScore.size()) + "\r\n", kScore), 400},
        {"Content-Length listing two values", post("Content-Length: 5, 6\r\n", kScore), 400},
        {"a Content-Length that is not a number", post("Content-Length: 1e3\r\n", kScore), 400},
        {"Transfer-Encoding with Content-Length",
         post("Transfer-Encoding: chunked\r\nContent-Length: " + std::to_string(kScore.size()) + "\r\n",
              chunked(kScore)),
         400},
        {"a Transfer-Encoding other than chunked", post("Transfer-Encoding: gzip, chunked\r\n", chunked(kScore)),
         400},
        {"a header name with a space before its colon", post("Content-Length : 3\r\n", "{}"), 400},
        {"a request line that is no request", "GET /healthz\r\nHost: x\r\n\r\n", 400},
        {"a line ending in a bare LF", "GET /healthz HTTP/1.1\nHost: x\r\n\r\n", 400},
        {"a folded header line", post("X-A: b\r\n c\r\nContent-Length: 2\r\n", "{}"), 400},
        {"a chunk size that is not hex", post("Transfer-Encoding: chunked\r\n", "zz\r\n{}\r\n0\r\n\r\n"), 400},
    };
    for (const auto& c : cases) {
        RawTlsClient client(port_);
        ASSERT_TRUE(client.connected()) << c.what;
        client.send(c.request);
        const std::string answer = client.readAll();
        EXPECT_EQ(statuses(answer), std::vector<int>{c.status}) << c.what << ":\n" << answer;
        EXPECT_NE(answer.find("Connection: close"), std::string::npos) << c.what;
        EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << c.what;
    }
    // A JSON body followed by bytes that are no request: the score is
    // answered, what follows it is refused.
    RawTlsClient client(port_);
    ASSERT_TRUE(client.connected());
    client.send(post("Content-Length: " + std::to_string(kScore.size()) + "\r\n", kScore + "garbage\r\n\r\n"));
    EXPECT_EQ(statuses(client.readAll()), (std::vector<int>{200, 400}));
}

TEST_F(HostileInputTest, ChunkedAndLengthlessBodiesWithinTheLimitAreTaken) {
    for (const std::string& request :
         {post("Transfer-Encoding: chunked\r\nConnection: close\r\n", "5\r\n" + kScore.substr(0, 5) + "\r\n" +
                                                                         chunked(kScore.substr(5))),
          post("Content-Length: " + std::to_string(kScore.size()) + "\r\nContent-Length: " +
                   std::to_string(kScore.size()) + "\r\nConnection: close\r\n",
               kScore)}) {
        RawTlsClient client(port_);
        ASSERT_TRUE(client.connected());
        client.send(request);
        const std::string answer = client.readAll();
        EXPECT_EQ(statuses(answer), std::vector<int>{200}) << answer;
        EXPECT_NE(answer.find("{\"isSuccess\":true}"), std::string::npos) << answer;
    }
}

// Requests written back to back, before any answer, are answered in order
// on the one connection.
TEST_F(HostileInputTest, PipelinedRequestsAreAnsweredInOrder) {
    RawTlsClient client(port_);
    ASSERT_TRUE(client.connected());
    client.send(post("Content-Length: " + std::to_string(kScore.size()) + "\r\n", kScore) +
                "GET /api/leaderboards/Nowhere/5/p1 HTTP/1.1\r\nHost: x\r\n\r\n" +
                "GET /api/leaderboards/Spring/5/p1 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answer = client.readAll();
    EXPECT_EQ(statuses(answer), (std::vector<int>{200, 400, 200})) << answer;
    EXPECT_NE(answer.rfind("\"Runner\""), std::string::npos) << "the query sees the score posted before it";
}

// Floods of header lines, of chunks and of a length-less body: the server
// stops reading at its limit and its memory stays small.
TEST_F(HostileInputTest, FloodsDoNotGrowTheServersMemory) {
    const pid_t pid = server_->pid();
    const long startKb = statusKb(pid, "VmRSS");
    ASSERT_GT(startKb, 0);
    const struct {
        const char* what;
        std::string start;
        std::string unit;
    } floods[] = {
        {"header lines", "GET /healthz HTTP/1.1\r\n", "X-Flood: " + std::string(50, 'f') + "\r\n"},
        {"chunks", post("Transfer-Encoding: chunked\r\n", ""), "400\r\n" + std::string(1024, 'c') + "\r\n"},
        {"a length-less body", post("", ""), std::string(16384, 'b')},
    };
    constexpr std::size_t kFloodBytes = 200u << 20;
    for (const auto& f : floods) {
        RawTlsClient client(port_);
        ASSERT_TRUE(client.connected()) << f.what;
        client.send(f.start);
        std::string block;
        while (block.size() < (64u << 10)) block += f.unit;
        std::size_t sent = 0;
        while (sent < kFloodBytes && !client.answered() && client.send(block)) sent += block.size();
        EXPECT_LT(sent, kFloodBytes) << f.what << ": the server read all of it";
        const long highKb = statusKb(pid, "VmHWM");
        EXPECT_LT(highKb - startKb, 64 * 1024) << f.what << ": " << highKb << " kB at most, " << startKb
                                               << " kB at start";
    }
}

}  // namespace
}  // namespace ot::test
