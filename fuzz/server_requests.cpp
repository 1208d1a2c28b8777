// The leaderboard server's request handling: a short session of requests
// through the server's real routing and input rules, against a SQLite store
// on a file in memory (/dev/shm).
//
// Input: requests separated by a blank line. Each starts with a line
// "METHOD TARGET [CONTENT-TYPE]" (the content type defaults to
// application/json; "-" sends none), and the rest of it is the body.
//
// Properties, checked against a model of the rules kept here:
//  - every answer is 200, 400, 404, 405 or 415 (the store is healthy, so
//    never 503), and its body is one JSON object;
//  - no row the server holds breaks its rules: a player id of 1 to 64 bytes
//    of UTF-8 without control characters, a name of 4 to 14 UTF-16 units
//    without control characters or invisible marks and not only blanks, a
//    known location, a finite distance from 0 to 100000 km;
//  - the rows are exactly what the accepted requests make: the best
//    distance per player and location, the latest name, nothing from a
//    refused request;
//  - every leaderboard answer is what the model expects: the top rows in
//    rank order (equal bests in the order they were reached, every id but
//    the asking player's shown as its public tag), the asking player's row
//    and rank.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_support.h"
#include "input_rules.h"
#include "leaderboard_api.h"
#include "leaderboard_store.h"
#include "online/leaderboard_records.h"
#include "platform/net/json_record.h"
#include "public_tags.h"
#include "server_log.h"
#include "sqlite_store.h"

namespace {

using namespace ot;
using namespace ot::server;

constexpr std::size_t kMaxRequests = 16;
const std::string kPrefix = "/api/";
const PublicTags kTags(std::string(kSecretBytes, 'k'));

// Every request gets its own copies of its strings, so the result does not depend on the viewed
// buffer staying alive. Missing parts are tolerated: a line without a space is all method, with an
// empty target and the default content type.
std::vector<ApiRequest> parseSession(std::string_view input) {
    std::vector<ApiRequest> out;
    while (!input.empty() && out.size() < kMaxRequests) {
        // The first blank line ends a request even when it falls inside a JSON body, so a body in
        // a session cannot contain two newlines in a row.
        const std::size_t end = input.find("\n\n");
        std::string_view chunk = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 2);
        const std::size_t lineEnd = chunk.find('\n');
        std::string_view line = chunk.substr(0, lineEnd);
        ApiRequest r;
        r.body = lineEnd == std::string_view::npos ? "" : std::string(chunk.substr(lineEnd + 1));
        const std::size_t s1 = line.find(' ');
        r.method = std::string(line.substr(0, s1));
        line = s1 == std::string_view::npos ? std::string_view() : line.substr(s1 + 1);
        const std::size_t s2 = line.find(' ');
        r.target = std::string(line.substr(0, s2));
        // Only the first two spaces separate fields, so "POST /api/x text/plain; a=b" keeps
        // "text/plain; a=b" whole as its content type.
        r.contentType = s2 == std::string_view::npos ? "application/json" : std::string(line.substr(s2 + 1));
        if (r.contentType == "-") r.contentType.clear();
        out.push_back(std::move(r));
    }
    return out;
}

