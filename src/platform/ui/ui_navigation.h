#pragma once
// Keyboard and gamepad navigation of a scene's widgets: a focus that the
// arrow keys or the d-pad move from control to control and that Enter or
// the pad's A button presses. A scene takes part by carrying a
// UiNavigation component (on its canvas, say) that is active; scenes
// without one ignore these keys. The race carries one on each popup, so
// the arrows steer until a popup opens.
//
// The controls that can take the focus are the active, interactable
// buttons, toggles and input fields a pointer could reach: the topmost
// widget at the control's centre is the control itself (or its label), so
// controls under a modal panel drop out while it is shown. A move goes to
// the nearest control on that side of the focused one, measured between
// centres with the sideways offset weighing double; nothing on that side
// keeps the focus where it is. With no focus yet (or a focus that has
// become unreachable), the first key focuses the control nearest the
// canvas's centre.
//
// Pressing: a button is pressed as a click would, a toggle flips, an input
// field starts its edit (Enter then ends it, see UiPointer::enter).
//
// The focus is drawn (see shown()) from the first navigation key until a
// pointer goes down: mouse and touch players do not see it.

#include <cstdint>

#include "platform/engine/component.h"

namespace ot {

class Scene;
class Widget;

enum class NavKey { Up, Down, Left, Right, Press };

class UiNavigation : public Component {
public:
    [[nodiscard]] bool isPassive() const override { return true; }

    // The scene's first active navigation, or null when it takes none now.
    [[nodiscard]] static UiNavigation* of(const Scene& scene);

    // A navigation key; true when it was used (a move, even one that found
    // nothing further on that side, or a press of a focusable control).
    bool handle(NavKey key);

    // The focused control when it is still reachable, else null.
    [[nodiscard]] Widget* focused() const;
    // Whether the focus is to be drawn.
    [[nodiscard]] bool shown() const { return shown_ && focused(); }
    // A pointer went down: the focus stays but is no longer drawn.
    void pointerUsed() { shown_ = false; }
    // Puts the focus on `w` (a reachable control) without drawing it.
    void focus(Widget* w);

    // Whether `w` can take the focus now.
    [[nodiscard]] static bool focusable(const Scene& scene, const Widget& w);

private:
    std::uint64_t focused_ = 0;  // Widget::serial; 0 none
    bool shown_ = false;
};

}  // namespace ot
