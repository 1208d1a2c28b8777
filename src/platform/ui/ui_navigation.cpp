/*
 * Moves a focus between controls by comparing their drawn centres, and presses the focused one.
 * handle() gathers the reachable controls on each key and stores the chosen one's serial;
 * focused() turns the serial back into a widget and tests it again, so a control covered or
 * disabled since counts as no focus. Whether the focus is drawn is a separate flag, which keys set
 * and pointerUsed() clears.
 */
#include "platform/ui/ui_navigation.h"

#include <cmath>
#include <limits>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widget.h"

namespace ot {

namespace {

bool isControl(const Widget& w) {
    const auto* control = dynamic_cast<const Control*>(&w);
    return control && control->interactable && control->navigable();
}

struct Centre {
    float x = 0.0f, y = 0.0f;
};

Centre centreOf(const Widget& w) {
    const Rect r = w.displayedRect();
    return {r.x + r.width / 2, r.y + r.height / 2};
}

std::vector<Widget*> controls(const Scene& scene) {
    std::vector<Widget*> out;
    for (Widget* w : widgetsInDrawOrder(scene))
        if (UiNavigation::focusable(scene, *w)) out.push_back(w);
    return out;
}

// Every navigation of a scene, in tree order, found again only when the
// tree changes: the interface asks for the active one every frame.
struct Navigations final : SceneService {
    // Not 0, so a scene whose version is 0 still fills the list on the first call.
    std::uint64_t version = ~std::uint64_t{0};
    std::vector<UiNavigation*> all;
};

}  // namespace

UiNavigation* UiNavigation::of(const Scene& scene) {
    Navigations& found = scene.cache<Navigations>();
    if (found.version != scene.structureVersion()) {
        found.all.clear();
        for (const auto& root : scene.roots()) root->getComponentsInChildren<UiNavigation>(found.all);
        found.version = scene.structureVersion();
    }
    // Inactive navigations are in the list too, so the active state is tested on each call and not
    // cached.
    for (UiNavigation* nav : found.all)
        if (nav->isActiveAndEnabled()) return nav;
    return nullptr;
}

bool UiNavigation::focusable(const Scene& scene, const Widget& w) {
    if (!isControl(w) || !w.isActiveAndEnabled()) return false;
    const Rect r = w.displayedRect();
    if (r.width <= 0.0f || r.height <= 0.0f) return false;
    // Reachable: what a pointer at its centre would hit is the control or
    // something inside it.
    const Centre c = centreOf(w);
    const Widget* hit = UiPointer::hitTest(scene, c.x, c.y);
    // Climbs from the hit widget to the root: a blocking image inside a button leads back to the
    // button, while a panel drawn over it does not.
    for (const GameObject* o = hit ? &hit->gameObject() : nullptr; o; o = o->parent())
        if (o == &w.gameObject()) return true;
    return false;
}

Widget* UiNavigation::focused() const {
    if (focused_ == 0) return nullptr;
    const Scene& s = scene();
    // A hidden control is missing from this list and gives null, but focused_ keeps its serial, so
    // the focus returns when the control does.
    for (Widget* w : widgetsInDrawOrder(s))
        if (w->serial() == focused_) return focusable(s, *w) ? w : nullptr;
    return nullptr;
}

void UiNavigation::focus(Widget* w) { focused_ = w ? w->serial() : 0; }

bool UiNavigation::handle(NavKey key) {
    const std::vector<Widget*> all = controls(scene());
    if (all.empty()) return false;
    Widget* current = focused();
    // Such a key does nothing more, Press included: a control is not pressed while its focus is
    // not drawn.
    if (!current || !shown_) {
        // The first key shows the focus, on the current control or, when
        // there is none, on the one nearest the centre.
        if (!current) {
            float best = std::numeric_limits<float>::max();
            for (Widget* w : all) {
                const Centre c = centreOf(*w);
                const float d = std::hypot(c.x - Widget::kCanvasWidth / 2, c.y - Widget::kCanvasHeight / 2);
                if (d < best) {
                    best = d;
                    current = w;
                }
            }
            focus(current);
        }
        shown_ = true;
        return true;
    }
    if (key == NavKey::Press) {
        if (auto* control = dynamic_cast<Control*>(current)) control->navigationPress();
        return true;
    }
    const Centre from = centreOf(*current);
    Widget* next = nullptr;
    float best = std::numeric_limits<float>::max();
    for (Widget* w : all) {
        if (w == current) continue;
        const Centre c = centreOf(*w);
        const float dx = c.x - from.x, dy = c.y - from.y;
        // `along` is the distance in the key's direction, `across` the sideways offset. y grows
        // downwards, so Up negates dy.
        float along = 0.0f, across = 0.0f;
        switch (key) {
            case NavKey::Up:
                along = -dy, across = dx;
                break;
            case NavKey::Down:
                along = dy, across = dx;
                break;
            case NavKey::Left:
                along = -dx, across = dy;
                break;
            case NavKey::Right:
                along = dx, across = dy;
                break;
            case NavKey::Press:
                break;
        }
        // Leaves out controls behind or level with the focused one, allowing a pixel for centres
        // that barely differ.
        if (along <= 1.0f) continue;
        // From (100, 100) going right, a control at (300, 100) scores 200 and one at (200, 180)
        // scores 100 + 2 * 80 = 260, so the aligned one wins though it is farther away.
        const float score = along + 2.0f * std::abs(across);
        if (score < best) {
            best = score;
            next = w;
        }
    }
    if (next) focus(next);
    return true;
}

}  // namespace ot
