#pragma once
// UI widgets: components on GameObjects laid out on the 1920x1080 reference
// canvas. A widget's rectangle is in reference-canvas pixels relative to its
// parent widget's top-left corner (y grows downwards); the renderer scales
// the canvas to the window. Panels are widgets shown and hidden through
// their object's active flag. Headless, the widget tree is the truth that
// tests and the console read.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace ot {

class Scene;

struct Rect {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    [[nodiscard]] bool contains(float px, float py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// Where the reference canvas sits in a drawable of `width` x `height`
// pixels: scaled uniformly to fit and centred, so a wider or taller window
// shows the whole canvas with margins on the long side. Widgets anchored to
// an edge move out into those margins (see Anchor).
struct CanvasMapping {
    float scale = 1.0f;    // window pixels per canvas pixel
    float offsetX = 0.0f;  // window pixels left of the canvas
    float offsetY = 0.0f;  // window pixels above the canvas

    // The margins in canvas pixels, on each side.
    [[nodiscard]] float marginX() const { return offsetX / scale; }
    [[nodiscard]] float marginY() const { return offsetY / scale; }

    [[nodiscard]] static CanvasMapping fit(int width, int height);
    // Window pixels to canvas pixels and back.
    [[nodiscard]] float toCanvasX(float px) const { return (px - offsetX) / scale; }
    [[nodiscard]] float toCanvasY(float py) const { return (py - offsetY) / scale; }
    [[nodiscard]] Rect toWindow(const Rect& canvas) const {
        return {offsetX + canvas.x * scale, offsetY + canvas.y * scale, canvas.width * scale,
                canvas.height * scale};
    }
};

enum class TextAlign { Left, Center, Right };

// How a widget is shown on top of its layout, written by animations (see
// Animator) and applied by the renderer and the pointer hit test to the
// widget and everything below it. The defaults change nothing.
struct Presentation {
    float offsetX = 0.0f;  // reference-canvas pixels, added after scaling
    float offsetY = 0.0f;
    float scale = 1.0f;  // about the centre of the widget's canvasRect; <= 0 hides it
    float alpha = 1.0f;  // multiplies the alpha of every colour drawn

    [[nodiscard]] bool neutral() const {
        return offsetX == 0.0f && offsetY == 0.0f && scale == 1.0f && alpha == 1.0f;
    }
};

// What a widget holds on to when the window is wider or taller than the
// reference canvas: 0 the left (top) edge of the window, 1 the right
// (bottom) edge, 0.5 the middle, where the canvas stays centred (the
// default). The widget keeps its distance to that point, and its children
// move with it. A stretched widget instead grows over the margins on every
// side (a backdrop that must cover the whole window); its children stay
// where the layout puts them.
struct Anchor {
    float x = 0.5f;
    float y = 0.5f;
    bool stretch = false;

    static constexpr Anchor topLeft() { return {0.0f, 0.0f, false}; }
    static constexpr Anchor top() { return {0.5f, 0.0f, false}; }
    static constexpr Anchor topRight() { return {1.0f, 0.0f, false}; }
    static constexpr Anchor bottomLeft() { return {0.0f, 1.0f, false}; }
    static constexpr Anchor bottom() { return {0.5f, 1.0f, false}; }
    static constexpr Anchor bottomRight() { return {1.0f, 1.0f, false}; }
    static constexpr Anchor fill() { return {0.5f, 0.5f, true}; }
};

class Widget : public Component {
public:
    [[nodiscard]] bool isPassive() const override { return true; }
    static constexpr float kCanvasWidth = 1920.0f;
    static constexpr float kCanvasHeight = 1080.0f;

    Widget();
    Rect rect;  // relative to the parent widget
    Anchor anchor;

    // Animated display on top of the layout; inherited by child widgets.
    Presentation presentation;

    // The rectangle on the reference canvas (parents' offsets added): the
    // layout, without any presentation.
    [[nodiscard]] Rect canvasRect() const;
    // Where the widget is drawn and hit on the reference canvas: canvasRect
    // with this widget's presentation and then each parent widget's applied
    // (each scaling about the centre of its own canvasRect). A scale <= 0
    // anywhere gives an empty rectangle at that centre.
    [[nodiscard]] Rect displayedRect() const;
    // The drawn scale of the widget (its own times its parents' scales) and
    // its alpha multiplier (likewise), clamped at 0.
    [[nodiscard]] float displayedScale() const;
    [[nodiscard]] float displayedAlpha() const;
    // Unique for the life of the process: pointer logic remembers widgets
    // by it, so a widget freed with its scene is never mistaken for a new
    // one at the same address.
    [[nodiscard]] std::uint64_t serial() const { return serial_; }

private:
    std::uint64_t serial_;
};

// A rectangle of colour, optionally showing a named image. The renderer
// draws a few names procedurally (case ignored, any "Folder/" prefix
// dropped): "spinner" (a ring arc turned by the object's z rotation),
// "circle", "ring", "retry" (a circular arrow), "home" (a house), "pause",
// "arrowLeft", "arrowRight", "arrowUp", "arrowDown", "star" (five points,
// one up); any other name shows just the colour.
class Image : public Widget {
public:
    Color color = Color::white();
    std::string sprite;
    float cornerRadius = 0.0f;  // reference-canvas pixels; rounded panels
    // True: the image catches pointers (a modal panel), so widgets below it
    // get no clicks. False (default): pointers pass through to what is below.
    bool blocksPointer = false;
};

class Text : public Widget {
public:
    [[nodiscard]] const std::string& text() const { return text_; }
    void setText(std::string t) { text_ = std::move(t); }
    Color color = Color::white();
    float fontSize = 48.0f;  // reference-canvas pixels
    TextAlign align = TextAlign::Center;

private:
    std::string text_;
};

// A widget the player works: a button, a slider, a toggle or a text field.
// The pointer logic (UiPointer) hands it the pointers that go down on it,
// and the keyboard's navigation (UiNavigation) its press.
class Control : public Widget {
public:
    // When false the control shows disabled and ignores pointers and presses.
    bool interactable = true;

    // A pointer went down on the interactable control, moved while held
    // after that, or came up (`over`: still over the control); `canvasX`
    // is where, on the reference canvas.
    virtual void pointerDown(float /*canvasX*/) {}
    virtual void pointerDrag(float /*canvasX*/) {}
    virtual void pointerUp(float /*canvasX*/, bool /*over*/) {}

    // False for a control the keyboard's focus passes by.
    [[nodiscard]] virtual bool navigable() const { return true; }
    // The keyboard's press on the focused control.
    virtual void navigationPress() {}
};

// A clickable rectangle; its label is a child Text. The pointer logic
// presses it when a pointer goes down and comes up on it.
class Button : public Control {
public:
    Color color{0.15f, 0.55f, 0.95f, 1.0f};
    float cornerRadius = 14.0f;  // reference-canvas pixels

    // Look state, written by the pointer logic: held while a pointer that
    // went down on the button is over it; hovered while the mouse is over
    // it with no button down.
    [[nodiscard]] bool held() const { return held_; }
    [[nodiscard]] bool hovered() const { return hovered_; }
    void setLookState(bool held, bool hovered) {
        held_ = held;
        hovered_ = hovered;
    }

    void addListener(std::function<void()> onPress) { listeners_.push_back(std::move(onPress)); }
    // Presses the button as a click or tap would: every listener runs, in the
    // order added, when the button is interactable and its object active.
    // Returns false when the press was ignored.
    bool press();

    void pointerUp(float /*canvasX*/, bool over) override {
        if (over) press();
    }
    void navigationPress() override { press(); }

private:
    std::vector<std::function<void()>> listeners_;
    bool held_ = false;
    bool hovered_ = false;
};

// A horizontal slider: the value runs from minValue at the left edge to
// maxValue at the right edge of its rectangle, and follows a pointer held
// on it. The keyboard's focus passes it by.
class Slider : public Control {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;  // values are rounded to whole numbers
    Color trackColor{0.22f, 0.25f, 0.32f, 1.0f};
    Color fillColor{0.15f, 0.55f, 0.95f, 1.0f};
    Color knobColor = Color::white();

    [[nodiscard]] float value() const { return value_; }
    // Clamps `v` into [minValue, maxValue] (rounded when wholeNumbers) and,
    // when that changes the value, runs every value-changed listener with
    // the new value, in the order added.
    void setValue(float v);
    // The same without listeners (initial values read from preferences).
    void setValueWithoutNotify(float v);
    // Where the value sits between minValue (0) and maxValue (1).
    [[nodiscard]] float normalizedValue() const;
    // Sets the value from a pointer at canvas x `px` over the slider.
    void setValueFromCanvasX(float px);
    void addListener(std::function<void(float)> onValueChanged) {
        listeners_.push_back(std::move(onValueChanged));
    }

    void pointerDown(float canvasX) override { setValueFromCanvasX(canvasX); }
    void pointerDrag(float canvasX) override { setValueFromCanvasX(canvasX); }
    void pointerUp(float canvasX, bool /*over*/) override { setValueFromCanvasX(canvasX); }
    [[nodiscard]] bool navigable() const override { return false; }

private:
    [[nodiscard]] float constrained(float v) const;
    float value_ = 0.0f;
    std::vector<std::function<void(float)>> listeners_;
};

// An on/off switch that flips when clicked.
class Toggle : public Control {
public:
    Color onColor{0.2f, 0.75f, 0.4f, 1.0f};
    Color offColor{0.35f, 0.37f, 0.42f, 1.0f};
    Color knobColor = Color::white();

    [[nodiscard]] bool isOn() const { return isOn_; }
    // Sets the state; when it changes, every value-changed listener runs
    // with the new state, in the order added.
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on) { isOn_ = on; }
    void addListener(std::function<void(bool)> onValueChanged) {
        listeners_.push_back(std::move(onValueChanged));
    }

    void pointerUp(float /*canvasX*/, bool over) override {
        if (over && interactable) setIsOn(!isOn_);
    }
    void navigationPress() override { setIsOn(!isOn_); }

private:
    bool isOn_ = false;
    std::vector<std::function<void(bool)>> listeners_;
};

// A one-line text box. Text is UTF-8; characterLimit counts code points
// (0: no limit). It takes typed text only while focused (the pointer logic
// focuses it on a click and ends the edit on a click elsewhere).
class InputField : public Control {
public:
    std::string placeholder;  // shown greyed while the text is empty
    int characterLimit = 0;
    float fontSize = 44.0f;                  // reference-canvas pixels
    Color color{0.12f, 0.14f, 0.19f, 1.0f};  // the box
    Color textColor = Color::white();
    Color placeholderColor{0.55f, 0.58f, 0.64f, 1.0f};

