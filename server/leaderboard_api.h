#pragma once
// The leaderboard server's requests, independent of the HTTP library: the
// HTTP layer hands each request over as method, raw target and body, and
// sends back the status and JSON body returned. Under the path prefix P
// (default "/api/"):
//
//   POST P + "leaderboards/"                        PlayerScoreDTO body -> 200
//   POST P + "leaderboards/" + id + "/" + name      body {}            -> 200
//   GET  P + "leaderboards/" + level + "/" + limit + "/" + id          -> 200, GetLeaderboardResponse
//   GET  "/healthz"                                 200 when the database answers, else 503
//
// Each data part is one percent-encoded path segment, decoded exactly once
// (so "%2F" in a name is a "/" of the name, never a separator). Anything the
// input rules refuse is a 400 with {"error": reason} and stores nothing; a
// database failure is a 503 with {"error": ...}; other paths are 404, other
// methods on these paths 405. A request over one of its limits (see
// RequestLimits) is a 429 with {"error": ...} and retryAfterSeconds, before
// its body is read; /healthz has none. Safe to call from many threads at once.
//
// A player's id leaves the server only towards its owner: in a leaderboard
// answer, the rows of the asking player carry its id, every other row the
// public tag of its id (see public_tags.h).

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "leaderboard_store.h"
#include "public_tags.h"
#include "request_limits.h"

namespace ot::server {

struct ApiRequest {
    std::string method;       // "GET", "POST", ...
    std::string target;       // the request target as sent, still percent-encoded
    std::string contentType;  // the Content-Type header, "" when absent
    std::string body;
    std::string clientAddress;  // the peer's IP address, the key of its request limits
};

struct ApiResponse {
    int status = 200;
    std::string body;  // JSON text
    std::int64_t retryAfterSeconds = 0;  // > 0 on a 429: when to ask again (the Retry-After header)
};

// Which of the requests above a path has the shape of, whatever its ids
// (the metrics count requests by it); Other for any other path.
enum class ApiRoute { Score, Rename, Leaderboard, Health, Other };
inline constexpr std::size_t kApiRoutes = 5;

// The route as the metrics name it, under `prefix`: "/api/leaderboards/",
// "/api/leaderboards/{playerId}/{playerName}",
// "/api/leaderboards/{location}/{count}/{playerId}", "/healthz" or "other".
[[nodiscard]] std::string routePattern(ApiRoute route, const std::string& prefix);

class LeaderboardApi {
public:
    // `prefix` starts and ends with "/" (see normalizePrefix); `store`
    // outlives the API, and so does `limits` (none when null).
    LeaderboardApi(LeaderboardStore& store, std::string prefix, PublicTags tags, RequestLimits* limits = nullptr);

    [[nodiscard]] ApiResponse handle(const ApiRequest& request) const;

    // The request's path (without its query) as the access log shows it:
    // a player id in the path is replaced by its playerTag().
    [[nodiscard]] std::string logRoute(const std::string& target) const;
    // The route of the request's path (its query left aside).
    [[nodiscard]] ApiRoute route(std::string_view target) const;

    // {"error": message} with `status`.
    [[nodiscard]] static ApiResponse error(int status, const std::string& message);

private:
    ApiResponse postScore(const ApiRequest& request) const;
    ApiResponse rename(const ApiRequest& request, const std::string& playerId, const std::string& playerName) const;
    ApiResponse leaderboard(const std::string& levelName, const std::string& limit, const std::string& playerId) const;
    ApiResponse health() const;
    // The 429 answer when `key` is over its `kind` limit.
    std::optional<ApiResponse> overLimit(LimitKind kind, const std::string& key) const;

    LeaderboardStore& store_;
    std::string prefix_;
    PublicTags tags_;
    RequestLimits* limits_;
};

// "/" + prefix + "/" without doubled slashes: "api" -> "/api/", "/" -> "/".
// Empty when the prefix holds characters that cannot be a plain path
// (anything but letters, digits, "-", "_", "." and "/").
[[nodiscard]] std::string normalizePrefix(const std::string& prefix);

}  // namespace ot::server
