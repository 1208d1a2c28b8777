#pragma once
// The menu's look, shared by its screens and by the race's popups: dark
// translucent cards, yellow titles, green for going on, blue for the rest,
// and small builders for the parts every screen repeats. Sizes are
// reference-canvas pixels (1920 x 1080).

#include <algorithm>
#include <string>

#include "platform/ui/animator.h"
#include "scenes/ui_builder.h"

namespace ot::menu_style {

inline constexpr Color kBackdrop{0.0f, 0.0f, 0.0f, 0.55f};
inline constexpr Color kCard{0.07f, 0.09f, 0.14f, 0.96f};
inline constexpr Color kBar{0.04f, 0.06f, 0.10f, 0.72f};  // the read-out panels at the edges
inline constexpr Color kTitle{1.0f, 0.85f, 0.2f, 1.0f};
inline constexpr Color kCaption{0.72f, 0.76f, 0.84f, 1.0f};
inline constexpr Color kFigure{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color kGo{0.18f, 0.72f, 0.35f, 1.0f};
inline constexpr Color kNeutral{0.2f, 0.4f, 0.85f, 1.0f};
inline constexpr Color kQuiet{0.16f, 0.19f, 0.27f, 1.0f};  // secondary buttons, tabs not chosen
inline constexpr Color kMoney{1.0f, 0.78f, 0.1f, 1.0f};
inline constexpr Color kWarning{1.0f, 0.45f, 0.35f, 1.0f};
inline constexpr Color kLocked{0.85f, 0.2f, 0.2f, 1.0f};

inline constexpr float kCorner = 28.0f;      // buttons
inline constexpr float kCardCorner = 36.0f;  // cards
inline constexpr float kEdge = 40.0f;        // distance of edge panels to the window's edge
inline constexpr float kBackSize = 110.0f;   // the square back button, top left

// A button in the menu's shape: rounded, its label a child "Text".
inline Button& button(GameObject& parent, const std::string& name, Rect rect, float fontSize = 48.0f,
                      Color color = kNeutral) {
    Button& b = ui::button(parent, name, rect, "", fontSize, color);
    b.cornerRadius = kCorner;
    return b;
}

// A button showing one of the renderer's drawn icons ("arrowLeft",
// "home"...) in its middle, with an empty label "Text" beside it for
// screens that write one.
inline Button& iconButton(GameObject& parent, const std::string& name, Rect rect, const std::string& sprite,
                          Color color = kNeutral) {
    Button& b = button(parent, name, rect, 40.0f, color);
    const float size = std::min(rect.height * 0.6f, rect.width * 0.42f);
    ui::image(b.gameObject(), "Icon", {(rect.width - size) / 2, (rect.height - size) / 2, size, size},
              Color::white(), sprite);
    return b;
}

// The way back, top left of a screen: an arrow with the label "Text"
// beside it.
inline Button& backButton(GameObject& parent, const std::string& name,
                          Rect rect = {kEdge, kEdge, 300, kBackSize}) {
    Button& b = button(parent, name, rect, 44, kNeutral);
    b.anchor = Anchor::topLeft();
    const float icon = rect.height * 0.45f;
    ui::image(b.gameObject(), "Icon", {28, (rect.height - icon) / 2, icon, icon}, Color::white(),
              "arrowLeft");
    b.gameObject().findChild("Text")->getComponent<Widget>()->rect = {
        28 + icon + 12, 0, rect.width - (28 + icon + 12) - 20, rect.height};
    return b;
}

// A tab shows whether its page is open: the open tab is the one that is
// not clickable, drawn filled; the others are glass. The label sits on a
// face of its own, so the open tab's label is not dimmed as a disabled
// button's would be.
class TabLook : public Component {
public:
    Button* button = nullptr;
    Image* face = nullptr;
    Text* label = nullptr;

    void onLateUpdate() override {
        if (!button || !face || !label) return;
        constexpr Color kHover{0.22f, 0.26f, 0.36f, 1.0f};
        const bool open = !button->interactable;
        face->color = open ? kNeutral : (button->hovered() || button->held() ? kHover : kQuiet);
        label->color = open ? kFigure : kCaption;
    }
};

// A tab in the shape of a pill, its label the face's "Text"; the page it
// opens makes it not interactable while open (see TabLook).
inline Button& tabButton(GameObject& parent, const std::string& name, Rect rect) {
    GameObject& o = parent.createChild(name);
    Button& b = o.addComponent<Button>();
    b.rect = rect;
    b.color = Color::clear();
    b.cornerRadius = rect.height / 2;
    Image& face = ui::image(o, "Face", {0, 0, rect.width, rect.height}, kQuiet);
    face.cornerRadius = rect.height / 2;
    Text& label = ui::text(face.gameObject(), "Text", {12, 0, rect.width - 24, rect.height}, 40, kCaption);
    auto& look = o.addComponent<TabLook>();
    look.button = &b;
    look.face = &face;
    look.label = &label;
    return b;
}

// A rounded translucent card that does not catch pointers.
inline Image& card(GameObject& parent, const std::string& name, Rect rect, Color color = kCard) {
    Image& i = ui::image(parent, name, rect, color);
    i.cornerRadius = kCardCorner;
    return i;
}

// A full-window panel (a screen): transparent, catching nothing.
inline GameObject& screen(GameObject& parent, const std::string& name) {
    GameObject& o = parent.createChild(name);
    Widget& w = o.addComponent<Widget>();
    w.rect = {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight};
    w.anchor = Anchor::fill();
    return o;
}

// A modal popup: a dimmed backdrop over the whole window that catches
// every pointer, named `name` and carrying the popup Animator ("state" 1
// opens with a scale-in, 2 closes), and a card of `width` x `height` in its
// middle. Returns the card; the backdrop is its parent. Starts switched off.
inline GameObject& popup(GameObject& canvas, const std::string& name, float width, float height) {
    Image& backdrop =
        ui::panel(canvas, name, {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight}, kBackdrop, 0);
    backdrop.anchor = Anchor::fill();
    backdrop.gameObject().setActive(false);
    backdrop.gameObject()
        .addComponent<Animator>()
        .addState("open", Clip::scaleIn())
        .addState("close", Clip::scaleOut())
        .onInteger("state", 1, "open")
        .onInteger("state", 2, "close");
    Image& c =
        ui::panel(backdrop.gameObject(), "Card",
                  {(Widget::kCanvasWidth - width) / 2, (Widget::kCanvasHeight - height) / 2, width, height},
                  kCard, kCardCorner);
    return c.gameObject();
}

}  // namespace ot::menu_style
