// The window itself: it opens offscreen, presents frames that can be read
// back and saved, keeps its size in the player's settings, and follows
// them when told to.

#include <SDL.h>
#include <epoxy/gl.h>

#include <fstream>
#include <vector>

#include "platform/render/offscreen_window.h"

namespace ot {
namespace {

using test::OffscreenWindowTest;
using test::pixelAt;

class FillLayer : public RenderLayer {
public:
    void draw(const FrameContext& frame) override {
        ++draws;
        lastWidth = frame.width;
    }
    int draws = 0;
    int lastWidth = 0;
};

TEST_F(OffscreenWindowTest, LayersDrawEveryFrameAtTheDrawableSize) {
    FillLayer layer;
    window_->addLayer(layer);
    engine_->runFrames(3);
    EXPECT_EQ(layer.draws, 3);
    EXPECT_EQ(layer.lastWidth, window_->drawableWidth());
    EXPECT_EQ(window_->framesDrawn(), 3);
    const auto pixels = window_->readPixels();
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(window_->drawableWidth() * window_->drawableHeight() * 4));
    EXPECT_EQ(pixelAt(pixels, window_->drawableWidth(), 5, 5).a, 255);
    window_->removeLayer(layer);
}

// Says it changed when told to, and counts what the window asked of it.
class ChangingLayer : public RenderLayer {
public:
    bool prepare(const FrameContext&) override {
        ++prepares;
        return changes;
    }
    void draw(const FrameContext&) override { ++draws; }
    bool changes = false;
    int prepares = 0, draws = 0;
};

// The game's loop keeps frames that show nothing new: the display goes on
// showing the one before. The first layer (the 3D scene) may be held to a
// rate of its own; any other layer's change, an event or a capture is drawn
// in the frame it happens.
TEST_F(OffscreenWindowTest, AWindowKeepingUnchangedFramesDrawsOnlyWhatShowsSomethingNew) {
    ChangingLayer scene, ui;
    window_->addLayer(scene);
    window_->addLayer(ui);
    window_->setCapturing(false);
    window_->setKeepingUnchangedFrames(true);
    engine_->runFrames(2);  // the first frame, and the events of opening
    struct Step {
        const char* what;
        bool sceneChanges, uiChanges, event;
        int backgroundRate;
        int frames;     // at 60 a second
        int drawnThen;  // of them
    };
    const Step steps[] = {
        {"nothing changes", false, false, false, 0, 4, 0},
        {"the interface changes", false, true, false, 30, 3, 3},
        {"only the scene, at its own rate", true, false, false, 30, 6, 3},
        {"only the scene, without a rate", true, false, false, 0, 3, 3},
        {"an event", false, false, true, 30, 2, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        scene.changes = step.sceneChanges;
        ui.changes = step.uiChanges;
        window_->setBackgroundRate(step.backgroundRate);
        if (step.event) {
            SDL_Event e{};
            e.type = SDL_USEREVENT;
            SDL_PushEvent(&e);
        }
        const long long drawn = window_->framesDrawn();
        const int prepares = ui.prepares;
        engine_->runFrames(step.frames);
        EXPECT_EQ(window_->framesDrawn() - drawn, step.drawnThen);
        EXPECT_EQ(ui.prepares - prepares, step.frames) << "every frame is worked out";
        EXPECT_EQ(ui.draws, scene.draws);
        EXPECT_EQ(ui.draws, window_->framesDrawn());
    }
    EXPECT_FALSE(window_->lastFrameDrawn());
    window_->setCapturing(true);
    engine_->runFrames(1);
    EXPECT_TRUE(window_->lastFrameDrawn()) << "a capture is always drawn";
    window_->setKeepingUnchangedFrames(false);
    window_->setCapturing(false);
    const long long drawn = window_->framesDrawn();
    engine_->runFrames(2);
    EXPECT_EQ(window_->framesDrawn(), drawn + 2) << "the tools' windows draw every frame";
    window_->removeLayer(ui);
    window_->removeLayer(scene);
}

// Marks where each frame's drawing ends in the GL's queue.
class FencingLayer : public RenderLayer {
public:
    ~FencingLayer() override {
        for (GLsync f : frameEnds) glDeleteSync(f);
    }
    void draw(const FrameContext&) override { frameEnds.push_back(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)); }
    [[nodiscard]] bool finished(std::size_t frame) const {
        GLint status = 0;
        glGetSynciv(frameEnds[frame], GL_SYNC_STATUS, 1, nullptr, &status);
        return status == GL_SIGNALED;
    }
    std::vector<GLsync> frameEnds;
};

// The offscreen driver's present never waits: unless the window holds the
// game back, the software GL queues every frame, and a long run holds
// hundreds of megabytes of them.
TEST_F(OffscreenWindowTest, AFrameHasFinishedDrawingOnceTheNextOneIsPresented) {
    window_->setCapturing(false);  // a read-back would wait for the frame anyway
    FencingLayer layer;
    window_->addLayer(layer);
    for (std::size_t frame = 0; frame < 8; ++frame) {
        engine_->runFrames(1);
        if (frame == 0) continue;
        EXPECT_TRUE(layer.finished(frame - 1)) << "frame " << frame - 1;
    }
    window_->removeLayer(layer);
}

TEST_F(OffscreenWindowTest, AScreenshotIsAPngFileAndAnUnwritablePathIsAWarning) {
    engine_->runFrames(1);
    const auto file = dataDir_ / "shot.png";
    ASSERT_TRUE(window_->saveScreenshot(file));
    std::ifstream in(file, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    EXPECT_EQ(std::string(magic + 1, 3), "PNG");

    const auto bad = dataDir_ / "no-such-folder" / "shot.png";
    EXPECT_FALSE(window_->saveScreenshot(bad));
    EXPECT_TRUE(engine_->log().contains("Screenshot could not be written to " + bad.string()));
}

TEST_F(OffscreenWindowTest, TheSizeIsRememberedAndNonsenseStoredSizesAreIgnored) {
    window_->rememberIn(engine_->settings());
    WindowConfig fallback;
    const WindowConfig again = Window::recalled(engine_->settings().get(), fallback);
    EXPECT_EQ(again.width, window_->width());
    EXPECT_EQ(again.height, window_->height());
    EXPECT_FALSE(again.fullscreen);

    // What versions before the settings file kept in the preference store.
    engine_->prefs().setInt(Window::kWidthKey, 1000);
    engine_->prefs().setInt(Window::kFullscreenKey, 1);
    const WindowConfig earlier = Window::recalled(engine_->prefs(), fallback);
    EXPECT_EQ(earlier.width, 1000);
    EXPECT_TRUE(earlier.fullscreen);
    engine_->prefs().setInt(Window::kWidthKey, -5);
    engine_->prefs().setInt(Window::kHeightKey, 1 << 30);
    const WindowConfig bad = Window::recalled(engine_->prefs(), fallback);
    EXPECT_EQ(bad.width, fallback.width);
    EXPECT_EQ(bad.height, fallback.height);
}

TEST_F(OffscreenWindowTest, AWindowFollowingTheSettingsTakesTheirSizeInTheNextFrameAndOthersKeepTheirs) {
    WindowConfig config;
    config.width = 320;
    config.height = 180;
    config.hidden = true;
    config.followsSettings = true;
    std::string error;
    auto follower = Window::open(*engine_, config, error);
    ASSERT_TRUE(follower) << error;
    engine_->addSystem(*follower);

    PlayerSettings s = engine_->settings().get();
    s.windowWidth = 400;
    s.windowHeight = 300;
    engine_->settings().set(s);
    engine_->runFrames(1);
    EXPECT_EQ(follower->width(), 400);
    EXPECT_EQ(follower->height(), 300);
    EXPECT_EQ(window_->width(), 320) << "a window that does not follow keeps its size";
    engine_->removeSystem(*follower);
}

}  // namespace
}  // namespace ot