    [[nodiscard]] const std::string& text() const { return text_; }
    // Replaces the text (cut to characterLimit at a code point boundary);
    // value-changed listeners run when that changes it.
    void setText(std::string_view t);
    void setTextWithoutNotify(std::string_view t);

    [[nodiscard]] bool isFocused() const { return focused_; }
    // Starts editing (no listener runs). Ignored when not interactable.
    void focus();
    // Stops editing; end-edit listeners run with the text when the field
    // was focused. Enter and a click elsewhere end the edit.
    void endEdit();
    // Typing while focused: appends the UTF-8 `typed`, keeping only the
    // code points that fit under characterLimit (invalid bytes are
    // dropped). Returns false when not focused.
    bool type(std::string_view typed);
    // Removes the last code point while focused; false when not focused.
    bool backspace();

    void addListener(std::function<void(const std::string&)> onValueChanged) {
        valueListeners_.push_back(std::move(onValueChanged));
    }
    void addEndEditListener(std::function<void(const std::string&)> onEndEdit) {
        endEditListeners_.push_back(std::move(onEndEdit));
    }
    // Enter while editing: the edit ends, then every submit listener runs
    // with the text (a form confirmed from its field). False when not
    // focused.
    bool submit();
    void addSubmitListener(std::function<void(const std::string&)> onSubmit) {
        submitListeners_.push_back(std::move(onSubmit));
    }

