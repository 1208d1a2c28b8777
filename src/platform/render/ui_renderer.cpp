#include "platform/render/ui_renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <iterator>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/font_chain.h"
#include "platform/render/gl_check.h"
#include "platform/render/gl_program.h"
#include "platform/render/glyph_atlas.h"
#include "platform/text/utf8.h"
#include "platform/ui/ui_navigation.h"
#include "platform/ui/widget.h"

namespace ot {

namespace {

constexpr float kPi = 3.14159265358979f;
// Upper bound for a baked size, which keeps a large canvas scale from blowing up the atlas: a 48
// unit font at scale 10 asks for 480 pixels and gets 400.
constexpr int kMaxFontPixels = 400;

// The code point at `s`, advancing `s` past it; a malformed byte reads as
// U+FFFD.
char32_t nextChar(const char*& s, const char* end) {
    if (static_cast<unsigned char>(*s) < 0x80) return static_cast<char32_t>(*s++);
    std::size_t pos = 0;
    const long cp = utf8::decode(std::string_view(s, static_cast<std::size_t>(end - s)), pos);
    s += pos;
    return cp < 0 ? char32_t{0xFFFD} : static_cast<char32_t>(cp);
}

// Characters that take no room and show nothing: control characters and
// Unicode's default-ignorable ones (variation selectors such as the one
// after an emoji, zero-width and bidirectional marks, tags), never a box.
bool invisible(char32_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x34F || (c >= 0x180B && c <= 0x180F) ||
           (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0x1BCA0 && c <= 0x1BCA3) ||
           (c >= 0xE0000 && c <= 0xE0FFF);
}

// Blanks a line may break at, as Dear ImGui's wrapping has them.
bool isBlank(char32_t c) { return c == ' ' || c == '\t' || c == 0x3000; }

// Channels are clamped before they are scaled, so colours outside 0 to 1 cannot spill into a
// neighbouring byte of the packed value. 0.5 becomes 127.5 and rounds to 128. alphaScale
// multiplies only the alpha, which is how fades and disabled looks are applied.
ImU32 toImColor(Color c, float alphaScale = 1.0f) {
    const auto channel = [](float v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return IM_COL32(channel(c.r), channel(c.g), channel(c.b), channel(c.a * alphaScale));
}

// Blends alpha along with the colour, so a caller that wants the alpha untouched passes the same
// alpha in both colours, as the button states do.
Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Reduces a sprite path to the lower-case name that drawWidget compares: "Icons/ArrowLeft" becomes
// "arrowleft". Only '/' separates folders, and a file extension stays part of the name.
std::string normalizedSprite(const std::string& sprite) {
    std::string name =
        sprite.substr(sprite.find_last_of('/') == std::string::npos ? 0 : sprite.find_last_of('/') + 1);
    // The character goes through unsigned char because tolower is undefined for negative values,
    // which bytes above 0x7F have where char is signed.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// A disabled button dims its label too.
bool underDisabledButton(const Widget& w) {
    // Looks at the direct parent only; a label nested deeper under the button keeps its full
    // colour.
    const GameObject* p = w.gameObject().parent();
    const auto* b = p ? p->getComponent<Button>() : nullptr;
    return b && !b->interactable;
}

const char* kVertexShader = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProjection;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uProjection * vec4(aPos, 0.0, 1.0);
}
)";

// With SOLID defined, for shapes drawn with the atlas's white texel: the
// same colour without the texture fetch, which costs llvmpipe more than
// the blend on a translucent full-screen backdrop.
const char* kFragmentShader = R"(
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 oColor;
void main() {
#ifdef SOLID
    oColor = vColor;
#else
    oColor = vColor * texture(uTexture, vUv);
#endif
}
)";

// What an interface frame draws, flattened: two frames with equal
// signatures put the same pixels on the screen.
struct DrawSignature {
    struct Command {
        ImVec4 clip;
        ImTextureID texture;
        unsigned vtxOffset, idxOffset, elemCount;
        int list;
        bool operator==(const Command& o) const {
            return clip.x == o.clip.x && clip.y == o.clip.y && clip.z == o.clip.z && clip.w == o.clip.w &&
                   texture == o.texture && vtxOffset == o.vtxOffset && idxOffset == o.idxOffset &&
                   elemCount == o.elemCount && list == o.list;
        }
    };
    int width = 0, height = 0;
    unsigned textureEdits = 0;
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawIdx> indices;
    std::vector<Command> commands;

    void take(const ImDrawData& data, int w, int h, unsigned edits) {
        width = w;
        height = h;
        textureEdits = edits;
        vertices.clear();
        indices.clear();
        commands.clear();
        for (int n = 0; n < data.CmdListsCount; ++n) {
            const ImDrawList& l = *data.CmdLists[n];
            vertices.insert(vertices.end(), l.VtxBuffer.begin(), l.VtxBuffer.end());
            indices.insert(indices.end(), l.IdxBuffer.begin(), l.IdxBuffer.end());
            for (const ImDrawCmd& c : l.CmdBuffer)
                commands.push_back({c.ClipRect, c.GetTexID(), c.VtxOffset, c.IdxOffset,
                                    c.UserCallback ? 0u : c.ElemCount, n});
        }
    }
    bool operator==(const DrawSignature& o) const {
        return width == o.width && height == o.height && textureEdits == o.textureEdits &&
               commands == o.commands && vertices.size() == o.vertices.size() &&
               indices.size() == o.indices.size() &&
               std::memcmp(vertices.data(), o.vertices.data(), vertices.size() * sizeof(ImDrawVert)) == 0 &&
               std::memcmp(indices.data(), o.indices.data(), indices.size() * sizeof(ImDrawIdx)) == 0;
    }
};
static_assert(sizeof(ImDrawVert) == 20, "vertices are compared byte for byte: no padding");

// Points the bound vertex array's attributes at the bound buffer's vertex
// `first` on: what glDrawElementsBaseVertex does, which ES 3.0 lacks.
void pointAttributesAt(unsigned first) {
    const auto at = [first](std::size_t member) {
        return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * sizeof(ImDrawVert) + member);
    };
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert), at(offsetof(ImDrawVert, col)));
}

// The GL state the interface is drawn in over a frame: blended, no depth
// test or culling, the scissor as asked, over the whole viewport; what was
// enabled before is put back when it goes. `projection` maps pixels (y
// down) to clip space.
class OverlayState {
public:
    OverlayState(int width, int height, bool scissored)
        : blend_(glIsEnabled(GL_BLEND)),
          depth_(glIsEnabled(GL_DEPTH_TEST)),
          cull_(glIsEnabled(GL_CULL_FACE)),
          scissor_(glIsEnabled(GL_SCISSOR_TEST)) {
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        if (scissored)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        glViewport(0, 0, width, height);
        const float w = static_cast<float>(width), h = static_cast<float>(height);
        const float m[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
        std::copy(std::begin(m), std::end(m), projection);
    }
    ~OverlayState() {
        glBindVertexArray(0);
        glUseProgram(0);
        if (!blend_) glDisable(GL_BLEND);
        if (depth_) glEnable(GL_DEPTH_TEST);
        if (cull_) glEnable(GL_CULL_FACE);
        if (scissor_)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
    }
    OverlayState(const OverlayState&) = delete;
    OverlayState& operator=(const OverlayState&) = delete;

    float projection[16];

private:
    GLboolean blend_, depth_, cull_, scissor_;
};

// One line of a wrapped text, pointing into the text.
struct TextLine {
    // Valid only while the text that was wrapped stays alive and unchanged. The end is exclusive,
    // and begin equals end for an empty line.
    const char* begin;
    const char* end;
};

}  // namespace

struct UiRenderer::Impl {
    Impl(Window& w, UiRendererOptions o) : window(w), engine(w.engine()), options(std::move(o)) {}

