// The widget tree on screen: texts land inside their rectangles at any
// window size, glyphs are rasterised at the scaled size, every script draws
// (an unknown character as a box), the glyph atlas stays within its cap,
// and SDL mouse, touch and keyboard events reach the widgets.

#include "platform/render/ui_renderer.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/offscreen_window.h"
#include "platform/text/utf8.h"
#include "platform/ui/ui_navigation.h"
#include "scenes/ui_builder.h"

namespace ot {
namespace {

using test::OffscreenWindowTest;
using test::pixelAt;
using test::Rgba;

// The tests here build a small scene through UiScreen, run frames and push SDL events into the
// queue, then judge the pixels read back, the state of the widgets or what a recorder behind the
// UI received. Text is drawn in kYellow over kDark, so a colour check alone picks out its pixels.
// kDark's blue of 0.1 is 25.5 out of 255, which is why a background pixel is expected near 26.
constexpr Color kDark{0.05f, 0.05f, 0.1f, 1.0f};
constexpr Color kYellow{1.0f, 1.0f, 0.0f, 1.0f};

// The limits are loose enough to take in most of a glyph's smoothed edge: with plain blending over
// kDark, red is about 13 + 242 × coverage, so a pixel counts from roughly 70% coverage. The blue
// limit keeps white out.
bool isYellow(Rgba p) { return p.r > 180 && p.g > 180 && p.b < 90; }

// Records what reaches the handler after the UI.
class Recorder : public WindowEventHandler {
public:
    // Returning false leaves the event unclaimed; recording it is the handler's whole effect.
    bool onEvent(const SDL_Event& e) override {
        types.push_back(e.type);
        return false;
    }
    // Not cleared within a test, so counts taken from it are running totals since show().
    std::vector<Uint32> types;
};

// Fixture for a UiRenderer on the offscreen window. A test calls show() first, since that creates
// ui_ and connects it; the input helpers then push one event and run one frame, so its effect can
// be checked on the next line.
class UiScreen : public OffscreenWindowTest {
protected:
    // One third of the canvas size: canvas point (960, 540) is window pixel (320, 180). GoogleTest
    // runs the constructor before SetUp().
    UiScreen() {
        width = 640;
        height = 360;
    }
    void TearDown() override {
        // Null when show() was not called, or when a test has already detached and dropped its
        // renderer.
        if (ui_) {
            window_->removeLayer(*ui_);
            window_->removeEventHandler(*ui_);
            window_->removeEventHandler(recorder_);
        }
        // The renderer was built on *window_, so it goes after it is detached but before the base
        // class tears down.
        ui_.reset();
        OffscreenWindowTest::TearDown();
    }
    // Builds a scene with a canvas and a full-canvas dark background, then
    // `build` adds to the canvas; the scene is active and drawn once after.
    void show(const std::function<void(GameObject&)>& build, UiRendererOptions options = {}) {
        ui_ = std::make_unique<UiRenderer>(*window_, options);
        window_->addLayer(*ui_);
        window_->addEventHandler(*ui_);
        // Added after the UI, so an event the UI consumes does not get here; seen() relies on this
        // order.
        window_->addEventHandler(recorder_);
        // `build` is copied into both lambdas, so the registered scene does not hang on show()'s
        // parameter. What a test's own lambda captures by reference must still be alive when the
        // scene is built.
        engine_->scenes().registerScene("UI", [build](SceneBuild& b) {
            b.step("ui", [build](Scene& s) {
                GameObject& canvas = ui::canvas(s);
                // Added ahead of the test's widgets so that it lies behind them.
                ui::image(canvas, "Background", {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight}, kDark);
                build(canvas);
            });
        });
        engine_->scenes().loadScene("UI");
        engine_->runFrames(2);
    }
    [[nodiscard]] Scene& scene() const { return *engine_->scenes().activeScene(); }
    // Pixels of the text colour inside and outside `canvas` (grown by
    // `margin` window pixels) in the last frame.
    [[nodiscard]] std::pair<int, int> yellowInAndOut(const Rect& canvas, float margin) const {
        // Reads the frame as captured: a test that switched capturing off switches it on again and
        // runs a frame before calling this.
        const auto pixels = window_->readPixels();
        const int w = window_->drawableWidth(), h = window_->drawableHeight();
        const Rect r = CanvasMapping::fit(w, h).toWindow(canvas);
        int in = 0, out = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!isYellow(pixelAt(pixels, w, x, y))) continue;
                // Pixels are judged by their centres. At 640x360 the canvas rectangle {560, 440,
                // 800, 200} starts at window x 186.67; with a margin of 2 the limit is 184.67, so
                // column 184 (centre 184.5) is outside and column 185 is inside.
                const float fx = static_cast<float>(x) + 0.5f, fy = static_cast<float>(y) + 0.5f;
                const bool inside = fx >= r.x - margin && fx < r.x + r.width + margin && fy >= r.y - margin &&
                                    fy < r.y + r.height + margin;
                (inside ? in : out)++;
            }
        return {in, out};
    }
    // Moves a mouse button as the window would report it, at window pixel
    // (x, y), and runs a frame.
    void mouse(Uint32 type, int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = SDL_GetWindowID(window_->sdlWindow());
        // SDL_TOUCH_MOUSEID here marks a click that SDL made from a touch; the default 0 stands
        // for an ordinary mouse.
        e.button.which = which;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
        // SDL copies the event into its queue, so the local may go out of scope; the frame run
        // next is what delivers it.
        SDL_PushEvent(&e);
        engine_->runFrames(1);
    }
    // SDL gives finger positions as fractions of the window, not pixels: (0.5, 0.5) is the same
    // spot as mouse (320, 180) in a 640x360 window.
    void finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        SDL_PushEvent(&e);
        engine_->runFrames(1);
    }
    // Pushes the key press alone, with no release and no text event. Typing a letter into a field
    // therefore takes typeText(); key(SDLK_w) adds no "w".
    void key(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window_->sdlWindow());
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        SDL_PushEvent(&e);
        engine_->runFrames(1);
    }
    void typeText(const char* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(window_->sdlWindow());
        // The event holds a fixed buffer, and a longer string would be cut at a byte, possibly
        // inside a UTF-8 character, so the samples are kept short.
        SDL_strlcpy(e.text.text, utf8, sizeof e.text.text);
        SDL_PushEvent(&e);
        engine_->runFrames(1);
    }
    [[nodiscard]] int seen(Uint32 type) const {
        return static_cast<int>(std::count(recorder_.types.begin(), recorder_.types.end(), type));
    }

    std::unique_ptr<UiRenderer> ui_;
    Recorder recorder_;
};

