// The player-name rules the game's name panel and the leaderboard server
// both apply.

#include "platform/text/player_name_rules.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text/utf8.h"

namespace ot {
namespace {

using player_name::Fault;

std::string withCodePoint(const char* before, long codePoint, const char* after) {
    std::string text = before;
    utf8::append(text, codePoint);
    return text + after;
}

TEST(PlayerNameRules, LengthsAndCharacters) {
    struct Case {
        std::string name;
        Fault fault;
    };
    const Case cases[] = {
        {"", Fault::Empty},
        {"abc", Fault::TooShort},
        {"abcd", Fault::None},
        {"abcdefghijklmn", Fault::None},
        {"abcdefghijklmno", Fault::TooLong},
        {"ab\xF0\x9F\x8F\x8E", Fault::None},                // a car emoji is 2 units: 4 in all
        {"a\xF0\x9F\x8F\x8E", Fault::TooShort},             // 3 units
        {"abcdefghijklm\xF0\x9F\x8F\x8E", Fault::TooLong},  // 15 units in 14 code points
        {"\xD0\xAF\xD1\x80\xD0\xBE\xD1\x81\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB0", Fault::None},  // Cyrillic
        {"\xD0\x90nna", Fault::None},  // Cyrillic А mixed with Latin: look-alikes pass
        {"Ann Lee", Fault::None},      // blanks between visible characters
        {" Ann", Fault::None},         // taken as typed, no trimming
        {"    ", Fault::NothingVisible},
        {"\xE3\x80\x80\xE3\x80\x80", Fault::TooShort},  // length is checked before characters
        {"\xC2\xA0\xE3\x80\x80\xE3\x85\xA4\xE2\xA0\x80",
         Fault::NothingVisible},  // NBSP, U+3000, U+3164, U+2800
        {"Ann\xFF", Fault::InvalidUtf8},
        {"Ann\xC0\xAF", Fault::InvalidUtf8},          // overlong '/'
        {"Ann\xED\xA0\x80", Fault::InvalidUtf8},      // a lone surrogate
        {"Ann\xF4\x90\x80\x80", Fault::InvalidUtf8},  // above U+10FFFF
        {"Ann\xE2\x82", Fault::InvalidUtf8},          // truncated sequence
        {std::string("Ann\0x", 5), Fault::ControlCharacter},
        {"Ann\tLee", Fault::ControlCharacter},
        {"Ann\x7F", Fault::ControlCharacter},
        {"Ann\xC2\x85", Fault::ControlCharacter},  // C1 NEL
        {"Ann\xC2\x9F", Fault::ControlCharacter},
    };
    for (const Case& c : cases)
        EXPECT_EQ(player_name::check(c.name), c.fault) << '"' << utf8::visible(c.name) << '"';
}

// Every mark listed as invisible is refused inside an otherwise good name,
// and its neighbours outside the ranges are not.
TEST(PlayerNameRules, InvisibleMarksAreRefusedAndTheirNeighboursAllowed) {
    const long marks[] = {0x00AD, 0x061C, 0x180E, 0x200B, 0x200C,  0x200D, 0x200E, 0x200F,
                          0x2028, 0x2029, 0x202A, 0x202E, 0x2060,  0x2064, 0x2066, 0x2069,
                          0x206F, 0xFEFF, 0xFFF9, 0xFFFB, 0xE0001, 0xE007F};
    for (const long mark : marks) {
        EXPECT_EQ(player_name::check(withCodePoint("Ann", mark, "")), Fault::InvisibleMark)
            << std::hex << mark;
        EXPECT_EQ(player_name::check(withCodePoint("", mark, "Anna")), Fault::InvisibleMark)
            << std::hex << mark;
    }
    const long allowed[] = {0x00AC, 0x00AE, 0x061B, 0x061D, 0x180D, 0x180F, 0x200A, 0x2010,  0x2027, 0x202F,
                            0x205F, 0x2065, 0x2070, 0xFEFE, 0xFF00, 0xFFF8, 0xFFFC, 0xE0080, 0x00E9};
    for (const long cp : allowed)
        EXPECT_EQ(player_name::check(withCodePoint("Ann", cp, "")), Fault::None) << std::hex << cp;
}

TEST(PlayerNameRules, Utf16UnitsCountAMalformedByteAsOne) {
    EXPECT_EQ(player_name::utf16Units(""), 0u);
    EXPECT_EQ(player_name::utf16Units("Player00000042"), 14u);
    EXPECT_EQ(player_name::utf16Units("\xC5\xBD\xF0\x9F\x8F\x8E"), 3u);  // Ž and a car emoji
    EXPECT_EQ(player_name::utf16Units("ab\xFF\xFE"), 4u);
}

}  // namespace
}  // namespace ot
