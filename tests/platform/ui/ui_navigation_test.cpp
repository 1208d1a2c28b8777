// Keyboard and gamepad navigation of a widget tree: where the focus starts,
// where each key moves it, what a press does, and which controls it skips.

#include "platform/ui/ui_navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/engine_test_support.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widget.h"
#include "scenes/ui_builder.h"

namespace ot {
namespace {

using test::EngineTest;

// A screen of controls (canvas centre 960,540):
//   TopLeft  (100,100)     Top (860,100)      TopRight (1620,100)   200x100 each
//   Left     (100,490)     Centre (860,490)   Music toggle (1620,500) 200x80
//   Name field (760,800) 400x80; a Volume slider (860,300) 200x40 between
//   Top and Centre
//   Locked   (100,800), not interactable; Hidden (1620,800), switched off
// and a modal "Popup" (off at first) over the middle with its own OK.
class Navigation : public EngineTest {
protected:
    void SetUp() override {
        scene_ = &loadNow("UI", [this](Scene& s) {
            GameObject& c = ui::canvas(s);
            nav = &c.addComponent<UiNavigation>();
            for (const auto& [name, x, y] :
                 std::vector<std::tuple<const char*, float, float>>{{"TopLeft", 100, 100},
                                                                    {"Top", 860, 100},
                                                                    {"TopRight", 1620, 100},
                                                                    {"Left", 100, 490},
                                                                    {"Centre", 860, 490},
                                                                    {"Locked", 100, 800},
                                                                    {"Hidden", 1620, 800}}) {
                Button& b = ui::button(c, name, {x, y, 200, 100}, name);
                b.addListener([this, n = std::string(name)] { journal_.add(n); });
            }
            c.findChild("Locked")->getComponent<Button>()->interactable = false;
            c.findChild("Hidden")->setActive(false);
            music = &ui::toggle(c, "Music", {1620, 500, 200, 80}, false);
            name = &ui::inputField(c, "Name", {760, 800, 400, 80}, "");
            ui::slider(c, "Volume", {860, 300, 200, 40}, 0.0f, 1.0f, 0.5f);
            Image& popup = ui::panel(c, "Popup", {0, 0, 1920, 1080}, {0, 0, 0, 0.5f}, 0);
            ui::button(popup.gameObject(), "Ok", {860, 700, 200, 100}, "OK").addListener([this] {
                journal_.add("Ok");
            });
            popup.gameObject().setActive(false);
        });
    }
    std::string focusedName() {
        Widget* w = nav->focused();
        return w ? w->gameObject().name : "(none)";
    }

