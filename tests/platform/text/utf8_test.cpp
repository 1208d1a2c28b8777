// UTF-8 reading and writing, as text widgets, the player's name and the
// leaderboard server's checks use it.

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

}  // namespace
}  // namespace ot
