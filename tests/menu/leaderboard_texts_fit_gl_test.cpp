// Every language's leaderboard screen fits its boxes on screen: the title,
// the tabs, the back button and the notice, then every row filled with the
// widest name the name rules allow, a long distance and a long rank. A text
// may shrink a little to fit; none may spill over or shrink past easy
// reading.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "menu/character_select_scene_script.h"
#include "platform/engine/game_object.h"
#include "platform/net/http_client.h"
#include "platform/render/ui_renderer.h"
#include "platform/ui/widget.h"
#include "scenes/scenes.h"
#include "support/texts_fit.h"
#include "vocabulary/scene_names.h"

namespace ot {
namespace {

class LeaderboardTextsFit : public test::TextsFitTest {
protected:
    // Nothing answers there: the screen shows its notice.
    LeaderboardTextsFit() { deployment.leaderboardUrl = "https://127.0.0.1:9/api/"; }

    void look(const std::string& moment, int n = 1) {
        engine_->runFrames(n, 1.0 / 60.0);
        noteMisfits(moment);
    }
};

TEST_P(LeaderboardTextsFit, WithTheNoticeAndWithEveryRowFull) {
    drawInterface();
    registerScenes(engine_->scenes());
    engine_->prefs().setInt("IsPlayerNameSelected", 1);
    engine_->scenes().loadScene(kMenuScene);
    engine_->runFrames(2, 1.0 / 60.0);
    Scene& menu = *engine_->scenes().activeScene();
    auto* script = menu.findObjectOfType<CharacterSelectSceneScript>();
    ASSERT_NE(script, nullptr);
    script->LeaderboardButtonClicked();
    for (int i = 0; i < 600 && engine_->http().inFlight() > 0; ++i) look("asking");
    look("notice", 30);

    // The rows as the screen fills them, at their longest: every row shown,
    // every star on, a 14-letter name of the widest letter.
    GameObject* rows = script->leaderboardPanel->findDescendant("TopUsersPanel");
    ASSERT_NE(rows, nullptr);
    rows->findChild("Warning")->setActive(false);
    for (int n = 1; n <= 6; ++n) {
        GameObject* row = rows->findChild("TopUser" + std::to_string(n));
        ASSERT_NE(row, nullptr);
        row->setActive(true);
        row->findDescendant("UserName")->getComponent<Text>()->setText("WWWWWWWWWWWWWW");
        row->findDescendant("Score")->getComponent<Text>()->setText("9999.99 KM");
        if (GameObject* star = row->findDescendant("Star")) star->setActive(true);
        if (GameObject* degree = row->findDescendant("Degree"))
            degree->getComponent<Text>()->setText("1234567");
    }
    look("rows", 2);

    EXPECT_EQ(problems_.str(), "") << GetParam();
    EXPECT_FALSE(engine_->log().contains("does not fit its box"));
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, LeaderboardTextsFit,
                         ::testing::Values("English", "German", "French", "Spanish", "Italian", "Portuguese",
                                           "Turkish", "Russian"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace ot