    Window& window;
    Engine& engine;
    UiRendererOptions options;
    ImGuiContext* context = nullptr;
    UiPointer pointer;
    // Only compared with the active scene, to notice a change and drop pointer state that belongs
    // to the old one.
    Scene* lastScene = nullptr;
    // Mirrors whether SDL text input is running, so that it is started and stopped only on a
    // change.
    bool textInputOn = false;

    GLuint program = 0, solidProgram = 0, vao = 0, vbo = 0, ebo = 0, fontTexture = 0;
    GLint projectionLocation = -1, textureLocation = -1, solidProjectionLocation = -1;
    // Stays false when the shader does not build. draw then returns early, and buildAtlas skips
    // its upload.
    bool glReady = false;

    // The interface layer kept in a texture while what it draws stays the
    // same (a menu at rest): each frame then lays that layer over the 3D
    // scene instead of blending every translucent panel again. A layer that
    // changes every frame (the race's read-outs) is drawn straight to the
    // screen and never makes the texture; one that keeps changing lets it go.
    GLuint layerFbo = 0, layerTexture = 0;
    int layerWidth = 0, layerHeight = 0;
    // The layer laid over the frame in tiles: runs of tiles of one colour
    // as plain shapes (the first `solidIndices`), the rest from the
    // texture; wholly clear tiles are left out.
    std::vector<ImDrawVert> layerVertices;
    std::vector<std::uint32_t> layerIndices;
    std::size_t solidIndices = 0;
    bool layerHolds = false;    // the texture shows `last`, the frame drawn last
    bool layerBroken = false;   // the framebuffer would not take it: always straight
    int straightFrames = 0;             // in a row
    std::uint32_t recentChanges = ~0u;  // a bit for each of the last frames, 1 where it changed
    unsigned textureEdits = 0;  // uploads to the font texture so far
    DrawSignature last, current;
    // This frame, between UiRenderer::prepare and draw: whether it has an
    // interface to draw (`current` is then its signature).
    bool prepared = false, built = false;
    bool drawnNothing = true;  // the frame drawn last had no interface

    // Texts: the fonts, and the glyphs rasterised so far in the glyph area
    // of the texture (whose other texels are Dear ImGui's own, the white
    // texel its shapes are drawn with).
    std::unique_ptr<FontChain> fonts;
    GlyphAtlas atlas;
    bool textureBuilt = false;
    int areaX = 0, areaY = 0, textureWidth = 1, textureHeight = 1;
    float atlasScale = -1.0f;
    int glyphsRasterised = 0;
    FontChain::Bitmap bitmap;           // reused
    std::vector<unsigned char> upload;  // reused

    void initGl();
    void releaseGl();
    void openFonts();
    void prepareFrame(float scale);
    void buildTexture();
    void makeRoom();
    // The atlas slot of `g` at `px`, rasterised and uploaded when first
    // needed; null when the atlas is full (the frame is drawn again).
    const GlyphAtlas::Slot* slotFor(const FontChain::Glyph& g, int px);
    // Widths at `px` of texts set in the glyphs of size `baked`: an
    // animated or shrinking text is measured and drawn stretched.
    float textWidth(int baked, float px, const char* begin, const char* end);
    const char* wrapPosition(int baked, float px, const char* begin, const char* end, float width);
    void addText(ImDrawList& dl, int baked, float px, ImVec2 pos, ImU32 color, const char* begin,
                 const char* end);
    float wrapLines(int baked, float px, std::string_view text, float width, std::vector<TextLine>& lines);
    [[nodiscard]] static int pixelsFor(float fontSize, float scale) {
        return std::clamp(static_cast<int>(std::lround(fontSize * scale)), 1, kMaxFontPixels);
    }
    void syncTextInput(Scene* scene);
    bool pointerEvent(const SDL_Event& e, Scene& scene);
    bool keyEvent(const SDL_Event& e, Scene& scene);
    bool padEvent(const SDL_Event& e, Scene& scene);
    void drawFocus(ImDrawList& dl, const Scene& scene, const CanvasMapping& map);
    void drawWidget(ImDrawList& dl, const Widget& w, const CanvasMapping& map);
    // Draws `text` in `r`; returns the factor it shrank by (1 when it fits
    // at its size) and whether it fits at all.
    std::pair<float, bool> drawText(ImDrawList& dl, const Rect& r, float fontSize, float scale,
                                    float shownScale, std::string_view text, ImU32 color, TextAlign align);
    std::vector<TextLine> textLines;                              // reused by drawText
    std::vector<UiRenderer::TextFit> lastFits;                    // of the latest frame
    std::set<std::pair<std::string, std::string>> toldOverflows;  // warned once each
    void renderDrawData(const ImDrawData& data, int width, int height);
    // Builds the frame's draw lists and their signature (`current`); false
    // when there is no interface to draw.
    bool build(const FrameContext& frame);
    // Draws `data` (whose signature is `current`) to the screen, through the
    // kept layer when it is what the frame drawn before drew too and the
    // frame may keep it (FrameContext::backgroundHeld).
    void present(const ImDrawData& data, int width, int height, bool mayKeep);
    bool drawIntoLayer(const ImDrawData& data, int width, int height);
    void tileLayer(int width, int height);
    void laySavedLayer(int width, int height);
    void releaseLayer();
};

void UiRenderer::Impl::initGl() {
    std::string error;
    program = buildProgram(kVertexShader, kFragmentShader, "", error);
    if (program) solidProgram = buildProgram(kVertexShader, kFragmentShader, "#define SOLID\n", error);
    if (!program || !solidProgram) {
        engine.log().warning("The interface shader did not build; the interface is not drawn: " + error);
        return;
    }
    projectionLocation = glGetUniformLocation(program, "uProjection");
    textureLocation = glGetUniformLocation(program, "uTexture");
    solidProjectionLocation = glGetUniformLocation(solidProgram, "uProjection");
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    pointAttributesAt(0);
    glBindVertexArray(0);
    glGenTextures(1, &fontTexture);
    OT_GL_CHECK(engine.log(), "building the interface's program and buffers");
    glReady = true;
}

void UiRenderer::Impl::releaseGl() {
    releaseLayer();
    if (fontTexture) glDeleteTextures(1, &fontTexture);
    if (ebo) glDeleteBuffers(1, &ebo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (program) glDeleteProgram(program);
    if (solidProgram) glDeleteProgram(solidProgram);
}

void UiRenderer::Impl::openFonts() {
    fonts = std::make_unique<FontChain>(options.fontFamily);
    const auto lower = [](std::string t) {
        std::transform(t.begin(), t.end(), t.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return t;
    };
    if (!fonts->usable())
        engine.log().warning("No interface font could be opened (fontconfig found none for \"" +
                             options.fontFamily + "\"); texts are drawn as boxes");
    else if (lower(fonts->primaryFamily()) != lower(options.fontFamily))
        engine.log().warning("Interface font \"" + options.fontFamily + "\" was not found; texts use \"" +
                             fonts->primaryFamily() + "\" (" + fonts->primaryFile() + ")");
}

// Glyphs of another scale are of no use any more; a full atlas makes room
// before the frame is drawn.
void UiRenderer::Impl::prepareFrame(float scale) {
    if (!textureBuilt) buildTexture();
    if (scale != atlasScale) {
        atlas.clear();
        atlasScale = scale;
    }
    if (atlas.overflowed()) makeRoom();
}

void UiRenderer::Impl::makeRoom() {
    if (atlas.makeRoom()) buildTexture();
}

// Dear ImGui's atlas holds only its own small font (its frames need one)
// and the glyph area, reserved as a custom rectangle; the texture is made
// anew, empty, whenever the area's size changes.
void UiRenderer::Impl::buildTexture() {
    ImFontAtlas& imAtlas = *ImGui::GetIO().Fonts;
    imAtlas.Clear();
    imAtlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    imAtlas.TexDesiredWidth = 1024;
    ImFontConfig config;
    config.SizePixels = 13.0f;
    imAtlas.AddFontDefault(&config);
    const int area = imAtlas.AddCustomRectRegular(GlyphAtlas::kWidth, atlas.height());
    textureBuilt = true;
    if (!imAtlas.Build()) {
        engine.log().warning("The interface font texture could not be built; texts are not drawn");
        return;
    }
    unsigned char* pixels = nullptr;
    imAtlas.GetTexDataAsAlpha8(&pixels, &textureWidth, &textureHeight);
    const ImFontAtlasCustomRect* rect = imAtlas.GetCustomRectByIndex(area);
    areaX = rect->X;
    areaY = rect->Y;
    if (!glReady) return;
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    // Glyphs rasterised at the size drawn and snapped to whole pixels meet
    // the screen texel for pixel, where nearest sampling shows the same as
    // linear and costs llvmpipe a third of the interface's fill time.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // One channel of coverage read as white with that alpha: a quarter of
    // the memory of an RGBA atlas.
    // (One channel at a time: ES has no GL_TEXTURE_SWIZZLE_RGBA.)
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ONE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, textureWidth, textureHeight, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    ++textureEdits;
    OT_GL_CHECK(engine.log(), "uploading the font texture");
    imAtlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(fontTexture)));
    imAtlas.ClearTexData();
}

