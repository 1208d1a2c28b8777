// Pointer logic on a widget tree: what a click, a drag, a tap with several
// fingers and typing do, and which widget a pointer lands on.

#include "platform/ui/pointer.h"

#include <gtest/gtest.h>

#include "platform/engine/engine_test_support.h"
#include "platform/ui/widget.h"
#include "scenes/ui_builder.h"

namespace ot {
namespace {

using test::EngineTest;

// One screen of controls, laid out apart from each other:
//   Play   button    (100,100) 200x100, its label on top of it
//   Quit   button    (100,300) 200x100
//   Volume slider    (500,100) 400x50, 0..10 whole numbers
//   Music  toggle    (500,300) 100x50
//   Name   field     (500,500) 400x80, limit 4
//   Locked button    (100,500) 200x100, not interactable, over "UnderLocked"
class Pointer : public EngineTest {
protected:
    void SetUp() override {
        scene_ = &loadNow("UI", [this](Scene& s) {
            GameObject& c = ui::canvas(s);
            ui::image(c, "Background", {0, 0, 1920, 1080}, Color::black());
            play = &ui::button(c, "Play", {100, 100, 200, 100}, "Play");
            quit = &ui::button(c, "Quit", {100, 300, 200, 100}, "Quit");
            volume = &ui::slider(c, "Volume", {500, 100, 400, 50}, 0, 10, 5, true);
            music = &ui::toggle(c, "Music", {500, 300, 100, 50}, false);
            name = &ui::inputField(c, "Name", {500, 500, 400, 80}, "Name", 4);
            underLocked = &ui::button(c, "UnderLocked", {100, 500, 200, 100}, "");
            locked = &ui::button(c, "Locked", {100, 500, 200, 100}, "Locked");
            locked->interactable = false;
        });
        for (Button* b : {play, quit, underLocked, locked})
            b->addListener([this, b] { journal_.add(b->gameObject().name); });
        volume->addListener(
            [this](float v) { journal_.add("volume " + std::to_string(static_cast<int>(v))); });
        music->addListener([this](bool on) { journal_.add(on ? "music on" : "music off"); });
        name->addEndEditListener([this](const std::string& v) { journal_.add("name " + v); });
    }
    bool click(float x, float y, UiPointer::PointerId id = 1) {
        const bool taken = ui.down(*scene_, id, x, y);
        ui.up(*scene_, id, x, y);
        return taken;
    }

