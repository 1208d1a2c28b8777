/*
 * Runs an HTTPS server inside the test process that records requests and replies with what the
 * test has set. Handlers run on the server's threads while the test calls in from its own, so the
 * answers, the records and the release counter are shared under one mutex. A request passes
 * through the route lambda to handle(), which stores it, picks an answer and may then wait on the
 * condition variable until release() or the destructor wakes it.
 */
#include "support/leaderboard_test_server.h"

#include <unistd.h>

#include <atomic>

#include "support/test_https_server.h"
#include "support/test_tls.h"

namespace ot::test {

namespace {

std::filesystem::path freshDir() {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() / "overtake-tests" /
               ("leaderboard-server-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Process ids come round again, so an earlier run may have left a folder of this name. It is
    // removed here and not made anew.
    std::filesystem::remove_all(dir);
    return dir;
}

std::string percentDecoded(const std::string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // In "a%2Fb" the digits 2F become '/' and i skips past them; in "a%2" too few characters
        // follow, so the '%' stays as it is.
        if (s[i] == '%' && i + 2 < s.size()) {
            out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::vector<std::string> segmentsOf(const std::string& target) {
    std::vector<std::string> out;
    const std::string path = target.substr(0, target.find('?'));
    std::size_t start = 1;
    // With <= a trailing slash yields an empty last segment: for "/api/" (size 5) start reaches 5
    // after "api" and one more round adds "".
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        // Decoding comes after the split, so an encoded slash stays inside its segment.
        out.push_back(percentDecoded(path.substr(start, slash - start)));
        start = slash + 1;
    }
    return out;
}

LeaderboardTestServer::LeaderboardTestServer() : dir_(freshDir()) {
    ca_ = std::make_unique<TestCa>(dir_, "leaderboard");
    server_ = std::make_unique<TestHttpsServer>(ca_->issue("server"));
    get_.body = toJson(GetLeaderboardResponse{true, {}, {}, 0});
    const auto route = [this](const httplib::Request& req, httplib::Response& res) {
        int status = 200;
        std::string body;
        handle(req.method, req.target, req.body, status, body);
        res.status = status;
        res.set_content(body, "application/json");
    };
    server_->http().Get(".*", route);
    server_->http().Post(".*", route);
    server_->start();
}

LeaderboardTestServer::~LeaderboardTestServer() {
    {
        // Held handlers must wake before the server is reset, because its destructor joins the
        // thread that serves them.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    released_.notify_all();
    server_.reset();
    ca_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void LeaderboardTestServer::handle(const std::string& method, const std::string& target,
                                   const std::string& body, int& status, std::string& answerBody) {
    std::unique_lock lock(mutex_);
    received_.push_back({method, target, segmentsOf(target), body});
    // A copy, so a held request keeps the answer chosen on arrival even if the test sets another
    // meanwhile.
    const Answer answer = method == "GET" ? get_ : post_;
    if (answer.hold) {
        // Waiting for a change of the count, not for a flag, lets one release() free all requests
        // held now: those that saw 2 go at 3, while one arriving later sees 3 and waits for 4.
        const long seen = releases_;
        released_.wait(lock, [&] { return stopping_ || releases_ != seen; });
    }
    status = answer.status;
    answerBody = answer.body;
}

const std::filesystem::path& LeaderboardTestServer::caFile() const { return ca_->caFile(); }

std::string LeaderboardTestServer::baseUrl() const { return server_->url("/api/"); }

void LeaderboardTestServer::answerGet(Answer answer) {
    std::lock_guard lock(mutex_);
    get_ = std::move(answer);
}

void LeaderboardTestServer::answerPost(Answer answer) {
    std::lock_guard lock(mutex_);
    post_ = std::move(answer);
}

void LeaderboardTestServer::answerLeaderboard(const GetLeaderboardResponse& response) {
    answerGet({200, toJson(response), false});
}

void LeaderboardTestServer::release() {
    {
        std::lock_guard lock(mutex_);
        ++releases_;
    }
    released_.notify_all();
}

std::vector<LeaderboardTestServer::Request> LeaderboardTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::size_t LeaderboardTestServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return received_.size();
}

void LeaderboardTestServer::clearRequests() {
    std::lock_guard lock(mutex_);
    received_.clear();
}

std::string unreachableLeaderboardUrl() {
    return "https://127.0.0.1:" + std::to_string(refusedPort()) + "/api/";
}

}  // namespace ot::test