const GlyphAtlas::Slot* UiRenderer::Impl::slotFor(const FontChain::Glyph& g, int px) {
    const std::uint64_t key = (static_cast<std::uint64_t>(g.face) << 40) |
                              (static_cast<std::uint64_t>(g.index) << 12) | static_cast<std::uint64_t>(px);
    if (const GlyphAtlas::Slot* known = atlas.find(key)) return known;
    if (atlas.overflowed()) return nullptr;
    fonts->render(g, px, bitmap);
    ++glyphsRasterised;
    const GlyphAtlas::Slot* slot = atlas.place(key, bitmap.width, bitmap.height, bitmap.left, bitmap.top);
    if (!slot || slot->width == 0 || !glReady) return slot;
    // With its border of empty texels: an emptied area still holds old
    // glyphs' coverage there.
    const int w = slot->width + 2, h = slot->height + 2;
    upload.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
    for (int y = 0; y < slot->height; ++y)
        std::copy_n(bitmap.pixels.begin() + static_cast<std::ptrdiff_t>(y) * slot->width, slot->width,
                    upload.begin() + static_cast<std::ptrdiff_t>(y + 1) * w + 1);
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, areaX + slot->x - 1, areaY + slot->y - 1, w, h, GL_RED,
                    GL_UNSIGNED_BYTE, upload.data());
    ++textureEdits;
    return slot;
}

float UiRenderer::Impl::textWidth(int baked, float px, const char* begin, const char* end) {
    float width = 0.0f;
    for (const char* s = begin; s < end;) {
        const char32_t c = nextChar(s, end);
        if (!invisible(c)) width += fonts->advance(fonts->glyph(c), baked);
    }
    return width * px / static_cast<float>(baked);
}

// Where a line that starts at `begin` breaks to fit `width`: after the last
// blank or punctuation mark that fits, or anywhere in a word wider than the
// whole line (as Dear ImGui's word wrapping breaks it).
const char* UiRenderer::Impl::wrapPosition(int baked, float px, const char* begin, const char* end,
                                           float width) {
    float lineWidth = 0.0f, wordWidth = 0.0f, blankWidth = 0.0f;
    width /= px / static_cast<float>(baked);
    const char* wordEnd = begin;
    const char* prevWordEnd = nullptr;
    bool insideWord = true;
    const char* s = begin;
    while (s < end) {
        const char* next = s;
        const char32_t c = nextChar(next, end);
        if (c == 0) break;
        if (invisible(c)) {
            if (c == '\n') {
                lineWidth = wordWidth = blankWidth = 0.0f;
                insideWord = true;
            }
            s = next;
            continue;
        }
        const float charWidth = fonts->advance(fonts->glyph(c), baked);
        if (isBlank(c)) {
            if (insideWord) {
                lineWidth += blankWidth;
                blankWidth = 0.0f;
                wordEnd = s;
            }
            blankWidth += charWidth;
            insideWord = false;
        } else {
            wordWidth += charWidth;
            if (insideWord) {
                wordEnd = next;
            } else {
                prevWordEnd = wordEnd;
                lineWidth += wordWidth + blankWidth;
                wordWidth = blankWidth = 0.0f;
            }
            // A line may break after punctuation.
            insideWord = c != '.' && c != ',' && c != ';' && c != '!' && c != '?' && c != '"';
        }
        // Blanks at the end of a line do not count: they are skipped.
        if (lineWidth + wordWidth > width) {
            // A word that cannot fit even a line of its own is cut anywhere.
            if (wordWidth < width) s = prevWordEnd ? prevWordEnd : wordEnd;
            break;
        }
        s = next;
    }
    return s;
}

// Glyphs of size `baked` drawn at `px` from the top-left `pos`; a
// character no font has is a hollow box.
void UiRenderer::Impl::addText(ImDrawList& dl, int baked, float px, ImVec2 pos, ImU32 color,
                               const char* begin, const char* end) {
    if ((color & IM_COL32_A_MASK) == 0) return;
    const float scale = px / static_cast<float>(baked);
    float x = std::floor(pos.x);
    const float y = std::floor(pos.y);
    const float baseline = y + static_cast<float>(fonts->ascent(baked)) * scale;
    const float uvX = 1.0f / static_cast<float>(textureWidth), uvY = 1.0f / static_cast<float>(textureHeight);
    for (const char* s = begin; s < end;) {
        const char32_t c = nextChar(s, end);
        if (invisible(c)) continue;
        const FontChain::Glyph& g = fonts->glyph(c);
        const float advance = fonts->advance(g, baked) * scale;
        if (g.missing()) {
            const float em = fonts->emPixels(baked) * scale;
            const float stroke = std::max(1.0f, std::round(em * 0.06f));
            dl.AddRect(ImVec2(x + em * 0.1f, baseline - em * 0.7f), ImVec2(x + advance - em * 0.1f, baseline),
                       color, 0.0f, 0, stroke);
        } else if (const GlyphAtlas::Slot* slot = slotFor(g, baked); slot && slot->width > 0) {
            const ImVec2 a(x + static_cast<float>(slot->left) * scale,
                           baseline - static_cast<float>(slot->top) * scale);
            const ImVec2 b(a.x + static_cast<float>(slot->width) * scale,
                           a.y + static_cast<float>(slot->height) * scale);
            const float u = static_cast<float>(areaX + slot->x), v = static_cast<float>(areaY + slot->y);
            dl.PrimReserve(6, 4);
            dl.PrimRectUV(a, b, ImVec2(u * uvX, v * uvY),
                          ImVec2((u + static_cast<float>(slot->width)) * uvX,
                                 (v + static_cast<float>(slot->height)) * uvY),
                          color);
        }
        x += advance;
    }
}