class UiScreenSize : public UiScreen, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    // Runs after UiScreen's constructor and so replaces its 640x360. GoogleTest makes GetParam()
    // available before the fixture is constructed.
    UiScreenSize() {
        width = GetParam().first;
        height = GetParam().second;
    }
};

TEST_P(UiScreenSize, TextDrawsInsideItsRectangleInFontsBakedAtTheScaledSize) {
    const Rect textRect{560, 440, 800, 200};
    show([&](GameObject& canvas) { ui::text(canvas, "Title", textRect, 120, kYellow).setText("OVERTAKE"); });
    const auto [in, out] = yellowInAndOut(textRect, 2.0f);
    const Rect onScreen = CanvasMapping::fit(width, height).toWindow(textRect);
    // At least 5% of the rectangle must be text colour: at 640x360 it covers about 267 x 67
    // pixels, so the bar is 888 pixels, and at 320x180 it is 222.
    EXPECT_GT(in, static_cast<int>(onScreen.width * onScreen.height * 0.05f)) << "the text is drawn";
    EXPECT_EQ(out, 0) << "and nowhere else";
    const auto pixels = window_->readPixels();
    const Rgba corner = pixelAt(pixels, width, 2, 2);
    EXPECT_NEAR(corner.b, 26, 2) << "the dark background fills the canvas";

    const float scale = CanvasMapping::fit(width, height).scale;
    // The scale is 1/3 at 640x360 and 1/6 at 320x180, so size 120 is baked at 40 or 20 pixels.
    // Comparing the whole list also shows that no other size was baked.
    EXPECT_EQ(ui_->bakedFontSizes(), std::vector<int>{static_cast<int>(std::lround(120 * scale))});
}

INSTANTIATE_TEST_SUITE_P(TwoWindowSizes, UiScreenSize,
                         ::testing::Values(std::pair{320, 180}, std::pair{640, 360}), [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, hence "320x180" with a plain x.
                             return std::to_string(info.param.first) + "x" +
                                    std::to_string(info.param.second);
                         });

