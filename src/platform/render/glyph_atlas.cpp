#include "platform/render/glyph_atlas.h"

#include <algorithm>

namespace ot {

const GlyphAtlas::Slot* GlyphAtlas::find(std::uint64_t key) const {
    const auto it = slots_.find(key);
    return it != slots_.end() ? &it->second : nullptr;
}

const GlyphAtlas::Slot* GlyphAtlas::place(std::uint64_t key, int width, int height, int left, int top) {
    // A texel of border on every side keeps neighbours out of a glyph's
    // texels when it is drawn stretched.
    if (width <= 0 || height <= 0) return &(slots_[key] = Slot{0, 0, 0, 0, left, top});  // a space
    const int w = width + 2, h = height + 2;
    if (w > kWidth) {
        overflowed_ = true;
        return nullptr;
    }
    // The lowest shelf that takes it without wasting more than a third of
    // its height; otherwise a new shelf below the others.
    Shelf* best = nullptr;
    for (Shelf& s : shelves_)
        if (s.height >= h && s.height * 2 <= h * 3 && kWidth - s.used >= w &&
            (!best || s.height < best->height))
            best = &s;
    if (!best) {
        if (nextShelf_ + h > height_) {
            overflowed_ = true;
            return nullptr;
        }
        shelves_.push_back({nextShelf_, h, 0});
        nextShelf_ += h;
        best = &shelves_.back();
    }
    const Slot slot{best->used + 1, best->y + 1, width, height, left, top};
    best->used += w;
    return &(slots_[key] = slot);
}

bool GlyphAtlas::makeRoom() {
    const int before = height_;
    if (height_ < kMaxHeight)
        height_ = std::min(kMaxHeight, height_ * 2);
    else
        ++evictions_;
    clear();
    return height_ != before;
}

void GlyphAtlas::clear() {
    shelves_.clear();
    slots_.clear();
    nextShelf_ = 0;
    overflowed_ = false;
}

std::vector<std::uint64_t> GlyphAtlas::keys() const {
    std::vector<std::uint64_t> out;
    out.reserve(slots_.size());
    for (const auto& [key, slot] : slots_) out.push_back(key);
    return out;
}

}  // namespace ot
