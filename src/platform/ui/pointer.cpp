/*
 * Turns pointer and key events into calls on controls. A pointer going down is hit-tested against
 * the draw order, and pointers_ keeps the serial of the control it landed on, not its address.
 * Later moves and releases look that serial up in a fresh draw order, so a control hidden or freed
 * meanwhile gets no call. Pointer events end in refreshLooks, which derives held and hovered looks
 * from pointers_ and the hover position. Keys need no state here: the focused field is found by
 * its own flag.
 */
#include "platform/ui/pointer.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/ui/ui_navigation.h"
#include "platform/ui/widget.h"

namespace ot {

namespace {

// An Image answers by its own flag; of the rest only controls take pointers, so a Canvas does not.
// `interactable` is left out here because down() applies it after the hit test.
bool takesPointer(const Widget& w) {
    if (const auto* image = dynamic_cast<const Image*>(&w)) return image->blocksPointer;
    return dynamic_cast<const Control*>(&w) != nullptr;
}

// The control a pointer going down on `w` holds, or nullptr.
Control* interactableControl(Widget* w) {
    auto* control = dynamic_cast<Control*>(w);
    return control && control->interactable ? control : nullptr;
}

Widget* topmost(const std::vector<Widget*>& widgets, float x, float y) {
    // Backwards through the draw order, so the first match is the one drawn last. Rectangles
    // exclude their right and bottom edges: of two buttons meeting at x = 200, only the right one
    // is hit there.
    for (auto it = widgets.rbegin(); it != widgets.rend(); ++it)
        if (takesPointer(**it) && (*it)->displayedRect().contains(x, y)) return *it;
    return nullptr;
}

Widget* bySerial(const std::vector<Widget*>& widgets, std::uint64_t serial) {
    // Serials start at 1, so 0 can stand for a pointer that went down on something other than an
    // interactable control.
    if (serial == 0) return nullptr;
    for (Widget* w : widgets)
        if (w->serial() == serial) return w;
    return nullptr;
}

// Hidden fields too: a field whose panel was closed mid-edit must not come
// back still focused.
void endEditsExcept(const Scene& scene, const Widget* keep) {
    std::vector<InputField*> fields;
    for (const auto& r : scene.roots()) r->getComponentsInChildren<InputField>(fields);
    for (InputField* f : fields)
        if (f != keep && f->isFocused()) f->endEdit();
}

}  // namespace

UiPointer::Held* UiPointer::find(PointerId id) {
    for (Held& h : pointers_)
        if (h.id == id) return &h;
    return nullptr;
}

Widget* UiPointer::hitTest(const Scene& scene, float x, float y) {
    return topmost(widgetsInDrawOrder(scene), x, y);
}

InputField* UiPointer::focusedField(const Scene& scene) {
    // The draw order leaves out hidden fields, so one that still has its focus flag gets no keys.
    for (Widget* w : widgetsInDrawOrder(scene))
        if (auto* f = dynamic_cast<InputField*>(w); f && f->isFocused()) return f;
    return nullptr;
}

bool UiPointer::down(Scene& scene, PointerId id, float x, float y) {
    // Keeps one entry per id, which find() relies on, even when a pointer goes down twice without
    // coming up.
    std::erase_if(pointers_, [id](const Held& h) { return h.id == id; });
    if (UiNavigation* nav = UiNavigation::of(scene)) nav->pointerUsed();
    const auto widgets = widgetsInDrawOrder(scene);
    Widget* hit = topmost(widgets, x, y);
    endEditsExcept(scene, hit);
    Control* control = interactableControl(hit);
    if (control) control->pointerDown(x);
    // A blocking image or a disabled control is recorded with target 0: the pointer counts as
    // captured, yet no control hears of it. A miss is not recorded, so its move and up return
    // false.
    if (hit) pointers_.push_back({id, control ? control->serial() : 0, x, y});
    if (id == kMouse) hovering_ = false;
    refreshLooks(scene, widgets);
    return hit != nullptr;
}

bool UiPointer::move(Scene& scene, PointerId id, float x, float y) {
    Held* held = find(id);
    if (!held) {
        if (id != kMouse) return false;
        hovering_ = true;
        hoverX_ = x;
        hoverY_ = y;
        refreshLooks(scene);
        return false;
    }
    held->x = x;
    held->y = y;
    const auto widgets = widgetsInDrawOrder(scene);
    // The captured control gets the drag even when the pointer has left its rectangle, so a slider
    // keeps following.
    if (auto* control = dynamic_cast<Control*>(bySerial(widgets, held->target))) control->pointerDrag(x);
    refreshLooks(scene, widgets);
    return true;
}

bool UiPointer::up(Scene& scene, PointerId id, float x, float y) {
    Held* held = find(id);
    if (!held) return false;
    // Copied first, because the erase below invalidates `held`.
    const std::uint64_t target = held->target;
    std::erase_if(pointers_, [id](const Held& h) { return h.id == id; });
    if (UiNavigation* nav = UiNavigation::of(scene)) nav->pointerUsed();
    const auto widgets = widgetsInDrawOrder(scene);
    Widget* w = bySerial(widgets, target);
    // The control must still be topmost: a panel opened over a button while it was held keeps the
    // release from pressing it.
    const bool overSame = w && topmost(widgets, x, y) == w;
    if (auto* control = dynamic_cast<Control*>(w)) control->pointerUp(x, overSame);
    if (id == kMouse) {
        hovering_ = true;
        hoverX_ = x;
        hoverY_ = y;
    }
    // Gathers the widgets again, since listeners run by pointerUp may have changed the tree.
    refreshLooks(scene);
    return true;
}

void UiPointer::cancel(Scene& scene, PointerId id) {
    std::erase_if(pointers_, [id](const Held& h) { return h.id == id; });
    refreshLooks(scene);
}

void UiPointer::hoverEnd(Scene& scene) {
    hovering_ = false;
    refreshLooks(scene);
}

void UiPointer::reset() {
    pointers_.clear();
    hovering_ = false;
    // A refreshed list has at least the hovered entry, so it differs from an empty one and the
    // next refresh sets every button.
    looks_.clear();
}

void UiPointer::refreshLooks(const Scene& scene, std::vector<Widget*> widgets) {
    if (widgets.empty()) widgets = widgetsInDrawOrder(scene);
    std::vector<std::uint64_t> looks;
    for (const Held& h : pointers_) {
        const Widget* over = topmost(widgets, h.x, h.y);
        if (over && over->serial() == h.target) looks.push_back(h.target);
    }
    const Widget* hovered = hovering_ && !std::any_of(pointers_.begin(), pointers_.end(),
                                                      [](const Held& h) { return h.id == kMouse; })
                                ? topmost(widgets, hoverX_, hoverY_)
                                : nullptr;
    const auto* hoveredButton = dynamic_cast<const Button*>(hovered);
    // The last entry is the hovered button, 0 for none, and those before it are held. With a
    // finger on button 7 and the mouse over button 9 the list is {7, 9}; without the mouse it is
    // {7, 0}.
    looks.push_back(hoveredButton && hoveredButton->interactable ? hoveredButton->serial() : 0);
    // A pointer moving over the same buttons (or over none) changes no look.
    if (looks == looks_) return;
    looks_ = looks;
    const auto heldEnd = looks.end() - 1;
    // Hidden buttons too, so one closed while held does not come back held.
    std::vector<Button*> buttons;
    for (const auto& r : scene.roots()) r->getComponentsInChildren<Button>(buttons);
    for (Button* b : buttons) {
        const bool held = std::find(looks.begin(), heldEnd, b->serial()) != heldEnd;
        b->setLookState(held, b->serial() == looks.back());
    }
}

bool UiPointer::typeText(Scene& scene, std::string_view text) {
    InputField* f = focusedField(scene);
    // True even when a full field adds nothing: the key still belongs to the field.
    return f && f->type(text);
}

bool UiPointer::backspace(Scene& scene) {
    InputField* f = focusedField(scene);
    return f && f->backspace();
}

bool UiPointer::enter(Scene& scene) {
    InputField* f = focusedField(scene);
    return f && f->submit();
}

}  // namespace ot
