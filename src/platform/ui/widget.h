#pragma once
// UI widgets: components on GameObjects laid out on the 1920x1080 reference
// canvas. A widget's rectangle is in reference-canvas pixels relative to its
// parent widget's top-left corner (y grows downwards); the renderer scales
// the canvas to the window. Panels are widgets shown and hidden through
// their object's active flag. Headless, the widget tree is the truth that
// tests and the console read.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace ot {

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
// shows the whole canvas with margins on the long side.
struct CanvasMapping {
    float scale = 1.0f;    // window pixels per canvas pixel
    float offsetX = 0.0f;  // window pixels left of the canvas
    float offsetY = 0.0f;  // window pixels above the canvas

    [[nodiscard]] static CanvasMapping fit(int width, int height);
    // Window pixels to canvas pixels and back.
    [[nodiscard]] float toCanvasX(float px) const { return (px - offsetX) / scale; }
    [[nodiscard]] float toCanvasY(float py) const { return (py - offsetY) / scale; }
    [[nodiscard]] Rect toWindow(const Rect& canvas) const {
        return {offsetX + canvas.x * scale, offsetY + canvas.y * scale, canvas.width * scale, canvas.height * scale};
    }
};

enum class TextAlign { Left, Center, Right };

class Widget : public Component {
public:
    [[nodiscard]] bool isPassive() const override { return true; }
    static constexpr float kCanvasWidth = 1920.0f;
    static constexpr float kCanvasHeight = 1080.0f;

    Rect rect;  // relative to the parent widget

    // The rectangle on the reference canvas (parents' offsets added).
    [[nodiscard]] Rect canvasRect() const;
};

// A rectangle of colour, optionally showing a named image ("Images/Spinner").
class Image : public Widget {
public:
    Color color = Color::white();
    std::string sprite;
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

class Button : public Widget {
public:
    // When false the button shows disabled and ignores presses.
    bool interactable = true;
    Color color{0.15f, 0.55f, 0.95f, 1.0f};

    void addListener(std::function<void()> onPress) { listeners_.push_back(std::move(onPress)); }
    // Presses the button as a click or tap would: every listener runs, in the
    // order added, when the button is interactable and its object active.
    // Returns false when the press was ignored.
    bool press();

private:
    std::vector<std::function<void()>> listeners_;
};

// Marks the root of a widget tree drawn over the scene.
class Canvas : public Widget {
public:
    Canvas() { rect = {0, 0, kCanvasWidth, kCanvasHeight}; }
    int sortOrder = 0;
};

}  // namespace ot