// Runs after the events rather than inside them. When focus moves from one field to another, text
// input stays on and only the rectangle moves, so an on-screen keyboard need not close and open
// again.
void UiRenderer::Impl::syncTextInput(Scene* scene) {
    InputField* field = scene ? UiPointer::focusedField(*scene) : nullptr;
    if (field) {
        const Rect r = CanvasMapping::fit(window.drawableWidth(), window.drawableHeight())
                           .toWindow(field->displayedRect());
        // The IME rectangle is in window coordinates, not drawable pixels.
        const float toWindow = window.drawableWidth() > 0 ? static_cast<float>(window.width()) /
                                                                static_cast<float>(window.drawableWidth())
                                                          : 1.0f;
        SDL_Rect rect{static_cast<int>(r.x * toWindow), static_cast<int>(r.y * toWindow),
                      static_cast<int>(r.width * toWindow), static_cast<int>(r.height * toWindow)};
        SDL_SetTextInputRect(&rect);
    }
    // The rectangle above is refreshed on every call, since the field may have moved, but starting
    // and stopping happen only when focus appears or disappears.
    if ((field != nullptr) == textInputOn) return;
    textInputOn = field != nullptr;
    if (textInputOn)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

bool UiRenderer::Impl::pointerEvent(const SDL_Event& e, Scene& scene) {
    const int dw = window.drawableWidth(), dh = window.drawableHeight();
    const CanvasMapping map = CanvasMapping::fit(dw, dh);
    // Canvases are laid out before the hit test, because the window may have been resized since
    // the last frame was drawn.
    fitCanvases(scene, map);
    // Mouse positions are in window coordinates; on high-DPI screens the
    // drawable has more pixels than that.
    const float mx = window.width() > 0 ? static_cast<float>(dw) / static_cast<float>(window.width()) : 1.0f;
    const float my =
        window.height() > 0 ? static_cast<float>(dh) / static_cast<float>(window.height()) : 1.0f;
    const auto mouseAt = [&](int x, int y, auto&& fn) {
        return fn(map.toCanvasX(static_cast<float>(x) * mx), map.toCanvasY(static_cast<float>(y) * my));
    };
    // SDL gives finger positions as fractions of the window, so they are multiplied by the
    // drawable size directly: 0.5 on 1920 pixels is 960.
    const auto fingerAt = [&](float x, float y, auto&& fn) {
        return fn(map.toCanvasX(x * static_cast<float>(dw)), map.toCanvasY(y * static_cast<float>(dh)));
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL also sends mouse events made from touches. Taking them besides the finger events
            // would press everything twice.
            if (e.button.which == SDL_TOUCH_MOUSEID || e.button.button != SDL_BUTTON_LEFT) return false;
            const bool downEvent = e.type == SDL_MOUSEBUTTONDOWN;
            return mouseAt(e.button.x, e.button.y, [&](float x, float y) {
                return downEvent ? pointer.down(scene, UiPointer::kMouse, x, y)
                                 : pointer.up(scene, UiPointer::kMouse, x, y);
            });
        }
        case SDL_MOUSEMOTION:
            if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
            return mouseAt(e.motion.x, e.motion.y,
                           [&](float x, float y) { return pointer.move(scene, UiPointer::kMouse, x, y); });
        case SDL_FINGERDOWN:
            // The finger's own id goes along, so several touches and the mouse are told apart from
            // press to release.
            return fingerAt(e.tfinger.x, e.tfinger.y,
                            [&](float x, float y) { return pointer.down(scene, e.tfinger.fingerId, x, y); });
        case SDL_FINGERMOTION:
            return fingerAt(e.tfinger.x, e.tfinger.y,
                            [&](float x, float y) { return pointer.move(scene, e.tfinger.fingerId, x, y); });
        case SDL_FINGERUP:
            return fingerAt(e.tfinger.x, e.tfinger.y,
                            [&](float x, float y) { return pointer.up(scene, e.tfinger.fingerId, x, y); });
        default:
            return false;
    }
}

bool UiRenderer::Impl::padEvent(const SDL_Event& e, Scene& scene) {
    UiNavigation* nav = UiNavigation::of(scene);
    // While a field has the focus the pad does nothing here, B included; without navigation in the
    // scene its buttons are left to the caller too.
    if (!nav || UiPointer::focusedField(scene)) return false;
    switch (e.cbutton.button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return nav->handle(NavKey::Up);
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return nav->handle(NavKey::Down);
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return nav->handle(NavKey::Left);
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return nav->handle(NavKey::Right);
        case SDL_CONTROLLER_BUTTON_A:
            return nav->handle(NavKey::Press);
        case SDL_CONTROLLER_BUTTON_B:
            // On a screen the pad moves through, B goes back as Esc does.
            engine.backPresses().press();
            return true;
        default:
            return false;
    }
}

bool UiRenderer::Impl::keyEvent(const SDL_Event& e, Scene& scene) {
    // Typed characters come as text events, already composed by the layout or input method; key
    // events below are used only for control keys.
    if (e.type == SDL_TEXTINPUT) return pointer.typeText(scene, e.text.text);
    if (e.type != SDL_KEYDOWN) return false;
    // Without a focused field the keys move the focus between controls, and keys that navigation
    // does not use, Escape among them, are reported as not handled.
    if (!UiPointer::focusedField(scene)) {
        UiNavigation* nav = UiNavigation::of(scene);
        if (!nav) return false;
        switch (e.key.keysym.sym) {
            case SDLK_UP:
                return nav->handle(NavKey::Up);
            case SDLK_DOWN:
                return nav->handle(NavKey::Down);
            case SDLK_LEFT:
                return nav->handle(NavKey::Left);
            case SDLK_RIGHT:
                return nav->handle(NavKey::Right);
            case SDLK_RETURN:
            case SDLK_KP_ENTER:
            case SDLK_SPACE:
                return nav->handle(NavKey::Press);
            default:
                return false;
        }
    }
    switch (e.key.keysym.sym) {
        case SDLK_BACKSPACE:
            return pointer.backspace(scene);
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return pointer.enter(scene);
        case SDLK_ESCAPE:
            // Not consumed, so that Escape keeps its meaning outside the field.
            return false;
        default:
            return true;  // letters typed into the field must not drive the car
    }
}

namespace {

// Text that would not fit its box shrinks in steps of this, to at most
// kSmallestFit of its size; what still does not fit then overflows.
constexpr float kFitStep = 0.9f;
// The step is taken only if the result stays at or above this, so the factors run 1, 0.9, 0.81 and
// so on down to about 0.43; the next would be 0.387 and is not tried.
constexpr float kSmallestFit = 0.4f;

}  // namespace

// Breaks `text` into lines at `width` (newlines kept), as the glyphs of size
// `baked` drawn at `px` lay it out; returns the widest line's width.
float UiRenderer::Impl::wrapLines(int baked, float px, std::string_view text, float width,
                                  std::vector<TextLine>& lines) {
    lines.clear();
    const char* s = text.data();
    const char* const end = text.data() + text.size();
    float widest = 0.0f;
    while (s <= end) {
        const char* eol = std::find(s, end, '\n');
        // Wrap one paragraph at the rectangle's width.
        const char* p = s;
        do {
            const char* wrap = p == eol ? eol : wrapPosition(baked, px, p, eol, width);
            if (wrap == p && p < eol) nextChar(wrap, eol);  // a word wider than the box still advances
            const char* lineEnd = wrap;
            while (lineEnd > p && (lineEnd[-1] == ' ' || lineEnd[-1] == '\t')) --lineEnd;
            lines.push_back({p, lineEnd});
            widest = std::max(widest, textWidth(baked, px, p, lineEnd));
            p = wrap;
            while (p < eol && (*p == ' ' || *p == '\t')) ++p;
        } while (p < eol);
        if (eol == end) break;
        s = eol + 1;
    }
    return widest;
}

