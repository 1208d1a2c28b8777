/*
 * Builds the leaderboard's HTTP requests and turns their answers into promises. An operation has
 * request() assemble the address, body and time limit from the current settings, then hands the
 * result to answer(), which sends it and settles the returned promise from the status. The two
 * writing operations check settings_.writes first and build no request when it is false.
 */
#include "online/leaderboard_service.h"

#include <optional>
#include <utility>

#include "online/constants.h"
#include "platform/engine/engine.h"

namespace ot {

namespace {

// Without escaping, a "/" in a player's name would split it into two path segments and change
// which address is asked for.
std::string segment(const std::string& text) { return HttpClient::escapePathSegment(text); }

// The three status rules; `onOk` turns a 200 answer into the outcome.
template <class T, class OnOk>
Promise<T> answer(HttpClient& client, HttpRequest request, OnOk onOk) {
    // Both handlers hold their own copy of this promise, and the caller gets another; settling a
    // handler's copy is what reaches the caller. A 204, for example, rejects with no error, so
    // logSuccessOrFail writes "Fail" without a warning.
    Promise<T> promise;
    client.send(std::move(request))
        .then(
            [promise, onOk](const HttpResponse& response) mutable {
                if (response.status == 200)
                    onOk(promise, response);
                else
                    promise.reject(std::nullopt);
            },
            [promise](const std::optional<NetError>& error) mutable { promise.reject(error); });
    return promise;
}

void resolveDone(VoidPromise& promise, const HttpResponse&) { promise.resolve(Done{}); }

VoidPromise refusedWrite() {
    VoidPromise promise;
    promise.reject(NetError{"the leaderboard takes no posts in this run", 0});
    return promise;
}

}  // namespace

LeaderboardService& LeaderboardService::getInstance(Engine& engine) {
    return engine.services().findOrPut<LeaderboardService>([&engine] {
        // The constructor is private, so std::make_unique could not call it. The compiled-in
        // address stands in only when the deployment has none.
        return std::unique_ptr<LeaderboardService>(new LeaderboardService(
            engine.http(), engine.deployment().leaderboardUrl.value_or(Constants::LEADERBOARD_BASE_URL)));
    });
}

LeaderboardService::LeaderboardService(HttpClient& client, std::string baseUrl)
    : client_(client), baseUrl_(std::move(baseUrl)) {}

HttpRequest LeaderboardService::request(std::string method, const std::string& path, std::string body) const {
    HttpRequest r;
    r.method = std::move(method);
    // The parts are joined as they are: path must arrive already escaped, and an empty one, as for
    // a score post, leaves the address ending in "leaderboards/".
    r.url = baseUrl_ + "leaderboards/" + path;
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    // Copied into the request, so a later configure() does not change this one's limit.
    r.timeout = settings_.requestTimeout;
    return r;
}

VoidPromise LeaderboardService::setPlayerScore(const PlayerScoreDTO& playerScoreDTO) {
    if (!settings_.writes) return refusedWrite();
    return answer<Done>(client_, request("POST", "", toJson(playerScoreDTO)), resolveDone);
}

VoidPromise LeaderboardService::updatePlayerName(const std::string& playerId, const std::string& playerName) {
    if (!settings_.writes) return refusedWrite();
    return answer<Done>(client_, request("POST", segment(playerId) + "/" + segment(playerName), "{}"),
                        resolveDone);
}

Promise<GetLeaderboardResponse> LeaderboardService::getLeaderboard(const std::string& playerId,
                                                                   const std::string& levelName,
                                                                   std::int32_t limit) {
    const std::string path = segment(levelName) + "/" + std::to_string(limit) + "/" + segment(playerId);
    return answer<GetLeaderboardResponse>(
        client_, request("GET", path, ""),
        [](Promise<GetLeaderboardResponse>& promise, const HttpResponse& response) {
            GetLeaderboardResponse board;
            std::string error;
            // Only readability is tested here: a board whose isSuccess is false still resolves,
            // and the caller has to look at that field.
            if (fromJson(response.body, board, error))
                promise.resolve(std::move(board));
            else
                promise.reject(NetError{"cannot read the leaderboard: " + error, 0});
        });
}

void logSuccessOrFail(VoidPromise promise, std::weak_ptr<Log> log) {
    promise.then(
        [log](const Done&) {
            if (const auto l = log.lock()) l->info("Success");
        },
        [log](const std::optional<NetError>& error) {
            // The locked pointer keeps the log alive across both lines below; if the log is
            // already gone, nothing is written.
            const auto l = log.lock();
            if (!l) return;
            if (error) l->warning(error->message);
            l->info("Fail");
        });
}

}  // namespace ot
