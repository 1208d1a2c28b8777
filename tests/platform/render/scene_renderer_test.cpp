// The 3D scene layer drawing the real race and menu scenes.

#include "platform/render/scene_renderer.h"

#include <set>
#include <utility>

#include "platform/engine/mesh.h"
#include "platform/engine/scene.h"
#include "platform/render/environment.h"
#include "platform/render/offscreen_window.h"
#include "platform/render/ui_renderer.h"
#include "scenes/scenes.h"
#include "scenes/ui_builder.h"
#include "vocabulary/modes.h"
#include "vocabulary/pref_keys.h"
#include "vocabulary/scene_names.h"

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
    const int w = window_->drawableWidth(), h = window_->drawableHeight();
    const Rgba sky = pixel(w / 2, 2);
    EXPECT_GT(sky.b, sky.r) << "sky " << int(sky.r) << "," << int(sky.g) << "," << int(sky.b);
    EXPECT_GT(sky.b, 120);
    const Rgba road = pixel(w / 2, h - 3);
    EXPECT_LT(std::max({road.r, road.g, road.b}), 90)
        << "road " << int(road.r) << "," << int(road.g) << "," << int(road.b);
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

// A frame the scene draws just as it drew the one before is left on
// screen by a window that keeps unchanged frames: the menu's turning car
// is drawn every frame, a still menu not again until its camera moves.
TEST_F(SceneRendering, AStillSceneIsNotDrawnAgainAndATurnOrAMoveIs) {
    engine_->scenes().loadScene(kMenuScene);
    engine_->runFrames(10);
    window_->setCapturing(false);
    window_->setKeepingUnchangedFrames(true);
    long long drawn = window_->framesDrawn();
    engine_->runFrames(3);
    EXPECT_EQ(window_->framesDrawn(), drawn + 3) << "the turntable turns";
    engine_->time().setTimeScale(0.0f);
    engine_->runFrames(1);
    drawn = window_->framesDrawn();
    engine_->runFrames(3);
    EXPECT_EQ(window_->framesDrawn(), drawn) << "time stands still";
    GameObject* camera = engine_->scenes().activeScene()->find("Main Camera");
    ASSERT_NE(camera, nullptr);
    const Vector3 at = camera->transform().localPosition();
    const FrameContext frame{engine_->scenes().activeScene(), window_->drawableWidth(), window_->drawableHeight(),
                             engine_->time().fixedStepAlpha()};
    camera->transform().setLocalPosition(at + Vector3{0.0f, 0.01f, 0.0f});
    EXPECT_TRUE(renderer_->prepare(frame)) << "a centimetre is a change";
    camera->transform().setLocalPosition(at);
    EXPECT_FALSE(renderer_->prepare(frame)) << "back where it was drawn";
    renderer_->setRenderScale(0.5f);
    EXPECT_TRUE(renderer_->prepare(frame)) << "another render scale";
    engine_->runFrames(2);
    EXPECT_EQ(window_->framesDrawn(), drawn + 1);
}

// The distinct meshes of every enabled MeshRenderer active in the scene.
void collectShownMeshes(const GameObject& o, std::set<const Mesh*>& out) {
    if (!o.activeSelf()) return;
    for (const auto& c : o.components())
        if (const auto* r = dynamic_cast<const MeshRenderer*>(c.get());
            r && r->enabled() && r->mesh && !r->mesh->empty())
            out.insert(r->mesh.get());
    for (const auto& child : o.children()) collectShownMeshes(*child, out);
}

TEST_F(SceneRendering, TheShownMapGoesToTheGpuOnceAndASceneSwitchLetsItGo) {
    startSnowRide();
    const SceneRenderStats& stats = renderer_->stats();
    std::set<const Mesh*> shown;
    for (const auto& root : engine_->scenes().activeScene()->roots()) collectShownMeshes(*root, shown);
    // One map of the five; the trees' shared meshes count once.
    EXPECT_EQ(stats.residentSceneMeshes, static_cast<int>(shown.size()));
    EXPECT_EQ(stats.sceneUploadsTotal, static_cast<long long>(shown.size()));
    engine_->runFrames(20);
    EXPECT_EQ(stats.sceneUploadsLastFrame, 0);
    EXPECT_EQ(stats.sceneUploadsTotal, static_cast<long long>(shown.size()));
    // Instanced: many more things drawn than draw calls.
    EXPECT_GT(stats.instancesDrawn, 2 * stats.drawCalls);
    EXPECT_GT(stats.culled, 0);
    const int carModels = stats.carModels;
    EXPECT_GE(carModels, 2);  // the coupe and at least one traffic car

    // The menu: only its own meshes stay on the GPU, and it draws its
    // showcase car.
    engine_->scenes().loadScene("characterSelect");
    engine_->runFrames(2);
    std::set<const Mesh*> menuShown;
    for (const auto& root : engine_->scenes().activeScene()->roots()) collectShownMeshes(*root, menuShown);
    EXPECT_EQ(stats.residentSceneMeshes, static_cast<int>(menuShown.size()));
    EXPECT_EQ(stats.scenesReleased, 1);
    EXPECT_EQ(stats.carsDrawn, 1);
    grab();
    const Rgba top = pixel(window_->drawableWidth() / 2, 2);
    EXPECT_GT(top.b, top.r);  // the menu's sky
    const int carModelsWithMenu = stats.carModels;
    EXPECT_GE(carModelsWithMenu, carModels);

    // The race again: its meshes come back once, the car models were kept.
    startSnowRide();
    EXPECT_EQ(stats.sceneUploadsTotal,
              2 * static_cast<long long>(shown.size()) + static_cast<long long>(menuShown.size()));
    EXPECT_EQ(stats.residentSceneMeshes, static_cast<int>(shown.size()));
    EXPECT_EQ(stats.carModels, carModelsWithMenu);
}

