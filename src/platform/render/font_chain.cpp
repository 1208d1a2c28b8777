/*
 * Turns characters into glyph indices, advances and grey coverage bitmaps, using a ranked list of
 * font files. The constructor builds that list and opens its first usable font, whose metrics then
 * set the scale for the other faces. A lookup walks the list, opens fallback faces as needed and
 * keeps its answer, hit or miss. Measuring and rasterising take that answer back and rely on its
 * face being open already, so a glyph has to come from a lookup on the same chain.
 */
#include "platform/render/font_chain.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_ADVANCES_H

#include <array>
#include <cmath>
#include <unordered_map>

namespace ot {

namespace {

// A missing character's box is this wide, in ems.
constexpr float kBoxAdvance = 0.6f;

// One font fontconfig ranked for the family, opened when first needed.
struct Candidate {
    std::string file;
    int index = 0;
    FcCharSet* charset = nullptr;  // owned by the sorted set
    FT_Face face = nullptr;
    bool failed = false;
};

}  // namespace

// A face number in a Glyph is an index into candidates, so the list must keep its order once the
// constructor is done.
struct FontChain::Impl {
    FcConfig* config = nullptr;
    FcFontSet* sorted = nullptr;
    FT_Library library = nullptr;
    std::vector<Candidate> candidates;  // [0] the primary face
    std::string family, file;
    // Units of each face per pixel of `px`, divided by px: the primary
    // face's ascent-to-descent span is px; others share its em.
    float primaryUnitsSpan = 1.0f;
    long primaryEm = 1;
    std::unordered_map<char32_t, Glyph> glyphs;
    std::array<const Glyph*, 128> ascii{};  // the same, without hashing

