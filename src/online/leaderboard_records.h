#pragma once
// The records that travel between the game and the leaderboard server, as
// JSON objects with these field names in this order. Shared by the game's
// client and by the server, so both read and write them the same way.
//
// Reading: an absent field keeps its default (false, empty list, 0, empty
// text); unknown fields are ignored; a field of the wrong type is a reading
// error (the read returns false, `error` says which field and the target
// record is left as it was).

#include <cstdint>
#include <string>
#include <vector>

namespace ot {

class JsonRecordReader;

// The score posted after an endless run.
struct PlayerScoreDTO {
    std::string playerId;    // the player's device id (stored "regId")
    std::string playerName;  // the player's name (stored "PlayerName")
    std::string levelName;   // location: "Spring", "Ocean", "Desert" or "Snow"
    float score = 0.0f;      // the run's distance in kilometres
};

// One leaderboard row: the same fields; `score` is the row's best distance
// in kilometres.
struct GetLeaderboardDTO {
    std::string playerId;
    std::string playerName;
    std::string levelName;
    float score = 0.0f;
};

// The answer to a leaderboard query.
struct GetLeaderboardResponse {
    bool isSuccess = false;
    std::vector<GetLeaderboardDTO> leaderboardData;  // top rows, first place first
    std::vector<GetLeaderboardDTO> playerData;       // the asking player's row, or empty
    std::int32_t playerRank = 0;                     // 0 when the player has no row
};

[[nodiscard]] std::string toJson(const PlayerScoreDTO& record);
[[nodiscard]] std::string toJson(const GetLeaderboardDTO& record);
[[nodiscard]] std::string toJson(const GetLeaderboardResponse& record);

bool fromJson(const std::string& text, PlayerScoreDTO& out, std::string& error);
// The same, from an object already parsed.
bool fromJson(JsonRecordReader& reader, PlayerScoreDTO& out, std::string& error);
bool fromJson(const std::string& text, GetLeaderboardDTO& out, std::string& error);
bool fromJson(const std::string& text, GetLeaderboardResponse& out, std::string& error);

}  // namespace ot
