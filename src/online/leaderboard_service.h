#pragma once
// The client of the leaderboard server. Each operation starts its request at
// once and returns its promise; the promise settles later, on the main
// thread (see HttpClient). Every request goes to Constants::
// LEADERBOARD_BASE_URL + "leaderboards/" + path segments (each data part
// percent-encoded as one segment), carries "Content-Type: application/json",
// is abandoned after REQUEST_TIMEOUT seconds and is never retried.
//
// Outcome: no answer or a status of 400 or more rejects with the client's
// error; status 200 resolves (getLeaderboard reads the body first and
// rejects with the reading error when it cannot); any other status below
// 400 rejects without an error. The service logs nothing itself.
//
// The service is process-wide; the HTTP client it sends through belongs to
// an engine and is handed over with useClient. With no live client every
// request is rejected at once with an error saying so.

#include <cstdint>
#include <memory>
#include <string>

#include "online/leaderboard_records.h"
#include "platform/engine/log.h"
#include "platform/net/http_client.h"

namespace ot {

class LeaderboardService {
public:
    static LeaderboardService& getInstance();

    // The client requests go through from now on (kept as a weak reference:
    // the engine owns it). With `writes` false only leaderboard queries go
    // out: score posts and renames are rejected at once with an error saying
    // so (a drawing tool's run on a copy of the player's data reads the
    // board but never writes to it under the player's id).
    void useClient(std::weak_ptr<HttpClient> client, bool writes = true);

    VoidPromise setPlayerScore(const PlayerScoreDTO& playerScoreDTO);
    VoidPromise updatePlayerName(const std::string& playerId, const std::string& playerName);
    Promise<GetLeaderboardResponse> getLeaderboard(const std::string& playerId, const std::string& levelName,
                                                   std::int32_t limit);

private:
    LeaderboardService() = default;
    static constexpr std::int32_t REQUEST_TIMEOUT = 10;  // seconds
    inline static std::unique_ptr<LeaderboardService> instance;
    std::weak_ptr<HttpClient> client_;
    bool writes_ = true;
};

// Writes "Success" to `log` when `promise` resolves; when it is rejected,
// the error (if it has one) as a warning and then "Fail". The answer may
// come after the scene that asked has ended, or never (an engine abandons
// requests in flight when it ends): the handlers hold the log only weakly.
void logSuccessOrFail(VoidPromise promise, std::weak_ptr<Log> log);

}  // namespace ot
