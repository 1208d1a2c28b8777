#include "input_rules.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "platform/text/utf8.h"

namespace ot::server {

namespace {

bool isControl(long cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool isInvisibleMark(long cp) {
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

// "" when every character is allowed; `what` names the value in the reason.
std::string checkCharacters(const std::string& text, const char* what, bool allowMarks) {
    std::size_t i = 0;
    while (i < text.size()) {
        const long cp = utf8::decode(text, i);
        if (cp < 0) return std::string(what) + " is not valid UTF-8";
        if (isControl(cp)) return std::string(what) + " contains a control character";
        if (!allowMarks && isInvisibleMark(cp)) return std::string(what) + " contains an invisible formatting mark";
    }
    return "";
}

}  // namespace

std::optional<std::size_t> utf16Length(const std::string& text) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const long cp = utf8::decode(text, i);
        if (cp < 0) return std::nullopt;
        units += cp > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::string checkPlayerId(const std::string& playerId) {
    if (playerId.empty()) return "playerId is empty";
    if (playerId.size() > kMaxPlayerIdBytes) return "playerId is longer than 64 characters";
    return checkCharacters(playerId, "playerId", true);
}

std::string checkPlayerName(const std::string& playerName) {
    if (playerName.empty()) return "playerName is empty";
    const auto units = utf16Length(playerName);
    if (!units) return "playerName is not valid UTF-8";
    if (*units > kMaxPlayerNameUnits) return "playerName is longer than 14 characters";
    return checkCharacters(playerName, "playerName", false);
}

std::string checkLevelName(const std::string& levelName) {
    static constexpr std::array<const char*, 4> kLocations{"Spring", "Ocean", "Desert", "Snow"};
    for (const char* location : kLocations)
        if (levelName == location) return "";
    return "levelName is not a known location";
}

std::string checkDistance(double km) {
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
    if (digits == 0 || digits > 18) return std::nullopt;
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (negative) value = -value;
    if (value < kMinLimit) return kMinLimit;
    if (value > kMaxLimit) return kMaxLimit;
    return static_cast<int>(value);
}

}  // namespace ot::server
