// overtake-leaderboard as a real process: HTTPS with a verified client, its
// refusals at start, a clean stop on SIGTERM/SIGINT, the reloads on SIGHUP
// (access log, certificate) and no acknowledged post
// lost to a kill -9.

#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <random>
#include <regex>
#include <thread>

#include "online/leaderboard_records.h"
#include "platform/net/json_record.h"
#include "server_log.h"
#include "overtake_version.h"
#include "server/server_test_support.h"
#include "support/test_tls.h"

namespace ot::test {
namespace {

const httplib::Headers kJson = {{"Content-Type", "application/json"}};

// Gives a one-player request body for the "Spring" leaderboard, which is why the read-backs below
// ask for /api/leaderboards/Spring/. The player's name is the same for every id, so ids alone tell
// the posts apart.
std::string scoreBody(const std::string& id, float score) {
    return toJson(PlayerScoreDTO{id, "Runner", "Spring", score});
}

// Posts distinct players from several connections until the server stops
// answering; remembers every post that was acknowledged.
class PostStream {
public:
    // Starts one thread per connection, each with its own client and its own run of ids. Thread
    // 2's post 17 is "k2-17" with score 18, so ids never clash within a stream, and a lost row can
    // be told from one stored with a wrong score.
    PostStream(int port, int connections) {
        for (int t = 0; t < connections; ++t) {
            threads_.emplace_back([this, port, t] {
                httplib::Client client("127.0.0.1", port);
                client.set_connection_timeout(2);
                client.set_read_timeout(10);
                // The flag is read between posts, so a post already under way is finished and
                // counted before the thread ends.
                for (int i = 0; !stop_; ++i) {
                    const std::string id = "k" + std::to_string(t) + "-" + std::to_string(i);
                    const auto answer = client.Post("/api/leaderboards/", kJson, scoreBody(id, 1.0f + i), "application/json");
                    // A post with no answer, or with another status, ends the thread without being
                    // recorded. Such a post may still have reached the database; the tests claim
                    // nothing about it.
                    if (!answer || answer->status != 200) return;
                    // Taken only once the answer is in, so the connections post in parallel and
                    // wait for each other just to append to the list. The lock is released at the
                    // end of each round.
                    std::lock_guard lock(mutex_);
                    acknowledged_.emplace_back(id, 1.0f + i);
                }
            });
        }
    }
    // Joins before the members go, since the threads use the flag, the mutex and the list through
    // this.
    ~PostStream() { join(); }

    [[nodiscard]] std::size_t count() {
        std::lock_guard lock(mutex_);
        return acknowledged_.size();
    }
    // Raises the flag first, then waits for each thread. A second call finds nothing joinable and
    // does nothing, so a test may join early and leave the destructor to call it again.
    void join() {
        stop_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
    }
    // The posts acknowledged so far.
    [[nodiscard]] std::vector<std::pair<std::string, float>> snapshot() {
        // Copies under the lock because the threads may still be appending. The copy stays fixed
        // while the stream goes on.
        std::lock_guard lock(mutex_);
        return acknowledged_;
    }
    // Only after join().
    [[nodiscard]] const std::vector<std::pair<std::string, float>>& acknowledged() const { return acknowledged_; }

private:
    // The threads are started in the constructor's body, after every member here has been built,
    // so a thread that runs at once already finds the mutex and the list ready.
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::pair<std::string, float>> acknowledged_;
};

// Every acknowledged post is on the board of a server on `port`.
void expectAllStored(int port, const std::vector<std::pair<std::string, float>>& posts) {
    httplib::Client client("127.0.0.1", port);
    std::size_t missing = 0;
    // Asks for the board as each player in turn, one request per post. A failed ASSERT here
    // returns from this helper only; the calling test goes on, though it is marked as failed.
    for (const auto& [id, score] : posts) {
        const auto answer = client.Get("/api/leaderboards/Spring/1/" + id);
        ASSERT_TRUE(answer) << httplib::to_string(answer.error());
        ASSERT_EQ(answer->status, 200) << answer->body;
        GetLeaderboardResponse r;
        std::string error;
        ASSERT_TRUE(fromJson(answer->body, r, error)) << error;
        // Looks at playerData, the asking player's own row. The scores are small whole numbers
        // plus 1, which a float holds exactly, so comparing with != is sound. Misses are counted,
        // not reported one by one, so that a large loss gives one line with the total.
        if (r.playerData.size() != 1 || r.playerData[0].score != score) ++missing;
    }
    EXPECT_EQ(missing, 0u) << "of " << posts.size() << " acknowledged posts";
}

// Holds what the process tests share: a temporary directory for each test, and the port of the
// server started last. GetParam() chooses the store, so each TEST_P body runs once per backend.
class ServerProcessTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override { dir_ = freshServerTempDir("process"); }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Without the post and query limits: the streams post and read back as
    // fast as the server answers, from one address.
    std::unique_ptr<ServerProcess> startPlain(const std::string& db, const std::string& logName) {
        // Port 0 lets the system choose a free port, which waitUntilListening then returns. The
        // secret file is named here because the server refuses a PostgreSQL database without one;
        // it lies in the test's directory, so successive servers of one test are given the same
        // file.
        auto server = std::make_unique<ServerProcess>(
            std::vector<std::string>{"--insecure-http", "--listen", "127.0.0.1:0", "--db", db, "--secret-file",
                                     (dir_ / "tags.secret").string(), "--post-rate", "0", "--query-rate", "0"},
            dir_ / logName);
        // Each start overwrites port_, so after a second start it refers to the new server. The
        // EXPECT below does not stop the test, hence the ASSERT_GT on port_ that callers put after
        // this call.
        port_ = server->waitUntilListening();
        EXPECT_GT(port_, 0) << server->log();
        return server;
    }

