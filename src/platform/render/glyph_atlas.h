#pragma once
// Where the interface's rasterised glyphs live: an area of the font texture
// kWidth texels wide, filled shelf by shelf as texts first need glyphs. When
// a glyph no longer fits, the atlas says so (overflowed()); the renderer
// then calls makeRoom(), which doubles the area's height up to kMaxHeight
// or, at that size, empties it, and draws the frame again so that only the
// glyphs on screen come back. However many different characters the texts
// go through (a leaderboard full of names in any script), the area never
// holds more than kWidth x kMaxHeight texels.

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace ot {

class GlyphAtlas {
public:
    static constexpr int kWidth = 1016;
    static constexpr int kFirstHeight = 256;
    static constexpr int kMaxHeight = 4096;

    // A placed glyph: its texels in the area, and its offset from the pen.
    struct Slot {
        int x = 0, y = 0, width = 0, height = 0;
        int left = 0, top = 0;
    };

    // The slot kept for `key`, or null.
    [[nodiscard]] const Slot* find(std::uint64_t key) const;
    // Places a glyph of width x height texels (a texel of empty border is
    // kept around each); null when it does not fit, which marks the atlas
    // overflowed until makeRoom().
    const Slot* place(std::uint64_t key, int width, int height, int left, int top);

    [[nodiscard]] bool overflowed() const { return overflowed_; }
    // Grows the area, or empties it at the largest size; true when its
    // height changed. Every slot is gone either way.
    bool makeRoom();
    // Forgets every slot, keeping the size.
    void clear();

    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] int glyphs() const { return static_cast<int>(slots_.size()); }
    // How often a full area at the largest size was emptied.
    [[nodiscard]] int evictions() const { return evictions_; }
    // Every key held now.
    [[nodiscard]] std::vector<std::uint64_t> keys() const;

private:
    struct Shelf {
        int y = 0, height = 0, used = 0;
    };
    int height_ = kFirstHeight;
    int nextShelf_ = 0;
    int evictions_ = 0;
    bool overflowed_ = false;
    std::vector<Shelf> shelves_;
    std::unordered_map<std::uint64_t, Slot> slots_;
};

}  // namespace ot