// An animated scale draws the glyphs of the layout size stretched:
// rasterising every size an animation passes through would fill the atlas,
// and the stretch lasts only while it moves. Text too big for its box (a
// long word in another language) is set smaller until it fits.
std::pair<float, bool> UiRenderer::Impl::drawText(ImDrawList& dl, const Rect& r, float fontSize, float scale,
                                                  float shownScale, std::string_view text, ImU32 color,
                                                  TextAlign align) {
    if (text.empty()) return {1.0f, true};
    int baked = pixelsFor(fontSize, scale);
    bool fits = false;
    std::vector<TextLine>& lines = textLines;
    // Measured with the layout size's glyphs scaled: widths grow with the size.
    float factor = 1.0f;
    const float layoutPx = static_cast<float>(baked) * shownScale;
    for (;;) {
        const float px = layoutPx * factor;
        const float widest = wrapLines(baked, px, text, r.width, lines);
        fits = widest <= r.width + 0.5f && px * static_cast<float>(lines.size()) <= r.height + 0.5f;
        if (fits || factor * kFitStep < kSmallestFit) break;
        factor *= kFitStep;
    }
    float px = layoutPx;
    if (factor < 1.0f) {
        // Shrunk, the glyphs are those of the smaller size and the lines
        // break anew at the size drawn.
        baked = pixelsFor(fontSize * factor, scale);
        px = static_cast<float>(baked) * shownScale;
        wrapLines(baked, px, text, r.width, lines);
    }
    const float lineHeight = px;
    float y = r.y + (r.height - lineHeight * static_cast<float>(lines.size())) * 0.5f;
    for (const TextLine& line : lines) {
        const float width = textWidth(baked, px, line.begin, line.end);
        float x = r.x;
        if (align == TextAlign::Center) x = r.x + (r.width - width) * 0.5f;
        if (align == TextAlign::Right) x = r.x + r.width - width;
        addText(dl, baked, px, ImVec2(std::round(x), std::round(y)), color, line.begin, line.end);
        y += lineHeight;
    }
    return {factor, fits};
}

void UiRenderer::Impl::drawWidget(ImDrawList& dl, const Widget& w, const CanvasMapping& map) {
    const float shownScale = w.displayedScale();
    const float alpha = w.displayedAlpha();
    if (shownScale <= 0.0f || alpha <= 0.0f) return;
    // Window pixels per canvas pixel of this widget: corner radii, shadows
    // and strokes shrink and grow with it.
    const float scale = map.scale * shownScale;
    const auto colour = [alpha](Color c, float fade = 1.0f) { return toImColor(c, fade * alpha); };
    const Rect r = map.toWindow(w.displayedRect());
    const ImVec2 a(r.x, r.y), b(r.x + r.width, r.y + r.height);
    const ImVec2 centre(r.x + r.width * 0.5f, r.y + r.height * 0.5f);

    if (const auto* image = dynamic_cast<const Image*>(&w)) {
        const ImU32 col = colour(image->color);
        const std::string sprite = normalizedSprite(image->sprite);
        const float radius = std::min(r.width, r.height) * 0.5f;
        if (sprite == "spinner") {
            // Turned by the object's own z rotation (the loading screen spins it).
            const Vector3 right = w.transform().rotation() * Vector3{1, 0, 0};
            const float start = -std::atan2(right.y, right.x);
            const float thickness = radius * 0.22f;
            dl.PathArcTo(centre, radius - thickness * 0.5f, start, start + 1.5f * kPi, 48);
            dl.PathStroke(col, 0, thickness);
        } else if (sprite == "circle") {
            dl.AddCircleFilled(centre, radius, col, 48);
        } else if (sprite == "ring") {
            dl.AddCircle(centre, radius * 0.9f, col, 48, radius * 0.2f);
        } else if (sprite == "star") {
            // Five points around a pentagon, each clockwise as smoothed fills
            // need; the pentagon reaches a pixel past the points' bases so
            // their edges leave no seam.
            const float outer = radius;
            const float inner = radius * 0.42f;
            const auto at = [&](float r, int step) {
                const float angle = -0.5f * kPi + static_cast<float>(step) * kPi / 5.0f;
                return ImVec2(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle));
            };
            ImVec2 pentagon[5];
            for (int i = 0; i < 5; ++i) {
                pentagon[i] = at(inner + 1.0f, 2 * i + 1);
                dl.AddTriangleFilled(at(outer, 2 * i), at(inner, 2 * i + 1), at(inner, 2 * i - 1), col);
            }
            dl.AddConvexPolyFilled(pentagon, 5, col);
        } else if (sprite == "retry") {
            // A circular arrow: an open ring with its head at the top right.
            const float thickness = radius * 0.2f;
            const float ring = radius * 0.62f;
            const float from = -0.30f * kPi, to = 1.25f * kPi;
            dl.PathArcTo(centre, ring, from, to, 48);
            dl.PathStroke(col, 0, thickness);
            const ImVec2 tip(centre.x + ring * std::cos(from), centre.y + ring * std::sin(from));
            const float head = thickness * 1.6f;
            // The arrow runs clockwise on screen: its head points along the
            // tangent at the start of the arc, backwards.
            const ImVec2 along(std::sin(from), -std::cos(from));
            const ImVec2 out(std::cos(from), std::sin(from));
            dl.AddTriangleFilled(ImVec2(tip.x + along.x * head, tip.y + along.y * head),
                                 ImVec2(tip.x + out.x * head * 0.9f, tip.y + out.y * head * 0.9f),
                                 ImVec2(tip.x - out.x * head * 0.9f, tip.y - out.y * head * 0.9f), col);
        } else if (sprite == "home") {
            // A house: the roof, and walls around a door.
            const float k = radius * 0.68f;
            const auto at = [&](float x, float y) { return ImVec2(centre.x + x * k, centre.y + y * k); };
            dl.AddTriangleFilled(at(0, -1.0f), at(-1.0f, -0.05f), at(1.0f, -0.05f), col);
            dl.AddRectFilled(at(-0.68f, -0.1f), at(-0.2f, 0.9f), col);
            dl.AddRectFilled(at(0.2f, -0.1f), at(0.68f, 0.9f), col);
            dl.AddRectFilled(at(-0.2f, -0.1f), at(0.2f, 0.32f), col);
        } else if (sprite == "pause") {
            const float w = r.width * 0.2f, h = r.height * 0.7f, gap = r.width * 0.14f;
            dl.AddRectFilled(ImVec2(centre.x - gap - w, centre.y - h / 2),
                             ImVec2(centre.x - gap, centre.y + h / 2), col);
            dl.AddRectFilled(ImVec2(centre.x + gap, centre.y - h / 2),
                             ImVec2(centre.x + gap + w, centre.y + h / 2), col);
        } else if (sprite == "arrowleft" || sprite == "arrowright" || sprite == "arrowup" ||
                   sprite == "arrowdown") {
            const float k = radius * 0.7f;
            const auto at = [&](float x, float y) { return ImVec2(centre.x + x * k, centre.y + y * k); };
            if (sprite == "arrowleft") dl.AddTriangleFilled(at(-1, 0), at(0.8f, 0.9f), at(0.8f, -0.9f), col);
            if (sprite == "arrowright")
                dl.AddTriangleFilled(at(1, 0), at(-0.8f, -0.9f), at(-0.8f, 0.9f), col);
            if (sprite == "arrowup") dl.AddTriangleFilled(at(0, -1), at(-0.9f, 0.8f), at(0.9f, 0.8f), col);
            if (sprite == "arrowdown") dl.AddTriangleFilled(at(0, 1), at(0.9f, -0.8f), at(-0.9f, -0.8f), col);
        } else {
            dl.AddRectFilled(a, b, col, image->cornerRadius * scale);
        }
        return;
    }
    if (const auto* text = dynamic_cast<const Text*>(&w)) {
        const auto [factor, fits] =
            drawText(dl, r, text->fontSize, map.scale, shownScale, text->text(),
                     colour(text->color, underDisabledButton(w) ? 0.45f : 1.0f), text->align);
        // Only at rest: mid-animation a text is measured stretched.
        if (shownScale == 1.0f && (factor < 1.0f || !fits)) {
            lastFits.push_back({w.gameObject().name, text->text(), factor, fits});
            if (!fits && toldOverflows.emplace(w.gameObject().name, text->text()).second)
                engine.log().warning("The text of \"" + w.gameObject().name + "\" does not fit its box: \"" +
                                     text->text() + "\"");
        }
        return;
    }
    if (const auto* button = dynamic_cast<const Button*>(&w)) {
        Color c = button->color;
        if (!button->interactable) {
            const float grey = (c.r + c.g + c.b) / 3.0f;
            c = mix(c, {grey, grey, grey, c.a}, 0.7f);
            c.a *= 0.55f;
        } else if (button->held()) {
            c = mix(c, {0, 0, 0, c.a}, 0.25f);
        } else if (button->hovered()) {
            c = mix(c, {1, 1, 1, c.a}, 0.12f);
        }
        const float rounding = button->cornerRadius * scale;
        // A pressed button sinks: its shadow goes.
        if (button->interactable && !button->held())
            dl.AddRectFilled(ImVec2(a.x, a.y + 4 * scale), ImVec2(b.x, b.y + 4 * scale),
                             colour({0, 0, 0, 0.25f * c.a}), rounding);
        dl.AddRectFilled(a, b, colour(c), rounding);
        return;
    }
    if (const auto* slider = dynamic_cast<const Slider*>(&w)) {
        const float fade = slider->interactable ? 1.0f : 0.5f;
        const float trackHalf = r.height * 0.15f;
        const float knobX = r.x + slider->normalizedValue() * r.width;
        dl.AddRectFilled(ImVec2(a.x, centre.y - trackHalf), ImVec2(b.x, centre.y + trackHalf),
                         colour(slider->trackColor, fade), trackHalf);
        dl.AddRectFilled(ImVec2(a.x, centre.y - trackHalf), ImVec2(knobX, centre.y + trackHalf),
                         colour(slider->fillColor, fade), trackHalf);
        const float knob = r.height * 0.5f;
        dl.AddCircleFilled(ImVec2(knobX, centre.y + 2 * scale), knob, colour({0, 0, 0, 0.25f}, fade), 32);
        dl.AddCircleFilled(ImVec2(knobX, centre.y), knob, colour(slider->knobColor, fade), 32);
        return;
    }
    if (const auto* toggle = dynamic_cast<const Toggle*>(&w)) {
        const float fade = toggle->interactable ? 1.0f : 0.5f;
        const float h = r.height;
        const float width = std::min(r.width, h * 2.0f);
        dl.AddRectFilled(a, ImVec2(a.x + width, b.y),
                         colour(toggle->isOn() ? toggle->onColor : toggle->offColor, fade), h * 0.5f);
        const float knob = h * 0.5f - std::max(2.0f, h * 0.08f);
        const float knobX = toggle->isOn() ? a.x + width - h * 0.5f : a.x + h * 0.5f;
        dl.AddCircleFilled(ImVec2(knobX, centre.y), knob, colour(toggle->knobColor, fade), 32);
        return;
    }
    if (const auto* field = dynamic_cast<const InputField*>(&w)) {
        const float fade = field->interactable ? 1.0f : 0.5f;
        const float rounding = r.height * 0.15f;
        dl.AddRectFilled(a, b, colour(field->color, fade), rounding);
        if (field->isFocused())
            dl.AddRect(a, b, colour({0.35f, 0.65f, 1.0f, 1.0f}), rounding, 0, std::max(1.0f, 3.0f * scale));
        else
            dl.AddRect(a, b, colour({1, 1, 1, 0.18f}, fade), rounding, 0, std::max(1.0f, 2.0f * scale));
        const float pad = r.height * 0.2f;
        const Rect inner{r.x + pad, r.y, std::max(0.0f, r.width - 2 * pad), r.height};
        const int baked = pixelsFor(field->fontSize, map.scale);
        const float px = static_cast<float>(baked) * shownScale;
        dl.PushClipRect(ImVec2(inner.x - 1, inner.y),
                        ImVec2(inner.x + inner.width + 1, inner.y + inner.height), true);
        const bool empty = field->text().empty();
        const std::string& shown = empty ? field->placeholder : field->text();
        const float width = textWidth(baked, px, shown.data(), shown.data() + shown.size());
        // Long text scrolls so that its end (where typing happens) stays in view.
        const float x = std::round(inner.x + std::min(0.0f, inner.width - width - 2 * scale));
        const float y = std::round(r.y + (r.height - px) * 0.5f);
        const ImU32 col = colour(empty ? field->placeholderColor : field->textColor, fade);
        addText(dl, baked, px, ImVec2(x, y), col, shown.data(), shown.data() + shown.size());
        const bool blinkOn = std::fmod(engine.time().realtimeSinceStartup(), 1.0) < 0.6;
        if (field->isFocused() && blinkOn) {
            const float caretX = empty ? inner.x : x + width + scale;
            dl.AddRectFilled(ImVec2(caretX, y), ImVec2(caretX + std::max(1.0f, 3.0f * scale), y + px),
                             colour(field->textColor));
        }
        dl.PopClipRect();
    }
}