    std::filesystem::path dir_;
    int port_ = -1;
};

// Kills the server at a random moment under load, then starts another on the same store and asks
// it for each post the clients saw acknowledged.
TEST_P(ServerProcessTest, AKillDuringAStreamOfPostsLosesNoAcknowledgedPost) {
    const std::string db = freshStoreLocation(GetParam(), dir_);
    auto server = startPlain(db, "first.log");
    ASSERT_GT(port_, 0);

    std::random_device seeder;
    const unsigned seed = seeder();
    std::mt19937 random(seed);
    // Somewhere from 20 to 200 posts, both ends included, so that runs stop the server at
    // different stages of filling the store.
    const std::size_t killAfter = std::uniform_int_distribution<std::size_t>(20, 200)(random);
    PostStream stream(port_, 4);
    // Polls about once a millisecond, at most 30000 times, so a server that stops answering cannot
    // hang the test. If the count is never reached, the ASSERT_GE further down reports it.
    for (int waited = 0; stream.count() < killAfter && waited < 30000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Adds 0 to 5 ms so that the kill is not tied to the moment an acknowledgement was counted and
    // can fall inside a write.
    std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 5000)(random)));
    // SIGKILL cannot be caught, so none of the server's own shutdown code runs. What survives is
    // what had been stored by then.
    server->signal(SIGKILL);
    // The server's death makes the pending posts fail, which ends the threads. The join must come
    // before acknowledged() is used, because that reads the list without the lock.
    stream.join();
    // A death by signal is reported the way a shell does it, as 128 plus the signal's number: 137
    // for SIGKILL, which is 9. Another value would mean the server ended before the kill or in
    // some other way.
    EXPECT_EQ(server->waitForExit(), 128 + SIGKILL);
    // The stream goes on posting between the last count and the kill, so the final number may be
    // larger than killAfter but not smaller.
    ASSERT_GE(stream.acknowledged().size(), killAfter) << "seed " << seed;

    // Opens the store just as the kill left it, with no repair step in between.
    auto again = startPlain(db, "second.log");
    ASSERT_GT(port_, 0);
    expectAllStored(port_, stream.acknowledged());
    SCOPED_TRACE("seed " + std::to_string(seed));
}

