/*
 * Decides whether a player's name is acceptable. check measures the whole name first, then decodes
 * it again and stops at the first bad code point. The range tables hold inclusive bounds, and no
 * state is kept between calls.
 */
#include "platform/text/player_name_rules.h"

#include "platform/text/utf8.h"

namespace ot::player_name {

namespace {

struct Range {
    long first;
    long last;
};

constexpr Range kInvisibleMarks[] = {
    {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x2064}, {0x2066, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xE0000, 0xE007F},
};

constexpr Range kBlanks[] = {
    {0x0020, 0x0020}, {0x00A0, 0x00A0}, {0x115F, 0x1160}, {0x1680, 0x1680},
    {0x2000, 0x200A}, {0x202F, 0x202F}, {0x205F, 0x205F}, {0x2800, 0x2800},
    {0x3000, 0x3000}, {0x3164, 0x3164}, {0xFFA0, 0xFFA0},
};

template <std::size_t N>
bool inAny(const Range (&ranges)[N], long cp) {
    for (const Range& r : ranges)
        if (cp >= r.first && cp <= r.last) return true;
    return false;
}

}  // namespace

bool isControl(long cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool isInvisibleMark(long cp) { return inAny(kInvisibleMarks, cp); }

std::size_t utf16Units(std::string_view text) {
    std::size_t units = 0;
    // A malformed byte decodes to -1 and so adds one unit; U+1F600 adds two.
    for (std::size_t pos = 0; pos < text.size();) units += utf8::decode(text, pos) >= 0x10000 ? 2 : 1;
    return units;
}

Fault check(std::string_view name) {
    const std::size_t units = utf16Units(name);
    if (units == 0) return Fault::Empty;
    if (units > kMaxUnits) return Fault::TooLong;
    if (units < kMinUnits) return Fault::TooShort;
    bool visible = false;
    for (std::size_t pos = 0; pos < name.size();) {
        const long cp = utf8::decode(name, pos);
        // Must come before isControl, which is also true for -1 and would report the wrong fault.
        if (cp < 0) return Fault::InvalidUtf8;
        if (isControl(cp)) return Fault::ControlCharacter;
        if (isInvisibleMark(cp)) return Fault::InvisibleMark;
        // A blank is not a fault by itself; one code point outside the table is enough to pass.
        if (!inAny(kBlanks, cp)) visible = true;
    }
    return visible ? Fault::None : Fault::NothingVisible;
}

}  // namespace ot::player_name
