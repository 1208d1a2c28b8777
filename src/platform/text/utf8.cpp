/*
 * Converts between UTF-8 bytes and code points. decode does the validation, and sanitized and
 * visible loop over it, one dropping the bytes it rejects and the other writing them as hex.
 * length and popBack only look for continuation bytes, so they rely on well-formed input.
 */
#include "platform/text/utf8.h"

namespace ot::utf8 {

// `pos` must be below text.size(), since the lead byte is read unchecked. Example: E2 82 AC starts
// with 2, becomes 0x82, then 0x20AC, and `pos` moves by 3.
long decode(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    int extra = 0;
    long cp = 0;
    long minimum = 0;
    if (lead < 0x80) {
        ++pos;
        return lead;
    } else if ((lead & 0xE0) == 0xC0) {
        extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return -1;
    }
    // The last continuation byte sits at pos + extra, so that index must exist before the loop
    // reads it.
    if (pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return -1;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char c = byte(pos + static_cast<std::size_t>(i));
        if ((c & 0xC0) != 0x80) {
            // Skips only the lead byte, so a valid character after it survives: C3 41 gives -1,
            // then 'A'.
            ++pos;
            return -1;
        }
        cp = (cp << 6) | (c & 0x3F);
    }
    // `minimum` catches overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte form needs.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return -1;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

void append(std::string& out, long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::size_t length(std::string_view text) {
    std::size_t n = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string sanitized(std::string_view text, int limit) {
    std::string out;
    out.reserve(text.size());
    int count = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        if (limit > 0 && count >= limit) break;
        const long cp = decode(text, pos);
        // Dropped bytes do not count towards `limit`.
        if (cp < 0) continue;
        append(out, cp);
        ++count;
    }
    return out;
}

bool popBack(std::string& text) {
    if (text.empty()) return false;
    std::size_t end = text.size();
    // Step back over continuation bytes to the lead byte of the last code point.
    while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) --end;
    // Erases from the lead byte on: for C3 A9, `end` stops at 1 and both bytes go. Text made only
    // of continuation bytes is emptied.
    text.erase(end > 0 ? end - 1 : 0);
    return true;
}

std::string visible(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        // decode moves `pos`, so the start is kept to copy the valid sequence or to find the
        // rejected byte.
        const std::size_t start = pos;
        if (decode(bytes, pos) >= 0) {
            out.append(bytes, start, pos - start);
            continue;
        }
        const auto b = static_cast<unsigned char>(bytes[start]);
        out += "\\x";
        out += kDigits[b >> 4];
        out += kDigits[b & 0xf];
    }
    return out;
}

}  // namespace ot::utf8