    void pointerDown(float /*canvasX*/) override { focus(); }
    void navigationPress() override { focus(); }

private:
    void notifyChanged();
    std::string text_;
    bool focused_ = false;
    std::vector<std::function<void(const std::string&)>> valueListeners_;
    std::vector<std::function<void(const std::string&)>> endEditListeners_;
    std::vector<std::function<void(const std::string&)>> submitListeners_;
};

// Marks the root of a widget tree drawn over the scene.
class Canvas : public Widget {
public:
    Canvas() { rect = {0, 0, kCanvasWidth, kCanvasHeight}; }
    int sortOrder = 0;  // higher is drawn later, on top
};

// Gives the scene's canvases the margins of `mapping` (canvas pixels the
// window shows beyond the reference canvas on each side, which anchored
// widgets move into): the renderer and the pointer input call it with the
// window's shape. Until then, and headless, there are none.
void fitCanvases(Scene& scene, const CanvasMapping& mapping);

// Every widget of the scene in drawing order, bottom first: the canvases
// of active root trees by sortOrder (ties in tree order), each one's tree
// depth-first with parents before their children and siblings in order.
// Inactive objects (and their subtrees) and disabled widget components are
// left out. Widgets outside any canvas are not drawn.
[[nodiscard]] std::vector<Widget*> widgetsInDrawOrder(const Scene& scene);

}  // namespace ot
