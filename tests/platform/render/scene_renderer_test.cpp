// The 3D scene layer drawing the real race and menu scenes.

#include "platform/render/scene_renderer.h"

#include <set>

#include "platform/engine/mesh.h"
#include "platform/render/offscreen_window.h"
#include "race/pref_keys.h"
#include "scenes/scenes.h"

namespace ot {
namespace {

using test::pixelAt;
using test::Rgba;

class SceneRendering : public test::OffscreenWindowTest {
protected:
    SceneRendering() {
        width = 480;
        height = 270;
    }
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        registerScenes(engine_->scenes());
        renderer_ = std::make_unique<SceneRenderer>(*engine_);
        window_->addLayer(*renderer_);
    }
    void TearDown() override {
        if (renderer_) window_->removeLayer(*renderer_);
        renderer_.reset();
        OffscreenWindowTest::TearDown();
    }

    // A free ride in the snow in the red coupe, once the car has rolled off.
    void startSnowRide() {
        engine_->prefs().setString(pref::kLevelMode, pref::kModeFreeRide);
        engine_->prefs().setInt(pref::kLevelType, 2);
        engine_->prefs().setString(pref::kSelectedCar, "Coupe");
        engine_->scenes().loadScene("GameLevel");
        engine_->runFrames(90);
    }

    Rgba pixel(int x, int y) { return pixelAt(pixels_, window_->drawableWidth(), x, y); }
    void grab() { pixels_ = window_->readPixels(); }

    std::unique_ptr<SceneRenderer> renderer_;
    std::vector<std::uint8_t> pixels_;
};

TEST_F(SceneRendering, ARaceShowsSkyAboveRoadBelowAndThePlayersCarInItsPaint) {
    startSnowRide();
    grab();
    window_->saveScreenshot("/tmp/render-snow.png");
    const int w = window_->drawableWidth(), h = window_->drawableHeight();
    const Rgba sky = pixel(w / 2, 2);
    EXPECT_GT(sky.b, sky.r) << "sky " << int(sky.r) << "," << int(sky.g) << "," << int(sky.b);
    EXPECT_GT(sky.b, 120);
    const Rgba road = pixel(w / 2, h - 3);
    EXPECT_LT(std::max({road.r, road.g, road.b}), 90) << "road " << int(road.r) << "," << int(road.g) << "," << int(road.b);
    EXPECT_LT(std::max({road.r, road.g, road.b}) - std::min({road.r, road.g, road.b}), 20);
    // The coupe is red (0.85, 0.10, 0.12): count strongly red pixels.
    int red = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba p = pixel(x, y);
            if (p.r > 60 && p.g * 3 < p.r && p.b * 3 < p.r) ++red;
        }
    EXPECT_GT(red, w * h / 200);
    EXPECT_GT(renderer_->stats().carsDrawn, 0);
}

}  // namespace
}  // namespace ot