TEST_F(UiScreen, WrappedAlignedTextStaysInItsBoxAndGlyphsAreRasterisedOnlyWhenSomethingNew) {
    const Rect box{100, 100, 500, 600};
    Text* text = nullptr;
    show([&](GameObject& canvas) {
        text = &ui::text(canvas, "Story", box, 60, kYellow, TextAlign::Right);
        text->setText("A long line that has to wrap inside its box");
    });
    const auto [in, out] = yellowInAndOut(box, 2.0f);
    EXPECT_GT(in, 200);
    EXPECT_EQ(out, 0);
    // The counter only needs comparing with earlier readings: it must stand still for known glyphs
    // and rise for new letters or a new size.
    const int rasterised = ui_->glyphsRasterised();
    EXPECT_GT(rasterised, 0);
    engine_->runFrames(3);
    // The same words in another order, so every letter is already in the atlas while the layout
    // and line breaks change.
    text->setText("A box that has to wrap its long line inside");
    engine_->runFrames(1);
    EXPECT_EQ(ui_->glyphsRasterised(), rasterised) << "nothing new for known glyphs and sizes";
    text->setText("Новые буквы");
    engine_->runFrames(1);
    const int cyrillic = ui_->glyphsRasterised();
    EXPECT_GT(cyrillic, rasterised);
    // The letters stay the same and the size is halved: a glyph kept at one size does not serve
    // for another.
    text->fontSize = 30;
    engine_->runFrames(2);
    EXPECT_GT(ui_->glyphsRasterised(), cyrillic);
}

// A window that keeps unchanged frames leaves the interface on screen while
// its widgets draw what they drew before, and draws the frame a widget
// changes in, or an event comes in.
TEST_F(UiScreen, AnInterfaceThatDrawsNothingNewIsLeftOnScreenAndAChangeIsDrawnAtOnce) {
    Text* text = nullptr;
    show([&](GameObject& canvas) {
        text = &ui::text(canvas, "Label", {100, 100, 800, 200}, 60, kYellow, TextAlign::Left);
        text->setText("Still");
    });
    // A captured frame is drawn whether or not anything changed, which would hide the frames being
    // kept.
    window_->setCapturing(false);
    window_->setKeepingUnchangedFrames(true);
    // Lets the window settle in its new mode before the count is taken as the baseline.
    engine_->runFrames(1);
    long long drawn = window_->framesDrawn();
    engine_->runFrames(3);
    EXPECT_EQ(window_->framesDrawn(), drawn);
    text->setText("Moved");
    // Two frames but one more drawn: the first shows the new text, the second has nothing new and
    // is kept.
    engine_->runFrames(2);
    EXPECT_EQ(window_->framesDrawn(), drawn + 1);
    // No field has the focus, so the text changes no widget; the frame is drawn because of the
    // event alone.
    typeText("x");
    EXPECT_TRUE(window_->lastFrameDrawn()) << "input is answered in the next frame";
    text->gameObject().setActive(false);
    engine_->runFrames(1);
    EXPECT_TRUE(window_->lastFrameDrawn()) << "a widget gone is a change";
    window_->setCapturing(true);
    engine_->runFrames(1);
    // The label was the one yellow thing on the canvas, so with it inactive no such pixel may be
    // left over from the kept picture.
    EXPECT_EQ(yellowInAndOut({0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight}, 0.0f).first, 0);
}

// A 3D scene that moves every frame, drawing nothing of its own (the
// window's clear shows through).
class MovingBackground : public RenderLayer {
public:
    // Returning true reports a change, so the window has a reason to draw in every frame even
    // while the interface rests.
    bool prepare(const FrameContext&) override { return true; }
    void draw(const FrameContext&) override {}
};

