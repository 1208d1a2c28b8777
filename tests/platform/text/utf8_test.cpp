// UTF-8 reading and writing, as text widgets, the player's name, the
// leaderboard server's checks, the console's dumps and the log use it.

#include "platform/text/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace ot {
namespace {

TEST(Utf8, MalformedBytesAreDroppedAndLimitsCountCodePoints) {
    struct Case {
        const char* input;
        int limit;
        const char* expected;
    };
    const Case cases[] = {
        {"abc", 0, "abc"},
        {"a\xC3\xA9z", 2, "a\xC3\xA9"},  // é is one code point
        {"\xE2\x82", 0, ""},             // truncated sequence
        {"\xC0\xAF"
         "x",
         0, "x"},  // overlong '/'
        {"\xED\xA0\x80"
         "y",
         0, "y"},  // a surrogate
        {"\xF4\x90\x80\x80"
         "z",
         0, "z"},  // above U+10FFFF
        {"\xF0\x9F\x98\x80"
         "!",
         1, "\xF0\x9F\x98\x80"},  // four bytes, one code point
        {"\x80\x80"
         "ok",
         0, "ok"},  // stray continuation bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(utf8::sanitized(c.input, c.limit), c.expected);
    }
    std::string s = "a\xF0\x9F\x98\x80";
    EXPECT_TRUE(utf8::popBack(s));
    EXPECT_EQ(s, "a");
    EXPECT_TRUE(utf8::popBack(s));
    EXPECT_FALSE(utf8::popBack(s));
}

// What a dump or the log shows of any bytes: valid UTF-8 as it is, every
// other byte as \xNN, where RFC 3629 draws the line.
TEST(Utf8, VisibleKeepsValidTextAndEscapesEveryOtherByte) {
    struct Case {
        const char* what;
        std::string bytes;
        std::string shown;
    };
    const Case cases[] = {
        {"ASCII", "Go 100", "Go 100"},
        {"two, three and four bytes", "caf\xc3\xa9 Старт \xe2\x82\xac \xf0\x9f\x9a\x97",
         "caf\xc3\xa9 Старт \xe2\x82\xac \xf0\x9f\x9a\x97"},
        {"a Latin-1 byte", "caf\xe9", "caf\\xe9"},
        {"a stray continuation byte",
         "\x80"
         "100",
         "\\x80"
         "100"},
        {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
        {"an overlong three-byte form", "\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"past U+10FFFF", "\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
        {"cut short at the end", "Go\xc3", "Go\\xc3"},
        {"cut short before ASCII", "\xe2\x82!", "\\xe2\\x82!"},
        {"0xff", "\xff", "\\xff"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(utf8::visible(c.bytes), c.shown);
    }
}

}  // namespace
}  // namespace ot
