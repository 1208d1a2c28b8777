// Widget values: sliders clamp and round, toggles and input fields notify
// only on change, input fields count code points, and the drawing order of
// a scene's widgets.

#include "platform/ui/widget.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/engine_test_support.h"
#include "scenes/ui_builder.h"

namespace ot {
namespace {

using test::EngineTest;

class Widgets : public EngineTest {
protected:
    Scene& scene() {
        if (!scene_) scene_ = &loadNow("UI", [](Scene& s) { ui::canvas(s); });
        return *scene_;
    }
    GameObject& canvas() { return *scene().find("Canvas"); }
    Scene* scene_ = nullptr;
};

TEST_F(Widgets, SliderClampsRoundsAndNotifiesOnlyOnChange) {
    struct Case {
        float min, max;
        bool whole;
        float start, set;
        float expected;
        int notifications;
    };
    const Case cases[] = {
        {0, 1, false, 0.5f, 0.25f, 0.25f, 1},    {0, 1, false, 0.5f, 7.0f, 1.0f, 1},  // clamped to the top
        {0, 1, false, 0.0f, -3.0f, 0.0f, 0},      // clamped onto the same value: silent
        {0, 1, false, 0.5f, 0.5f, 0.5f, 0},       // same value: silent
        {0, 10, true, 3.0f, 6.4f, 6.0f, 1},       // rounded
        {0, 10, true, 3.0f, 3.4f, 3.0f, 0},       // rounds back onto the value: silent
        {5, -5, false, 0.0f, -9.0f, -5.0f, 1},    // reversed bounds still clamp
        {0, 1, false, 0.5f, NAN, 0.0f, 1},        // nonsense goes to the minimum
        {0.2f, 0.8f, true, 0.3f, 0.7f, 1.0f, 1},  // no whole number inside: just rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " set " << c.set);
        Slider& s = ui::slider(canvas(), "Slider", {0, 0, 100, 20}, c.min, c.max, c.start, c.whole);
        std::vector<float> seen;
        s.addListener([&](float v) { seen.push_back(v); });
        s.setValue(c.set);
        EXPECT_FLOAT_EQ(s.value(), c.expected);
        ASSERT_EQ(static_cast<int>(seen.size()), c.notifications);
        if (!seen.empty()) {
            EXPECT_FLOAT_EQ(seen[0], c.expected);
        }
    }
}

TEST_F(Widgets, SliderValueFollowsTheCanvasXAcrossItsRect) {
    GameObject& panel = canvas().createChild("Panel");
    panel.addComponent<Widget>().rect = {100, 0, 500, 100};
    Slider& s = ui::slider(panel, "Volume", {100, 10, 400, 40}, 0, 100, 0);
    s.setValueFromCanvasX(200 + 100);  // a quarter of the way in
    EXPECT_FLOAT_EQ(s.value(), 25.0f);
    EXPECT_FLOAT_EQ(s.normalizedValue(), 0.25f);
    s.setValueFromCanvasX(0);
    EXPECT_FLOAT_EQ(s.value(), 0.0f);
    s.setValueFromCanvasX(5000);
    EXPECT_FLOAT_EQ(s.value(), 100.0f);
}

TEST_F(Widgets, ToggleNotifiesOnChangeAndAFailingListenerIsLogged) {
    Toggle& t = ui::toggle(canvas(), "Music", {0, 0, 100, 50}, true);
    std::vector<bool> seen;
    t.addListener([](bool) { throw std::runtime_error("listener broke"); });
    t.addListener([&](bool on) { seen.push_back(on); });
    t.setIsOn(true);
    t.setIsOn(false);
    t.setIsOn(false);
    t.setIsOnWithoutNotify(true);
    EXPECT_TRUE(t.isOn());
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_TRUE(warned("onValueChanged failed: listener broke"));
}

TEST_F(Widgets, InputFieldCountsCodePointsAgainstItsLimit) {
    InputField& f = ui::inputField(canvas(), "Name", {0, 0, 400, 80}, "Your name", 5);
    std::vector<std::string> changes, ends;
    f.addListener([&](const std::string& v) { changes.push_back(v); });
    f.addEndEditListener([&](const std::string& v) { ends.push_back(v); });

    EXPECT_FALSE(f.type("x")) << "not focused";
    f.focus();
    EXPECT_TRUE(f.type("Жук"));  // 3 code points, 6 bytes
    EXPECT_TRUE(f.type("αβγ"));  // only two more fit
    EXPECT_EQ(f.text(), "Жукαβ");
    EXPECT_TRUE(f.type("!"));  // full: consumed, nothing added
    EXPECT_TRUE(f.backspace());
    EXPECT_EQ(f.text(), "Жукα");
    EXPECT_TRUE(
        f.type("\xff"
               "e"));  // a stray byte is dropped
    EXPECT_EQ(f.text(), "Жукαe");
    f.endEdit();
    f.endEdit();  // not focused any more: no second end-edit
    EXPECT_FALSE(f.isFocused());
    EXPECT_EQ(changes, (std::vector<std::string>{"Жук", "Жукαβ", "Жукα", "Жукαe"}));
    EXPECT_EQ(ends, std::vector<std::string>{"Жукαe"});

    f.setText("Ελλάδα");  // cut at the limit
    EXPECT_EQ(f.text(), "Ελλάδ");
    f.setText("Ελλάδ");  // unchanged: silent
    EXPECT_EQ(changes.size(), 5u);

    f.interactable = false;
    f.focus();
    EXPECT_FALSE(f.isFocused());
}

TEST_F(Widgets, DrawOrderFollowsSortOrderThenTheTreeAndSkipsWhatIsHidden) {
    Scene& s = scene();
    GameObject& top = ui::canvas(s, "Top");
    top.getComponent<Canvas>()->sortOrder = 5;
    ui::image(top, "Overlay", {0, 0, 10, 10}, Color::white());
    GameObject& base = canvas();
    ui::image(base, "Back", {0, 0, 10, 10}, Color::white());
    ui::button(base, "Play", {0, 0, 10, 10}, "Play");
    Image& hidden = ui::image(base, "Hidden", {0, 0, 10, 10}, Color::white());
    hidden.gameObject().setActive(false);
    ui::image(hidden.gameObject(), "UnderHidden", {0, 0, 10, 10}, Color::white());
    Image& off = ui::image(base, "Off", {0, 0, 10, 10}, Color::white());
    off.setEnabled(false);
    ui::image(base, "After", {0, 0, 10, 10}, Color::white());
    s.createObject("Loose").addComponent<Image>();  // under no canvas

    std::vector<std::string> names;
    for (Widget* w : widgetsInDrawOrder(s)) names.push_back(w->gameObject().name);
    EXPECT_EQ(names, (std::vector<std::string>{"Canvas", "Back", "Play", "Text", "After", "Top", "Overlay"}));
}

TEST_F(Widgets, PresentationMovesScalesAndFadesAWidgetAndEverythingBelowIt) {
    GameObject& popup = canvas().createChild("Popup");
    Widget& panel = popup.addComponent<Widget>();
    panel.rect = {100, 100, 400, 200};  // centre (300, 200)
    Image& icon = ui::image(popup, "Icon", {0, 0, 100, 50}, Color::white());
    EXPECT_EQ(icon.displayedRect().x, icon.canvasRect().x) << "neutral by default";

    struct Case {
        Presentation popup, icon;
        Rect expected;
        float scale, alpha;
    };
    const Case cases[] = {
        {{}, {}, {100, 100, 100, 50}, 1, 1},
        {{10, -5, 1, 0.5f}, {}, {110, 95, 100, 50}, 1, 0.5f},
        {{0, 0, 0.5f, 1}, {}, {200, 150, 50, 25}, 0.5f, 1},  // about the popup's centre
        {{10, 0, 0.5f, 0.5f},
         {0, 0, 2, 0.5f},
         {185, 137.5f, 100, 50},
         1,
         0.25f},  // the icon's own centre first
        {{}, {0, 20, 1, 1}, {100, 120, 100, 50}, 1, 1},
        {{0, 0, 0, 1}, {}, {300, 200, 0, 0}, 0, 1},      // collapsed into the centre
        {{0, 0, 1, -1}, {}, {100, 100, 100, 50}, 1, 0},  // alpha clamps at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.expected.x << "," << c.expected.y);
        panel.presentation = c.popup;
        icon.presentation = c.icon;
        const Rect r = icon.displayedRect();
        EXPECT_FLOAT_EQ(r.x, c.expected.x);
        EXPECT_FLOAT_EQ(r.y, c.expected.y);
        EXPECT_FLOAT_EQ(r.width, c.expected.width);
        EXPECT_FLOAT_EQ(r.height, c.expected.height);
        EXPECT_FLOAT_EQ(icon.displayedScale(), c.scale);
        EXPECT_FLOAT_EQ(icon.displayedAlpha(), c.alpha);
        EXPECT_FLOAT_EQ(icon.canvasRect().x, 100.0f) << "the layout stays";
    }
}

TEST_F(Widgets, AnchorsHoldWidgetsToTheEdgesOfAWindowOfAnotherShape) {
    // A 21:9 window 2520 wide at scale 1: 300 canvas pixels of margin on
    // each side; a 4:3 one 1440 high at scale 0.75: 180 above and below.
    const CanvasMapping wide = CanvasMapping::fit(2520, 1080);
    const CanvasMapping tall = CanvasMapping::fit(1440, 1080);
    ASSERT_FLOAT_EQ(wide.marginX(), 300.0f);
    ASSERT_FLOAT_EQ(tall.marginY(), 180.0f);

    GameObject& hud = canvas().createChild("HUD");
    hud.addComponent<Widget>().rect = {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight};
    Image& panel = ui::image(hud, "Panel", {40, 30, 200, 100}, Color::white());
    Image& inside = ui::image(panel.gameObject(), "Inside", {10, 10, 50, 50}, Color::white());
    Image& backdrop = ui::image(canvas(), "Backdrop", {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight}, Color::black());
    backdrop.anchor = Anchor::fill();
    Image& card = ui::image(backdrop.gameObject(), "Card", {510, 90, 900, 900}, Color::white());

    struct Case {
        Anchor anchor;
        CanvasMapping mapping;
        float x, y;  // of the panel
    };
    const Case cases[] = {
        {Anchor{}, wide, 40, 30},                 // centred with the canvas
        {Anchor::topLeft(), wide, -260, 30},      // 40 from the window's left edge
        {Anchor::topRight(), wide, 340, 30},      // as far from the right edge as from the canvas's
        {Anchor::bottom(), tall, 40, 210},
        {Anchor::topLeft(), tall, 40, -150},
        {Anchor::topLeft(), CanvasMapping::fit(1920, 1080), 40, 30},  // no margins, no move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        panel.anchor = c.anchor;
        fitCanvases(scene(), c.mapping);
        EXPECT_FLOAT_EQ(panel.canvasRect().x, c.x);
        EXPECT_FLOAT_EQ(panel.canvasRect().y, c.y);
        EXPECT_FLOAT_EQ(inside.canvasRect().x, c.x + 10) << "children move with it";
        EXPECT_FLOAT_EQ(inside.displayedRect().y, c.y + 10);
    }
    // A stretched backdrop covers the whole window; its card stays centred.
    fitCanvases(scene(), wide);
    const Rect cover = backdrop.canvasRect();
    EXPECT_FLOAT_EQ(wide.toWindow(cover).x, 0.0f);
    EXPECT_FLOAT_EQ(wide.toWindow(cover).width, 2520.0f);
    EXPECT_FLOAT_EQ(card.canvasRect().x, 510.0f);
    backdrop.presentation.scale = 0.5f;  // scaling about the stretched centre
    EXPECT_FLOAT_EQ(card.displayedRect().x, 735.0f);
}

}  // namespace
}  // namespace ot