// Behind a held background, an interface at rest is laid from the picture
// it was drawn into: it looks as drawn straight, within rounding, and a
// change is drawn straight at once. Frames the window does not hold (a
// race, the tools) are always drawn straight.
TEST_F(UiScreen, AnInterfaceAtRestOverAHeldBackgroundIsLaidFromAKeptLayerThatLooksTheSame) {
    Text* text = nullptr;
    show([&](GameObject& canvas) {
        // The overlapping images are half transparent on purpose: blending them into a layer first
        // and laying that down must give the same colours as blending them straight onto the
        // window.
        ui::image(canvas, "Veil", {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight}, {0.0f, 0.0f, 0.0f, 0.5f});
        ui::image(canvas, "Card", {400, 200, 1100, 700}, {0.2f, 0.3f, 0.8f, 0.6f});
        text = &ui::text(canvas, "Label", {500, 400, 900, 200}, 80, kYellow, TextAlign::Left);
        text->setText("Kept");
    });
    MovingBackground background;
    // Taken off and added again so that the background becomes the first layer, the one
    // setBackgroundRate() applies to, and is drawn beneath the interface.
    window_->removeLayer(*ui_);
    window_->addLayer(background);
    window_->addLayer(*ui_);
    // As long a rest as the second run gets below, so the difference between the two comes from
    // the window's mode and not from the number of frames.
    engine_->runFrames(40);
    EXPECT_FALSE(ui_->drawsFromKeptLayer()) << "a window that holds nothing";
    const auto straight = window_->readPixels();
    window_->setKeepingUnchangedFrames(true);
    window_->setBackgroundRate(30);
    engine_->runFrames(40);
    ASSERT_TRUE(ui_->drawsFromKeptLayer());
    const auto kept = window_->readPixels();
    // Must hold before the loop below, which indexes both pictures with one counter.
    ASSERT_EQ(kept.size(), straight.size());
    int most = 0;
    // Finds the largest difference in any single channel of any pixel, so one badly blended spot
    // fails the test even when the rest match.
    for (std::size_t i = 0; i < kept.size(); ++i) most = std::max(most, std::abs(kept[i] - straight[i]));
    EXPECT_LE(most, 3) << "rounding only";
    const int yellow = yellowInAndOut({0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight}, 0.0f).first;
    EXPECT_GT(yellow, 100);
    text->setText("Kept, and then some");
    engine_->runFrames(1);
    EXPECT_FALSE(ui_->drawsFromKeptLayer());
    // The new text is longer, so more yellow than before shows that this very frame drew the new
    // text and not the kept picture.
    EXPECT_GT(yellowInAndOut({0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight}, 0.0f).first, yellow);
    // The layer is a local of this test and the window holds on to it, so it must be taken off
    // before it is destroyed.
    window_->removeLayer(background);
}

TEST_F(UiScreen, TextTooBigForItsBoxShrinksToFitInsteadOfSpillingOver) {
    struct Case {
        const char* what;
        Rect box;
        const char* text;
    };
    // Each box defeats size 96 in its own way. The word has 21 letters in a width of 300, about 14
    // units a letter, and has no space to break at. The sentence can wrap, but a height of 110 has
    // room for one line at that size.
    const Case cases[] = {
        {"one long word in a narrow box", {700, 400, 300, 120}, "Geschwindigkeitsbonus"},
        {"many lines in a low box",
         {200, 500, 900, 110},
         "Sie haben alle Level geschafft. Neue Level kommen bald!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        show([&](GameObject& canvas) { ui::text(canvas, "Fit", c.box, 96, kYellow).setText(c.text); });
        engine_->runFrames(2);  // the smaller size is baked by now
        const auto [in, out] = yellowInAndOut(c.box, 2.0f);
        EXPECT_GT(in, 100);
        EXPECT_EQ(out, 0);
        // Detaches this case's renderer before show() builds the next one on the same window. The
        // last pass leaves ui_ null, which TearDown() checks for.
        window_->removeLayer(*ui_);
        window_->removeEventHandler(*ui_);
        window_->removeEventHandler(recorder_);
        ui_.reset();
    }
}

TEST_F(UiScreen, EveryScriptDrawsItsOwnGlyphsAndAnUnknownCharacterAHollowBox) {
    // U+10FFFD, a private use character, is in no font; the last shows
    // "Ω" with a variation selector after it, which shows nothing.
    const char* samples[] = {"?", "Ж", "Ω", "漢", "か", "한", "🚗", "\U0010FFFD", "Ω\uFE0F"};
    constexpr int kSamples = static_cast<int>(std::size(samples));
    std::vector<Rect> rects;
    show([&](GameObject& canvas) {
        for (int i = 0; i < kSamples; ++i) {
            // Five cells of 384 fill the 1920 wide canvas, then a second row begins 450 lower:
            // sample 7, the unknown character, is at (768, 600).
            rects.push_back(
                {static_cast<float>(i % 5) * 384.0f, 150.0f + static_cast<float>(i / 5) * 450.0f, 384, 300});
            ui::text(canvas, std::string("Sample") + std::to_string(i), rects.back(), 180, kYellow)
                .setText(samples[i]);
        }
    });
    const auto pixels = window_->readPixels();
    const CanvasMapping map = CanvasMapping::fit(width, height);
    // Cuts a sample's shape out of the frame as a row by row mask, free of its position in the
    // cell, so shapes from different cells can be compared. With nothing drawn the bounds stay
    // crossed (y0 > y1), the mask is empty and the pixel count below fails.
    const auto glyph = [&](int i) {
        const Rect r = map.toWindow(rects[static_cast<std::size_t>(i)]);
        // The glyph's own bounding box: centring may round a pixel either way.
        int x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
                if (isYellow(pixelAt(pixels, width, x, y))) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        std::vector<bool> mask;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) mask.push_back(isYellow(pixelAt(pixels, width, x, y)));
            mask.push_back(false);  // row end: shapes of other widths differ
        }
        return mask;
    };
    const auto count = [](const std::vector<bool>& m) { return std::count(m.begin(), m.end(), true); };
    std::vector<std::vector<bool>> masks;
    // Stops before the last sample, which is meant to equal an earlier one and would fail the
    // comparison of pairs.
    for (int i = 0; i < kSamples - 1; ++i) {
        SCOPED_TRACE(samples[i]);
        masks.push_back(glyph(i));
        EXPECT_GT(count(masks.back()), 50);
        // Comparing with all earlier samples catches scripts that fall back to the same box: each
        // would draw enough pixels, but the masks would be equal.
        for (int j = 0; j < i; ++j) EXPECT_NE(masks.back(), masks[static_cast<std::size_t>(j)]) << samples[j];
    }
    // masks[2] is the plain "Ω"; a box or extra mark for the selector would change the mask.
    EXPECT_EQ(glyph(kSamples - 1), masks[2]) << "no box for the variation selector";
    // The box: its outline drawn, its inside empty.
    const Rect r = map.toWindow(rects[static_cast<std::size_t>(kSamples - 2)]);
    int x0 = width, x1 = -1, y0 = height, y1 = -1;
    for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
        for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
            if (isYellow(pixelAt(pixels, width, x, y)))
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    const int midX = (x0 + x1) / 2, midY = (y0 + y1) / 2;
    // Also fails when nothing was drawn, since x1 - x0 is then negative.
    EXPECT_GT(x1 - x0, 10);
    EXPECT_GT(y1 - y0, x1 - x0) << "taller than wide";
    EXPECT_FALSE(isYellow(pixelAt(pixels, width, midX, midY))) << "hollow";
    // Tests the middle of each of the four sides. The bounds are inclusive, so x0, x1, y0 and y1
    // lie on drawn pixels.
    for (const auto& [x, y] : {std::pair{x0, midY}, {x1, midY}, {midX, y0}, {midX, y1}})
        EXPECT_TRUE(isYellow(pixelAt(pixels, width, x, y))) << "its edge at " << x << "," << y;
}

