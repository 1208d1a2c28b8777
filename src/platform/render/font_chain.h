#pragma once
// The faces the interface's texts are set in, found through fontconfig and
// rasterised with FreeType.
//
// The primary family (DejaVu Sans by default) sets every character it has.
// For a character it lacks, the fonts fontconfig ranks after it for that
// family are asked in their order and the first that has the character sets
// it: Noto Sans CJK for Chinese, Japanese and Korean, Symbola for emoji, or
// whatever the player's machine holds. Only outline fonts take part (a colour
// bitmap emoji font is passed over for a monochrome one). The answer is kept
// per character, and fallback faces are opened when a character first needs
// them. A character no font has is missing: the renderer draws a hollow box.
//
// Sizes are the layout's: at `px` pixels the primary face's ascent to
// descent spans `px` pixels (as stb_truetype's ScaleForPixelHeight, so texts
// keep the size and place they always had); a fallback face is set at the
// primary face's em size on the same baseline. Glyphs are rasterised from
// the unhinted outline scaled exactly, with 256 levels of coverage.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ot {

class FontChain {
public:
    // Asks fontconfig for `family`; when it has no such family, its nearest
    // match is the primary face (see primaryFamily()).
    explicit FontChain(const std::string& family);
    ~FontChain();
    FontChain(const FontChain&) = delete;
    FontChain& operator=(const FontChain&) = delete;

    // False when not even a primary face could be opened: every character is
    // then missing.
    [[nodiscard]] bool usable() const;
    // The primary face's family and file as fontconfig named them.
    [[nodiscard]] const std::string& primaryFamily() const;
    [[nodiscard]] const std::string& primaryFile() const;

    struct Glyph {
        int face = -1;  // 0 the primary face; -1 no font has the character
        std::uint32_t index = 0;
        long advanceUnits = 0;  // in the face's own units
        [[nodiscard]] bool missing() const { return face < 0; }
    };
    // The face and glyph that set `codePoint` (looked up once, then kept).
    const Glyph& glyph(char32_t codePoint);
    // The file a face was opened from.
    [[nodiscard]] std::string faceFile(int face) const;

    // The pen's advance after `g` at `px`, in whole pixels (missing
    // characters advance by the box's width).
    [[nodiscard]] float advance(const Glyph& g, int px) const;
    // Pixels from the top of a line to its baseline at `px`.
    [[nodiscard]] int ascent(int px) const;
    // The em size at `px`, in pixels.
    [[nodiscard]] float emPixels(int px) const;

    // A glyph's coverage, rows top first; left and top place its top-left
    // pixel relative to the pen on the baseline (top counts upwards).
    struct Bitmap {
        int width = 0, height = 0, left = 0, top = 0;
        std::vector<unsigned char> pixels;
    };
    // False for a missing glyph or one FreeType cannot load; an empty bitmap
    // (a space) is true with width 0.
    bool render(const Glyph& g, int px, Bitmap& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot
