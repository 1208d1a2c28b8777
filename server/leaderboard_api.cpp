/*
 * Answers leaderboard requests: handle() splits the address, decodes its segments, picks the
 * operation by their number, and applies the method and rate limits before any body is parsed or
 * the store is called. Each operation then validates its input, makes one store call and turns the
 * outcome into a JSON answer, with refusals and store failures also logged. Raw player IDs are
 * replaced by tags in log texts and, for players other than the one asking, in query answers.
 * route() and logRoute() read the same address shapes separately for labels and logs, so a change
 * to the address layout has to be made in all three.
 */
#include "leaderboard_api.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "input_rules.h"
#include "platform/net/json_record.h"
#include "server_log.h"

namespace ot::server {

namespace {

constexpr const char* kRoot = "leaderboards";

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// One path segment with its %XX escapes decoded; nullopt on a broken escape.
std::optional<std::string> decodeSegment(const std::string& segment) {
    std::string out;
    out.reserve(segment.size());
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            out += segment[i];
            continue;
        }
        // Both digits must lie inside the segment: in "a%4" the escape starts at 1 and would need
        // index 3 of a 3-byte string.
        if (i + 2 >= segment.size()) return std::nullopt;
        const int hi = hexValue(segment[i + 1]);
        const int lo = hexValue(segment[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // "%2F" gives 2 * 16 + 15 = 47, a "/". Callers split the path before decoding, so such a
        // slash stays inside its segment.
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// The raw path split at every "/" (an empty last segment after a trailing "/").
std::vector<std::string> splitPath(const std::string& path) {
    // The result holds at least one segment, even for an empty path, so callers may read raw[0]
    // unchecked. "leaderboards/" gives "leaderboards" and "".
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        if (slash == std::string::npos) {
            segments.push_back(path.substr(start));
            return segments;
        }
        segments.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
}

// application/json, with or without parameters such as a charset. Requiring
// it keeps plain HTML forms from posting scores through a player's browser.
bool isJson(const std::string& contentType) {
    // Without a ";" find returns npos and substr keeps the whole text. "Application/JSON ;
    // charset=utf-8" is cut, trimmed and lowercased to "application/json".
    std::string type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.pop_back();
    for (char& c : type) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return type == "application/json";
}

// A required text field: present, not null, a string. "" when it is.
std::string requireText(JsonRecordReader& reader, const char* key) {
    // Tells an absent field from an empty one: the value starts as text no JSON string can
    // produce, and if it is still there after a successful read, the key was not set. An empty
    // string therefore passes here and is left to the later checks.
    static const std::string kUnset("\xff", 1);  // no JSON string decodes to a lone 0xFF byte
    std::string value = kUnset;
    if (!reader.read(key, value)) return reader.error();
    if (value == kUnset) return std::string(key) + " is missing";
    return "";
}

// Works like requireText, with NaN as the starting value that marks a field as missing.
std::string requireNumber(JsonRecordReader& reader, const char* key) {
    double value = std::numeric_limits<double>::quiet_NaN();  // a JSON number is never NaN
    if (!reader.read(key, value)) return reader.error();
    if (std::isnan(value)) return std::string(key) + " is missing";
    return "";
}

ApiResponse accepted() { return ApiResponse{200, "{\"isSuccess\":true}"}; }

// The reason goes to both the log and the client, whereas `what` is only logged.
ApiResponse refused(int status, const std::string& what, const std::string& reason) {
    logWarning("refused " + what + ": " + reason);
    return LeaderboardApi::error(status, reason);
}

ApiResponse rejected(const std::string& what, const std::string& reason) { return refused(400, what, reason); }

// The store's own error text stays in the log, and the client gets a fixed message with a 503.
ApiResponse unavailable(const std::string& what, const StoreStatus& status) {
    logError(what + " failed, database unavailable: " + status.error);
    return LeaderboardApi::error(503, "database unavailable");
}

// Why a POST body cannot be taken at all, "" when it can.
std::optional<ApiResponse> refuseBody(const ApiRequest& request, const std::string& what) {
    // Size is tested before type, so an oversized body of the wrong type gets 400, not 415.
    if (request.body.size() > kMaxBodyBytes) return rejected(what, "body is larger than 4096 bytes");
    if (!isJson(request.contentType)) return refused(415, what, "Content-Type must be application/json");
    return std::nullopt;
}

// The list is built before the call, so all checks in it have run by then, from left to right.
// Their order only decides which reason is reported when several fail, so no entry may depend on
// an earlier one having passed.
std::string firstReason(std::initializer_list<std::string> reasons) {
    for (const auto& reason : reasons)
        if (!reason.empty()) return reason;
    return "";
}

}  // namespace

// The prefix is taken as given and joined directly to the root name, so it must already end in
// "/", as normalizePrefix leaves it. With null limits, overLimit lets requests through.
LeaderboardApi::LeaderboardApi(LeaderboardStore& store, std::string prefix, PublicTags tags,
                               RequestLimits* limits)
    : store_(store), prefix_(std::move(prefix)), tags_(std::move(tags)), limits_(limits) {}

std::optional<ApiResponse> LeaderboardApi::overLimit(LimitKind kind, const std::string& key) const {
    if (!limits_) return std::nullopt;
    const std::int64_t wait = limits_->take(kind, key);
    // A wait of 0 means the request is admitted; another value is the number of seconds given in
    // both the message and retryAfterSeconds.
    if (wait == 0) return std::nullopt;
    ApiResponse answer = error(429, "too many requests: try again in " + std::to_string(wait) + " s");
    answer.retryAfterSeconds = wait;
    return answer;
}

ApiResponse LeaderboardApi::error(int status, const std::string& message) {
    return ApiResponse{status, JsonRecordWriter().add("error", message).text()};
}

// Drops the query string and swaps the player ID for its tag. Paths that do not have one of the
// two shapes carrying an ID come back without their query but otherwise unchanged.
std::string LeaderboardApi::logRoute(const std::string& target) const {
    const std::string path = target.substr(0, target.find('?'));
    if (path.compare(0, prefix_.size(), prefix_) != 0) return path;
    std::vector<std::string> raw = splitPath(path.substr(prefix_.size()));
    if (raw[0] != kRoot || raw.size() < 3 || raw.size() > 4) return path;
    // P/leaderboards/ID/NAME and P/leaderboards/LEVEL/LIMIT/ID.
    std::string& id = raw.size() == 3 ? raw[1] : raw[3];
    const auto decoded = decodeSegment(id);
    // The tag is made from the decoded ID, so different escapings of one ID are logged alike. A
    // broken escape still gets a tag, made from the raw text.
    id = playerTag(decoded ? *decoded : id);
    std::string route = prefix_ + raw[0];
    for (std::size_t i = 1; i < raw.size(); ++i) route += "/" + raw[i];
    return route;
}

// Classifies by shape alone, without decoding or looking at the method, so a GET on a rename
// address is still Rename. After the root, "" is Score, "x" is Other, "id/name" has one slash and
// is Rename, and "Ocean/10/id" has two and is Leaderboard.
ApiRoute LeaderboardApi::route(std::string_view target) const {
    const std::string_view path = target.substr(0, target.find('?'));
    if (path == "/healthz") return ApiRoute::Health;
    if (!path.starts_with(prefix_)) return ApiRoute::Other;
    std::string_view rest = path.substr(prefix_.size());
    const std::string_view root = std::string_view(kRoot);
    // substr cannot throw here, because the root is known to be present. At the end of the path it
    // yields "", so "leaderboards" without a slash is Other.
    if (!rest.starts_with(root) || rest.substr(root.size(), 1) != "/") return ApiRoute::Other;
    rest.remove_prefix(root.size() + 1);
    switch (std::count(rest.begin(), rest.end(), '/')) {
        case 0:
            return rest.empty() ? ApiRoute::Score : ApiRoute::Other;
        case 1:
            return ApiRoute::Rename;
        case 2:
            return ApiRoute::Leaderboard;
        default:
            return ApiRoute::Other;
    }
}

// Gives fixed text per route with placeholders, so the values in an address do not appear in it.
std::string routePattern(ApiRoute route, const std::string& prefix) {
    switch (route) {
        case ApiRoute::Score:
            return prefix + kRoot + "/";
        case ApiRoute::Rename:
            return prefix + kRoot + "/{playerId}/{playerName}";
        case ApiRoute::Leaderboard:
            return prefix + kRoot + "/{location}/{count}/{playerId}";
        case ApiRoute::Health:
            return "/healthz";
        case ApiRoute::Other:
            break;
    }
    return "other";
}

ApiResponse LeaderboardApi::handle(const ApiRequest& request) const {
    const std::string path = request.target.substr(0, request.target.find('?'));
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    const auto wrongMethod = [] { return error(405, "method not allowed"); };
    if (path == "/healthz") return get ? health() : wrongMethod();
    if (path.compare(0, prefix_.size(), prefix_) != 0) return error(404, "not found");

    const std::vector<std::string> raw = splitPath(path.substr(prefix_.size()));
    if (raw[0] != kRoot || raw.size() < 2 || raw.size() > 4) return error(404, "not found");
    std::vector<std::string> parts;
    // Starts after the root segment, which was compared undecoded. parts[i] therefore matches
    // raw[i + 1].
    for (std::size_t i = 1; i < raw.size(); ++i) {
        auto decoded = decodeSegment(raw[i]);
        if (!decoded) return rejected(request.method + " request", "address holds a broken %-escape");
        parts.push_back(std::move(*decoded));
    }

    // One part is valid only when empty, meaning the address ended in "leaderboards/", where
    // scores are posted.
    if (parts.size() == 1 && !raw[1].empty()) return error(404, "not found");
    if (parts.size() == 3) {
        if (!get) return wrongMethod();
        // The limit is taken after the method check, so a request with the wrong method does not
        // count against it.
        if (auto refusal = overLimit(LimitKind::QueryPerAddress, request.clientAddress)) return *refusal;
        return leaderboard(parts[0], parts[1], parts[2]);
    }
    if (!post) return wrongMethod();
    // Score posts and renames share this limit per address. A rename must then pass a second one
    // keyed by the decoded player ID, which is not touched when this one refuses.
    if (auto refusal = overLimit(LimitKind::PostPerAddress, request.clientAddress)) return *refusal;
    if (parts.size() == 1) return postScore(request);
    if (auto refusal = overLimit(LimitKind::RenamePerPlayer, parts[0])) return *refusal;
    return rename(request, parts[0], parts[1]);
}

ApiResponse LeaderboardApi::postScore(const ApiRequest& request) const {
    const std::string what = "score post";
    if (auto refusal = refuseBody(request, what)) return *refusal;
    std::string parseError;
    auto reader = JsonRecordReader::parseObject(request.body, parseError);
    if (!reader) {
        logWarning("refused " + what + ": the body is not a JSON object");
        return error(400, "malformed JSON: " + parseError);
    }
    // Presence is checked before conversion so that a missing field is reported by name. With
    // several missing, the first in this order is named.
    const std::string missing = firstReason({requireText(*reader, "playerId"), requireText(*reader, "playerName"),
                                             requireText(*reader, "levelName"), requireNumber(*reader, "score")});
    if (!missing.empty()) return rejected(what, missing);
    PlayerScoreDTO score;
    std::string readError;
    if (!fromJson(*reader, score, readError)) return rejected(what, readError);
    // Adding positive zero turns -0 into +0 and leaves other values as they are. checkDistance
    // would not catch it, since -0 is not less than 0.
    score.score += 0.0f;  // a posted -0 is stored as 0

    // Refusals from here on can name the player by tag; the earlier ones could not, as no ID had
    // been read yet.
    const auto who = [&] { return what + " (" + playerTag(score.playerId) + ")"; };
    const std::string reason = firstReason({checkPlayerId(score.playerId), checkPlayerName(score.playerName),
                                            checkLevelName(score.levelName), checkDistance(score.score)});
    if (!reason.empty()) return rejected(who(), reason);
    const StoreStatus status = store_.post(score);
    if (!status.ok()) return unavailable(who(), status);
    return accepted();
}

ApiResponse LeaderboardApi::rename(const ApiRequest& request, const std::string& playerId,
                                   const std::string& playerName) const {
    const std::string who = "rename (" + playerTag(playerId) + ")";
    if (auto refusal = refuseBody(request, who)) return *refusal;
    std::string parseError;
    // The body only has to be a JSON object; the ID and the new name come from the address.
    if (!JsonRecordReader::parseObject(request.body, parseError)) {
        logWarning("refused " + who + ": the body is not a JSON object");
        return error(400, "malformed JSON: " + parseError);
    }
    const std::string reason = firstReason({checkPlayerId(playerId), checkPlayerName(playerName)});
    if (!reason.empty()) return rejected(who, reason);
    const StoreStatus status = store_.rename(playerId, playerName);
    if (!status.ok()) return unavailable(who, status);
    return accepted();
}

ApiResponse LeaderboardApi::leaderboard(const std::string& levelName, const std::string& limitText,
                                        const std::string& playerId) const {
    const std::string who = "leaderboard query (" + playerTag(playerId) + ")";
    const std::optional<int> limit = parseLimit(limitText);
    // An empty reason also proves that limit holds a value, which makes *limit below valid.
    const std::string reason = firstReason(
        {checkLevelName(levelName), limit ? std::string() : std::string("limit is not a number"), checkPlayerId(playerId)});
    if (!reason.empty()) return rejected(who, reason);
    GetLeaderboardResponse response;
    const StoreStatus status = store_.leaderboard(levelName, *limit, playerId, response);
    if (!status.ok()) return unavailable(who, status);
    // Must run before toJson. The requesting player's rows keep the real ID, and rows of others
    // get a tag in both lists.
    for (auto* rows : {&response.leaderboardData, &response.playerData})
        for (GetLeaderboardDTO& row : *rows)
            if (row.playerId != playerId) row.playerId = tags_.tag(row.playerId);
    response.isSuccess = true;
    return ApiResponse{200, toJson(response)};
}

ApiResponse LeaderboardApi::health() const {
    const StoreStatus status = store_.ping();
    if (!status.ok()) {
        logError("health check: database unavailable: " + status.error);
        return ApiResponse{503, "{\"status\":\"unavailable\",\"database\":\"down\"}"};
    }
    return ApiResponse{200, "{\"status\":\"ok\",\"database\":\"up\"}"};
}

// Returns "" for a prefix with a character outside the plain set, which a caller can tell from
// success because a good result holds at least "/". "api//v1" becomes "/api/v1/", and both "" and
// "/" become "/". As "%" is refused, the prefix can be compared with the undecoded path.
std::string normalizePrefix(const std::string& prefix) {
    for (const char c : prefix) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.' || c == '/';
        if (!plain) return "";
    }
    std::string out = "/";
    for (const char c : prefix) {
        // out starts as "/", so back() is valid from the first pass and a leading slash in the
        // input is not doubled.
        if (c == '/' && out.back() == '/') continue;
        out += c;
    }
    if (out.back() != '/') out += '/';
    return out;
}

}  // namespace ot::server