// The keyboard and gamepad focus: a bright outline around the control and
// a soft glow outside it.
void UiRenderer::Impl::drawFocus(ImDrawList& dl, const Scene& scene, const CanvasMapping& map) {
    const UiNavigation* nav = UiNavigation::of(scene);
    // Nothing is outlined unless navigation both shows its focus and has a focused widget.
    const Widget* w = nav && nav->shown() ? nav->focused() : nullptr;
    if (!w) return;
    const float scale = map.scale * w->displayedScale();
    const Rect r = map.toWindow(w->displayedRect());
    float corner = 14.0f;
    if (const auto* b = dynamic_cast<const Button*>(w)) corner = b->cornerRadius;
    if (dynamic_cast<const Toggle*>(w)) corner = w->displayedRect().height / 2;
    // The outline runs 6 canvas units outside the control, and the corner radius grows by the same
    // amount so both curves stay parallel: a corner of 14 becomes 20.
    const float pad = 6.0f * scale, rounding = (corner + 6.0f) * scale;
    const ImVec2 a(r.x - pad, r.y - pad), b(r.x + r.width + pad, r.y + r.height + pad);
    // The glow is 6 units thick and centred 9 outside the control, so it covers about 6 to 12 and
    // lies partly under the bright line drawn after it.
    dl.AddRect(ImVec2(a.x - 3 * scale, a.y - 3 * scale), ImVec2(b.x + 3 * scale, b.y + 3 * scale),
               toImColor({1.0f, 0.85f, 0.2f, 0.35f}, 1.0f), rounding + 3 * scale, 0, 6.0f * scale);
    dl.AddRect(a, b, toImColor({1.0f, 0.85f, 0.2f, 1.0f}, 1.0f), rounding, 0, std::max(2.0f, 5.0f * scale));
}

