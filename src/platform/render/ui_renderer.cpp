#include "platform/render/ui_renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/gl_check.h"
#include "platform/render/gl_program.h"
#include "platform/text/utf8.h"
#include "platform/ui/ui_navigation.h"
#include "platform/ui/widget.h"

namespace ot {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kMaxFontPixels = 400;

// Characters baked when a text first uses them; the rest fall back to '?'.
bool bakeable(long cp) {
    return (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0x24F) || (cp >= 0x370 && cp <= 0x3FF) ||
           (cp >= 0x400 && cp <= 0x52F) || (cp >= 0x2000 && cp <= 0x206F) || (cp >= 0x20A0 && cp <= 0x20CF) ||
           (cp >= 0x2190 && cp <= 0x21FF);
}

ImU32 toImColor(Color c, float alphaScale = 1.0f) {
    const auto channel = [](float v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
    };
    return IM_COL32(channel(c.r), channel(c.g), channel(c.b), channel(c.a * alphaScale));
}

Color mix(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

std::string normalizedSprite(const std::string& sprite) {
    std::string name =
        sprite.substr(sprite.find_last_of('/') == std::string::npos ? 0 : sprite.find_last_of('/') + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// A disabled button dims its label too.
bool underDisabledButton(const Widget& w) {
    const GameObject* p = w.gameObject().parent();
    const auto* b = p ? p->getComponent<Button>() : nullptr;
    return b && !b->interactable;
}

const char* kVertexShader = R"(#version 330 core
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

const char* kFragmentShader = R"(#version 330 core
in vec2 vUv;
in vec4 vColor;
uniform sampler2D uTexture;
out vec4 oColor;
void main() { oColor = vColor * texture(uTexture, vUv); }
)";

// One line of a wrapped text, pointing into the text.
struct TextLine {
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
    Scene* lastScene = nullptr;
    bool textInputOn = false;

    GLuint program = 0, vao = 0, vbo = 0, ebo = 0, fontTexture = 0;
    GLint projectionLocation = -1, textureLocation = -1;
    bool glReady = false;

    std::vector<unsigned char> fontData;  // empty: the built-in font
    float atlasScale = -1.0f;
    std::set<int> bakedSizes;
    std::set<ImWchar> bakedGlyphs;
    std::map<int, ImFont*> fonts;
    ImVector<ImWchar> glyphRanges;  // must outlive the atlas build
    int atlasBuilds = 0;

    void initGl();
    void releaseGl();
    void loadFontFile();
    void prepareFonts(const std::vector<Widget*>& widgets, float scale);
    void buildAtlas();
    [[nodiscard]] ImFont* fontFor(int pixels) const;
    std::set<int> fitSizes;  // baked pixel sizes texts shrank to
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
};

void UiRenderer::Impl::initGl() {
    std::string error;
    program = buildProgram(kVertexShader, kFragmentShader, error);
    if (!program) {
        engine.log().warning("The interface shader did not build; the interface is not drawn: " + error);
        return;
    }
    projectionLocation = glGetUniformLocation(program, "uProjection");
    textureLocation = glGetUniformLocation(program, "uTexture");
    glGenVertexArrays(1, &vao);
    glGenBuffers(1, &vbo);
    glGenBuffers(1, &ebo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, uv)));
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                          reinterpret_cast<const void*>(offsetof(ImDrawVert, col)));
    glBindVertexArray(0);
    glGenTextures(1, &fontTexture);
    OT_GL_CHECK(engine.log(), "building the interface's program and buffers");
    glReady = true;
}

void UiRenderer::Impl::releaseGl() {
    if (fontTexture) glDeleteTextures(1, &fontTexture);
    if (ebo) glDeleteBuffers(1, &ebo);
    if (vbo) glDeleteBuffers(1, &vbo);
    if (vao) glDeleteVertexArrays(1, &vao);
    if (program) glDeleteProgram(program);
}

void UiRenderer::Impl::loadFontFile() {
    std::ifstream in(options.fontFile, std::ios::binary);
    if (in) fontData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (fontData.empty())
        engine.log().warning("Interface font " + options.fontFile.string() +
                             " could not be read; using the built-in font (Latin only, less sharp)");
}

ImFont* UiRenderer::Impl::fontFor(int pixels) const {
    if (fonts.empty()) return nullptr;
    const auto it = fonts.find(pixels);
    return it != fonts.end() ? it->second : fonts.begin()->second;
}