TEST_F(UiScreen, ManyDifferentChineseNamesKeepTheGlyphAtlasWithinItsCap) {
    // A leaderboard's worth of names on each frame, none sharing a
    // character with another: far more glyphs than the atlas holds at once.
    constexpr int kNames = 20, kLength = 3, kFrames = 80;
    std::vector<Text*> names;
    std::vector<Rect> rects;
    show([&](GameObject& canvas) {
        for (int i = 0; i < kNames; ++i) {
            // Four columns and five rows; the last row ends at 4 × 210 + 20 + 170 = 1030, inside
            // the canvas height.
            rects.push_back(
                {static_cast<float>(i % 4) * 480.0f + 20, static_cast<float>(i / 4) * 210.0f + 20, 440, 170});
            names.push_back(&ui::text(canvas, "Name" + std::to_string(i), rects.back(), 140, kYellow));
        }
    });
    // Counts up without repeating: 20 names × 3 characters × 80 frames is 4800 characters, ending
    // just below 0x60C0, still within the block.
    long next = 0x4E00;  // CJK Unified Ideographs
    for (int frame = 0; frame < kFrames; ++frame) {
        for (Text* name : names) {
            std::string text;
            for (int k = 0; k < kLength; ++k) utf8::append(text, next++);
            name->setText(text);
        }
        engine_->runFrames(1);
        const UiRenderer::FontAtlasUse use = ui_->fontAtlasUse();
        // Checked after each frame, as an atlas that grew past the cap for a moment could look
        // right at the end.
        ASSERT_LE(use.height, use.maxHeight);
    }
    const UiRenderer::FontAtlasUse use = ui_->fontAtlasUse();
    // Reaching the cap exactly, with evictions, shows that the run did fill the atlas; otherwise
    // the check in the loop would prove little.
    EXPECT_EQ(use.height, use.maxHeight);
    EXPECT_GT(use.evictions, 0);
    // The names of the last frame all drew.
    for (const Rect& r : rects) {
        const auto [in, out] = yellowInAndOut(r, 2.0f);
        // `out` is not checked: the other names are yellow too and lie outside this rectangle.
        EXPECT_GT(in, 300);
    }
}

