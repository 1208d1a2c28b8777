// The glyph atlas packs glyphs without overlap (borders included), grows to its largest size
// and then empties itself rather than grow further.

#include "platform/render/glyph_atlas.h"

#include <gtest/gtest.h>

namespace ot {
namespace {

TEST(GlyphAtlas, GlyphsNeverOverlapAndTheAreaStopsGrowingAtItsLargestSize) {
    GlyphAtlas atlas;
    std::uint64_t key = 0;
    int growths = 0;
    while (atlas.evictions() < 2) {
        // Glyphs of mixed sizes, as texts of several sizes have them.
        const int w = 20 + static_cast<int>(key % 7) * 13, h = 24 + static_cast<int>(key % 5) * 17;
        const GlyphAtlas::Slot* slot = atlas.place(key++, w, h, 1, h);
        if (!slot) {
            ASSERT_TRUE(atlas.overflowed());
            const int before = atlas.height();
            // Every slot so far lies inside the area, none on another.
            const auto keys = atlas.keys();
            for (std::size_t i = 0; i < keys.size(); ++i) {
                const GlyphAtlas::Slot& a = *atlas.find(keys[i]);
                ASSERT_GE(a.x, 1);
                ASSERT_GE(a.y, 1);
                ASSERT_LE(a.x + a.width + 1, GlyphAtlas::kWidth);
                ASSERT_LE(a.y + a.height + 1, atlas.height());
                for (std::size_t j = i + 1; j < keys.size(); ++j) {
                    const GlyphAtlas::Slot& b = *atlas.find(keys[j]);
                    // Nor on its border of one empty texel.
                    ASSERT_TRUE(a.x + a.width + 2 <= b.x || b.x + b.width + 2 <= a.x ||
                                a.y + a.height + 2 <= b.y || b.y + b.height + 2 <= a.y)
                        << "slots " << keys[i] << " and " << keys[j] << " overlap";
                }
            }
            if (atlas.makeRoom()) {
                ++growths;
                EXPECT_EQ(atlas.height(), before * 2);
            } else {
                EXPECT_EQ(atlas.height(), GlyphAtlas::kMaxHeight);
            }
            EXPECT_EQ(atlas.glyphs(), 0);
            EXPECT_FALSE(atlas.overflowed());
            continue;
        }
        EXPECT_EQ(slot->width, w);
        EXPECT_EQ(atlas.find(key - 1), slot);
    }
    EXPECT_EQ(atlas.height(), GlyphAtlas::kMaxHeight);
    EXPECT_EQ(GlyphAtlas::kFirstHeight << growths, GlyphAtlas::kMaxHeight);
}

}  // namespace
}  // namespace ot
