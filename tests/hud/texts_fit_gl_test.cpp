// Every language's texts in the race fit their boxes on screen: the
// loading screen, the countdown, the HUD with its warnings and every popup,
// filled with the longest numbers a race can show. A text may shrink a
// little to fit; none may spill over or shrink past easy reading.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "hud/ui_manager.h"
#include "platform/render/ui_renderer.h"
#include "race/game_manager.h"
#include "scenes/scenes.h"
#include "support/texts_fit.h"
#include "vocabulary/scene_names.h"

namespace ot {
namespace {

class TextsFit : public test::TextsFitTest {
protected:
    // Runs `n` frames and notes every text of the last one that does not
    // fit or shrank too far, under `moment`.
    void look(const std::string& moment, int n = 1) {
        engine_->runFrames(n, 1.0 / 60.0);
        noteMisfits(moment);
    }
};

TEST_P(TextsFit, InTheLoadingScreenTheHudAndEveryPopup) {
    drawInterface();
    registerScenes(engine_->scenes());
    PreferenceStore& prefs = engine_->prefs();
    prefs.setString("levelMode", "Career");
    prefs.setInt("currentLevel", 18);  // two digits in "Level 19"
    engine_->application().overrideReachability(NetworkReachability::NotReachable);

    engine_->scenes().loadScene(kLoadingScene);
    look("loading");
    for (int i = 0; i < 600 && engine_->scenes().activeScene()->name() != kRaceScene; ++i) look("loading");
    ASSERT_EQ(engine_->scenes().activeScene()->name(), kRaceScene);
    // The countdown: the level's name, then ready and start.
    for (int i = 0; i < 5 * 60; ++i) look("countdown");

    Scene& race = *engine_->scenes().activeScene();
    GameObject* canvas = race.findIncludingInactive("Canvas");
    ASSERT_NE(canvas, nullptr);
    UIManager* hud = canvas->getComponent<UIManager>();
    ASSERT_NE(hud, nullptr);
    hud->setScore(999999);
    hud->setSpeed(999);
    hud->setNumberOfSeconds(999);
    hud->setDistance(999.99f, 999.99f, true);
    hud->onWrongWay();
    hud->OnCollision("-2 sec");
    hud->OnCarPass(99);
    hud->OnCriticalSpeedTresholdPassed();
    look("hud", 30);

    const auto popup = [&](const char* name, auto show) {
        show();
        look(name, 30);
        if (GameObject* p = race.findIncludingInactive(name)) p->setActive(false);
    };
    popup("PausePopup", [&] { hud->showPausePopup(); });
    popup("GameOverPopup", [&] { hud->showGameOverPopup(999999, 999.99f, 999); });
    popup("LevelPassedPopup", [&] { hud->showLevelPassedPopup(999999, 999.99f, 999, 999); });
    popup("FinalLevelPassedPopup", [&] { hud->showFinalLevelPassedPopup(999999, 999.99f, 999, 999); });

    EXPECT_EQ(problems_.str(), "") << GetParam();
    EXPECT_FALSE(engine_->log().contains("does not fit its box"));
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, TextsFit,
                         ::testing::Values("English", "German", "French", "Spanish", "Italian", "Portuguese",
                                           "Turkish", "Russian"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace ot
