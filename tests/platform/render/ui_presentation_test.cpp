// A widget's presentation on screen: a popup faded and scaled to half
// draws dimmer and smaller, about its centre, and its children with it.

#include <gtest/gtest.h>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/render/offscreen_window.h"
#include "platform/render/ui_renderer.h"
#include "scenes/ui_builder.h"

namespace ot {
namespace {

using test::OffscreenWindowTest;
using test::pixelAt;
using test::Rgba;

class UiPresentation : public OffscreenWindowTest {
protected:
    UiPresentation() {
        width = 640;
        height = 360;
    }
    void TearDown() override {
        // The test body creates the renderer, so it can still be null; the layer has to leave the
        // window before either is destroyed.
        if (ui_) window_->removeLayer(*ui_);
        ui_.reset();
        OffscreenWindowTest::TearDown();
    }

    struct Lit {
        int white = 0, yellow = 0;  // pixels of each, dimmed or not
        Rgba centre;
        // Starts beyond both ends, so the first lit pixel sets both; with nothing lit, maxX stays
        // -1.
        int minX = 1 << 20, maxX = -1;
    };
    [[nodiscard]] Lit measure() const {
        const auto pixels = window_->readPixels();
        Lit lit;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgba p = pixelAt(pixels, width, x, y);
                // White at half alpha over black is about 128, so dimmed pixels still count.
                // Yellow keeps a red-blue gap of 255, or 128 when dimmed, and white has none, so
                // 60 tells them apart in both states.
                if (p.r < 40) continue;  // the black background
                (p.r - p.b > 60 ? lit.yellow : lit.white)++;
                lit.minX = std::min(lit.minX, x);
                lit.maxX = std::max(lit.maxX, x);
            }
        lit.centre = pixelAt(pixels, width, width / 2, height / 2);
        return lit;
    }

    std::unique_ptr<UiRenderer> ui_;
};

TEST_F(UiPresentation, HalfAlphaAndHalfScaleDrawAPopupDimmerAndSmallerAboutItsCentre) {
    // Set by the scene's build step, which runs inside this test, and owned by the scene.
    Image* popup = nullptr;
    ui_ = std::make_unique<UiRenderer>(*window_);
    window_->addLayer(*ui_);
    engine_->scenes().registerScene("UI", [&popup](SceneBuild& b) {
        b.step("ui", [&popup](Scene& s) {
            GameObject& canvas = ui::canvas(s);
            ui::image(canvas, "Background", {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight},
                      Color::black());
            // Centred on the canvas; a yellow corner piece inside it.
            popup = &ui::image(canvas, "Popup", {560, 240, 800, 600}, Color::white());
            ui::image(popup->gameObject(), "Corner", {0, 0, 200, 150}, {1, 1, 0, 1});
        });
    });
    engine_->scenes().loadScene("UI");
    engine_->runFrames(2);
    ASSERT_NE(popup, nullptr);
    const Lit normal = measure();
    ASSERT_GT(normal.white, 1000);
    ASSERT_GT(normal.yellow, 200);
    EXPECT_GT(normal.centre.r, 245);

    popup->presentation.alpha = 0.5f;
    popup->presentation.scale = 0.5f;
    engine_->runFrames(1);
    const Lit shown = measure();
    EXPECT_NEAR(shown.centre.r, 128, 6) << "white at half alpha over black";
    // Half the width times half the height leaves 0.25 of the pixels; the tolerance covers edges
    // that fall between pixels.
    EXPECT_NEAR(static_cast<double>(shown.white) / normal.white, 0.25, 0.03) << "a quarter of the area";
    EXPECT_NEAR(static_cast<double>(shown.yellow) / normal.yellow, 0.25, 0.05) << "its child shrinks with it";
    // The canvas is drawn at a third of its size here: the popup spans about 187 to 453 at full
    // scale and 253 to 387 at half, and both have their middle at 320. Scaling about a corner
    // would move it.
    EXPECT_NEAR((shown.minX + shown.maxX) * 0.5, (normal.minX + normal.maxX) * 0.5, 1.5)
        << "about its centre";

    // A default-constructed presentation must restore the very same pixel counts, so nothing of
    // the fade or scale may linger.
    popup->presentation = {};
    engine_->runFrames(1);
    const Lit back = measure();
    EXPECT_EQ(back.white, normal.white) << "the defaults draw as before";
    EXPECT_EQ(back.yellow, normal.yellow);
}

}  // namespace
}  // namespace ot
