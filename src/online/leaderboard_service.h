#pragma once
// The client of the leaderboard server. Each operation starts its request at
// once and returns its promise; the promise settles later, on the main
// thread (see HttpClient). Every request goes to the base address +
// "leaderboards/" + path segments (each data part percent-encoded as one
// segment), carries "Content-Type: application/json", is abandoned after
// the request time limit (REQUEST_TIMEOUT seconds) and is never retried.
//
// Outcome: no answer or a status of 400 or more rejects with the client's
// error; status 200 resolves (getLeaderboard reads the body first and
// rejects with the reading error when it cannot); any other status below
// 400 rejects without an error. The service logs nothing itself.
//
// Each engine has one service, made on first use: it sends through that
// engine's HTTP client to the leaderboard address of the engine's deployment
// (Constants::LEADERBOARD_BASE_URL when the deployment names none), and ends
// with the engine.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "online/leaderboard_records.h"
#include "platform/engine/log.h"
#include "platform/net/http_client.h"

namespace ot {

class Engine;

class LeaderboardService {
public:
    static constexpr std::int32_t REQUEST_TIMEOUT = 10;  // seconds

    struct Settings {
        // With `writes` false only leaderboard queries go out: score posts
        // and renames are rejected at once with an error saying so (a
        // drawing tool's run on a copy of the player's data reads the board
        // but never writes to it under the player's id).
        bool writes = true;
        // The time limit of every request.
        std::chrono::milliseconds requestTimeout = std::chrono::seconds(REQUEST_TIMEOUT);
    };

    // The service of `engine`, made with the default settings on the first
    // call.
    static LeaderboardService& getInstance(Engine& engine);

    // Requests started from now on follow `settings`.
    void configure(const Settings& settings) { settings_ = settings; }

    VoidPromise setPlayerScore(const PlayerScoreDTO& playerScoreDTO);
    VoidPromise updatePlayerName(const std::string& playerId, const std::string& playerName);
    Promise<GetLeaderboardResponse> getLeaderboard(const std::string& playerId, const std::string& levelName,
                                                   std::int32_t limit);

private:
    LeaderboardService(HttpClient& client, std::string baseUrl);
    [[nodiscard]] HttpRequest request(std::string method, const std::string& path, std::string body) const;

    HttpClient& client_;
    const std::string baseUrl_;
    Settings settings_;
};

// Writes "Success" to `log` when `promise` resolves; when it is rejected,
// the error (if it has one) as a warning and then "Fail". The answer may
// come after the scene that asked has ended, or never (an engine abandons
// requests in flight when it ends): the handlers hold the log only weakly.
void logSuccessOrFail(VoidPromise promise, std::weak_ptr<Log> log);

}  // namespace ot
