/*
 * Judges the values that arrive in requests: player ids, names, locations, distances and limits.
 * The check functions share one convention: an empty string means accepted, and anything else is
 * the reason for refusing. Text goes through one strict UTF-8 decoder, which moves an index
 * forward code point by code point, so lengths and forbidden characters are judged on the same
 * decoding. parseLimit differs in that it pulls a number outside the range to the nearest bound
 * and gives nullopt only for text it cannot read.
 */
#include "input_rules.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace ot::server {

namespace {

// Decodes the code point at `i` and advances `i`; nullopt on invalid UTF-8.
std::optional<std::uint32_t> nextCodePoint(const std::string& text, std::size_t& i) {
    // The cast keeps bytes from 0x80 up from turning negative where char is signed. The caller
    // must pass an `i` inside the text.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    int extra = 0;
    std::uint32_t cp = 0;
    std::uint32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // The last byte needed is at i + extra, so a sequence cut off by the end of the text is
    // refused before it is read.
    if (i + extra >= text.size()) return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
        const unsigned char c = byte(i + k);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Refuses overlong forms, values past the end of Unicode and surrogates: ED A0 80 decodes to
    // 0xD800 and fails. `i` has not moved on any failure.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    i += extra + 1;
    return cp;
}

bool isControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool isInvisibleMark(std::uint32_t cp) {
    return (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) || cp == 0x2028 || cp == 0x2029;
}

// "" when every character is allowed; `what` names the value in the reason.
std::string checkCharacters(const std::string& text, const char* what, bool allowMarks) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto cp = nextCodePoint(text, i);
        if (!cp) return std::string(what) + " is not valid UTF-8";
        if (isControl(*cp)) return std::string(what) + " contains a control character";
        if (!allowMarks && isInvisibleMark(*cp)) return std::string(what) + " contains an invisible formatting mark";
    }
    return "";
}

}  // namespace

std::optional<std::size_t> utf16Length(const std::string& text) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto cp = nextCodePoint(text, i);
        if (!cp) return std::nullopt;
        units += *cp > 0xFFFF ? 2 : 1;
    }
    return units;
}

std::string checkPlayerId(const std::string& playerId) {
    if (playerId.empty()) return "playerId is empty";
    if (playerId.size() > kMaxPlayerIdBytes) return "playerId is longer than 64 characters";
    // Marks are allowed in an id, so U+202E passes here but is refused in a name.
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
    // Must come first: NaN compares false with both bounds below and would otherwise be accepted.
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
    // Eighteen digits always fit in 64 bits, so the sum below cannot overflow. Leading zeros count
    // as digits, and a lone "-" has none. "-5" is read as -5 and then raised to kMinLimit, while
    // "+5" is refused.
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