// The scene says what sky it is drawn in: the Environment of its first
// active root object that carries one, else the neutral sky.
TEST_F(SceneRendering, TheSkyIsTheEnvironmentOfTheFirstActiveRootThatCarriesOne) {
    engine_->scenes().registerScene("Skies", [](SceneBuild& build) {
        build.step("skies", [](Scene& s) {
            s.createObject("Main Camera");
            for (const auto& [name, colour] : {std::pair{"Red", Color{0.9f, 0.1f, 0.1f, 1}},
                                               std::pair{"Green", Color{0.1f, 0.9f, 0.1f, 1}}}) {
                EnvironmentSettings e;
                e.zenith = e.horizon = colour;
                e.sun = Color::black();
                s.createObject(name).addComponent<Environment>(e);
            }
        });
    });
    engine_->scenes().loadScene("Skies");
    engine_->runFrames(1);
    Scene& scene = *engine_->scenes().activeScene();
    struct Case {
        bool red, green;
        const char* sky;
    };
    const Case cases[] = {{true, true, "red"}, {false, true, "green"}, {false, false, "neutral"}};
    for (const Case& c : cases) {
        scene.findIncludingInactive("Red")->setActive(c.red);
        scene.findIncludingInactive("Green")->setActive(c.green);
        engine_->runFrames(1);
        grab();
        const Rgba p = pixel(window_->drawableWidth() / 2, 2);
        const char* seen = p.r > 200 && p.g < 80   ? "red"
                           : p.g > 200 && p.r < 80 ? "green"
                           : p.b > p.g && p.g > p.r ? "neutral"
                                                    : "another";
        EXPECT_STREQ(seen, c.sky) << "red " << c.red << ", green " << c.green << ": " << int(p.r) << ","
                                  << int(p.g) << "," << int(p.b);
    }
}

// Below full scale the scene is drawn smaller and stretched over the whole
// frame (its edges soften), while the interface drawn over it keeps hard
// edges: a white box in a black sky beside a white interface panel.
TEST_F(SceneRendering, AScaledSceneIsStretchedOverTheFrameAndTheInterfaceAboveStaysSharp) {
    engine_->scenes().registerScene("Edges", [](SceneBuild& build) {
        build.step("edges", [](Scene& s) {
            s.createObject("Main Camera");
            EnvironmentSettings dark;
            dark.zenith = dark.horizon = dark.sun = Color::black();
            s.createObject("Sky").addComponent<Environment>(dark);
            GameObject& box = s.createObject("Box");
            box.transform().setLocalPosition({3.0f, 0.0f, 10.0f});
            box.addComponent<MeshRenderer>(std::make_shared<Mesh>(makeBox({4.0f, 4.0f, 1.0f})),
                                           Material{std::string(material::kGlow), Color::white()});
            // The left quarter of the canvas.
            ui::image(ui::canvas(s), "Panel", {0, 0, Widget::kCanvasWidth / 4, Widget::kCanvasHeight},
                      Color::white());
        });
    });
    UiRenderer ui(*window_);
    window_->addLayer(ui);
    engine_->scenes().loadScene("Edges");
    const int w = window_->drawableWidth(), h = window_->drawableHeight();
    // Pixels of the middle row, between x0 and x1, neither black nor white.
    const auto soft = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) {
            const Rgba p = pixel(x, h / 2);
            n += p.r > 20 && p.r < 235;
        }
        return n;
    };
    const int panelEdge = w / 4, boxEdge = w / 2 + w / 20;
    struct Case {
        float scale;
        int drawnWidth;
        bool softBox;
    };
    for (const Case& c : {Case{1.0f, w, false}, Case{0.5f, w / 2, true}, Case{0.73f, 350, true}}) {
        renderer_->setRenderScale(c.scale);
        engine_->runFrames(2);
        grab();
        EXPECT_EQ(renderer_->stats().drawnWidth, c.drawnWidth) << c.scale;
        EXPECT_EQ(soft(panelEdge - 8, panelEdge + 8), 0) << c.scale << ": the interface is drawn at full size";
        EXPECT_EQ(soft(boxEdge - 20, boxEdge + 20) > 0, c.softBox) << c.scale;
        EXPECT_GT(pixel(boxEdge + 40, h / 2).r, 235) << c.scale << ": the box, stretched";
        EXPECT_LT(pixel(w - 4, 4).r, 20) << c.scale << ": the sky reaches the frame's corner";
    }
    window_->removeLayer(ui);
}

}  // namespace
}  // namespace ot