void UiRenderer::Impl::renderDrawData(const ImDrawData& data, int width, int height) {
    const OverlayState state(width, height, true);
    const float* projection = state.projection;
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(solidProgram);
    glUniformMatrix4fv(solidProjectionLocation, 1, GL_FALSE, projection);
    glUseProgram(program);
    glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, projection);
    glUniform1i(textureLocation, 0);
    GLuint bound = program;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    // A list of more vertices than 16-bit indices reach is drawn in runs,
    // each from its own first vertex.
    unsigned pointedAt = 0;
    pointAttributesAt(0);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        glBufferData(
            GL_ARRAY_BUFFER,
            static_cast<GLsizeiptr>(list.VtxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
            list.VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(
            GL_ELEMENT_ARRAY_BUFFER,
            static_cast<GLsizeiptr>(list.IdxBuffer.Size) * static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
            list.IdxBuffer.Data, GL_STREAM_DRAW);
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            if (cmd.UserCallback || cmd.ElemCount == 0) continue;
            const float x0 = std::max(cmd.ClipRect.x, 0.0f), y0 = std::max(cmd.ClipRect.y, 0.0f);
            const float x1 = std::min(cmd.ClipRect.z, w), y1 = std::min(cmd.ClipRect.w, h);
            if (x1 <= x0 || y1 <= y0) continue;
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(h - y1), static_cast<GLsizei>(x1 - x0),
                      static_cast<GLsizei>(y1 - y0));
            glBindTexture(GL_TEXTURE_2D,
                          static_cast<GLuint>(reinterpret_cast<std::intptr_t>(cmd.GetTexID())));
            if (cmd.VtxOffset != pointedAt) {
                pointedAt = cmd.VtxOffset;
                pointAttributesAt(pointedAt);
            }
            // Runs of triangles in draw order, each with the program it
            // needs: shapes all on the white texel draw solid.
            const ImDrawIdx* idx = list.IdxBuffer.Data + cmd.IdxOffset;
            const ImDrawVert* vtx = list.VtxBuffer.Data + cmd.VtxOffset;
            const auto solid = [&](unsigned t) {
                for (unsigned k = 0; k < 3; ++k) {
                    const ImVec2 uv = vtx[idx[3 * t + k]].uv;
                    if (uv.x != white.x || uv.y != white.y) return false;
                }
                return true;
            };
            const unsigned triangles = cmd.ElemCount / 3;
            for (unsigned first = 0; first < triangles;) {
                const bool runSolid = solid(first);
                unsigned end = first + 1;
                while (end < triangles && solid(end) == runSolid) ++end;
                const GLuint wanted = runSolid ? solidProgram : program;
                if (wanted != bound) glUseProgram(bound = wanted);
                glDrawElements(
                    GL_TRIANGLES, static_cast<GLsizei>(3 * (end - first)),
                    sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                    reinterpret_cast<const void*>((static_cast<std::uintptr_t>(cmd.IdxOffset) + 3u * first) *
                                                  sizeof(ImDrawIdx)));
                first = end;
            }
        }
    }
    OT_GL_CHECK(engine.log(), "drawing the interface");
}

void UiRenderer::Impl::present(const ImDrawData& data, int width, int height, bool mayKeep) {
    // Only behind a held background: a race's read-outs change every few
    // frames, and each new layer costs a read-back of the whole frame (a
    // stall of tens of milliseconds at 1440p), more than laying it saves.
    // A layer that changed on more of the last 32 frames than this (a moving
    // slider) is drawn straight too. After this many straight frames in a
    // row the texture is let go.
    constexpr int kMostChanges = 3;
    constexpr int kLetGoAfter = 60;
    const bool same = current == last;
    std::swap(current, last);
    recentChanges = (recentChanges << 1) | (same ? 0u : 1u);
    if (!mayKeep || !same || layerBroken || std::popcount(recentChanges) > kMostChanges) {
        layerHolds = layerHolds && same;
        if (straightFrames < kLetGoAfter && ++straightFrames == kLetGoAfter) releaseLayer();
        renderDrawData(data, width, height);
        return;
    }
    straightFrames = 0;
    if (!layerHolds && !drawIntoLayer(data, width, height)) {
        renderDrawData(data, width, height);
        return;
    }
    laySavedLayer(width, height);
}

bool UiRenderer::Impl::drawIntoLayer(const ImDrawData& data, int width, int height) {
    GLint screen = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &screen);
    if (!layerFbo || layerWidth != width || layerHeight != height) {
        releaseLayer();
        glGenTextures(1, &layerTexture);
        glBindTexture(GL_TEXTURE_2D, layerTexture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &layerFbo);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, layerFbo);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, layerTexture, 0);
        if (glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            engine.log().warning("The interface layer's framebuffer is incomplete; the interface is drawn straight");
            glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(screen));
            releaseLayer();
            layerBroken = true;
            return false;
        }
        layerWidth = width;
        layerHeight = height;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, layerFbo);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (scissor) glEnable(GL_SCISSOR_TEST);
    // Blended as on the screen, colour by its alpha and alpha over alpha:
    // the texture ends up holding colours multiplied by their cover.
    renderDrawData(data, width, height);
    GLint reading = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &reading);
    tileLayer(width, height);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(reading));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(screen));
    OT_GL_CHECK(engine.log(), "drawing the interface into its layer");
    layerHolds = true;
    return true;
}

// Reads the layer back and splits it into tiles, once each time it is
// drawn: a translucent backdrop over the whole screen is then laid as a
// plain shape, which costs llvmpipe far less than reading it from the
// texture. Tiles of 32 pixels, merged into rectangles where they match: on
// llvmpipe smaller ones cost more in shapes than they save in fetches.
void UiRenderer::Impl::tileLayer(int width, int height) {
    constexpr int kTile = 32;
    // One band of tiles is read at a time: a copy of the whole layer would
    // hold another 15 MB at 2560x1440, on top of the layer, in a race's
    // first seconds (where a race's peak memory is).
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(kTile));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, layerFbo);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    int bandStart = 0;  // the layer's row that pixels start at
    // The one colour (bytes R, G, B, A, as ImU32 holds them) of every texel
    // of columns x0..x1 and rows r0..r1 of the band read, or nullopt.
    const auto uniform = [&](int x0, int x1, int r0, int r1) -> std::optional<std::uint32_t> {
        const std::uint32_t first =
            pixels[static_cast<std::size_t>(r0 - bandStart) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x0)];
        for (int r = r0; r < r1; ++r) {
            const std::uint32_t* row = pixels.data() + static_cast<std::ptrdiff_t>(r - bandStart) * width;
            for (int x = x0; x < x1; ++x)
                if (row[x] != first) return std::nullopt;
        }
        return first;
    };
    struct Run {
        int x0, x1, r0, r1;
        std::optional<std::uint32_t> colour;
    };
    std::vector<Run> solid, textured;
    // A band's run that matches one of the band below, edge for edge and
    // colour for colour, makes that one taller.
    const auto merge = [](std::vector<Run>& runs, std::size_t bandStart) {
        for (std::size_t i = bandStart; i < runs.size();) {
            const Run& run = runs[i];
            const auto below = std::find_if(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(bandStart),
                                            [&](const Run& b) {
                                                return b.r1 == run.r0 && b.x0 == run.x0 && b.x1 == run.x1 &&
                                                       b.colour == run.colour;
                                            });
            if (below == runs.begin() + static_cast<std::ptrdiff_t>(bandStart)) {
                ++i;
                continue;
            }
            below->r1 = run.r1;
            runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
        }
    };
    for (int r0 = 0; r0 < height; r0 += kTile) {
        const int r1 = std::min(height, r0 + kTile);
        bandStart = r0;
        glReadPixels(0, r0, width, r1 - r0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        std::vector<Run>* open = nullptr;
        const std::size_t solidBand = solid.size(), texturedBand = textured.size();
        for (int x0 = 0; x0 < width; x0 += kTile) {
            const int x1 = std::min(width, x0 + kTile);
            const std::optional<std::uint32_t> colour = uniform(x0, x1, r0, r1);
            if (colour == 0u) {
                open = nullptr;
                continue;
            }
            std::vector<Run>& runs = colour ? solid : textured;
            if (open == &runs && runs.back().colour == colour) {
                runs.back().x1 = x1;
                continue;
            }
            runs.push_back({x0, x1, r0, r1, colour});
            open = &runs;
        }
        merge(solid, solidBand);
        merge(textured, texturedBand);
    }
    // Rows of the layer count from the bottom, the interface's y from the top.
    layerVertices.clear();
    layerIndices.clear();
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const auto quad = [&](const Run& run) {
        const auto base = static_cast<std::uint32_t>(layerVertices.size());
        const ImU32 col = run.colour ? static_cast<ImU32>(*run.colour) : IM_COL32_WHITE;
        const float x0 = static_cast<float>(run.x0), x1 = static_cast<float>(run.x1);
        const float top = static_cast<float>(run.r1), bottom = static_cast<float>(run.r0);
        layerVertices.push_back({ImVec2(x0, h - top), ImVec2(x0 / w, top / h), col});
        layerVertices.push_back({ImVec2(x1, h - top), ImVec2(x1 / w, top / h), col});
        layerVertices.push_back({ImVec2(x1, h - bottom), ImVec2(x1 / w, bottom / h), col});
        layerVertices.push_back({ImVec2(x0, h - bottom), ImVec2(x0 / w, bottom / h), col});
        for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) layerIndices.push_back(base + k);
    };
    for (const Run& run : solid) quad(run);
    solidIndices = layerIndices.size();
    for (const Run& run : textured) quad(run);
}

