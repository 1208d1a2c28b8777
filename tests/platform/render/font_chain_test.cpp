// The interface's fonts: every script the players' names come in finds a
// font that draws it, and a character no font has is known as missing.

#include "platform/render/font_chain.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ot {
namespace {

TEST(FontChain, EveryScriptFindsAFontThatDrawsItAndAnUnknownCharacterNone) {
    FontChain chain("DejaVu Sans");
    ASSERT_TRUE(chain.usable());
    EXPECT_EQ(chain.primaryFamily(), "DejaVu Sans");
    struct Case {
        const char* what;
        char32_t codePoint;
        bool primary;  // DejaVu Sans has it
    };
    const Case cases[] = {
        {"Latin", U'A', true},
        {"Latin with a mark", U'é', true},
        {"Greek", U'Ω', true},
        {"Cyrillic", U'Ж', true},
        {"Chinese", U'漢', false},
        {"Japanese kana", U'か', false},
        {"Korean", U'한', false},
        {"emoji DejaVu Sans has", U'\U0001F600', true},
        {"emoji it lacks", U'\U0001F697', false},
    };
    FontChain::Bitmap bitmap;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FontChain::Glyph& g = chain.glyph(c.codePoint);
        ASSERT_FALSE(g.missing());
        EXPECT_EQ(g.face == 0, c.primary) << chain.faceFile(g.face);
        EXPECT_GT(chain.advance(g, 48), 10.0f);
        ASSERT_TRUE(chain.render(g, 48, bitmap));
        EXPECT_GT(bitmap.width, 10);
        EXPECT_GT(bitmap.height, 10);
        // Its top stands on the baseline, below the top of the line.
        EXPECT_GT(bitmap.top, 0);
        EXPECT_LE(bitmap.top, chain.ascent(48) + 1);
        EXPECT_GT(std::count_if(bitmap.pixels.begin(), bitmap.pixels.end(),
                                [](unsigned char v) { return v > 200; }),
                  20);
    }
    const FontChain::Glyph& unknown = chain.glyph(U'\U0010FFFD');  // private use: no font has it
    EXPECT_TRUE(unknown.missing());
    EXPECT_FALSE(chain.render(unknown, 48, bitmap));
    EXPECT_GT(chain.advance(unknown, 48), 10.0f) << "its box takes room";
}

}  // namespace
}  // namespace ot