TEST_F(UiScreen, ControlsShowTheirStateAndButtonsTheirLook) {
    Slider* slider = nullptr;
    show([&](GameObject& canvas) {
        slider = &ui::slider(canvas, "Volume", {300, 150, 1200, 60}, 0, 1, 0.25f);
        ui::toggle(canvas, "On", {300, 400, 180, 90}, true);
        ui::toggle(canvas, "Off", {600, 400, 180, 90}, false);
        ui::button(canvas, "Normal", {300, 700, 300, 150}, "");
        // Sets the held look directly, so three buttons can be compared in one frame without any
        // input.
        ui::button(canvas, "Held", {700, 700, 300, 150}, "").setLookState(true, false);
        ui::button(canvas, "Disabled", {1100, 700, 300, 150}, "").interactable = false;
    });
    engine_->runFrames(1);
    const auto pixels = window_->readPixels();
    const CanvasMapping map = CanvasMapping::fit(width, height);
    // Allows under 12 steps of 255 in each channel, for rounding and blending.
    const auto near = [](Rgba p, Color c) {
        return std::abs(p.r - c.r * 255) < 12 && std::abs(p.g - c.g * 255) < 12 &&
               std::abs(p.b - c.b * 255) < 12;
    };
    const auto countIn = [&](const Rect& canvasRect, Color c) {
        const Rect r = map.toWindow(canvasRect);
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.y + r.height); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.x + r.width); ++x)
                n += near(pixelAt(pixels, width, x, y), c);
        return n;
    };

    // The fill runs from the left end to the knob at a quarter of the way.
    const Rect track = map.toWindow(slider->canvasRect());
    // Scans along the middle of the track, where the knob is widest.
    const int row = static_cast<int>(track.y + track.height * 0.5f);
    int lastFill = -1;
    for (int x = 0; x < width; ++x)
        if (near(pixelAt(pixels, width, x, row), slider->fillColor)) lastFill = x;
    // In window pixels the track starts at x 100 and is 400 wide and 20 high, so the knob's centre
    // is at 200 and its radius is 10. The knob may cover the end of the fill, so the last fill
    // pixel has to lie from 188 to 200.
    const float knobX = track.x + 0.25f * track.width, knobRadius = track.height * 0.5f;
    EXPECT_GT(lastFill, static_cast<int>(track.x + 2));
    EXPECT_LE(lastFill, static_cast<int>(knobX));
    EXPECT_GE(lastFill, static_cast<int>(knobX - knobRadius - 2));

    // A toggle on its own, made just to read the default colours, so the test follows them if they
    // change.
    const Toggle defaults;
    EXPECT_GT(countIn({300, 400, 180, 90}, defaults.onColor), 100);
    EXPECT_EQ(countIn({600, 400, 180, 90}, defaults.onColor), 0);
    EXPECT_GT(countIn({600, 400, 180, 90}, defaults.offColor), 100);

    // Samples one pixel at a button's centre: y 775 is halfway from 700 to 850, and 450, 850 and
    // 1250 are the middles of the three. The labels are empty, so no text is in the way.
    const auto brightness = [&](float canvasX) {
        const Rgba p = pixelAt(pixels, width, static_cast<int>(map.toWindow({canvasX, 775, 0, 0}).x),
                               static_cast<int>(map.toWindow({canvasX, 775, 0, 0}).y));
        return std::array<int, 3>{p.r, p.g, p.b};
    };
    const auto normal = brightness(450), held = brightness(850), disabled = brightness(1250);
    EXPECT_LT(held[2], normal[2]) << "held is darker";
    // The gap between red and blue serves as a measure of colour: the closer it is to zero, the
    // greyer the pixel.
    EXPECT_LT(std::abs(disabled[0] - disabled[2]), std::abs(normal[0] - normal[2])) << "disabled is greyer";
}