// Collects what this frame's texts need and rebuilds the atlas only when
// something is missing: a rebuild rasterises every baked glyph again.
void UiRenderer::Impl::prepareFonts(const std::vector<Widget*>& widgets, float scale) {
    std::set<int> sizes;
    std::set<ImWchar> glyphs;
    const auto need = [&](float fontSize, std::string_view text) {
        sizes.insert(pixelsFor(fontSize, scale));
        for (std::size_t pos = 0; pos < text.size();) {
            const long cp = utf8::decode(text, pos);
            if (cp > 0x7E && bakeable(cp)) glyphs.insert(static_cast<ImWchar>(cp));
        }
    };
    for (const Widget* w : widgets) {
        if (const auto* t = dynamic_cast<const Text*>(w)) need(t->fontSize, t->text());
        if (const auto* f = dynamic_cast<const InputField*>(w)) {
            need(f->fontSize, f->text());
            need(f->fontSize, f->placeholder);
        }
    }
    if (fontData.empty()) {
        if (atlasBuilds == 0) buildAtlas();
        return;
    }
    const bool rescaled = scale != atlasScale;
    // Sizes that texts shrank to so as to fit their boxes.
    if (rescaled) fitSizes.clear();
    sizes.insert(fitSizes.begin(), fitSizes.end());
    const bool newSize = !std::includes(bakedSizes.begin(), bakedSizes.end(), sizes.begin(), sizes.end());
    const bool newGlyph =
        !std::includes(bakedGlyphs.begin(), bakedGlyphs.end(), glyphs.begin(), glyphs.end());
    if (!rescaled && !newSize && !newGlyph && atlasBuilds > 0) return;
    // Sizes of the old scale are of no use any more; glyphs still are.
    if (rescaled) bakedSizes.clear();
    bakedSizes.insert(sizes.begin(), sizes.end());
    if (bakedSizes.empty()) bakedSizes.insert(pixelsFor(48.0f, scale));
    bakedGlyphs.insert(glyphs.begin(), glyphs.end());
    atlasScale = scale;
    buildAtlas();
}

void UiRenderer::Impl::buildAtlas() {
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    atlas.Clear();
    fonts.clear();
    ++atlasBuilds;
    if (fontData.empty()) {
        ImFontConfig config;
        config.SizePixels = 13.0f;
        fonts[13] = atlas.AddFontDefault(&config);
    } else {
        ImFontGlyphRangesBuilder builder;
        static const ImWchar kAscii[] = {0x20, 0x7E, 0};
        builder.AddRanges(kAscii);
        for (ImWchar c : bakedGlyphs) builder.AddChar(c);
        glyphRanges.clear();
        builder.BuildRanges(&glyphRanges);
        for (int size : bakedSizes) {
            ImFontConfig config;
            config.FontDataOwnedByAtlas = false;
            config.OversampleH = 1;
            config.OversampleV = 1;
            config.PixelSnapH = true;
            fonts[size] = atlas.AddFontFromMemoryTTF(fontData.data(), static_cast<int>(fontData.size()),
                                                     static_cast<float>(size), &config, glyphRanges.Data);
        }
    }
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    if (!atlas.Build()) {
        engine.log().warning("The interface font atlas could not be built; texts are not drawn");
        atlas.Clear();
        fonts.clear();
        atlas.AddFontDefault();
        atlas.Build();
        fonts[13] = atlas.Fonts[0];
    }
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    if (!glReady) return;
    glBindTexture(GL_TEXTURE_2D, fontTexture);
    // Glyphs baked at the size drawn and snapped to whole pixels meet the
    // screen texel for pixel, where nearest sampling shows the same as
    // linear and costs llvmpipe a third of the interface's fill time. The
    // built-in font is drawn scaled, so it keeps linear filtering.
    const GLint filter = fontData.empty() ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // One channel of coverage read as white with that alpha: a quarter of
    // the memory of an RGBA atlas.
    const GLint swizzle[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
    glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    OT_GL_CHECK(engine.log(), "uploading the font atlas");
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(fontTexture)));
    atlas.ClearTexData();
}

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
    fitCanvases(scene, map);
    // Mouse positions are in window coordinates; on high-DPI screens the
    // drawable has more pixels than that.
    const float mx = window.width() > 0 ? static_cast<float>(dw) / static_cast<float>(window.width()) : 1.0f;
    const float my =
        window.height() > 0 ? static_cast<float>(dh) / static_cast<float>(window.height()) : 1.0f;
    const auto mouseAt = [&](int x, int y, auto&& fn) {
        return fn(map.toCanvasX(static_cast<float>(x) * mx), map.toCanvasY(static_cast<float>(y) * my));
    };
    const auto fingerAt = [&](float x, float y, auto&& fn) {
        return fn(map.toCanvasX(x * static_cast<float>(dw)), map.toCanvasY(y * static_cast<float>(dh)));
    };
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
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
    if (e.type == SDL_TEXTINPUT) return pointer.typeText(scene, e.text.text);
    if (e.type != SDL_KEYDOWN) return false;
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
            return false;
        default:
            return true;  // letters typed into the field must not drive the car
    }
}

