/*
 * Builds the leaderboard requests and turns their HTTP answers into promise outcomes. The public
 * operations differ only in method, address, body and what they do with a 200 answer; one shared
 * helper sends the request and applies the status rules. Both write operations check the write
 * switch before they build anything, while the query ignores it. A client must have been handed
 * over before the first call, or that call's promise is rejected.
 */
#include "online/leaderboard_service.h"

#include <chrono>
#include <optional>
#include <utility>

#include "online/constants.h"

namespace ot {

namespace {

HttpRequest jsonRequest(std::string method, std::string url, std::string body, std::int32_t timeoutSeconds) {
    HttpRequest r;
    r.method = std::move(method);
    r.url = std::move(url);
    r.headers = {{"Content-Type", "application/json"}};
    r.body = std::move(body);
    r.timeout = std::chrono::seconds(timeoutSeconds);
    return r;
}

std::string leaderboardsUrl() { return Constants::LEADERBOARD_BASE_URL + "leaderboards/"; }

// Keeps a slash or other reserved character in a player's name from splitting the address into
// extra segments.
std::string segment(const std::string& text) { return HttpClient::escapePathSegment(text); }

// The three status rules; `onOk` turns a 200 answer into the outcome.
template <class T, class OnOk>
Promise<T> answer(std::weak_ptr<HttpClient> client, HttpRequest request, OnOk onOk) {
    // The handlers below hold copies of this promise, and settling a copy settles the one the
    // caller received.
    Promise<T> promise;
    // The locked pointer keeps the client alive until send has returned; the service itself never
    // prolongs its life.
    const std::shared_ptr<HttpClient> http = client.lock();
    if (!http) {
        promise.reject(NetError{"the leaderboard has no network client", 0});
        return promise;
    }
    http->send(std::move(request))
        .then(
            [promise, onOk](const HttpResponse& response) mutable {
                // The client has already turned statuses of 400 and above into errors, so what
                // fails this test is another status below 400, such as 204.
                if (response.status == 200)
                    onOk(promise, response);
                else
                    promise.reject(std::nullopt);
            },
            [promise](const std::optional<NetError>& error) mutable { promise.reject(error); });
    return promise;
}

// A write needs only the status, so the answer's body is ignored.
void resolveDone(VoidPromise& promise, const HttpResponse&) { promise.resolve(Done{}); }

VoidPromise refusedWrite() {
    VoidPromise promise;
    promise.reject(NetError{"the leaderboard takes no posts in this run", 0});
    return promise;
}

}  // namespace

LeaderboardService& LeaderboardService::getInstance() {
    // Created on first use and kept until the process ends. Nothing here locks, so first calls
    // from two threads at once would race. Plain new is used because make_unique cannot reach the
    // private constructor.
    if (!instance) instance.reset(new LeaderboardService());
    return *instance;
}

// Replaces both settings together: leaving out writes turns posting back on, even if an earlier
// call had turned it off.
void LeaderboardService::useClient(std::weak_ptr<HttpClient> client, bool writes) {
    client_ = std::move(client);
    writes_ = writes;
}

VoidPromise LeaderboardService::setPlayerScore(const PlayerScoreDTO& playerScoreDTO) {
    if (!writes_) return refusedWrite();
    return answer<Done>(client_,
                        jsonRequest("POST", leaderboardsUrl(), toJson(playerScoreDTO), REQUEST_TIMEOUT),
                        resolveDone);
}

VoidPromise LeaderboardService::updatePlayerName(const std::string& playerId, const std::string& playerName) {
    if (!writes_) return refusedWrite();
    // Both values travel in the address, the id first, so the body is just an empty JSON object.
    const std::string url = leaderboardsUrl() + segment(playerId) + "/" + segment(playerName);
    return answer<Done>(client_, jsonRequest("POST", url, "{}", REQUEST_TIMEOUT), resolveDone);
}

Promise<GetLeaderboardResponse> LeaderboardService::getLeaderboard(const std::string& playerId,
                                                                   const std::string& levelName,
                                                                   std::int32_t limit) {
    const std::string url =
        leaderboardsUrl() + segment(levelName) + "/" + std::to_string(limit) + "/" + segment(playerId);
    return answer<GetLeaderboardResponse>(
        client_, jsonRequest("GET", url, "", REQUEST_TIMEOUT),
        [](Promise<GetLeaderboardResponse>& promise, const HttpResponse& response) {
            // A body that can be read resolves the promise even when its isSuccess is false;
            // callers have to check that flag themselves.
            GetLeaderboardResponse board;
            std::string error;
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
            // Locked when the answer arrives, not when the handler is attached; if the log has
            // gone by then, the outcome is dropped silently.
            const auto l = log.lock();
            if (!l) return;
            // A rejection without an error, as an unexpected status gives, leaves just the "Fail"
            // line.
            if (error) l->warning(error->message);
            l->info("Fail");
        });
}

}  // namespace ot
