#pragma once
// A leaderboard server for tests of the game's screens: a real HTTPS server
// on 127.0.0.1 with a test CA of its own, answering the leaderboard's
// requests as the test tells it and keeping every request it received.
//
//   LeaderboardTestServer server;              // listening at once
//   httpCaFile_ = server.caFile();             // trusted by the engine's client
//   deployment_.leaderboardUrl = server.baseUrl();  // the engine's leaderboard
//   server.answerLeaderboard(response);        // every GET gets this
//   ... press "LeaderboardButton" ...
//   server.requests()                          // what arrived, in order
//
// GET requests (leaderboard queries) and POST requests (score posts and
// renames) have an answer each, set apart, so a test can rename and read
// the leaderboard against one server. Until told otherwise a GET answers an
// empty successful leaderboard and a POST answers 200 with "{}".

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "online/leaderboard_records.h"

namespace ot::test {

class TestCa;
class TestHttpsServer;

// The segments of a request target's path, each percent-decoded, without
// the query: "/api/leaderboards/a%2Fb" gives "api", "leaderboards", "a/b".
std::vector<std::string> segmentsOf(const std::string& target);

class LeaderboardTestServer {
public:
    struct Request {
        std::string method;                 // "GET" or "POST"
        std::string target;                 // as sent, percent-encoded
        std::vector<std::string> segments;  // the path's segments, decoded
        std::string body;
    };
    struct Answer {
        int status = 200;
        std::string body = "{}";
        // True: the request is held unanswered until release() or until the
        // server is torn down (a server that has gone quiet).
        bool hold = false;
    };

    LeaderboardTestServer();
    ~LeaderboardTestServer();
    LeaderboardTestServer(const LeaderboardTestServer&) = delete;
    LeaderboardTestServer& operator=(const LeaderboardTestServer&) = delete;

    // The CA that signed the server's certificate, for EngineOptions::httpCaFile.
    [[nodiscard]] const std::filesystem::path& caFile() const;
    // "https://127.0.0.1:PORT/api/": a leaderboard base address for
    // DeploymentSettings::leaderboardUrl.
    [[nodiscard]] std::string baseUrl() const;

    void answerGet(Answer answer);
    void answerPost(Answer answer);
    // Every GET: status 200 with `response` as its JSON body.
    void answerLeaderboard(const GetLeaderboardResponse& response);
    // Lets every held request go (they are then answered as their answer
    // says, status and body); later held answers hold again.
    void release();

    [[nodiscard]] std::vector<Request> requests() const;
    [[nodiscard]] std::size_t requestCount() const;
    void clearRequests();

private:
    void handle(const std::string& method, const std::string& target, const std::string& body, int& status,
                std::string& answerBody);

    std::filesystem::path dir_;
    std::unique_ptr<TestCa> ca_;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    long releases_ = 0;
    bool stopping_ = false;
    Answer get_;
    Answer post_;
    std::vector<Request> received_;
    // Last: torn down first, while the state its handlers use still lives.
    std::unique_ptr<TestHttpsServer> server_;
};

// A base address where nothing answers: connections are refused.
[[nodiscard]] std::string unreachableLeaderboardUrl();

}  // namespace ot::test