    Scene* scene_ = nullptr;
    UiNavigation* nav = nullptr;
    Toggle* music = nullptr;
    InputField* name = nullptr;
};

TEST_F(Navigation, TheFirstKeyShowsTheFocusNearestTheCentreAndArrowsMoveToTheNearestControlThatWay) {
    EXPECT_FALSE(nav->shown());
    EXPECT_TRUE(nav->handle(NavKey::Right));
    EXPECT_EQ(focusedName(), "Centre") << "the first key only shows the focus";
    EXPECT_TRUE(nav->shown());

    struct Step {
        NavKey key;
        const char* to;
    };
    const Step steps[] = {
        {NavKey::Up, "Top"},  // the slider between is passed by: arrows would not work it
        {NavKey::Up, "Top"},  // nothing above: it stays
        {NavKey::Left, "TopLeft"}, {NavKey::Down, "Left"},
        {NavKey::Down, "Name"},  // the locked button below is skipped, the field is next
        {NavKey::Right, "Music"},  {NavKey::Up, "TopRight"},
        {NavKey::Down, "Music"},   {NavKey::Down, "Name"},     // the hidden button is skipped
        {NavKey::Left, "Left"},    {NavKey::Right, "Centre"},  // straight across beats the field below
    };
    for (const Step& s : steps) {
        nav->handle(s.key);
        EXPECT_EQ(focusedName(), s.to);
    }
}

TEST_F(Navigation, APressPressesAButtonFlipsAToggleAndStartsAnEdit) {
    nav->handle(NavKey::Press);  // shows the focus on Centre, presses nothing
    EXPECT_TRUE(journal_.lines.empty());
    nav->handle(NavKey::Press);
    EXPECT_EQ(journal_.take(), std::vector<std::string>{"Centre"});

    nav->handle(NavKey::Right);
    ASSERT_EQ(focusedName(), "Music");
    nav->handle(NavKey::Press);
    EXPECT_TRUE(music->isOn());
    nav->handle(NavKey::Press);
    EXPECT_FALSE(music->isOn());

    nav->handle(NavKey::Down);
    ASSERT_EQ(focusedName(), "Name");
    nav->handle(NavKey::Press);
    EXPECT_TRUE(name->isFocused());
}

TEST_F(Navigation, AModalPanelKeepsTheFocusOnItsOwnControlsAndAPointerHidesIt) {
    nav->handle(NavKey::Down);
    ASSERT_EQ(focusedName(), "Centre");
    scene_->findByPath("Canvas/Popup")->setActive(true);
    EXPECT_EQ(focusedName(), "(none)") << "the popup covers it";
    for (NavKey key : {NavKey::Up, NavKey::Left, NavKey::Down, NavKey::Right}) {
        nav->handle(key);
        EXPECT_EQ(focusedName(), "Ok");
    }
    nav->handle(NavKey::Press);
    EXPECT_EQ(journal_.take(), std::vector<std::string>{"Ok"});

    UiPointer pointer;
    pointer.down(*scene_, 1, 10, 10);
    pointer.up(*scene_, 1, 10, 10);
    EXPECT_FALSE(nav->shown()) << "mouse and touch players see no focus";
    nav->handle(NavKey::Press);
    EXPECT_TRUE(nav->shown());
    EXPECT_TRUE(journal_.lines.empty()) << "the key after a pointer shows the focus first";
}

TEST_F(Navigation, EnterInAFieldEndsTheEditAndSubmitsIt) {
    std::vector<std::string> submitted;
    name->addSubmitListener([&](const std::string& text) { submitted.push_back(text); });
    UiPointer pointer;
    EXPECT_FALSE(pointer.enter(*scene_)) << "no field is being edited";
    name->focus();
    pointer.typeText(*scene_, "Ana");
    EXPECT_TRUE(pointer.enter(*scene_));
    EXPECT_FALSE(name->isFocused());
    EXPECT_EQ(submitted, std::vector<std::string>{"Ana"});
    // Leaving the field another way does not submit it.
    name->focus();
    name->endEdit();
    EXPECT_EQ(submitted.size(), 1u);
}

// The scene's navigation is looked up every frame and kept between
// changes of the tree: one added, switched off or destroyed is seen at once.
TEST_F(Navigation, TheSceneAnswersWithItsActiveNavigationAsTheTreeChanges) {
    EXPECT_EQ(UiNavigation::of(*scene_), nav);
    UiNavigation& later = scene_->createObject("Later").addComponent<UiNavigation>();
    EXPECT_EQ(UiNavigation::of(*scene_), nav) << "the first in tree order";
    nav->setEnabled(false);
    EXPECT_EQ(UiNavigation::of(*scene_), &later);
    scene_->destroy(later.gameObject());
    engine_.frame(test::kFrame);
    EXPECT_EQ(UiNavigation::of(*scene_), nullptr);
    nav->setEnabled(true);
    EXPECT_EQ(UiNavigation::of(*scene_), nav);
}

TEST_F(Navigation, ASceneWithoutNavigationTakesNoKeys) {
    Scene& other = loadNow("Plain", [](Scene& s) {
        ui::button(ui::canvas(s), "Play", {0, 0, 100, 100}, "Play");
    });
    EXPECT_EQ(UiNavigation::of(other), nullptr);
}

}  // namespace
}  // namespace ot