    UiPointer ui;
    Scene* scene_ = nullptr;
    Button *play = nullptr, *quit = nullptr, *underLocked = nullptr, *locked = nullptr;
    Slider* volume = nullptr;
    Toggle* music = nullptr;
    InputField* name = nullptr;
};

TEST_F(Pointer, AButtonPressesOnlyWhenReleasedOverTheButtonItWentDownOn) {
    struct Case {
        const char* what;
        float downX, downY, upX, upY;
        std::vector<std::string> pressed;
    };
    const std::vector<Case> cases = {
        {"click on the label over the button", 200, 150, 200, 150, {"Play"}},
        {"slide within the button", 110, 110, 290, 190, {"Play"}},
        {"down on it, up outside", 200, 150, 700, 900, {}},
        {"down outside, up on it", 700, 900, 200, 150, {}},
        {"down on one button, up on another", 200, 150, 200, 350, {}},
        {"the far edge is outside", 300, 200, 300, 200, {}},
        {"not interactable: nothing, not even below", 200, 550, 200, 550, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui.down(*scene_, 1, c.downX, c.downY);
        ui.up(*scene_, 1, c.upX, c.upY);
        EXPECT_EQ(journal_.take(), c.pressed);
        EXPECT_EQ(ui.pointersDown(), 0u);
    }
}

TEST_F(Pointer, APressedButtonLooksHeldOnlyWhileThePointerIsOverIt) {
    ui.down(*scene_, 1, 200, 150);
    EXPECT_TRUE(play->held());
    ui.move(*scene_, 1, 700, 900);
    EXPECT_FALSE(play->held());
    ui.move(*scene_, 1, 210, 160);
    EXPECT_TRUE(play->held());
    EXPECT_FALSE(quit->held());
    ui.up(*scene_, 1, 210, 160);
    EXPECT_FALSE(play->held());
    EXPECT_EQ(journal_.take(), std::vector<std::string>{"Play"});

    ui.down(*scene_, 1, 200, 550);
    EXPECT_FALSE(locked->held()) << "a disabled button shows no press";
    EXPECT_FALSE(underLocked->held());
    ui.up(*scene_, 1, 200, 550);

    ui.move(*scene_, UiPointer::kMouse, 200, 350);
    EXPECT_TRUE(quit->hovered());
    ui.move(*scene_, UiPointer::kMouse, 200, 550);
    EXPECT_FALSE(quit->hovered());
    EXPECT_FALSE(locked->hovered());
    ui.move(*scene_, UiPointer::kMouse, 200, 350);
    ui.hoverEnd(*scene_);
    EXPECT_FALSE(quit->hovered());

    // Closed while held and released: no press, and not held when shown again.
    ui.down(*scene_, 1, 200, 150);
    play->gameObject().setActive(false);
    ui.up(*scene_, 1, 205, 155);
    play->gameObject().setActive(true);
    EXPECT_FALSE(play->held());
    EXPECT_TRUE(journal_.take().empty());
}

TEST_F(Pointer, OnlyPointersOnInteractiveWidgetsAreTheUis) {
    EXPECT_TRUE(ui.down(*scene_, 1, 200, 150));
    EXPECT_TRUE(ui.move(*scene_, 1, 900, 900)) << "captured by the button it went down on";
    EXPECT_TRUE(ui.up(*scene_, 1, 900, 900));
    EXPECT_FALSE(ui.down(*scene_, 2, 1500, 900)) << "background image and empty canvas";
    EXPECT_FALSE(ui.move(*scene_, 2, 200, 150));
    EXPECT_FALSE(ui.up(*scene_, 2, 200, 150));
    EXPECT_TRUE(journal_.take().empty());
    EXPECT_TRUE(click(200, 550)) << "a disabled button still covers the screen under it";
    EXPECT_TRUE(click(520, 320));
    EXPECT_TRUE(click(600, 120));
    EXPECT_TRUE(click(600, 520));
}

TEST_F(Pointer, TheTopmostActiveWidgetTakesThePointer) {
    // A later sibling covering Play.
    Button& cover = ui::button(*scene_->find("Canvas"), "Cover", {150, 120, 100, 50}, "");
    cover.addListener([this] { journal_.add("Cover"); });
    click(200, 140);
    click(110, 110);
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"Cover", "Play"}));

    // Hidden: the button below it gets the click.
    cover.gameObject().setActive(false);
    click(200, 140);
    EXPECT_EQ(journal_.take(), std::vector<std::string>{"Play"});

    // A canvas of higher sort order built before the main one, with a panel
    // that blocks pointers and a button of its own.
    GameObject& popup = ui::canvas(*scene_, "Popup");
    popup.getComponent<Canvas>()->sortOrder = 10;
    ui::panel(popup, "Backing", {0, 0, 1000, 1080}, {0, 0, 0, 0.7f});
    ui::button(popup, "Ok", {600, 600, 200, 100}, "OK").addListener([this] { journal_.add("Ok"); });
    click(200, 140);
    click(700, 650);
    click(1500, 300);  // beside the panel: nothing there
    EXPECT_EQ(journal_.take(), std::vector<std::string>{"Ok"});
    EXPECT_TRUE(click(200, 140)) << "the panel takes the pointer";

    popup.setActive(false);
    click(200, 140);
    EXPECT_EQ(journal_.take(), std::vector<std::string>{"Play"});
}

TEST_F(Pointer, ASliderFollowsTheDragAndNotifiesOnEachNewValue) {
    ui.down(*scene_, 1, 500 + 40 * 2, 120);      // 2
    ui.move(*scene_, 1, 500 + 40 * 2 + 5, 300);  // still 2, off the slider vertically
    ui.move(*scene_, 1, 500 + 40 * 7, 300);      // 7
    ui.move(*scene_, 1, 5000, 300);              // past the end
    EXPECT_FLOAT_EQ(volume->value(), 10.0f);
    ui.up(*scene_, 1, 500 + 40 * 9, 300);
    EXPECT_FLOAT_EQ(volume->value(), 9.0f);
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"volume 2", "volume 7", "volume 10", "volume 9"}));

    volume->interactable = false;
    click(500, 120);
    EXPECT_FLOAT_EQ(volume->value(), 9.0f);
}

TEST_F(Pointer, AToggleFlipsOnAClickOnly) {
    click(550, 325);
    click(550, 325);
    ui.down(*scene_, 1, 550, 325);
    ui.up(*scene_, 1, 550, 800);
    EXPECT_FALSE(music->isOn());
    music->interactable = false;
    click(550, 325);
    EXPECT_FALSE(music->isOn());
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"music on", "music off"}));
}

