// One road through the whole game, headless, through the real scenes: the
// first start's name, a purchase in the garage, Endless on Ocean, the
// loading screen, the race until its first crash, the game-over popup, and
// back to the menu, with the money and the stored keys checked at each step.
#include <gtest/gtest.h>

#include <string>

#include "menu/character_select_scene_script.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/time.h"
#include "platform/prefs/preference_store.h"
#include "platform/ui/widget.h"
#include "race/autopilot.h"
#include "race/car_wrapper.h"
#include "race/level_manager.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

class MenuJourney : public test::GameFixture {
protected:
    CharacterSelectSceneScript& menu() {
        auto* m = scene().findObjectOfType<CharacterSelectSceneScript>();
        if (!m) throw std::runtime_error("no menu in scene " + scene().name());
        return *m;
    }
    void press(Button* b) {
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->gameObject().activeInHierarchy()) << b->gameObject().path() << " is hidden";
        ASSERT_TRUE(b->press()) << b->gameObject().path();
        frames(1);
    }
    void press(const std::string& path) {
        GameObject* o = scene().findByPath(path);
        ASSERT_NE(o, nullptr) << path;
        Button* b = o->getComponent<Button>();
        if (!b) b = o->getComponentInChildren<Button>();
        press(b);
    }
    // Runs frames until the active scene is `name`, at most `seconds` of
    // frames; false when it never came.
    bool until(const std::string& name, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            if (engine().scenes().activeScene() && scene().name() == name) return true;
            frames(1);
        }
        return scene().name() == name;
    }
    bool shown(const std::string& path) {
        const GameObject* o = scene().findByPath(path);
        return o && o->activeInHierarchy();
    }
    bool untilShown(const std::string& path, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds / kFrame); ++i) {
            if (shown(path)) return true;
            frames(1);
        }
        return shown(path);
    }
};

TEST_F(MenuJourney, NameGaragePurchaseEndlessOceanCrashAndBackToTheMenu) {
    // Money from races played before this install's first named start.
    prefs().setFloat("PlayerMoney", 15000.0f + 1234.5f);
    prefs().save();

    // First start: a device id is made and saved, the name panel offers a
    // generated name.
    load("characterSelect");
    frames(2);
    ASSERT_EQ(menu().screenName(), "PlayerName");
    const std::string regId = prefs().getString("regId");
    EXPECT_EQ(regId.size(), 36u) << regId;
    auto& field = component<InputField>("PlayerNameInputField");
    EXPECT_FALSE(field.text().empty());
    EXPECT_EQ(prefs().getInt("IsPlayerNameSelected"), 0);

    // The player types a name and confirms it.
    field.setText("Racer One");
    press("PlayerNamePanel/Card/OkButton");
    ASSERT_EQ(menu().screenName(), "Main");
    EXPECT_EQ(prefs().getInt("IsPlayerNameSelected"), 1);
    EXPECT_EQ(prefs().getString("PlayerName"), "Racer One");
    EXPECT_EQ(prefs().getInt("ChangePlayerName"), 0);
    EXPECT_EQ(menu().money->text(), "16 234.50");
    const std::string firstCar = menu().shownCarName();

    // The garage: the first priced car is bought with the money there is.
    press(menu().garageButton);
    ASSERT_EQ(menu().screenName(), "Garage");
    while (menu()
               .sortedCarList.at(static_cast<std::size_t>(menu().index))
               ->getComponent<CarWrapper>()
               ->getPrice() == 0)
        press(menu().rightButton);
    const std::string bought = menu().shownCarName();
    ASSERT_NE(bought, firstCar);
    ASSERT_EQ(menu()
                  .sortedCarList.at(static_cast<std::size_t>(menu().index))
                  ->getComponent<CarWrapper>()
                  ->getPrice(),
              15000);
    press(menu().purchaseButton);
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1234.5f);
    EXPECT_EQ(prefs().getInt(bought + "IsLocked", 1), 0);
    EXPECT_EQ(menu().money->text(), "1 235");  // no decimals after a purchase

    // It is taken into the race: Endless, then Ocean.
    press(menu().startButton);
    ASSERT_EQ(menu().screenName(), "GameMode");
    EXPECT_EQ(prefs().getString("selectedCar"), bought);
    press("EndlessPanel");
    ASSERT_EQ(menu().screenName(), "Location");
    EXPECT_EQ(prefs().getString("selectedRide"), "Infinite");
    press("OceanPanel");
    EXPECT_EQ(prefs().getString("levelMode"), "Infinite");
    EXPECT_EQ(prefs().getInt("levelType", -1), 1);

    // The loading screen, then the race on Ocean in the car just bought.
    ASSERT_TRUE(until("LoadingScene", 2));
    ASSERT_TRUE(until("GameLevel", 30));
    frames(2);
    EXPECT_EQ(activeMaps(), std::vector<std::string>{"Level2"});
    auto& rules = component<LevelManager>("Scripts");
    ASSERT_NE(rules.player, nullptr);
    EXPECT_EQ(rules.player->name, bought);

    // The autopilot aims at traffic: the first crash ends the race.
    auto& pilot = component<Autopilot>("Scripts");
    pilot.style = Autopilot::Style::Ram;
    pilot.on = true;
    ASSERT_TRUE(untilShown("PopupCanvas/GameOverPopup", 90)) << "no crash";
    const float earned = prefs().getFloat("CalculatedMoney", -1.0f);
    EXPECT_GE(earned, 0.0f);
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1234.5f + earned);

    // The popup's menu button goes back to the menu's main screen, which
    // shows the car taken and the money with two decimals.
    press("PopupCanvas/GameOverPopup/Card/MenuButton");
    ASSERT_TRUE(until("characterSelect", 5));
    frames(2);
    EXPECT_EQ(engine().time().timeScale(), 1.0f);
    ASSERT_EQ(menu().screenName(), "Main");
    EXPECT_EQ(menu().shownCarName(), bought);
    EXPECT_EQ(menu().money->text(), NumberFormat{}.format(1234.5f + earned, "N2"));
    EXPECT_EQ(prefs().getString("regId"), regId);
    EXPECT_EQ(prefs().getInt(bought + "IsLocked", 1), 0);
}

}  // namespace
}  // namespace ot