// An animated scale draws the font baked for the layout size stretched:
// baking every size an animation passes through would rebuild the atlas
// each frame, and the stretch lasts only while it moves.
namespace {

// Breaks `text` into lines at `width` (newlines kept), as `font` at `px`
// lays it out; returns the widest line's width.
float wrapLines(ImFont& font, float px, std::string_view text, float width, std::vector<TextLine>& lines) {
    lines.clear();
    const char* s = text.data();
    const char* const end = text.data() + text.size();
    const float wrapScale = px / font.FontSize;
    float widest = 0.0f;
    while (s <= end) {
        const char* eol = std::find(s, end, '\n');
        // Wrap one paragraph at the rectangle's width.
        const char* p = s;
        do {
            const char* wrap = p == eol ? eol : font.CalcWordWrapPositionA(wrapScale, p, eol, width);
            if (wrap == p && p < eol) ++wrap;  // a word wider than the box still advances
            const char* lineEnd = wrap;
            while (lineEnd > p && (lineEnd[-1] == ' ' || lineEnd[-1] == '\t')) --lineEnd;
            lines.push_back({p, lineEnd});
            widest = std::max(widest, font.CalcTextSizeA(px, FLT_MAX, 0.0f, p, lineEnd).x);
            p = wrap;
            while (p < eol && (*p == ' ' || *p == '\t')) ++p;
        } while (p < eol);
        if (eol == end) break;
        s = eol + 1;
    }
    return widest;
}

// Text that would not fit its box shrinks in steps of this, to at most
// kSmallestFit of its size; what still does not fit then overflows.
constexpr float kFitStep = 0.9f;
constexpr float kSmallestFit = 0.4f;

}  // namespace

// An animated scale draws the font baked for the layout size stretched:
// baking every size an animation passes through would rebuild the atlas
// each frame, and the stretch lasts only while it moves. Text too big for
// its box (a long word in another language) is set smaller until it fits.
std::pair<float, bool> UiRenderer::Impl::drawText(ImDrawList& dl, const Rect& r, float fontSize, float scale,
                                                  float shownScale, std::string_view text, ImU32 color,
                                                  TextAlign align) {
    if (text.empty()) return {1.0f, true};
    int baked = pixelsFor(fontSize, scale);
    ImFont* font = fontFor(baked);
    if (!font) return {1.0f, true};
    bool fits = false;
    std::vector<TextLine>& lines = textLines;
    // Measured with the layout font scaled: widths grow with the size.
    float factor = 1.0f;
    const float layoutPx = static_cast<float>(baked) * shownScale;
    for (;;) {
        const float px = layoutPx * factor;
        const float widest = wrapLines(*font, px, text, r.width, lines);
        fits = widest <= r.width + 0.5f && px * static_cast<float>(lines.size()) <= r.height + 0.5f;
        if (fits || factor * kFitStep < kSmallestFit) break;
        factor *= kFitStep;
    }
    float px = layoutPx;
    if (factor < 1.0f) {
        // The smaller size is baked with the next atlas build; until then
        // the layout font draws it scaled down.
        const int smaller = pixelsFor(fontSize * factor, scale);
        fitSizes.insert(smaller);
        const auto it = fonts.find(smaller);
        if (it != fonts.end()) {
            font = it->second;
            px = static_cast<float>(smaller) * shownScale;
        } else {
            px = layoutPx * factor;
        }
    }
    // Shrunk, the lines break anew at the size drawn.
    if (factor < 1.0f) wrapLines(*font, px, text, r.width, lines);
    const float lineHeight = px;
    float y = r.y + (r.height - lineHeight * static_cast<float>(lines.size())) * 0.5f;
    for (const TextLine& line : lines) {
        const float width = font->CalcTextSizeA(px, FLT_MAX, 0.0f, line.begin, line.end).x;
        float x = r.x;
        if (align == TextAlign::Center) x = r.x + (r.width - width) * 0.5f;
        if (align == TextAlign::Right) x = r.x + r.width - width;
        dl.AddText(font, px, ImVec2(std::round(x), std::round(y)), color, line.begin, line.end);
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
        ImFont* font = fontFor(baked);
        if (!font) return;
        dl.PushClipRect(ImVec2(inner.x - 1, inner.y),
                        ImVec2(inner.x + inner.width + 1, inner.y + inner.height), true);
        const bool empty = field->text().empty();
        const std::string& shown = empty ? field->placeholder : field->text();
        const float width =
            font->CalcTextSizeA(px, FLT_MAX, 0.0f, shown.data(), shown.data() + shown.size()).x;
        // Long text scrolls so that its end (where typing happens) stays in view.
        const float x = std::round(inner.x + std::min(0.0f, inner.width - width - 2 * scale));
        const float y = std::round(r.y + (r.height - px) * 0.5f);
        const ImU32 col = colour(empty ? field->placeholderColor : field->textColor, fade);
        dl.AddText(font, px, ImVec2(x, y), col, shown.data(), shown.data() + shown.size());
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
    const Widget* w = nav && nav->shown() ? nav->focused() : nullptr;
    if (!w) return;
    const float scale = map.scale * w->displayedScale();
    const Rect r = map.toWindow(w->displayedRect());
    float corner = 14.0f;
    if (const auto* b = dynamic_cast<const Button*>(w)) corner = b->cornerRadius;
    if (dynamic_cast<const Toggle*>(w)) corner = w->displayedRect().height / 2;
    const float pad = 6.0f * scale, rounding = (corner + 6.0f) * scale;
    const ImVec2 a(r.x - pad, r.y - pad), b(r.x + r.width + pad, r.y + r.height + pad);
    dl.AddRect(ImVec2(a.x - 3 * scale, a.y - 3 * scale), ImVec2(b.x + 3 * scale, b.y + 3 * scale),
               toImColor({1.0f, 0.85f, 0.2f, 0.35f}, 1.0f), rounding + 3 * scale, 0, 6.0f * scale);
    dl.AddRect(a, b, toImColor({1.0f, 0.85f, 0.2f, 1.0f}, 1.0f), rounding, 0, std::max(2.0f, 5.0f * scale));
}

void UiRenderer::Impl::renderDrawData(const ImDrawData& data, int width, int height) {
    const GLboolean blend = glIsEnabled(GL_BLEND), depth = glIsEnabled(GL_DEPTH_TEST),
                    cull = glIsEnabled(GL_CULL_FACE), scissor = glIsEnabled(GL_SCISSOR_TEST);
    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, width, height);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
    glUseProgram(program);
    glUniformMatrix4fv(projectionLocation, 1, GL_FALSE, projection);
    glUniform1i(textureLocation, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(vao);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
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
            glDrawElementsBaseVertex(
                GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                reinterpret_cast<const void*>(static_cast<std::uintptr_t>(cmd.IdxOffset) * sizeof(ImDrawIdx)),
                static_cast<GLint>(cmd.VtxOffset));
        }
    }
    glBindVertexArray(0);
    glUseProgram(0);
    if (!blend) glDisable(GL_BLEND);
    if (depth) glEnable(GL_DEPTH_TEST);
    if (cull) glEnable(GL_CULL_FACE);
    if (!scissor) glDisable(GL_SCISSOR_TEST);
    OT_GL_CHECK(engine.log(), "drawing the interface");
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
    impl_->loadFontFile();
    // Desktop SDL starts with text input on; it belongs to focused fields only.
    SDL_StopTextInput();
    if (previous) ImGui::SetCurrentContext(previous);
}