TEST_F(Pointer, AFieldTakesFocusOnClickTypedTextAndEndsOnEnterOrAClickElsewhere) {
    EXPECT_FALSE(ui.typeText(*scene_, "a")) << "nothing focused: the keys are the game's";
    click(600, 520);
    EXPECT_TRUE(name->isFocused());
    EXPECT_EQ(UiPointer::focusedField(*scene_), name);
    EXPECT_TRUE(ui.typeText(*scene_, "Zoë"));
    EXPECT_TRUE(ui.typeText(*scene_, "Ωmega"));  // the limit of 4 code points cuts it
    EXPECT_EQ(name->text(), "ZoëΩ");
    EXPECT_TRUE(ui.backspace(*scene_));
    EXPECT_TRUE(ui.backspace(*scene_));
    EXPECT_EQ(name->text(), "Zo");
    EXPECT_TRUE(ui.enter(*scene_));
    EXPECT_FALSE(name->isFocused());
    EXPECT_FALSE(ui.enter(*scene_));

    click(600, 520);
    ui.typeText(*scene_, "x");
    click(1500, 900);  // elsewhere
    EXPECT_FALSE(name->isFocused());
    EXPECT_FALSE(ui.backspace(*scene_));

    click(600, 520);
    name->gameObject().setActive(false);  // its panel closes mid-edit
    EXPECT_FALSE(ui.typeText(*scene_, "y"));
    click(1500, 900);
    name->gameObject().setActive(true);
    EXPECT_FALSE(name->isFocused());
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"name Zo", "name Zox", "name Zox"}));
}

TEST_F(Pointer, FingersWorkIndependently) {
    ui.down(*scene_, 10, 200, 150);  // finger A on Play
    ui.down(*scene_, 11, 200, 350);  // finger B on Quit
    ui.down(*scene_, 12, 500, 120);  // finger C on the slider
    EXPECT_TRUE(play->held());
    EXPECT_TRUE(quit->held());
    ui.move(*scene_, 12, 900, 120);
    ui.up(*scene_, 11, 200, 350);
    EXPECT_TRUE(play->held()) << "A still holds Play";
    ui.up(*scene_, 10, 900, 900);  // A slides off before lifting
    ui.up(*scene_, 12, 900, 120);
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"volume 0", "volume 10", "Quit"}));

    // Two fingers on the same button: it stays held until both lift.
    ui.down(*scene_, 1, 150, 150);
    ui.down(*scene_, 2, 250, 150);
    ui.up(*scene_, 1, 150, 150);
    EXPECT_TRUE(play->held());
    ui.cancel(*scene_, 2);
    EXPECT_FALSE(play->held());
    EXPECT_EQ(journal_.take(), std::vector<std::string>{"Play"});
}

TEST_F(Pointer, APointerHeldAcrossASceneChangeClicksNothingInTheNewScene) {
    ui.down(*scene_, 1, 200, 150);
    Scene& next = loadNow("Next", [this](Scene& s) {
        GameObject& c = ui::canvas(s);
        ui::button(c, "Play", {100, 100, 200, 100}, "Play").addListener([this] { journal_.add("new Play"); });
    });
    EXPECT_TRUE(ui.up(next, 1, 200, 150));
    EXPECT_TRUE(journal_.take().empty());
    scene_ = &next;
    click(200, 150);
    EXPECT_EQ(journal_.take(), std::vector<std::string>{"new Play"});
}

TEST_F(Pointer, AMovedOrScaledButtonIsHitWhereItIsDrawn) {
    // Play is at (100,100) 200x100, its centre (200,150).
    play->presentation.scale = 0.5f;  // now (150,125) 100x50
    EXPECT_FALSE(click(110, 110));
    EXPECT_TRUE(click(160, 130));
    play->presentation = {};
    play->presentation.offsetY = 1000;  // slid off below the canvas
    EXPECT_FALSE(click(200, 150));
    play->presentation.offsetY = 0;
    play->presentation.offsetX = 150;  // (250,100): over Quit's column no more, half on empty canvas
    EXPECT_TRUE(click(400, 150));
    // A volume slider scaled to half its width about its centre (700): its
    // left end is at 600 now.
    volume->presentation.scale = 0.5f;
    click(600, 125);
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"Play", "Play", "volume 0"}));
}

}  // namespace
}  // namespace ot
