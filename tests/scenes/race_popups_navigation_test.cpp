// The race's popups with keys or a pad alone: while the race runs the
// arrows steer, and once a popup opens they move between its buttons and
// Enter presses one, so a player without a mouse gets back to the menu.

#include <gtest/gtest.h>

#include <string>

#include "platform/engine/game_object.h"
#include "platform/ui/ui_navigation.h"
#include "platform/ui/widget.h"
#include "race/game_manager.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

class RacePopupKeys : public test::GameFixture {
protected:
    void startEndlessRace() {
        prefs().setString("levelMode", "Infinite");
        prefs().setInt("levelType", 1);
        load("GameLevel");
        frames(5);
    }
    std::string focused(UiNavigation& nav) {
        return nav.focused() ? nav.focused()->gameObject().path() : "(none)";
    }
};

TEST_F(RacePopupKeys, TheArrowsSteerUntilAPopupOpensThenMoveBetweenItsButtons) {
    startEndlessRace();
    EXPECT_EQ(UiNavigation::of(scene()), nullptr) << "no popup is open: the arrows are the car's";

    component<GameManager>("Scripts").OnLevelFailed(100, 2.5f, 1);
    frames(30);
    UiNavigation* nav = UiNavigation::of(scene());
    ASSERT_NE(nav, nullptr);
    nav->handle(NavKey::Down);  // shows the focus
    ASSERT_NE(nav->focused(), nullptr);
    EXPECT_EQ(focused(*nav).rfind("PopupCanvas/GameOverPopup/Card/", 0), 0u) << focused(*nav);

    // Down to the bottom row, then right to the menu button.
    for (int i = 0; i < 4; ++i) nav->handle(NavKey::Down);
    nav->handle(NavKey::Right);
    EXPECT_EQ(focused(*nav), "PopupCanvas/GameOverPopup/Card/MenuButton");
    nav->handle(NavKey::Press);
    frames(2);
    EXPECT_EQ(scene().name(), "characterSelect");
}

}  // namespace
}  // namespace ot