TEST_P(ServerProcessTest, SigtermAndSigintFinishTheRequestsInFlightAndExitCleanly) {
    const std::string db = freshStoreLocation(GetParam(), dir_);
    // Both rounds use one store. The second stream repeats ids of the first, but an id carries the
    // same score in each round (k0-5 is 6 both times), so the read-back holds for rows written
    // twice.
    for (const int signal : {SIGTERM, SIGINT}) {
        auto server = startPlain(db, "run.log");
        ASSERT_GT(port_, 0);
        PostStream stream(port_, 4);
        for (int waited = 0; stream.count() < 30 && waited < 30000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Sent while four connections are still posting, so the stop has requests to finish. The
        // stream is joined only after the exit, and keeps sending until the server no longer
        // answers it.
        server->signal(signal);
        EXPECT_EQ(server->waitForExit(), 0) << server->log();
        stream.join();
        EXPECT_NE(server->log().find("stopped; the database is closed"), std::string::npos) << server->log();
        // SQLite removes its write-ahead log when the last connection closes cleanly, so a "-wal"
        // file left here would show that the database was not closed. PostgreSQL has no such file
        // beside a path, so the check is for SQLite alone.
        if (GetParam() == Backend::Sqlite) {
            EXPECT_FALSE(std::filesystem::exists(db + "-wal")) << "a clean close folds the log into the file";
        }

        auto again = startPlain(db, "check.log");
        ASSERT_GT(port_, 0);
        // Covers the posts answered during the shutdown too: whatever the old server acknowledged
        // on its way out must be in the store the next one opens.
        expectAllStored(port_, stream.acknowledged());
        again->signal(SIGTERM);
        EXPECT_EQ(again->waitForExit(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerProcessTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// overtake-leaderboard backup with `args`; its exit code, its output in `out`.
int runBackup(const std::filesystem::path& dir, std::vector<std::string> args, std::string& out) {
    // The list is taken by value, so the subcommand can be put in front without changing the
    // caller's.
    args.insert(args.begin(), "backup");
    ServerProcess backup(args, dir / "backup.log");
    // Uses the same wrapper as the server tests but waits for the exit instead of a port, and
    // takes the output only after that, when it is complete.
    const int code = backup.waitForExit();
    out = backup.log();
    return code;
}

// A shell command's exit code, its output in `out`.
int runShell(const std::filesystem::path& dir, const std::string& command, std::string& out) {
    const auto log = dir / "shell.log";
    // Sends both output streams to one file, so error messages end up in out as well. The command
    // goes through a shell, so callers must quote arguments that hold characters special to it.
    const int status = std::system((command + " >" + log.string() + " 2>&1").c_str());
    std::ifstream in(log);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // std::system returns a wait status, not an exit code: an exit with 1 has to be unpacked with
    // WEXITSTATUS. If the shell did not exit normally, the result is -1, which no exit code can
    // equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Backups beside a running server: the backup command on SQLite, and on
// PostgreSQL the guide's pg_dump, restored with its pg_restore.
class ServerBackupTest : public ServerProcessTest {};

// Takes a copy while posts keep coming in, starts a server on the copy and checks it against the
// list of posts acknowledged before the copy began.
TEST_P(ServerBackupTest, ABackupTakenUnderPostsHoldsEveryPostAcknowledgedBeforeIt) {
    const std::string db = freshStoreLocation(GetParam(), dir_);
    auto server = startPlain(db, "first.log");
    ASSERT_GT(port_, 0);
    PostStream stream(port_, 4);
    for (int waited = 0; stream.count() < 200 && waited < 30000; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Must be taken before the backup starts. Posts acknowledged later may or may not be in the
    // copy, so only these can be demanded of it.
    const auto before = stream.snapshot();
    std::string out;
    std::string copy;
    if (GetParam() == Backend::Sqlite) {
        copy = (dir_ / "copy.db").string();
        ASSERT_EQ(runBackup(dir_, {"--db", db, "--to", copy}, out), 0) << out;
        stream.join();
        // The same command again, with the target now in place, must fail and say why. It runs
        // after the stream has been joined, so load plays no part in the refusal.
        EXPECT_NE(runBackup(dir_, {"--db", db, "--to", copy}, out), 0);
        EXPECT_NE(out.find("exists already"), std::string::npos) << out;
        // Runs after one backup that worked and one that was refused, so neither may leave a file
        // with ".partial" in its name.
        for (const auto& entry : std::filesystem::directory_iterator(dir_))
            EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    } else {
        const std::string dump = (dir_ / "overtake.dump").string();
        // -Fc writes PostgreSQL's custom archive format, which pg_restore reads. The connection
        // string is put in single quotes because it may hold characters such as ? and & that the
        // shell would act on.
        ASSERT_EQ(runShell(dir_, "pg_dump -Fc -f " + dump + " -d '" + db + "'", out), 0) << out;
        stream.join();
        server.reset();
        // pg_restore -d fills a database that already exists, so an empty one is made first. With
        // --no-owner the restored objects belong to the role that connects, not to the owner named
        // in the dump.
        copy = sharedPostgres().createDatabase();
        ASSERT_EQ(runShell(dir_, "pg_restore --no-owner -d '" + copy + "' " + dump, out), 0) << out;
    }

    auto restored = startPlain(copy, "restored.log");
    ASSERT_GT(port_, 0);
    // Without this, a stream that timed out early would leave a short or empty list, and the check
    // below would pass having shown little.
    ASSERT_GE(before.size(), 200u);
    expectAllStored(port_, before);
}

INSTANTIATE_TEST_SUITE_P(Backends, ServerBackupTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// The backup command's refusals.
class ServerBackupCommandTest : public ServerProcessTest {};

// Uses TEST_F on a fixture whose base takes a parameter, so the cases run once, not once per
// backend. GetParam() has no value here, and startPlain is not needed: the command runs without a
// server.
TEST_F(ServerBackupCommandTest, ABackupRefusesWhatItCannotCopy) {
    const std::string to = (dir_ / "copy.db").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // Exit code 2 stands for arguments the command does not accept: missing, repeated, unknown, or
    // a PostgreSQL address, where the message points to pg_dump. Code 1 stands for arguments that
    // are well formed but name a database that is not there.
    const Case cases[] = {
        {{}, 2, "needs --db FILE and --to FILE"},
        {{"--db", "a.db", "--to"}, 2, "give --to one FILE"},
        {{"--db", "a.db", "--db", "b.db", "--to", to}, 2, "give --db one FILE"},
        {{"--db", "a.db", "--force", to}, 2, "unknown argument --force"},
        {{"--db", "postgresql://localhost/overtake", "--to", to}, 2, "pg_dump"},
        {{"--db", (dir_ / "missing.db").string(), "--to", to}, 1, "there is no database"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(runBackup(dir_, c.args, out), c.code) << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << out;
        // All cases share one target path, so a file made by one refused run would show here at
        // once.
        EXPECT_FALSE(std::filesystem::exists(to));
    }
}

TEST(ServerHttpsTest, AnswersAClientThatVerifiesItsCertificate) {
    const auto dir = freshServerTempDir("https");
    const TestCa ca(dir, "leaderboard");
    CertOptions names;
    names.dnsNames = {"localhost"};
    const TlsFiles files = ca.issue("server", names);
    ServerProcess server({"--listen", "127.0.0.1:0", "--cert", files.cert.string(), "--key", files.key.string(),
                          "--db", (dir / "lb.db").string()},
                         dir / "server.log");
    const int port = server.waitUntilListening();
    ASSERT_GT(port, 0) << server.log();
    EXPECT_NE(server.log().find("listening on https://127.0.0.1:" + std::to_string(port) + "/api/"), std::string::npos);

    // This client trusts the test's own CA and nothing else, and verification is switched on
    // explicitly, so each answer below also shows that the certificate chain was accepted.
    httplib::SSLClient client("127.0.0.1", port);
    client.set_ca_cert_path(ca.caFile().c_str());
    client.enable_server_certificate_verification(true);
    auto answer = client.Post("/api/leaderboards/", kJson, scoreBody("player-1", 12.5f), "application/json");
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200) << answer->body;
    // A name with "/" and a space arrives as one segment through the real
    // HTTP layer too.
    answer = client.Post("/api/leaderboards/player-1/A%2FB%20C", kJson, "{}", "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    // Asks as player-1, whose name the post above has just changed. The row should hold the
    // decoded name, "A/B C", in place of the "Runner" sent with the score.
    answer = client.Get("/api/leaderboards/Spring/5/player-1");
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    GetLeaderboardResponse board;
    std::string error;
    ASSERT_TRUE(fromJson(answer->body, board, error)) << error;
    EXPECT_TRUE(board.isSuccess);
    ASSERT_EQ(board.playerData.size(), 1u);
    EXPECT_EQ(board.playerData[0].playerName, "A/B C");
    EXPECT_EQ(board.playerRank, 1);

    // The 4 KB limit holds before the body is read, with a JSON answer.
    std::string padded = scoreBody("player-2", 1.0f);
    // Inserts the extra field before the closing brace, so the body is still valid JSON. The 4096
    // filler characters alone are 4 KB, and the rest takes it over the limit, so size is the
    // reason for the refusal and not syntax.
    padded.insert(padded.size() - 1, ",\"pad\":\"" + std::string(4096, 'x') + "\"");
    answer = client.Post("/api/leaderboards/", kJson, padded, "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
    EXPECT_NE(answer->body.find("\"error\""), std::string::npos) << answer->body;
    // Sent through the same client, to see that the server still answers it after turning down the
    // large body.
    answer = client.Get("/healthz");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);

    // A second CA that did not sign the server's certificate. The handshake should fail, so the
    // client gets no response at all, which httplib reports as a result that tests false.
    const TestCa stranger(dir, "stranger");
    httplib::SSLClient untrusting("127.0.0.1", port);
    untrusting.set_ca_cert_path(stranger.caFile().c_str());
    untrusting.enable_server_certificate_verification(true);
    EXPECT_FALSE(untrusting.Get("/healthz")) << "a client that trusts another CA does not get through";

    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0);
    std::filesystem::remove_all(dir);
}

// A TLS connection of the test's own, to see which certificate the server
// shows and to keep one connection open across a reload.
class RawTlsConnection {
public:
    // If the connection cannot be made, the constructor returns early with ssl_ null and
    // connected_ false. shows() then gives false and health() an empty string, so the failure
    // appears in the test's own checks.
    explicit RawTlsConnection(int port) {
        // An OpenSSL client context does not verify the peer unless told to, so the handshake
        // succeeds whichever certificate the server presents, and shows() can then compare it.
        context_ = SSL_CTX_new(TLS_client_method());
        sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
        ssl_ = SSL_new(context_);
        SSL_set_fd(ssl_, sock_);
        connected_ = SSL_connect(ssl_) == 1;
    }
    // Frees only what was made, since the constructor may have stopped halfway. The socket is
    // closed separately because SSL_set_fd does not hand its ownership to the SSL object.
    ~RawTlsConnection() {
        if (ssl_) SSL_free(ssl_);
        if (sock_ >= 0) ::close(sock_);
        SSL_CTX_free(context_);
    }
    // The object owns raw handles, and a copy would free and close them a second time.
    RawTlsConnection(const RawTlsConnection&) = delete;
    RawTlsConnection& operator=(const RawTlsConnection&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }

    // Whether the server shows the certificate in the PEM file `path`.
    [[nodiscard]] bool shows(const std::filesystem::path& path) const {
        if (!connected_) return false;
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (!file) return false;
        X509* expected = PEM_read_X509(file, nullptr, nullptr, nullptr);
        std::fclose(file);
        // The get1 form returns a reference of the caller's own, so it has to be freed below.
        // X509_free accepts null, so the two calls also cover a file that did not parse or a peer
        // without a certificate.
        X509* peer = SSL_get1_peer_certificate(ssl_);
        // Compares the certificates themselves, not their names or issuer, so two certificates
        // from the same CA are told apart.
        const bool same = expected && peer && X509_cmp(expected, peer) == 0;
        X509_free(peer);
        X509_free(expected);
        return same;
    }

    // The status line of the answer to GET /healthz on this connection.
    std::string health() {
        // HTTP/1.1 keeps a connection open unless told otherwise, and the request does not ask for
        // it to be closed. That lets a test call health() again on the same connection after a
        // reload.
        const std::string request = "GET /healthz HTTP/1.1\r\nHost: localhost\r\n\r\n";
        if (!connected_ || SSL_write(ssl_, request.data(), static_cast<int>(request.size())) <= 0) return "";
        // The whole answer is read, so that the next one starts afresh.
        std::string answer;
        char buffer[4096];
        // An answer is complete once the blank line has arrived and Content-Length bytes follow
        // it. With the head ending at 100 and a length of 15, that takes 100 + 4 + 15 = 119 bytes.
        // The 16 skips the text "Content-Length: ". Both searches are tested before the number is
        // parsed, so a head that is still partial is not read as one.
        const auto complete = [&answer] {
            const std::size_t headEnd = answer.find("\r\n\r\n");
            const std::size_t length = answer.find("Content-Length: ");
            return headEnd != std::string::npos && length != std::string::npos &&
                   answer.size() >= headEnd + 4 + std::stoul(answer.substr(length + 16));
        };
        while (!complete()) {
            const int n = SSL_read(ssl_, buffer, sizeof buffer);
            // A closed connection or an error ends the loop, and the result is the first line of
            // whatever arrived, or an empty string if nothing did.
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
        return answer.substr(0, answer.find("\r\n"));
    }

private:
    SSL_CTX* context_ = nullptr;
    int sock_ = -1;
    SSL* ssl_ = nullptr;
    bool connected_ = false;
};

// Keeps one connection open throughout, swaps the files on disk under a running server, and after
// each SIGHUP opens a new connection to see which certificate is in use.
TEST(ServerHttpsTest, SighupReloadsTheCertificateForNewConnectionsAndKeepsAGoodOneOverABrokenOne) {
    const auto dir = freshServerTempDir("reload");
    const TestCa ca(dir, "leaderboard");
    const TlsFiles first = ca.issue("first");
    const TlsFiles second = ca.issue("second");
    const auto cert = dir / "live.pem";
    const auto key = dir / "live-key.pem";
    // Replaces the certificate and the key at the paths the server was given. Both copies are done
    // before the signal is sent, so the reload meets a matching pair.
    const auto install = [&](const TlsFiles& files) {
        std::filesystem::copy_file(files.cert, cert, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(files.key, key, std::filesystem::copy_options::overwrite_existing);
    };
    install(first);
    ServerProcess server({"--listen", "127.0.0.1:0", "--cert", cert.string(), "--key", key.string(), "--db",
                          (dir / "lb.db").string()},
                         dir / "server.log");
    const int port = server.waitUntilListening();
    ASSERT_GT(port, 0) << server.log();
    RawTlsConnection before(port);
    ASSERT_TRUE(before.shows(first.cert)) << server.log();
    EXPECT_EQ(before.health(), "HTTP/1.1 200 OK");

    // A signal is handled at some later moment, so this waits for the log to confirm it, for about
    // 5 seconds (500 waits of 10 ms). The log keeps its old lines, so it counts the occurrences of
    // awaited and returns only when there are more than seen; just finding the text could match an
    // earlier reload.
    const auto reload = [&](const std::string& awaited, std::size_t seen) {
        server.signal(SIGHUP);
        for (int waited = 0; waited < 500; ++waited) {
            const std::string log = server.log();
            std::size_t count = 0;
            for (std::size_t at = log.find(awaited); at != std::string::npos; at = log.find(awaited, at + 1)) ++count;
            if (count > seen) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no \"" << awaited << "\" in\n" << server.log();
    };
    install(second);
    reload("reloaded the certificate", 0);
    EXPECT_EQ(before.health(), "HTTP/1.1 200 OK") << "a connection open before the reload goes on";
    // Opened after the log line, so it must already get the new certificate. The temporary
    // connection closes at the end of the statement.
    EXPECT_TRUE(RawTlsConnection(port).shows(second.cert));

    // Files that cannot be used leave the certificate in use.
    const struct {
        const char* what;
        std::function<void()> spoil;
    } broken[] = {
        {"a key of another certificate", [&] { std::filesystem::copy_file(first.key, key, std::filesystem::copy_options::overwrite_existing); }},
        {"a certificate that is not PEM", [&] { std::ofstream(cert) << "not a certificate\n"; }},
        {"a missing key", [&] { std::filesystem::remove(key); }},
    };
    std::size_t kept = 0;
    for (const auto& b : broken) {
        // Puts the good pair back first, so each case has only its own fault and not the one left
        // by the case before.
        install(second);
        b.spoil();
        // The same message is expected each time, so kept moves the threshold along: the first
        // reload waits for more than 0 occurrences, the second for more than 1, the third for more
        // than 2.
        reload("keeping the certificate in use", kept++);
        EXPECT_TRUE(RawTlsConnection(port).shows(second.cert)) << b.what;
        EXPECT_TRUE(server.running()) << b.what;
    }
    // Checks that the log names the file at fault: the key when it is missing, and the certificate
    // when it is not PEM or does not match the key.
    EXPECT_NE(server.log().find("cannot read " + key.string()), std::string::npos) << server.log();
    EXPECT_NE(server.log().find("cannot use the certificate " + cert.string()), std::string::npos) << server.log();
    EXPECT_EQ(before.health(), "HTTP/1.1 200 OK");

    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0);
    std::filesystem::remove_all(dir);
}

TEST(ServerLimitsTest, APostOverTheLimitIsAnswered429WithRetryAfter) {
    // One post a minute with a burst of one: the first post uses up the allowance and the second,
    // sent at once, has to be refused.
    const auto dir = freshServerTempDir("limits");
    ServerProcess server({"--insecure-http", "--listen", "127.0.0.1:0", "--db", (dir / "lb.db").string(),
                          "--post-rate", "1/min", "--post-burst", "1"},
                         dir / "server.log");
    const int port = server.waitUntilListening();
    ASSERT_GT(port, 0) << server.log();
    httplib::Client client("127.0.0.1", port);
    auto answer = client.Post("/api/leaderboards/", kJson, scoreBody("p", 1.0f), "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << answer->body;
    answer = client.Post("/api/leaderboards/", kJson, scoreBody("p", 2.0f), "application/json");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 429);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "application/json");
    EXPECT_NE(answer->body.find("\"error\""), std::string::npos) << answer->body;
    // atoi gives 0 for a missing or unreadable header, which the range below rejects. The upper
    // end is 60 because at one post a minute the next one is due within a minute.
    const int retryAfter = std::atoi(answer->get_header_value("Retry-After").c_str());
    EXPECT_TRUE(retryAfter >= 1 && retryAfter <= 60) << answer->get_header_value("Retry-After");
    answer = client.Get("/api/leaderboards/Spring/5/p");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200) << "queries have a bucket of their own";
    EXPECT_EQ(answer->get_header_value("Retry-After"), "");

    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0);
    std::filesystem::remove_all(dir);
}

// Reads the access log's lines, each one JSON object, once there are
// `count` (a line is written just after its answer is sent).
std::vector<JsonRecordReader> accessLines(const std::filesystem::path& path, std::size_t count) {
    std::vector<std::string> text;
    // Reads the whole file afresh on each try, for up to about 5 seconds. Text is cleared each
    // time, or lines from an earlier try would be counted twice. On a timeout it returns what
    // there is, so callers compare the size themselves.
    for (int waited = 0; waited < 500; ++waited) {
        std::ifstream in(path);
        text.clear();
        for (std::string line; std::getline(in, line);) text.push_back(line);
        if (text.size() >= count) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<JsonRecordReader> lines;
    for (const std::string& line : text) {
        std::string error;
        // A line that is not a JSON object fails the test here and is left out of the result, so
        // the returned list can be shorter than the file.
        auto record = JsonRecordReader::parseObject(line, error);
        EXPECT_TRUE(record) << error << ": " << line;
        if (record) lines.push_back(std::move(*record));
    }
    return lines;
}

std::string field(JsonRecordReader& record, const std::string& key) {
    std::string text;
    record.read(key, text);
    return text;
}

int statusOf(JsonRecordReader& record) {
    std::int32_t status = 0;
    record.read("status", status);
    return status;
}

// Makes three requests with three different outcomes, checks the line each one leaves, then moves
// the log away and checks that SIGHUP starts a new file.
TEST(ServerAccessLogTest, EveryRequestIsLoggedAndSighupReopensTheFile) {
    const auto dir = freshServerTempDir("access");
    const auto path = dir / "access.log";
    // A query allowance of one a minute with a burst of one makes the second of two equal queries
    // a 429, so that a refusal by the limiter is in the log as well.
    ServerProcess server({"--insecure-http", "--listen", "127.0.0.1:0", "--db", (dir / "lb.db").string(),
                          "--query-rate", "1/min", "--query-burst", "1", "--access-log", path.string()},
                         dir / "server.log");
    const int port = server.waitUntilListening();
    ASSERT_GT(port, 0) << server.log();
    {
        httplib::Client client("127.0.0.1", port);
        auto answer = client.Get("/api/leaderboards/Spring/5/secret-player-id");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 200);
        answer = client.Get("/api/leaderboards/Spring/5/secret-player-id");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 429);
    }
    {
        httplib::Client client("127.0.0.1", port);
        const auto answer = client.Get("/healthz", httplib::Headers{{"X-Big", std::string(20000, 'a')}});
        // The server may close the connection while the client is still sending the 20000-byte
        // header, so the answer may not arrive. The log line is required either way: 431 is among
        // the statuses checked below.
        if (answer) {
            EXPECT_EQ(answer->status, 431);
        }
    }
    auto lines = accessLines(path, 3);
    const std::string text = [&] {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Searches the raw text instead of the parsed fields, so the player's id would be found
    // wherever in a line it stood.
    EXPECT_EQ(text.find("secret-player-id"), std::string::npos) << text;
    ASSERT_EQ(lines.size(), 3u) << text;
    // Each line is written just after its answer, on the connection's own
    // thread, so lines of different connections may come in either order.
    std::sort(lines.begin(), lines.end(), [](JsonRecordReader& a, JsonRecordReader& b) { return statusOf(a) < statusOf(b); });
    // Date, "T", time with exactly three decimals, and "Z" for UTC. regex_match needs the whole
    // field to fit, so extra text before or after it fails.
    const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
    // In rising order, to line up with the lines as sorted above.
    const int statuses[] = {200, 429, 431};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(statusOf(lines[i]), statuses[i]);
        EXPECT_TRUE(std::regex_match(field(lines[i], "time"), iso)) << field(lines[i], "time");
        EXPECT_EQ(field(lines[i], "client"), "127.0.0.1");
        EXPECT_EQ(field(lines[i], "method"), "GET");
        // Both variables start at values that the checks below reject.
        std::int32_t bytes = 0;
        std::int32_t micros = -1;
        lines[i].read("bytes", bytes);
        lines[i].read("micros", micros);
        EXPECT_GT(bytes, 0);
        EXPECT_GE(micros, 0);
    }
    // The logged path is the requested one with playerTag's result in place of the player's id.
    EXPECT_EQ(field(lines[0], "route"), "/api/leaderboards/Spring/5/" + ot::server::playerTag("secret-player-id"));
    EXPECT_EQ(field(lines[2], "route"), "/healthz");

    // Rotation: the moved file keeps its lines, the next request's line goes
    // to a new file at the old path.
    std::filesystem::rename(path, dir / "access.log.1");
    // Renaming does not affect a file that is already open, so until the server reopens its log it
    // would go on writing to access.log.1. The next request therefore waits for the log message
    // that confirms the reopening.
    server.signal(SIGHUP);
    for (int waited = 0; server.log().find("reopened the access log") == std::string::npos && waited < 500; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    httplib::Client client("127.0.0.1", port);
    const auto answer = client.Get("/healthz");
    ASSERT_TRUE(answer) << server.log();
    EXPECT_EQ(answer->status, 200);
    auto fresh = accessLines(path, 1);
    ASSERT_EQ(fresh.size(), 1u) << server.log();
    EXPECT_EQ(field(fresh[0], "route"), "/healthz");
    // Still exactly three lines, so the request made after the rotation went to the new file
    // alone.
    EXPECT_EQ(accessLines(dir / "access.log.1", 3).size(), 3u);
    EXPECT_TRUE(server.running());

    server.signal(SIGTERM);
    EXPECT_EQ(server.waitForExit(), 0);
    std::filesystem::remove_all(dir);
}

TEST(ServerStartTest, RefusesToStartWithAClearReason) {
    const auto dir = freshServerTempDir("start");
    const TestCa ca(dir, "ca");
    const TlsFiles files = ca.issue("server");
    const TlsFiles other = ca.issue("other");
    std::filesystem::create_directories(dir / "folder");
    {
        // The block closes the stream, so the text is on disk before a server tries to open the
        // file.
        std::ofstream notDb(dir / "junk.db");
        notDb << "this is no SQLite database, just enough text to fill a header and then some more";
    }
    const std::string openSecret = (dir / "open.secret").string();
    {
        std::ofstream secret(openSecret);
        secret << std::string(32, 's');
    }
    // Read and write for the owner plus read for the group. The content is 32 bytes, the size the
    // server gives a secret it makes itself, so the mode is what the refusal is about.
    std::filesystem::permissions(openSecret, std::filesystem::perms(0640));
    const std::string lb = (dir / "lb.db").string();
    std::ofstream(dir / "bad.conf") << "# plain HTTP for the test\ninsecure-http = true\nthreads = none\n";
    // Exit code 2 covers what can be told from the options and the configuration file, and 1
    // covers a certificate, secret or database that fails when it is used. For PostgreSQL, a host
    // that is a path names a socket directory; none is served there, so the connection fails
    // without a network.
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    } cases[] = {
        {{"--config", (dir / "bad.conf").string()}, 2, "bad.conf:3: threads wants a number"},
        {{"--config", (dir / "none.conf").string()}, 2, "--config: cannot read"},
        {{"--insecure-http", "--listen", "0.0.0.0:0", "--db", lb}, 2, "loopback"},
        {{"--listen", "127.0.0.1:0", "--db", lb}, 2, "--cert"},
        {{"--insecure-http", "--bogus"}, 2, "unknown argument --bogus"},
        {{"--listen", "127.0.0.1:0", "--cert", (dir / "missing.pem").string(), "--key", files.key.string(), "--db", lb},
         1, "cannot read"},
        {{"--listen", "127.0.0.1:0", "--cert", files.cert.string(), "--key", other.key.string(), "--db", lb}, 1,
         "cannot use the certificate"},
        {{"--insecure-http", "--listen", "127.0.0.1:0", "--db", (dir / "no" / "such" / "folder.db").string()}, 1,
         "cannot use the SQLite database"},
        {{"--insecure-http", "--listen", "127.0.0.1:0", "--db", (dir / "folder").string()}, 1,
         "cannot use the SQLite database"},
        {{"--insecure-http", "--listen", "127.0.0.1:0", "--db", (dir / "junk.db").string()}, 1,
         "cannot use the SQLite database"},
        {{"--insecure-http", "--listen", "127.0.0.1:0", "--db", "postgresql:///none?host=" + dir.string(),
          "--secret-file", (dir / "pg.secret").string()},
         1, "cannot use the PostgreSQL database"},
        {{"--insecure-http", "--listen", "127.0.0.1:0", "--db", "postgresql:///none?host=" + dir.string()}, 2,
         "a PostgreSQL database needs --secret-file"},
        {{"--insecure-http", "--listen", "127.0.0.1:0", "--db", lb, "--secret-file", openSecret}, 1,
         "is open to its group or others (mode 0640)"},
    };
    for (const auto& c : cases) {
        ServerProcess server(c.args, dir / "refused.log");
        EXPECT_EQ(server.waitForExit(), c.exitCode) << c.says << "\n" << server.log();
        EXPECT_NE(server.log().find(c.says), std::string::npos) << server.log();
        // The refusal must come before the server announces that it is listening, for each of the
        // cases.
        EXPECT_EQ(server.log().find("listening"), std::string::npos) << server.log();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "junk.db-wal"));

    ServerProcess help({"--help"}, dir / "help.log");
    EXPECT_EQ(help.waitForExit(), 0);
    EXPECT_NE(help.log().find("--insecure-http"), std::string::npos);

    // The same server from a file alone.
    std::ofstream(dir / "good.conf") << "insecure-http = yes\nlisten = 127.0.0.1:0\ndb = " << lb << "\n";
    ServerProcess fromFile({"--config", (dir / "good.conf").string()}, dir / "good.log");
    EXPECT_GT(fromFile.waitUntilListening(), 0) << fromFile.log();
    std::filesystem::remove_all(dir);
}

// The default secret is made beside the database on first start, and the
// tags it keys stay the same for as long as the secret does.
TEST(ServerStartTest, ATagLastsAsLongAsItsSecret) {
    const auto dir = freshServerTempDir("tags");
    const std::string db = (dir / "lb.db").string();
    // Runs one whole server life on the shared database: start, post for two players, read the
    // board as Ann, stop. Returns the tag in the second row and the server's log, taken after the
    // exit so that it is complete. With no extra arguments the server picks its own secret file.
    const auto tagOfBob = [&](const std::vector<std::string>& extra, const std::string& logName) {
        std::vector<std::string> args{"--insecure-http", "--listen", "127.0.0.1:0", "--db", db};
        args.insert(args.end(), extra.begin(), extra.end());
        ServerProcess server(args, dir / logName);
        const int port = server.waitUntilListening();
        EXPECT_GT(port, 0) << server.log();
        httplib::Client client("127.0.0.1", port);
        for (const char* id : {"ann-device", "bob-device"})
            EXPECT_TRUE(client.Post("/api/leaderboards/", kJson, scoreBody(id, 5.0f), "application/json"));
        const auto answer = client.Get("/api/leaderboards/Spring/5/ann-device");
        GetLeaderboardResponse board;
        std::string error;
        EXPECT_TRUE(answer && fromJson(answer->body, board, error)) << error;
        server.signal(SIGTERM);
        EXPECT_EQ(server.waitForExit(), 0) << server.log();
        EXPECT_EQ(board.leaderboardData.size(), 2u);
        // The size is tested again because the EXPECT above does not stop the function, and
        // indexing a shorter list would be undefined.
        return std::make_pair(board.leaderboardData.size() == 2 ? board.leaderboardData[1].playerId : "",
                              server.log());
    };

    const auto [first, firstLog] = tagOfBob({}, "first.log");
    const std::filesystem::path secret = db + ".secret";
    ASSERT_TRUE(std::filesystem::exists(secret)) << firstLog;
    // Readable and writable by the owner alone, which also meets the rule that a secret file must
    // not be open to its group or others.
    EXPECT_EQ(std::filesystem::status(secret).permissions(), std::filesystem::perms(0600));
    EXPECT_EQ(std::filesystem::file_size(secret), 32u);
    EXPECT_NE(firstLog.find("made a new secret for the public tags in " + secret.string()), std::string::npos);
    EXPECT_EQ(first.size(), 64u);
    // Opened in binary because the secret is raw bytes, and read through stream-buffer iterators,
    // which do not skip whitespace as formatted input would. The same bytes are then looked for in
    // the log.
    std::ifstream secretFile(secret, std::ios::binary);
    const std::string secretBytes((std::istreambuf_iterator<char>(secretFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(firstLog.find(secretBytes), std::string::npos) << "the secret is never logged";

    const auto [again, againLog] = tagOfBob({}, "again.log");
    EXPECT_EQ(again, first) << "the same secret, read again, gives the same tag";
    EXPECT_EQ(againLog.find("made a new secret"), std::string::npos) << againLog;
    // The same database and the same players, with only the secret file changed, so a different
    // tag can be put down to the secret.
    const auto [other, otherLog] = tagOfBob({"--secret-file", (dir / "other.secret").string()}, "other.log");
    EXPECT_NE(other, first) << otherLog;
    std::filesystem::remove_all(dir);
}

// Both programs print the build's version line: the project's version, then
// the commit when built from git.
TEST(ServerStartTest, TheServerAndTheGameSayTheirVersion) {
    const std::string version = kOvertakeVersion;
    // The project version is a string literal, so the compiler joins it to " (commit " next to it.
    // Either the version stands alone or that text must follow it directly.
    EXPECT_TRUE(version == OVERTAKE_PROJECT_VERSION || version.starts_with(OVERTAKE_PROJECT_VERSION " (commit "))
        << version;
    for (const std::string program : {OVERTAKE_LEADERBOARD_BINARY, OVERTAKE_BINARY}) {
        // popen captures standard output only. The loop below reads until end of file, so the
        // program is not left blocked on a full pipe when pclose waits for it.
        FILE* out = popen((program + " --version").c_str(), "r");
        ASSERT_NE(out, nullptr);
        std::string text;
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
        // pclose returns the program's wait status, which is 0 only for a normal exit with code 0.
        EXPECT_EQ(pclose(out), 0) << program;
        // The name expected in the output is the binary's own file name without its directory,
        // followed by exactly one version line.
        const std::string name = std::filesystem::path(program).filename().string();
        EXPECT_EQ(text, name + " " + version + "\n");
    }
}

// A port in use is refused, not shared with the server already on it; the
// metrics' port too.
TEST(ServerStartTest, ASecondServerOnAPortInUseIsRefused) {
    const auto dir = freshServerTempDir("port-in-use");
    ServerProcess first({"--insecure-http", "--listen", "127.0.0.1:0", "--db", (dir / "first.db").string()},
                        dir / "first.log");
    const int port = first.waitUntilListening();
    ASSERT_GT(port, 0) << first.log();
    const std::string address = "127.0.0.1:" + std::to_string(port);
    // Given a database of its own, so the port is the only thing the two servers can clash over.
    ServerProcess second({"--insecure-http", "--listen", address, "--db", (dir / "second.db").string()},
                         dir / "second.log");
    EXPECT_EQ(second.waitForExit(), 1) << second.log();
    EXPECT_NE(second.log().find("cannot listen on " + address), std::string::npos) << second.log();
    // So is the metrics' port, before the server answers anything.
    const std::string metricsAddress = "127.0.0.1:" + std::to_string(first.metricsPort());
    // Its main port is 0 and therefore free, which leaves the metrics address as the only one in
    // use. The message has to say that it was the metrics that could not listen.
    ServerProcess third({"--insecure-http", "--listen", "127.0.0.1:0", "--db", (dir / "third.db").string(),
                         "--metrics-listen", metricsAddress},
                        dir / "third.log");
    EXPECT_EQ(third.waitForExit(), 1) << third.log();
    EXPECT_NE(third.log().find("cannot listen on " + metricsAddress + " for the metrics"), std::string::npos)
        << third.log();
    EXPECT_EQ(third.log().find("listening"), std::string::npos) << third.log();
    first.signal(SIGTERM);
    EXPECT_EQ(first.waitForExit(), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ot::test
