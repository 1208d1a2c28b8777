/*
 * Turns client values into either an empty string or the reason to refuse them. The checks keep no
 * state and can be called in any order. The name rules are left to player_name::check, whose
 * verdict is only put into words here, while parseLimit pulls an out-of-range number into range
 * instead of refusing it.
 */
#include "input_rules.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "platform/text/player_name_rules.h"
#include "platform/text/utf8.h"

namespace ot::server {

std::string checkPlayerId(const std::string& playerId) {
    if (playerId.empty()) return "playerId is empty";
    if (playerId.size() > kMaxPlayerIdBytes) return "playerId is longer than 64 characters";
    // decode moves i past the character it read, so the loop has no increment of its own. The
    // length test above counts bytes: 33 two-byte letters make 66 and are refused.
    for (std::size_t i = 0; i < playerId.size();) {
        const long cp = utf8::decode(playerId, i);
        if (cp < 0) return "playerId is not valid UTF-8";
        if (player_name::isControl(cp)) return "playerId contains a control character";
    }
    return "";
}

std::string checkPlayerName(const std::string& playerName) {
    switch (player_name::check(playerName)) {
        case player_name::Fault::None:
            return "";
        case player_name::Fault::Empty:
            return "playerName is empty";
        case player_name::Fault::TooLong:
            return "playerName is longer than 14 characters";
        case player_name::Fault::TooShort:
            return "playerName is shorter than 4 characters";
        case player_name::Fault::InvalidUtf8:
            return "playerName is not valid UTF-8";
        case player_name::Fault::ControlCharacter:
            return "playerName contains a control character";
        case player_name::Fault::InvisibleMark:
            return "playerName contains an invisible formatting mark";
        case player_name::Fault::NothingVisible:
            return "playerName has nothing visible";
    }
    // Reached only by a Fault value that has no case above, which is then refused rather than
    // accepted.
    return "playerName is refused";
}

std::string checkLevelName(const std::string& levelName) {
    static constexpr std::array<const char*, 4> kLocations{"Spring", "Ocean", "Desert", "Snow"};
    for (const char* location : kLocations)
        if (levelName == location) return "";
    return "levelName is not a known location";
}

std::string checkDistance(double km) {
    // This test has to stay: NaN compares false with both bounds below and would pass as
    // acceptable.
    if (!std::isfinite(km)) return "score is not a finite number";
    if (km < 0.0) return "score is negative";
    if (km > kMaxDistanceKm) return "score is beyond any plausible distance";
    return "";
}

std::optional<int> parseLimit(const std::string& text) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) i = 1;
    const std::size_t digits = text.size() - i;
    // Eighteen nines stay below the int64_t maximum of about 9.2e18, so the loop cannot overflow.
    // A lone "-" leaves no digits and is refused.
    if (digits == 0 || digits > 18) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    // "-5" and "0" both become 1, and "250" becomes 100.
    if (value < kMinLimit) return kMinLimit;
    if (value > kMaxLimit) return kMaxLimit;
    return static_cast<int>(value);
}

}  // namespace ot::server
