#pragma once
// Pointer and keyboard logic for the widget tree, free of any window or
// device: the renderer (or a test) feeds it pointers in reference-canvas
// pixels and typed text, and it drives the widgets.
//
// Pointers are told apart by id, so several fingers and the mouse work at
// once. What a pointer does is decided by the widget it went down on (it
// "captures" the pointer until it comes up):
//   Button      pressed (listeners run) when the pointer comes up over the
//               same button; shows held while the pointer is over it.
//   Slider      the value follows the pointer's x from down to up.
//   Toggle      flips when the pointer comes up over the same toggle.
//   InputField  focused on pointer down; a pointer down anywhere else ends
//               its edit. Typed text, backspace and Enter go to the
//               focused field; Enter ends the edit and submits the field.
// The topmost widget under the pointer takes it (see widgetsInDrawOrder),
// hit where it is drawn (Widget::displayedRect: moved and scaled by its
// presentation and its parents');
// text and plain images are see-through unless an Image blocksPointer.
// Controls that are not interactable still cover what is below them but
// react to nothing. Every listener runs inside the call that caused it.

#include <cstdint>
#include <string_view>
#include <vector>

namespace ot {

class Scene;
class Widget;
class InputField;

class UiPointer {
public:
    using PointerId = std::int64_t;
    static constexpr PointerId kMouse = -1;

    // A pointer goes down at canvas (x, y). True when it landed on a widget
    // that takes pointers (the event is the UI's, not the game's).
    bool down(Scene& scene, PointerId id, float x, float y);
    // A pointer moves. For a pointer that is not down this is a hover
    // (mouse only). True when the pointer is captured by a widget.
    bool move(Scene& scene, PointerId id, float x, float y);
    // A pointer comes up. True when it was captured by a widget.
    bool up(Scene& scene, PointerId id, float x, float y);
    // Forgets a pointer without clicking anything (finger cancelled).
    void cancel(Scene& scene, PointerId id);
    // The mouse left the window: nothing is hovered any more.
    void hoverEnd(Scene& scene);
    // Forgets every pointer (the scene changed).
    void reset();

    // Keyboard for the focused field; each returns false (not consumed)
    // when no active field has focus.
    bool typeText(Scene& scene, std::string_view utf8);
    bool backspace(Scene& scene);
    bool enter(Scene& scene);

    // The focused input field that is active and enabled, or null.
    [[nodiscard]] static InputField* focusedField(const Scene& scene);
    // The topmost widget taking pointers at canvas (x, y), or null.
    [[nodiscard]] static Widget* hitTest(const Scene& scene, float x, float y);
    // Pointers currently down.
    [[nodiscard]] std::size_t pointersDown() const { return pointers_.size(); }

private:
    struct Held {
        PointerId id = 0;
        std::uint64_t target = 0;  // serial of the widget it went down on; 0 none
        float x = 0.0f, y = 0.0f;
    };
    Held* find(PointerId id);
    // Sets every button's held and hovered look; `widgets` is the scene's
    // draw order, or empty to gather it here.
    void refreshLooks(const Scene& scene, std::vector<Widget*> widgets = {});

    std::vector<Held> pointers_;
    bool hovering_ = false;
    float hoverX_ = 0.0f, hoverY_ = 0.0f;
    // The buttons the looks were last set for: the serials held over, then
    // the hovered one (0 none). Unchanged, there is nothing to set.
    std::vector<std::uint64_t> looks_;
};

}  // namespace ot