TEST_F(UiScreen, AFontFamilyFontconfigLacksIsAWarningAndTextStillDraws) {
    UiRendererOptions options;
    options.fontFamily = "No Such Font Family";
    const Rect box{460, 340, 1000, 400};
    show([&](GameObject& canvas) { ui::text(canvas, "Title", box, 160, kYellow).setText("GO"); }, options);
    // Read right after show(), so the warning has to be logged by the time the first text is on
    // screen.
    const auto& entries = engine_->log().entries();
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const LogEntry& e) {
        return e.level == LogLevel::Warning &&
               e.message.find("Interface font \"No Such Font Family\" was not found") != std::string::npos;
    }));
    const auto [in, out] = yellowInAndOut(box, 2.0f);
    EXPECT_GT(in, 20);
    EXPECT_EQ(out, 0);
}

TEST_F(UiScreen, AButtonClickedWithTheMouseOrTappedRunsItsListenerOnce) {
    Button* button = nullptr;
    int presses = 0;
    show([&](GameObject& canvas) {
        button = &ui::button(canvas, "Play", {760, 440, 400, 200}, "Play");
        button->addListener([&] { ++presses; });
    });
    // The button's centre (960, 540) on the reference canvas is (320, 180)
    // in a 640x360 window.
    mouse(SDL_MOUSEBUTTONDOWN, 320, 180);
    // Pressing down only holds the button; the listener waits for the release.
    EXPECT_TRUE(button->held());
    EXPECT_EQ(presses, 0);
    // The pointer slips a few pixels but stays on the button, which covers about x 253 to 387 and
    // y 147 to 213, so it is still a click.
    mouse(SDL_MOUSEBUTTONUP, 325, 185);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(seen(SDL_MOUSEBUTTONDOWN) + seen(SDL_MOUSEBUTTONUP), 0) << "the UI consumed the click";

    // A tap: SDL reports the finger and a mouse click made from it.
    finger(SDL_FINGERDOWN, 3, 0.5f, 0.5f);
    mouse(SDL_MOUSEBUTTONDOWN, 320, 180, SDL_TOUCH_MOUSEID);
    finger(SDL_FINGERUP, 3, 0.5f, 0.5f);
    mouse(SDL_MOUSEBUTTONUP, 320, 180, SDL_TOUCH_MOUSEID);
    // One more than before, not two: the finger and the click made from it count as a single
    // press.
    EXPECT_EQ(presses, 2);

    // Away from the button the events are the game's.
    mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    mouse(SDL_MOUSEBUTTONUP, 10, 10);
    finger(SDL_FINGERDOWN, 4, 0.05f, 0.05f);
    // A running total: one is the click made from the tap, which the UI passes on without acting
    // on it, the other is the press at (10, 10). The finger count is 1 because the tap's own
    // finger was consumed.
    EXPECT_EQ(seen(SDL_MOUSEBUTTONDOWN), 2);
    EXPECT_EQ(seen(SDL_FINGERDOWN), 1);

    button->interactable = false;
    mouse(SDL_MOUSEBUTTONDOWN, 320, 180);
    mouse(SDL_MOUSEBUTTONUP, 320, 180);
    EXPECT_EQ(presses, 2);
}

TEST_F(UiScreen, AFocusedFieldTakesSdlTextInputBackspaceAndEnter) {
    InputField* field = nullptr;
    std::vector<std::string> ends;
    show([&](GameObject& canvas) {
        // The last argument limits the field to 3 characters, and the listener collects each
        // finished edit.
        field = &ui::inputField(canvas, "Name", {560, 440, 800, 200}, "Your name", 3);
        field->addEndEditListener([&](const std::string& v) { ends.push_back(v); });
    });
    EXPECT_FALSE(ui_->textInputActive());
    mouse(SDL_MOUSEBUTTONDOWN, 320, 180);
    mouse(SDL_MOUSEBUTTONUP, 320, 180);
    EXPECT_TRUE(field->isFocused());
    EXPECT_TRUE(ui_->textInputActive());
    typeText("Жи");
    typeText("ßx");
    // "x" would be the fourth character and is dropped. The limit counts characters, not bytes:
    // these three take six bytes in UTF-8.
    EXPECT_EQ(field->text(), "Жиß");
    key(SDLK_BACKSPACE);
    // Backspace takes off the whole "ß", which is two bytes long.
    EXPECT_EQ(field->text(), "Жи");
    key(SDLK_w);
    EXPECT_EQ(seen(SDL_KEYDOWN), 0) << "keys typed into the field do not drive";
    key(SDLK_ESCAPE);
    // Escape is passed on even while the field has the focus, so this is the first key the
    // recorder sees.
    EXPECT_EQ(seen(SDL_KEYDOWN), 1);
    key(SDLK_RETURN);
    EXPECT_FALSE(field->isFocused());
    EXPECT_FALSE(ui_->textInputActive());
    // One edit ended, with the text as it stood after the backspace; the "w" and Escape keys added
    // nothing to it.
    EXPECT_EQ(ends, std::vector<std::string>{"Жи"});
    key(SDLK_w);
    // With the focus gone "w" reaches the game; Return is not in the count because the field
    // consumed it.
    EXPECT_EQ(seen(SDL_KEYDOWN), 2);
}

