#pragma once
// What the leaderboard server accepts from a client. Each check returns ""
// when the value is acceptable, or the reason it is refused (sent back to
// the client in a 400 answer, so it never quotes the value).

#include <optional>
#include <string>

namespace ot::server {

inline constexpr std::size_t kMaxBodyBytes = 4096;
inline constexpr std::size_t kMaxPlayerIdBytes = 64;
inline constexpr double kMaxDistanceKm = 100000.0;
inline constexpr int kMinLimit = 1;
inline constexpr int kMaxLimit = 100;

// 1 to 64 bytes of valid UTF-8 without control characters.
[[nodiscard]] std::string checkPlayerId(const std::string& playerId);
// A name the game's name panel accepts too (platform/text/player_name_rules.h:
// 4 to 14 UTF-16 units of valid UTF-8, no control characters or invisible
// formatting marks, something visible). Taken as sent: no trimming.
[[nodiscard]] std::string checkPlayerName(const std::string& playerName);
// One of "Spring", "Ocean", "Desert", "Snow" (exact case).
[[nodiscard]] std::string checkLevelName(const std::string& levelName);
// A finite distance from 0 to 100,000 km.
[[nodiscard]] std::string checkDistance(double km);

// A limit as it arrives in an address: an optional "-" and 1 to 18 decimal
// digits; clamped to 1...100. nullopt when it is not such a number.
[[nodiscard]] std::optional<int> parseLimit(const std::string& text);

}  // namespace ot::server