// The rules, written again here from their statement rather than taken from
// the server's code.
std::optional<std::vector<std::uint32_t>> codePoints(const std::string& s) {
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        // The count of leading one bits gives the sequence length. A stray continuation byte (0x80
        // to 0xBF) or a lead of 0xF8 and above gets 0 and is refused below.
        std::size_t n = b0 < 0x80           ? 1
                        : (b0 >> 5) == 0x6  ? 2
                        : (b0 >> 4) == 0xE  ? 3
                        : (b0 >> 3) == 0x1E ? 4
                                            : 0;
        if (n == 0 || i + n > s.size()) return std::nullopt;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        std::uint32_t cp = n == 1 ? b0 : b0 & (0x7F >> n);
        for (std::size_t k = 1; k < n; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            if ((b & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Indexed by sequence length, the smallest code point that needs that many bytes. It
        // refuses overlong forms: C0 80 decodes to 0, which is below 0x80. Entry 0 is there only
        // to keep the index equal to the length.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        out.push_back(cp);
        i += n;
    }
    return out;
}

bool control(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }
bool invisibleMark(std::uint32_t cp) {
    return cp == 0xAD || cp == 0x61C || cp == 0x180E || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) ||
           (cp >= 0x2066 && cp <= 0x206F) || cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB) ||
           (cp >= 0xE0000 && cp <= 0xE007F);
}
bool blank(std::uint32_t cp) {
    return cp == 0x20 || cp == 0xA0 || cp == 0x115F || cp == 0x1160 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x2800 || cp == 0x3000 ||
           cp == 0x3164 || cp == 0xFFA0;
}

// The length limit counts bytes, not characters, so 32 two-byte letters fill an id. Invisible
// marks are allowed here, unlike in a name.
bool goodId(const std::string& id) {
    const auto cps = codePoints(id);
    return !id.empty() && id.size() <= 64 && cps && std::none_of(cps->begin(), cps->end(), control);
}

bool goodName(const std::string& name) {
    const auto cps = codePoints(name);
    if (!cps || cps->empty()) return false;
    std::size_t units = 0;
    for (const std::uint32_t cp : *cps) {
        if (control(cp) || invisibleMark(cp)) return false;
        units += cp > 0xFFFF ? 2 : 1;
    }
    return units >= 4 && units <= 14 && !std::all_of(cps->begin(), cps->end(), blank);
}

bool knownLocation(const std::string& level) {
    return level == "Spring" || level == "Ocean" || level == "Desert" || level == "Snow";
}

bool goodDistance(double km) { return std::isfinite(km) && km >= 0.0 && km <= 100000.0; }