void UiRenderer::Impl::laySavedLayer(int width, int height) {
    if (layerIndices.empty()) return;
    const OverlayState state(width, height, false);
    const float* projection = state.projection;
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(layerVertices.size()) * static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                 layerVertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(layerIndices.size()) * static_cast<GLsizeiptr>(sizeof(std::uint32_t)),
                 layerIndices.data(), GL_STREAM_DRAW);
    pointAttributesAt(0);
    if (solidIndices > 0) {
        glUseProgram(solidProgram);
        glUniformMatrix4fv(solidProjectionLocation, 1, GL_FALSE, projection);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(solidIndices), GL_UNSIGNED_INT, nullptr);
    }
    if (layerIndices.size() > solidIndices) {
        glUseProgram(program);
        glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, projection);
        glUniform1i(textureLocation, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, layerTexture);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(layerIndices.size() - solidIndices), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(solidIndices * sizeof(std::uint32_t)));
    }
    OT_GL_CHECK(engine.log(), "laying the interface over the frame");
}

void UiRenderer::Impl::releaseLayer() {
    if (layerFbo) glDeleteFramebuffers(1, &layerFbo);
    if (layerTexture) glDeleteTextures(1, &layerTexture);
    layerFbo = layerTexture = 0;
    layerWidth = layerHeight = 0;
    layerHolds = false;
    layerVertices.clear();
    layerIndices.clear();
}

UiRenderer::UiRenderer(Window& window, UiRendererOptions options)
    : impl_(std::make_unique<Impl>(window, std::move(options))) {
    ImGuiContext* previous = ImGui::GetCurrentContext();
    impl_->context = ImGui::CreateContext();
    ImGui::SetCurrentContext(impl_->context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.BackendRendererName = "overtake_ui";
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    SDL_GL_MakeCurrent(window.sdlWindow(), static_cast<SDL_GLContext>(window.glContext()));
    impl_->initGl();
    impl_->openFonts();
    // Desktop SDL starts with text input on; it belongs to focused fields only.
    SDL_StopTextInput();
    if (previous) ImGui::SetCurrentContext(previous);
}

UiRenderer::~UiRenderer() {
    if (impl_->textInputOn) SDL_StopTextInput();
    // Deleting GL objects needs their context current, so this comes before releaseGl. The ImGui
    // context goes after that and takes its atlas along, while the font bytes live until impl_
    // itself is destroyed.
    SDL_GL_MakeCurrent(impl_->window.sdlWindow(), static_cast<SDL_GLContext>(impl_->window.glContext()));
    impl_->releaseGl();
    ImGui::DestroyContext(impl_->context);
}

bool UiRenderer::Impl::build(const FrameContext& frame) {
    Impl& m = *this;
    if (!frame.scene || !m.glReady || frame.width <= 0 || frame.height <= 0) return false;
    const auto widgets = widgetsInDrawOrder(*frame.scene);
    if (widgets.empty()) return false;
    ImGui::SetCurrentContext(m.context);
    const CanvasMapping map = CanvasMapping::fit(frame.width, frame.height);
    fitCanvases(*frame.scene, map);
    m.prepareFrame(map.scale);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(frame.width), static_cast<float>(frame.height));
    io.DeltaTime = std::max(1e-4f, m.engine.time().unscaledDeltaTime());
    // A frame whose glyphs did not all fit the atlas is drawn again once it
    // has made room (a larger area, or an emptied one that then holds only
    // this frame's glyphs): at most once for each size the area grows to
    // and once more after emptying it.
    constexpr int kPasses = 7;
    for (int pass = 1;; ++pass) {
        ImGui::NewFrame();
        ImDrawList& dl = *ImGui::GetBackgroundDrawList();
        m.lastFits.clear();
        for (const Widget* w : widgets) m.drawWidget(dl, *w, map);
        m.drawFocus(dl, *frame.scene, map);
        ImGui::Render();
        if (!m.atlas.overflowed() || pass == kPasses) break;
        m.makeRoom();
    }
    m.current.take(*ImGui::GetDrawData(), frame.width, frame.height, m.textureEdits);
    return true;
}

bool UiRenderer::prepare(const FrameContext& frame) {
    Impl& m = *impl_;
    m.prepared = true;
    m.built = m.build(frame);
    if (!m.built) return !m.drawnNothing;
    return m.drawnNothing || !(m.current == m.last);
}

void UiRenderer::draw(const FrameContext& frame) {
    Impl& m = *impl_;
    if (!m.prepared) prepare(frame);
    m.prepared = false;
    m.drawnNothing = !m.built;
    if (!m.built) return;
    ImGui::SetCurrentContext(m.context);
    m.present(*ImGui::GetDrawData(), frame.width, frame.height, frame.backgroundHeld);
}

bool UiRenderer::drawsFromKeptLayer() const { return impl_->layerHolds && impl_->straightFrames == 0; }

bool UiRenderer::onEvent(const SDL_Event& event) {
    Impl& m = *impl_;
    Scene* scene = m.engine.scenes().activeScene();
    if (scene != m.lastScene) {
        m.pointer.reset();
        m.lastScene = scene;
    }
    if (!scene) return false;
    // A press awaited for a binding is the input system's, not navigation.
    const bool capturing = m.engine.bindingCapture().waiting().has_value();
    switch (event.type) {
        case SDL_TEXTINPUT:
        case SDL_KEYDOWN:
            return !capturing && m.keyEvent(event, *scene);
        case SDL_CONTROLLERBUTTONDOWN:
            return !capturing && m.padEvent(event, *scene);
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) m.pointer.hoverEnd(*scene);
            return false;
        default:
            return m.pointerEvent(event, *scene);
    }
}

void UiRenderer::afterEvents() { impl_->syncTextInput(impl_->engine.scenes().activeScene()); }

UiPointer& UiRenderer::pointer() { return impl_->pointer; }
int UiRenderer::glyphsRasterised() const { return impl_->glyphsRasterised; }
std::vector<int> UiRenderer::bakedFontSizes() const {
    std::set<int> sizes;
    for (std::uint64_t key : impl_->atlas.keys()) sizes.insert(static_cast<int>(key & 0xFFF));
    return {sizes.begin(), sizes.end()};
}
UiRenderer::FontAtlasUse UiRenderer::fontAtlasUse() const {
    const GlyphAtlas& a = impl_->atlas;
    return {a.glyphs(), GlyphAtlas::kWidth, a.height(), GlyphAtlas::kMaxHeight, a.evictions()};
}
bool UiRenderer::textInputActive() const { return impl_->textInputOn; }
const std::vector<UiRenderer::TextFit>& UiRenderer::shrunkTexts() const { return impl_->lastFits; }

}  // namespace ot