// Takes the frame's back presses, counting them.
class BackCounter : public Component {
public:
    // Must be set before the first update that finds a back press; the test sets it as the
    // component is added.
    int* taken = nullptr;
    void onUpdate() override {
        while (engine().backPresses().take()) ++*taken;
    }
};

TEST_F(UiScreen, ArrowsEnterAndThePadMoveAndPressAVisibleFocusWhereTheSceneTakesNavigation) {
    std::vector<std::string> pressed;
    int backs = 0;
    show([&](GameObject& canvas) {
        canvas.addComponent<UiNavigation>();
        canvas.addComponent<BackCounter>().taken = &backs;
        // Each listener keeps its own copy of the name in `n`, as the loop's variables are gone by
        // the time a button is pressed.
        for (const auto& [name, x] : {std::pair{"Left", 300.0f}, std::pair{"Right", 1220.0f}})
            ui::button(canvas, name, {x, 440, 400, 200}, name).addListener([&pressed, n = std::string(name)] {
                pressed.push_back(n);
            });
    });
    const Rect right{1220, 440, 400, 200};
    // Counts yellow in the button and 14 window pixels around it, where the focus outline is
    // drawn. The zero before any key shows that the label itself does not count as yellow. The
    // buttons are far enough apart that one's outline does not reach the other's area.
    auto outlined = [&](const Rect& r) {
        engine_->runFrames(1);
        return yellowInAndOut(r, 14).first;
    };
    EXPECT_EQ(outlined(right), 0);
    key(SDLK_RIGHT);  // shows the focus, on the control nearest the centre
    // The two centres, 500 and 1420, are equally far from 960, so the test makes no claim about
    // where the first press lands and checks after the second.
    key(SDLK_RIGHT);
    EXPECT_GT(outlined(right), 100) << "the focused button is outlined";
    key(SDLK_RETURN);
    EXPECT_EQ(pressed, std::vector<std::string>{"Right"});
    EXPECT_EQ(seen(SDL_KEYDOWN), 0) << "navigation keys are the interface's";

    // Pushes a button press as SDL reports it, with no release; no real controller is needed.
    auto pad = [&](Uint8 button) {
        SDL_Event e{};
        e.type = SDL_CONTROLLERBUTTONDOWN;
        e.cbutton.button = button;
        e.cbutton.state = SDL_PRESSED;
        SDL_PushEvent(&e);
        engine_->runFrames(1);
    };
    pad(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    pad(SDL_CONTROLLER_BUTTON_A);
    EXPECT_EQ(pressed, (std::vector<std::string>{"Right", "Left"}));
    pad(SDL_CONTROLLER_BUTTON_B);
    EXPECT_EQ(backs, 1) << "B goes back on a screen the pad moves through";

    mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    mouse(SDL_MOUSEBUTTONUP, 10, 10);
    // Looks at the left button, which had the focus since the pad moved there.
    EXPECT_EQ(outlined({300, 440, 400, 200}), 0) << "a pointer hides the focus";
    // Esc is no navigation key: it goes on to the game.
    key(SDLK_ESCAPE);
    // A total of one means that the arrows and Return pressed earlier were all consumed.
    EXPECT_EQ(seen(SDL_KEYDOWN), 1);
}

TEST_F(UiScreen, WithoutNavigationArrowsAndEnterAreTheGames) {
    int presses = 0;
    // The canvas gets no UiNavigation here, which is what decides that these keys pass through.
    show([&](GameObject& canvas) {
        ui::button(canvas, "Play", {760, 440, 400, 200}, "Play").addListener([&] { ++presses; });
    });
    for (SDL_Keycode k : {SDLK_UP, SDLK_LEFT, SDLK_RETURN, SDLK_SPACE}) key(k);
    EXPECT_EQ(presses, 0);
    // All four keys reached the recorder, including Return and Space, which could otherwise have
    // pressed the button.
    EXPECT_EQ(seen(SDL_KEYDOWN), 4);
}

}  // namespace
}  // namespace ot