// Undoes percent escapes in one segment and gives nullopt when a '%' lacks two hex digits after
// it. A '+' stays a plus sign. The result may hold any byte, including a slash or a zero byte.
std::optional<std::string> percentDecoded(const std::string& segment) {
    std::string out;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        if (segment[i] != '%') {
            out += segment[i];
            continue;
        }
        // The bounds test comes first so that the two digits are read only when they exist: in
        // "%41" i + 2 is 2 and the size 3, which passes, while "%4" is refused. Checking both
        // digits also keeps std::stoi from throwing.
        if (i + 2 >= segment.size() || !std::isxdigit(static_cast<unsigned char>(segment[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(segment[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(segment.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

// The decoded path segments after "/api/leaderboards/", or nullopt.
std::optional<std::vector<std::string>> segments(const std::string& target) {
    std::string path = target.substr(0, target.find('?'));
    const std::string root = kPrefix + "leaderboards/";
    if (path.rfind(root, 0) != 0) return std::nullopt;
    path = path.substr(root.size());
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        auto part = percentDecoded(
            path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (!part) return std::nullopt;
        out.push_back(std::move(*part));
        if (slash == std::string::npos) return out;
        start = slash + 1;
    }
}

struct Row {
    std::string name;
    float best = 0.0f;
    std::int64_t reached = 0;
};

// (playerId, levelName) -> row, as the accepted requests leave it.
class Model {
public:
    // Touches only the row of this player on this location; the name changes even when the
    // distance is no improvement.
    void post(const PlayerScoreDTO& score) {
        auto [it, added] = rows_.try_emplace({score.playerId, score.levelName});
        Row& row = it->second;
        row.name = score.playerName;
        // `added` is needed because a first distance of 0 is not greater than the default best of
        // 0, and the row would otherwise keep a reached value of 0. The comparison is strict, so
        // repeating a best keeps its earlier place: A posts 5, B posts 5, A posts 5 again, and A
        // stays ahead.
        if (added || score.score > row.best) {
            row.best = score.score;
            row.reached = ++clock_;
        }
    }
    void rename(const std::string& id, const std::string& name) {
        // A rename reaches the player's rows on every location, whereas a post renames just one.
        // An id without rows changes nothing.
        for (auto& [key, row] : rows_)
            if (key.first == id) row.name = name;
    }
    [[nodiscard]] const std::map<std::pair<std::string, std::string>, Row>& rows() const { return rows_; }

    // The answer a query should get.
    [[nodiscard]] GetLeaderboardResponse leaderboard(const std::string& level, int limit,
                                                     const std::string& id) const {
        std::vector<std::pair<const std::string*, const Row*>> onLevel;
        for (const auto& [key, row] : rows_)
            if (key.second == level) onLevel.emplace_back(&key.first, &row);
        std::stable_sort(onLevel.begin(), onLevel.end(), [](const auto& a, const auto& b) {
            if (a.second->best != b.second->best) return a.second->best > b.second->best;
            return a.second->reached < b.second->reached;
        });
        GetLeaderboardResponse out;
        out.isSuccess = true;
        for (const auto& [rowId, row] : onLevel) {
            if (static_cast<int>(out.leaderboardData.size()) < limit)
                out.leaderboardData.push_back({*rowId == id ? id : kTags.tag(*rowId), row->name, level, row->best});
        }
        const auto own = rows_.find({id, level});
        if (own != rows_.end()) {
            out.playerData.push_back({id, own->second.name, level, own->second.best});
            out.playerRank = 1;
            for (const auto& [rowId, row] : onLevel)
                if (row->best > own->second.best) ++out.playerRank;
        }
        return out;
    }

private:
    std::map<std::pair<std::string, std::string>, Row> rows_;
    std::int64_t clock_ = 0;
};

// Order matters, and scores are compared exactly. The server's rows have been through JSON text,
// so that text must carry enough digits to give back the same float.
bool sameRows(const std::vector<GetLeaderboardDTO>& a, const std::vector<GetLeaderboardDTO>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].playerId != b[i].playerId || a[i].playerName != b[i].playerName ||
            a[i].levelName != b[i].levelName || a[i].score != b[i].score)
            return false;
    return true;
}

struct Server {
    std::filesystem::path file;
    std::unique_ptr<LeaderboardStore> store;
    std::unique_ptr<LeaderboardApi> api;
    sqlite3* db = nullptr;  // the harness's own view of the file

    Server() {
        setLogSink([](const std::string&) {});
        file = fuzz::scratchDir("server") / "leaderboard.db";
        std::string error;
        store = openSqliteStore(file.string(), StoreOptions{.connections = 2}, error);
        fuzz::check(store != nullptr, "the store opens");
        api = std::make_unique<LeaderboardApi>(*store, kPrefix, kTags);
        fuzz::check(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK,
                    "the harness opens the store's file");
        sqlite3_busy_timeout(db, 5000);
    }

    void exec(const char* sql) {
        fuzz::check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK, sqlite3_errmsg(db));
    }

    // Every table the rows and their ranks are counted in: a count left
    // from an earlier input would rank this one's players wrongly.
    void empty() {
        exec(
            "BEGIN IMMEDIATE; DELETE FROM leaderboard_rows; DELETE FROM leaderboard_buckets; "
            "DELETE FROM leaderboard_bands; UPDATE leaderboard_meta SET value = 1 WHERE key = 'next_reached'; COMMIT");
    }

    // Every stored row, checked against the rules and the model.
    void checkRows(const Model& model) {
        sqlite3_stmt* st = nullptr;
        fuzz::check(
            sqlite3_prepare_v2(db, "SELECT player_id, level_name, player_name, best FROM leaderboard_rows",
                               -1, &st, nullptr) == SQLITE_OK,
            "the rows can be listed");
        std::size_t count = 0;
        const auto text = [&](int column) {
            // The text is fetched before its byte count, since fetching may convert the column and
            // change the length. Using the count keeps zero bytes inside a value, which the rule
            // checks must see.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
            return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(st, column)));
        };
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            ++count;
            const std::string id = text(0), level = text(1), name = text(2);
            const double best = sqlite3_column_double(st, 3);
            fuzz::check(
                sqlite3_column_type(st, 3) == SQLITE_FLOAT || sqlite3_column_type(st, 3) == SQLITE_INTEGER,
                "a stored distance is a number");
            fuzz::check(goodId(id), "a stored player id keeps the rules");
            fuzz::check(goodName(name), "a stored player name keeps the rules");
            fuzz::check(knownLocation(level), "a stored row is on a known location");
            fuzz::check(goodDistance(best), "a stored distance is finite, from 0 to 100000 km");
            const auto it = model.rows().find({id, level});
            fuzz::check(it != model.rows().end(), "every stored row comes from an accepted post");
            fuzz::check(it->second.name == name, "a row holds the latest name");
            // Widening a float to double is exact, so this equality allows no rounding in the
            // stored value.
            fuzz::check(static_cast<double>(it->second.best) == best, "a row holds the best distance posted");
        }
        sqlite3_finalize(st);
        fuzz::check(rc == SQLITE_DONE, "the rows list to the end");
        // The loop proves that each stored row is in the model; the count catches the opposite
        // case, a row of the model that is missing from the table.
        fuzz::check(count == model.rows().size(), "every accepted post left its row");
    }
};

bool isJsonObject(const std::string& text) {
    std::string error;
    return JsonRecordReader::parseObject(text, error).has_value();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first call and kept for later inputs, which is why empty() must run before the
    // session: rows left by the previous input would not be in the fresh model.
    static Server server;
    server.empty();
    Model model;
    for (const ApiRequest& request : parseSession(fuzz::bytesOf(data, size))) {
        const ApiResponse answer = server.api->handle(request);
        const int s = answer.status;
        fuzz::check(s == 200 || s == 400 || s == 404 || s == 405 || s == 415,
                    "the answer's status is expected");
        fuzz::check(isJsonObject(answer.body), "every answer is a JSON object");
        // A refused request never reaches the model, so if it did leave or change a row, a later
        // answer or checkRows() shows the difference.
        if (s != 200) continue;

        const auto parts = segments(request.target);
        if (!parts) continue;  // the health check
        // The number of segments tells the accepted requests apart: one is a post with the score
        // in its body, two are a player id and the new name, three are a location, a limit and the
        // asking player's id.
        if (parts->size() == 1) {
            PlayerScoreDTO score;
            std::string error;
            fuzz::check(fromJson(request.body, score, error), "an accepted post holds a score");
            // Adding +0 turns a distance of -0 into +0 and leaves other values as they are.
            score.score += 0.0f;
            model.post(score);
        } else if (parts->size() == 2) {
            model.rename((*parts)[0], (*parts)[1]);
        } else {
            GetLeaderboardResponse got;
            std::string error;
            fuzz::check(fromJson(answer.body, got, error),
                        "the game's client reads every leaderboard answer");
            // The server's own parseLimit is used, so the model works with the number after
            // clamping, not the one written in the target.
            const auto limit = parseLimit((*parts)[1]);
            fuzz::check(limit.has_value(), "an answered query has a limit");
            const GetLeaderboardResponse want = model.leaderboard((*parts)[0], *limit, (*parts)[2]);
            fuzz::check(got.isSuccess, "an answer says it succeeded");
            fuzz::check(sameRows(got.leaderboardData, want.leaderboardData), "the top rows are the model's");
            fuzz::check(sameRows(got.playerData, want.playerData), "the player's own row is the model's");
            fuzz::check(got.playerRank == want.playerRank, "the player's rank is the model's");
        }
    }
    server.checkRows(model);
    return 0;
}
