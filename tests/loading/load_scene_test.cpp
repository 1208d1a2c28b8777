/*
 * Checks the loading screen's percentage arithmetic, its background load of the race scene, and
 * its spinner. The arithmetic is tested through static functions without an engine; the rest runs
 * real scenes frame by frame. A small engine system records the percentages as they are drawn,
 * since the loading scene is gone once the race takes over.
 */
#include "loading/load_scene.h"

#include <gtest/gtest.h>

#include "support/game_fixture.h"

namespace ot {
namespace {

TEST(LoadingPercentage, RoundsHalvesToEvenAndTreatsNinetyPercentAsDone) {
    const std::pair<float, float> rounding[] = {{12.5f, 12.0f}, {13.5f, 14.0f}, {0.5f, 0.0f}, {1.5f, 2.0f},
                                                {12.4f, 12.0f}, {12.6f, 13.0f}, {99.5f, 100.0f}};
    for (const auto& [in, out] : rounding) EXPECT_EQ(LoadScene::roundHalfToEven(in), out) << in;
    const std::pair<float, int> progress[] = {{0.0f, 0}, {-0.5f, 0}, {0.45f, 50}, {0.9f, 100}, {0.95f, 100}, {1.0f, 100}};
    for (const auto& [p, pct] : progress) EXPECT_EQ(LoadScene::percentageFor(p), pct) << p;
}

class LoadingScreen : public test::GameFixture {};

// Reads the percentage the way the screen does: at render time of a frame,
// before a scene switch at its end.
class PercentageReader : public EngineSystem {
public:
    explicit PercentageReader(Engine& e) : engine_(e) {}
    void render() override {
        Scene* s = engine_.scenes().activeScene();
        // After the switch the active scene has another name, so the reader records nothing more.
        GameObject* o = s && s->name() == "LoadingScene" ? s->find("LoadingPercentage") : nullptr;
        if (!o) return;
        const std::string t = o->getComponent<Text>()->text();
        if (t.empty() || t.back() != '%') {
            malformed = true;
            return;
        }
        const int pct = std::stoi(t);
        // Only changes are stored, so the length of the list is the number of different steps seen
        // in a row.
        if (shown.empty() || shown.back() != pct) shown.push_back(pct);
    }
    std::vector<int> shown;
    bool malformed = false;

private:
    Engine& engine_;
};

TEST_F(LoadingScreen, LoadsTheRaceInTheBackgroundAndShowsTheProgress) {
    load("LoadingScene");
    PercentageReader reader(engine());
    engine().addSystem(reader);
    // The limit of 600 frames turns a load that never finishes into a failure instead of a hang.
    for (int i = 0; i < 600 && scene().name() == "LoadingScene"; ++i) frames(1);
    // The reader is a local object, so it must leave the engine before the test's scope ends.
    engine().removeSystem(reader);
    ASSERT_EQ(scene().name(), "GameLevel");
    EXPECT_FALSE(reader.malformed);
    const std::vector<int>& shown = reader.shown;
    ASSERT_GE(shown.size(), 4u) << "the race scene should build over several frames";
    EXPECT_EQ(shown.front(), 0);
    EXPECT_EQ(shown.back(), 100);
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}

TEST_F(LoadingScreen, SpinnerTurnsClockwiseAtTwoHundredDegreesPerSecond) {
    load("LoadingScene");
    frames(1);
    GameObject& icon = *scene().findIncludingInactive("RectComponent");
    const Vector3 before = icon.transform().rotation().eulerAngles();
    frames(3);
    const Vector3 after = icon.transform().rotation().eulerAngles();
    float turned = before.z - after.z;
    // Clockwise turning lowers z, which may wrap past zero: from 5 to 355 the difference is -350,
    // and adding 360 gives the true 10 degrees. Three frames at 200 degrees per second also make
    // 10.
    if (turned < 0) turned += 360.0f;
    EXPECT_NEAR(turned, 3 * 200.0f / 60.0f, 0.01f);
}

TEST_F(LoadingScreen, SpinnerOnlyModeLoadsNothing) {
    // The spinner-only mode is chosen in the scene, before the start.
    engine().scenes().registerScene("Spinner", [](SceneBuild& b) {
        b.step("screen", [](Scene& s) {
            GameObject& root = s.createObject("Root");
            auto& title = root.createChild("LoadingTitle").addComponent<Text>();
            auto& pct = root.createChild("LoadingPercentage").addComponent<Text>();
            auto& icon = root.createChild("RectComponent").addComponent<Image>();
            auto& ls = root.addComponent<LoadScene>();
            ls.isNotRedirectToLevel = true;
            ls.loadingTitle = &title;
            ls.loadingPercentage = &pct;
            ls.rectComponent = &icon;
        });
    });
    load("Spinner");
    frames(120);
    EXPECT_EQ(scene().name(), "Spinner");
    EXPECT_EQ(text("LoadingPercentage").text(), "");
    EXPECT_FALSE(text("LoadingTitle").text().empty());
    EXPECT_EQ(component<LoadScene>("Root").loadingOperation, nullptr);
    // 120 frames turn the icon by about 400 degrees, 40 past a full turn, so it cannot be back at
    // its starting rotation.
    EXPECT_NE(scene().findIncludingInactive("RectComponent")->transform().rotation(), Quaternion::identity());
}

}  // namespace
}  // namespace ot
