// The leaderboard server's answer body as the game's client reads it.
//
// Property: an answer the client accepts describes a record that the
// client writes and reads back unchanged (field for field, the float bits
// of every score included), and whose written text is a fixed point.

#include <bit>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "online/leaderboard_records.h"

namespace {

using ot::GetLeaderboardDTO;
using ot::GetLeaderboardResponse;

bool sameRow(const GetLeaderboardDTO& a, const GetLeaderboardDTO& b) {
    return a.playerId == b.playerId && a.playerName == b.playerName && a.levelName == b.levelName &&
           std::bit_cast<std::uint32_t>(a.score) == std::bit_cast<std::uint32_t>(b.score);
}

bool sameRows(const std::vector<GetLeaderboardDTO>& a, const std::vector<GetLeaderboardDTO>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!sameRow(a[i], b[i])) return false;
    return true;
}

bool same(const GetLeaderboardResponse& a, const GetLeaderboardResponse& b) {
    return a.isSuccess == b.isSuccess && a.playerRank == b.playerRank &&
           sameRows(a.leaderboardData, b.leaderboardData) && sameRows(a.playerData, b.playerData);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string body(ot::fuzz::bytesOf(data, size));
    GetLeaderboardResponse answer;
    std::string error;
    if (!fromJson(body, answer, error)) {
        ot::fuzz::check(!error.empty(), "a refused answer says why");
        // A refused answer leaves the record as it was.
        ot::fuzz::check(same(answer, GetLeaderboardResponse{}),
                        "a refused answer leaves the record untouched");
        return 0;
    }
    const std::string written = toJson(answer);
    GetLeaderboardResponse again;
    ot::fuzz::check(fromJson(written, again, error), "the client reads what it writes");
    ot::fuzz::check(same(answer, again), "a record read, written and read again is unchanged");
    ot::fuzz::check(toJson(again) == written, "writing the same record gives the same text");

    // The rows the screen shows read alone the same way.
    for (const auto& row : answer.leaderboardData) {
        GetLeaderboardDTO alone;
        ot::fuzz::check(fromJson(toJson(row), alone, error) && sameRow(row, alone),
                        "a row round-trips alone");
    }
    return 0;
}