UiRenderer::~UiRenderer() {
    if (impl_->textInputOn) SDL_StopTextInput();
    SDL_GL_MakeCurrent(impl_->window.sdlWindow(), static_cast<SDL_GLContext>(impl_->window.glContext()));
    impl_->releaseGl();
    ImGui::DestroyContext(impl_->context);
}

void UiRenderer::draw(const FrameContext& frame) {
    Impl& m = *impl_;
    if (!frame.scene || !m.glReady || frame.width <= 0 || frame.height <= 0) return;
    const auto widgets = widgetsInDrawOrder(*frame.scene);
    if (widgets.empty()) return;
    ImGui::SetCurrentContext(m.context);
    const CanvasMapping map = CanvasMapping::fit(frame.width, frame.height);
    fitCanvases(*frame.scene, map);
    m.prepareFonts(widgets, map.scale);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(frame.width), static_cast<float>(frame.height));
    io.DeltaTime = std::max(1e-4f, m.engine.time().unscaledDeltaTime());
    ImGui::NewFrame();
    ImDrawList& dl = *ImGui::GetBackgroundDrawList();
    m.lastFits.clear();
    for (const Widget* w : widgets) m.drawWidget(dl, *w, map);
    m.drawFocus(dl, *frame.scene, map);
    ImGui::Render();
    m.renderDrawData(*ImGui::GetDrawData(), frame.width, frame.height);
}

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
int UiRenderer::fontAtlasBuilds() const { return impl_->atlasBuilds; }
std::vector<int> UiRenderer::bakedFontSizes() const {
    return {impl_->bakedSizes.begin(), impl_->bakedSizes.end()};
}
bool UiRenderer::textInputActive() const { return impl_->textInputOn; }
const std::vector<UiRenderer::TextFit>& UiRenderer::shrunkTexts() const { return impl_->lastFits; }

}  // namespace ot
