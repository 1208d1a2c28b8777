// Every language's texts in the menu fit their boxes on screen: the
// player-name panel with each of its warnings, the main screen with the
// widest name and the most money, the options popup and every section of
// the Settings screen (its controls with a clash and a binding waiting),
// the garage on every car, locked and owned, the warning popup, the notice
// popup with each of its texts, the mode screen with the last career level
// and the location screen. A text may shrink a little to fit;
// none may spill over or shrink past easy reading. (The leaderboard screen
// has a test of its own.)

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "localization/localization_manager.h"
#include "menu/character_select_scene_script.h"
#include "menu/settings_screen.h"
#include "platform/engine/game_object.h"
#include "platform/prefs/settings_store.h"
#include "platform/render/ui_renderer.h"
#include "platform/ui/widget.h"
#include "scenes/scenes.h"
#include "support/texts_fit.h"
#include "vocabulary/scene_names.h"

namespace ot {
namespace {

// The widest name the rules take: fourteen of the widest letter.
constexpr const char* kWidestName = "WWWWWWWWWWWWWW";

class MenuTextsFit : public test::TextsFitTest {
protected:
    void look(const std::string& moment, int n = 2) {
        engine_->runFrames(n, 1.0 / 60.0);
        noteMisfits(moment);
    }
    Scene& scene() { return *engine_->scenes().activeScene(); }
    CharacterSelectSceneScript& menu() { return *scene().findObjectOfType<CharacterSelectSceneScript>(); }
    void press(const std::string& path) {
        GameObject* o = scene().findByPath(path);
        ASSERT_NE(o, nullptr) << path;
        Button* b = o->getComponentInChildren<Button>();
        ASSERT_NE(b, nullptr) << path;
        b->press();
    }
    void openMenu() {
        engine_->scenes().loadScene(kMenuScene);
        engine_->runFrames(2, 1.0 / 60.0);
    }
};

TEST_P(MenuTextsFit, OnEveryScreenAndPopup) {
    drawInterface();
    registerScenes(engine_->scenes());
    PreferenceStore& prefs = engine_->prefs();

    openMenu();
    auto& field =
        *scene().findByPath("PlayerNamePanel/Card/PlayerNameInputField")->getComponent<InputField>();
    look("player name, generated");
    for (const char* refused : {"", "abc", "abcdefghijklmno", "    "}) {
        field.setText(refused);
        press("PlayerNamePanel/Card/OkButton");
        look(std::string("player name warning for \"") + refused + "\"");
    }
    field.setText(kWidestName);
    press("PlayerNamePanel/Card/OkButton");
    ASSERT_EQ(menu().screenName(), "Main");

    prefs.setFloat("PlayerMoney", 9999999.99f);
    prefs.setInt("currentLevel", 19);
    openMenu();
    look("main screen");
    press("GaragePanel/OptionsButton");
    look("options popup");
    press("OptionsPopup/Card/SettingsButton");
    for (const SettingSection& section : settingSections()) {
        press("SettingsPanel/Card/Tabs/" + std::string(section.name) + "Tab");
        look("settings, " + std::string(section.name));
    }
    // The controls with a clash marked, the throttle waiting for a key and
    // the brake for a pad control.
    const PlayerSettings before = engine_->settings().get();
    PlayerSettings clash = before;
    clash.controls[DrivingAction::Brake].keys = {Key::W};
    engine_->settings().set(clash);
    press("SettingsPanel/Card/ControlsSection/ThrottleRow/Keyboard");
    look("settings, controls waiting for a key");
    press("SettingsPanel/Card/ControlsSection/BrakeRow/Pad");
    look("settings, controls waiting for a pad control");
    engine_->settings().set(before);
    press("SettingsPanel/BackButton");
    press("OptionsPopup/Card/CloseButton");

    press("GaragePanel/GarageButton");
    const std::size_t cars = menu().sortedCarList.size();
    for (std::size_t i = 0; i < cars; ++i) {
        look("garage, " + menu().shownCarName());
        if (i + 1 < cars) menu().RightButtonClicked();
    }
    prefs.setFloat("PlayerMoney", 0.0f);
    menu().PurchaseCar();
    look("warning popup");
    menu().warningPopupButton->press();
    // The notice popup with each thing it may tell about the stored progress.
    Text& notice = *menu().noticePopup->findDescendant("NoticeText")->getComponent<Text>();
    for (const char* key : {"ProgressRestored", "ProgressReset", "ProgressRefused", "ProgressNotSaved"}) {
        notice.setText(LocalizationManager::getInstance(*engine_).getLocalizable(key));
        menu().noticePopup->setActive(true);
        look(std::string("notice popup, ") + key);
    }
    menu().noticePopupButton->press();
    // An owned car: the garage's play button instead of the lock.
    prefs.setInt(menu().shownCarName() + "IsLocked", 0);
    menu().LeftButtonClicked();
    menu().RightButtonClicked();
    look("garage, owned " + menu().shownCarName());

    press("GaragePanel/StartButton");
    look("game mode");
    press("LevelSelectPanel/EndlessPanel");
    look("location");

    EXPECT_EQ(problems_.str(), "") << GetParam();
    EXPECT_FALSE(engine_->log().contains("does not fit its box"));
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, MenuTextsFit,
                         ::testing::Values("English", "German", "French", "Spanish", "Italian", "Portuguese",
                                           "Turkish", "Russian"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace ot
