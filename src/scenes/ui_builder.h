#pragma once
// Small helpers for building widget trees in scene builders.

#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/ui/widget.h"

namespace ot::ui {

// A root object "Canvas" carrying the canvas widget.
inline GameObject& canvas(Scene& scene, const std::string& name = "Canvas") {
    GameObject& o = scene.createObject(name);
    o.addComponent<Canvas>();
    return o;
}

inline Text& text(GameObject& parent, const std::string& name, Rect rect, float fontSize, Color color = Color::white(),
                  TextAlign align = TextAlign::Center) {
    GameObject& o = parent.createChild(name);
    Text& t = o.addComponent<Text>();
    t.rect = rect;
    t.fontSize = fontSize;
    t.color = color;
    t.align = align;
    return t;
}

inline Image& image(GameObject& parent, const std::string& name, Rect rect, Color color, const std::string& sprite = "") {
    GameObject& o = parent.createChild(name);
    Image& i = o.addComponent<Image>();
    i.rect = rect;
    i.color = color;
    i.sprite = sprite;
    return i;
}

}  // namespace ot::ui
