/*
 * Serialises a JSON value to one line, falling back to an escaped copy when the value holds text
 * that is not UTF-8. The plain dump is tried first, so the recursive copy is made only after it
 * has thrown. The copy escapes strings and object keys at every depth and passes numbers, booleans
 * and null through unchanged.
 */
#include "app/json_line.h"

#include <nlohmann/json.hpp>

namespace ot {

namespace {

using nlohmann::json;

// Length of the valid UTF-8 sequence at `i`, or 0 when the byte there
// starts none (stray continuation, overlong form, surrogate, past U+10FFFF,
// cut short), as RFC 3629 draws the line.
std::size_t sequenceAt(const std::string& s, std::size_t i) {
    const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned b = at(i);
    if (b < 0x80) return 1;
    // Only the second byte's range depends on the lead byte: after e0 it starts at a0, which shuts
    // out overlong forms, and after ed it ends at 9f, which shuts out surrogates.
    unsigned low = 0x80, high = 0xbf;
    std::size_t length = 0;
    if (b >= 0xc2 && b <= 0xdf) length = 2;
    else if (b >= 0xe0 && b <= 0xef) {
        length = 3;
        if (b == 0xe0) low = 0xa0;
        if (b == 0xed) high = 0x9f;
    } else if (b >= 0xf0 && b <= 0xf4) {
        length = 4;
        if (b == 0xf0) low = 0x90;
        if (b == 0xf4) high = 0x8f;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const unsigned c = at(i + k);
        const unsigned lo = k == 1 ? low : 0x80;
        const unsigned hi = k == 1 ? high : 0xbf;
        if (i + k >= s.size() || c < lo || c > hi) return 0;
    }
    return length;
}

json visible(const json& value) {
    if (value.is_string()) return visibleBytes(value.get_ref<const std::string&>());
    if (value.is_array()) {
        json out = json::array();
        for (const auto& item : value) out.push_back(visible(item));
        return out;
    }
    if (value.is_object()) {
        json out = json::object();
        for (const auto& [key, item] : value.items()) out[visibleBytes(key)] = visible(item);
        return out;
    }
    return value;
}

}  // namespace

std::string visibleBytes(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        if (const std::size_t n = sequenceAt(bytes, i)) {
            out.append(bytes, i, n);
            i += n;
            continue;
        }
        // Steps over one byte only, so the bytes after a broken lead are judged afresh: c3 28
        // becomes \xc3 followed by a plain "(".
        const auto b = static_cast<unsigned char>(bytes[i++]);
        out += "\\x";
        out += kDigits[b >> 4];
        out += kDigits[b & 0xf];
    }
    return out;
}

std::string jsonLine(const json& value) {
    try {
        return value.dump();
    } catch (const json::type_error&) {
        // Only text that is not UTF-8 makes dump() throw.
        return visible(value).dump();
    }
}

}  // namespace ot
