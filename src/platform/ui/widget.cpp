#include "platform/ui/widget.h"

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace ot {

CanvasMapping CanvasMapping::fit(int width, int height) {
    CanvasMapping m;
    if (width <= 0 || height <= 0) return m;
    const float sx = static_cast<float>(width) / Widget::kCanvasWidth;
    const float sy = static_cast<float>(height) / Widget::kCanvasHeight;
    m.scale = sx < sy ? sx : sy;
    m.offsetX = (static_cast<float>(width) - Widget::kCanvasWidth * m.scale) * 0.5f;
    m.offsetY = (static_cast<float>(height) - Widget::kCanvasHeight * m.scale) * 0.5f;
    return m;
}

Rect Widget::canvasRect() const {
    Rect r = rect;
    for (const GameObject* p = gameObject().parent(); p; p = p->parent()) {
        if (const auto* w = p->getComponent<Widget>()) {
            r.x += w->rect.x;
            r.y += w->rect.y;
        }
    }
    return r;
}

bool Button::press() {
    if (!interactable || !gameObject().activeInHierarchy()) return false;
    // Copy: a listener may add listeners or end the scene.
    const auto listeners = listeners_;
    for (const auto& l : listeners) scene().invoke(*this, "onPress", l);
    return true;
}

}  // namespace ot