    FT_Face open(Candidate& c) {
        // A font that failed once returns null here from then on, without touching its file again.
        if (c.face || c.failed) return c.face;
        if (FT_New_Face(library, c.file.c_str(), c.index, &c.face) != 0 || !FT_IS_SCALABLE(c.face)) {
            // A face that opened but has no scalable outlines still has to be released before the
            // font is marked failed.
            if (c.face) FT_Done_Face(c.face);
            c.face = nullptr;
            c.failed = true;
        }
        return c.face;
    }
    // Pixels per font unit of `face` at px.
    [[nodiscard]] double scale(int face, int px) const {
        const FT_Face f = candidates[static_cast<std::size_t>(face)].face;
        // Pixels per em of the primary face, divided by this face's own em. With a primary span of
        // 1200 and em of 1000, px 24 gives 20 pixels per em: 0.02 pixels per unit in the primary,
        // 20/2048 in a fallback with 2048 units. The face must be open, as its em is read here.
        return static_cast<double>(px) / primaryUnitsSpan * static_cast<double>(primaryEm) /
               static_cast<double>(f->units_per_EM);
    }
};

// Each early return leaves candidates empty, which is what usable() reports, and the destructor
// copes with whichever handles are still null.
FontChain::FontChain(const std::string& family) : impl_(std::make_unique<Impl>()) {
    Impl& m = *impl_;
    if (FT_Init_FreeType(&m.library) != 0) {
        m.library = nullptr;
        return;
    }
    m.config = FcInitLoadConfigAndFonts();
    if (!m.config) return;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcConfigSubstitute(m.config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Trimmed: a font that adds no character to those ranked before it is
    // left out.
    m.sorted = FcFontSort(m.config, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);
    if (!m.sorted) return;
    for (int i = 0; i < m.sorted->nfont; ++i) {
        FcPattern* font = m.sorted->fonts[i];
        FcChar8* path = nullptr;
        FcBool scalable = FcFalse, color = FcFalse;
        if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) continue;
        if (FcPatternGetBool(font, FC_SCALABLE, 0, &scalable) == FcResultMatch && !scalable) continue;
        if (FcPatternGetBool(font, FC_COLOR, 0, &color) == FcResultMatch && color) continue;
        Candidate c;
        c.file = reinterpret_cast<const char*>(path);
        FcPatternGetInteger(font, FC_INDEX, 0, &c.index);
        // The character set still belongs to the font's pattern, so sorted must outlive the
        // candidates. A font without one keeps null and is passed over as a fallback.
        FcPatternGetCharSet(font, FC_CHARSET, 0, &c.charset);
        m.candidates.push_back(std::move(c));
        // The first font that opens is the primary face.
        if (m.candidates.size() == 1) {
            if (!m.open(m.candidates.front())) {
                // Emptying the list lets the next font become number 0, so a non-empty list always
                // starts with an open face.
                m.candidates.clear();
                continue;
            }
            FcChar8* name = nullptr;
            if (FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch)
                m.family = reinterpret_cast<const char*>(name);
            m.file = m.candidates.front().file;
            const FT_Face f = m.candidates.front().face;
            const long span = static_cast<long>(f->ascender) - static_cast<long>(f->descender);
            // A face whose ascent and descent give no positive span uses its em instead, which
            // keeps scale() from dividing by zero.
            m.primaryUnitsSpan = static_cast<float>(span > 0 ? span : f->units_per_EM);
            m.primaryEm = f->units_per_EM;
        }
    }
}

FontChain::~FontChain() {
    Impl& m = *impl_;
    // Faces belong to the FreeType library, so they are closed before it is shut down.
    for (Candidate& c : m.candidates)
        if (c.face) FT_Done_Face(c.face);
    if (m.library) FT_Done_FreeType(m.library);
    if (m.sorted) FcFontSetDestroy(m.sorted);
    if (m.config) FcConfigDestroy(m.config);
}

bool FontChain::usable() const { return !impl_->candidates.empty(); }
const std::string& FontChain::primaryFamily() const { return impl_->family; }
const std::string& FontChain::primaryFile() const { return impl_->file; }

std::string FontChain::faceFile(int face) const {
    if (face < 0 || static_cast<std::size_t>(face) >= impl_->candidates.size()) return {};
    return impl_->candidates[static_cast<std::size_t>(face)].file;
}

const FontChain::Glyph& FontChain::glyph(char32_t codePoint) {
    Impl& m = *impl_;
    if (codePoint < m.ascii.size() && m.ascii[codePoint]) return *m.ascii[codePoint];
    const auto known = m.glyphs.find(codePoint);
    if (known != m.glyphs.end()) return known->second;
    Glyph g;
    for (std::size_t i = 0; i < m.candidates.size(); ++i) {
        Candidate& c = m.candidates[i];
        // The primary face answers for itself; the others are asked only
        // when fontconfig says they have the character.
        if (i > 0 && (!c.charset || !FcCharSetHasChar(c.charset, codePoint))) continue;
        const FT_Face face = m.open(c);
        if (!face) continue;
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        if (index == 0) continue;
        FT_Fixed advance = 0;
        FT_Get_Advance(face, index, FT_LOAD_NO_SCALE, &advance);
        g = {static_cast<int>(i), index, static_cast<long>(advance)};
        break;
    }
    // A miss is stored too, so the fonts are not searched again for it. References to
    // unordered_map elements survive rehashing, which keeps the ascii pointers and the returned
    // reference valid as the map grows.
    const Glyph& kept = m.glyphs.emplace(codePoint, g).first->second;
    if (codePoint < m.ascii.size()) m.ascii[codePoint] = &kept;
    return kept;
}

float FontChain::emPixels(int px) const {
    return static_cast<float>(px) * static_cast<float>(impl_->primaryEm) / impl_->primaryUnitsSpan;
}

float FontChain::advance(const Glyph& g, int px) const {
    // With an em of 20 pixels the box advances by 12. Without any font, span and em are both still
    // 1, so the em equals px.
    if (g.missing()) return std::round(emPixels(px) * kBoxAdvance);
    return static_cast<float>(std::lround(static_cast<double>(g.advanceUnits) * impl_->scale(g.face, px)));
}

int FontChain::ascent(int px) const {
    if (!usable()) return static_cast<int>(std::lround(static_cast<float>(px) * 0.8f));
    const FT_Face f = impl_->candidates.front().face;
    // Rounds down after adding one: an ascent of 18.6 pixels gives 19, and exactly 18 also gives
    // 19.
    return static_cast<int>(std::floor(static_cast<double>(f->ascender) * impl_->scale(0, px) + 1.0));
}

bool FontChain::render(const Glyph& g, int px, Bitmap& out) {
    out = {};
    if (g.missing()) return false;
    const FT_Face face = impl_->candidates[static_cast<std::size_t>(g.face)].face;
    // Unscaled and unhinted: the outline is scaled here by the exact factor,
    // not rounded to a whole em size as a TrueType face's own sizes are.
    if (FT_Load_Glyph(face, g.index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
        face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;
    // This outline lives in the face's glyph slot and is changed in place below, so every call
    // must load the glyph afresh.
    FT_Outline& outline = face->glyph->outline;
    // Font units to 26.6 pixels.
    const auto fixed = static_cast<FT_Fixed>(std::llround(impl_->scale(g.face, px) * 64.0 * 65536.0));
    FT_Matrix matrix{fixed, 0, 0, fixed};
    FT_Outline_Transform(&outline, &matrix);
    FT_BBox box;
    FT_Outline_Get_CBox(&outline, &box);
    // The box is widened outwards to whole pixels: xMin -10 and xMax 650 give x0 -1 and x1 11, a
    // width of 12.
    const int x0 = static_cast<int>(std::floor(static_cast<double>(box.xMin) / 64.0));
    const int y0 = static_cast<int>(std::floor(static_cast<double>(box.yMin) / 64.0));
    const int x1 = static_cast<int>(std::ceil(static_cast<double>(box.xMax) / 64.0));
    const int y1 = static_cast<int>(std::ceil(static_cast<double>(box.yMax) / 64.0));
    if (outline.n_points == 0 || x1 <= x0 || y1 <= y0) return true;
    out.width = x1 - x0;
    out.height = y1 - y0;
    out.left = x0;
    out.top = y1;
    out.pixels.assign(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height), 0);
    // Moves the box's lower left corner to the bitmap's origin. The shift is in whole pixels, so
    // edges keep their place within a pixel and coverage is unchanged.
    FT_Outline_Translate(&outline, -static_cast<FT_Pos>(x0) * 64, -static_cast<FT_Pos>(y0) * 64);
    FT_Bitmap bitmap{};
    bitmap.rows = static_cast<unsigned>(out.height);
    bitmap.width = static_cast<unsigned>(out.width);
    // A positive pitch makes FreeType store the top row first, and one equal to the width leaves
    // no padding between rows.
    bitmap.pitch = out.width;
    bitmap.buffer = out.pixels.data();
    bitmap.num_grays = 256;
    bitmap.pixel_mode = FT_PIXEL_MODE_GRAY;
    if (FT_Outline_Get_Bitmap(impl_->library, &outline, &bitmap) != 0) {
        out = {};
        return false;
    }
    return true;
}

}  // namespace ot
