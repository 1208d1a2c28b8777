/*
 * Builds widgets for a scene: a helper creates a game object, adds one widget component, fills in
 * its fields and returns a reference for further setup. canvas comes first and returns the object
 * itself, because the other helpers need a GameObject to hang their child on. panel and button are
 * put together from image and text instead of repeating their steps.
 */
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

// The string to show is not a parameter: the caller sets it on the returned widget with setText,
// as button does for its label.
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

// A rounded panel that catches pointers (a popup's backing): widgets below
// it get no clicks while it is shown.
inline Image& panel(GameObject& parent, const std::string& name, Rect rect, Color color, float cornerRadius = 24.0f) {
    Image& i = image(parent, name, rect, color);
    i.cornerRadius = cornerRadius;
    i.blocksPointer = true;
    return i;
}

// A button with its label as a child Text named "Text" filling the button.
inline Button& button(GameObject& parent, const std::string& name, Rect rect, const std::string& label,
                      float fontSize = 48.0f, Color color = {0.15f, 0.55f, 0.95f, 1.0f},
                      Color labelColor = Color::white()) {
    GameObject& o = parent.createChild(name);
    Button& b = o.addComponent<Button>();
    b.rect = rect;
    b.color = color;
    // The label's rectangle starts at 0, 0 and takes only the button's size: a button at 100, 200
    // that is 300 wide and 80 high gets the label rectangle 0, 0, 300, 80.
    text(o, "Text", {0, 0, rect.width, rect.height}, fontSize, labelColor).setText(label);
    return b;
}

inline Slider& slider(GameObject& parent, const std::string& name, Rect rect, float minValue, float maxValue,
                      float value, bool wholeNumbers = false) {
    GameObject& o = parent.createChild(name);
    Slider& s = o.addComponent<Slider>();
    s.rect = rect;
    s.minValue = minValue;
    s.maxValue = maxValue;
    s.wholeNumbers = wholeNumbers;
    // Set after the limits and the whole-number flag, so the value is not applied to a slider that
    // still has its default range.
    s.setValueWithoutNotify(value);
    return s;
}

inline Toggle& toggle(GameObject& parent, const std::string& name, Rect rect, bool isOn) {
    GameObject& o = parent.createChild(name);
    Toggle& t = o.addComponent<Toggle>();
    t.rect = rect;
    t.setIsOnWithoutNotify(isOn);
    return t;
}

// Only the placeholder is filled in; a caller that wants text already entered sets it on the
// returned field.
inline InputField& inputField(GameObject& parent, const std::string& name, Rect rect, const std::string& placeholder,
                              int characterLimit = 0, float fontSize = 44.0f) {
    GameObject& o = parent.createChild(name);
    InputField& f = o.addComponent<InputField>();
    f.rect = rect;
    f.placeholder = placeholder;
    f.characterLimit = characterLimit;
    f.fontSize = fontSize;
    return f;
}

}  // namespace ot::ui
