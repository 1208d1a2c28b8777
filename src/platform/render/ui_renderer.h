#pragma once
// Draws the active scene's widget tree over the 3D frame with Dear ImGui's
// draw lists and font atlas, and turns the window's mouse, touch and
// keyboard events into widget input (UiPointer).
//
// Wiring (the app, once the window is open):
//     UiRenderer ui(window);
//     window.addLayer(ui);         // after the 3D layer: drawn on top
//     window.addEventHandler(ui);  // before the driving controls' handler
// and remove both before `ui` dies. The renderer keeps its own ImGui
// context and GL objects, created with the window's context current.
//
// Drawing: every active Canvas (sortOrder, then tree order), each tree
// depth-first, parents under children, scaled from the 1920x1080 reference
// canvas with CanvasMapping::fit of the drawable size. Texts are set in
// DejaVu Sans, found through fontconfig, with the fonts fontconfig ranks
// after it for the characters it lacks (Chinese, Japanese, Korean, emoji:
// see FontChain); a character no font has draws as a hollow box. Glyphs are
// rasterised with FreeType at the pixel size each text needs at the current
// scale when a text first shows them, and kept in a bounded atlas
// (GlyphAtlas) for the frames after, so text is crisp at any window size
// and memory stays the same whatever names the texts hold. A family
// fontconfig does not have is a logged warning and its nearest match is
// used.
//
// Each widget is drawn at its Widget::displayedRect with its displayed
// alpha multiplied into every colour (a widget at alpha 0 or scale 0 is not
// drawn). Text under an animated scale is drawn from the glyphs of its
// layout size, stretched, so animations rasterise nothing.
//
// Kept layer: behind a held background (FrameContext::backgroundHeld, a
// menu left alone) an interface that stays the same is drawn once into a
// picture and laid over each frame from it, in tiles, plainly where a tile
// is one colour; its pixels may differ from a straight draw by rounding
// (a level or two of a channel). An interface that keeps changing is drawn
// straight, and so is every frame the window does not hold.
//
// Events: the left mouse button acts as a touch pointer; SDL finger events
// are real multitouch (mouse events SDL synthesises from touches are
// ignored, so a tap counts once). A pointer event is consumed (onEvent
// returns true) only when it went down on a widget that takes pointers;
// everything else goes on to later handlers. While an input field is
// focused, SDL text input is on: typed text, Backspace and Enter go to the
// field and other key presses, Escape and F11 aside, are consumed. While
// a binding waits for its press (engine.bindingCapture()), keys and pad
// buttons are left to the input system.

#include <memory>
#include <string>
#include <vector>

#include "platform/render/window.h"
#include "platform/ui/pointer.h"

namespace ot {

struct UiRendererOptions {
    std::string fontFamily = "DejaVu Sans";
};

class UiRenderer final : public RenderLayer, public WindowEventHandler {
public:
    explicit UiRenderer(Window& window, UiRendererOptions options = {});
    ~UiRenderer() override;
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    // Builds the frame's widget draw lists; true when they differ from the
    // ones drawn last.
    bool prepare(const FrameContext& frame) override;
    void draw(const FrameContext& frame) override;
    bool onEvent(const SDL_Event& event) override;
    void afterEvents() override;

    [[nodiscard]] UiPointer& pointer();
    // How many glyphs were rasterised so far, and the pixel sizes the
    // atlas holds now (tests and diagnostics).
    [[nodiscard]] int glyphsRasterised() const;
    [[nodiscard]] std::vector<int> bakedFontSizes() const;
    // The glyph atlas now: glyphs held, its size in texels and the largest
    // height it may grow to, and how often it was emptied at that size.
    struct FontAtlasUse {
        int glyphs = 0, width = 0, height = 0, maxHeight = 0, evictions = 0;
    };
    [[nodiscard]] FontAtlasUse fontAtlasUse() const;
    // True when the last frame laid the interface from its kept layer.
    [[nodiscard]] bool drawsFromKeptLayer() const;
    // True when SDL text input is on (an input field is focused).
    [[nodiscard]] bool textInputActive() const;
    // The texts of the latest frame, drawn at rest, that had to shrink to
    // fit their boxes (`shrink` below 1) or did not fit even at the
    // smallest size (`fits` false; also a logged warning, once per text).
    struct TextFit {
        std::string object;
        std::string text;
        float shrink = 1.0f;
        bool fits = true;
    };
    [[nodiscard]] const std::vector<TextFit>& shrunkTexts() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot
