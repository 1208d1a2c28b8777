/*
 * Works out where widgets lie and are drawn, and holds the state of the controls. Rectangles are
 * computed on demand from the widget, its parents and the scene's shared margins, so a changed
 * rect, anchor or presentation counts from the next query. The notifying setters return early when
 * nothing changes, store the new state and then run a copy of the listener list, so listeners
 * already read the new state and may add others.
 */
#include "platform/ui/widget.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/text/utf8.h"

namespace ot {

namespace {

// Starts at 1 because pointer and navigation code use 0 for no widget.
std::atomic<std::uint64_t> gNextSerial{1};

void collectTree(const GameObject& o, std::vector<Widget*>& out) {
    if (!o.activeSelf()) return;
    // A disabled widget is left out but its children are still visited; only an inactive object
    // cuts off its subtree.
    for (const auto& c : o.components())
        if (auto* w = dynamic_cast<Widget*>(c.get()); w && w->enabled()) out.push_back(w);
    for (const auto& child : o.children()) collectTree(*child, out);
}

void collectCanvases(const GameObject& o, std::vector<const Canvas*>& out) {
    if (!o.activeSelf()) return;
    if (const auto* c = o.getComponent<Canvas>(); c && c->enabled()) {
        out.push_back(c);
        // Stops at the first enabled canvas of a branch, since collectTree walks everything below
        // it. Going on would list a nested canvas's widgets twice; as it is, a nested canvas's
        // sortOrder has no effect.
        return;
    }
    for (const auto& child : o.children()) collectCanvases(*child, out);
}

}  // namespace

// Relaxed order is enough: only the number must be unique, and no other data depends on it.
Widget::Widget() : serial_(gNextSerial.fetch_add(1, std::memory_order_relaxed)) {}

std::vector<Widget*> widgetsInDrawOrder(const Scene& scene) {
    std::vector<const Canvas*> canvases;
    for (const auto& r : scene.roots()) collectCanvases(*r, canvases);
    std::stable_sort(canvases.begin(), canvases.end(),
                     [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });
    std::vector<Widget*> out;
    for (const Canvas* c : canvases) collectTree(c->gameObject(), out);
    return out;
}

CanvasMapping CanvasMapping::fit(int width, int height) {
    CanvasMapping m;
    // The default mapping keeps scale at 1; a scale of 0 would make marginX and toCanvasX divide
    // by zero.
    if (width <= 0 || height <= 0) return m;
    const float sx = static_cast<float>(width) / Widget::kCanvasWidth;
    const float sy = static_cast<float>(height) / Widget::kCanvasHeight;
    // The smaller ratio, so both sides fit. A 2560x1080 window gives 1.33 and 1, hence scale 1,
    // offsetX (2560 - 1920) / 2 = 320 and offsetY 0.
    m.scale = sx < sy ? sx : sy;
    m.offsetX = (static_cast<float>(width) - Widget::kCanvasWidth * m.scale) * 0.5f;
    m.offsetY = (static_cast<float>(height) - Widget::kCanvasHeight * m.scale) * 0.5f;
    return m;
}

namespace {

// The margins every canvas of a scene shares.
struct CanvasMargins : SceneService {
    float x = 0.0f;
    float y = 0.0f;
};

}  // namespace

void fitCanvases(Scene& scene, const CanvasMapping& mapping) {
    auto* margins = scene.service<CanvasMargins>();
    if (!margins) margins = &scene.addService(std::make_unique<CanvasMargins>());
    margins->x = mapping.marginX();
    margins->y = mapping.marginY();
}

namespace {

std::pair<float, float> marginsOf(const Widget& w) {
    const auto* margins = w.scene().service<CanvasMargins>();
    return margins ? std::pair{margins->x, margins->y} : std::pair{0.0f, 0.0f};
}

// `w`'s rectangle relative to its parent, moved by its anchor; `own` adds
// the stretch, which only the widget itself gets, not its children.
Rect anchored(const Widget& w, std::pair<float, float> margins, bool own) {
    Rect r = w.rect;
    const auto [mx, my] = margins;
    if (w.anchor.stretch) {
        // With a margin of 320, a backdrop from 0 to 1920 starts at -320 and is 2560 wide.
        if (own) r = {r.x - mx, r.y - my, r.width + 2.0f * mx, r.height + 2.0f * my};
        return r;
    }
    // Maps the anchor from 0..1 to -1..1 margins: 0 moves left by mx, 0.5 stays, 1 moves right by
    // mx.
    r.x += (w.anchor.x * 2.0f - 1.0f) * mx;
    r.y += (w.anchor.y * 2.0f - 1.0f) * my;
    return r;
}

}  // namespace

Rect Widget::canvasRect() const {
    const auto margins = marginsOf(*this);
    Rect r = anchored(*this, margins, true);
    // The parents' anchor shifts add up, so a child with the default anchor follows an
    // edge-anchored parent. Objects without a widget add nothing.
    for (const GameObject* p = gameObject().parent(); p; p = p->parent()) {
        if (const auto* w = p->getComponent<Widget>()) {
            const Rect at = anchored(*w, margins, false);
            r.x += at.x;
            r.y += at.y;
        }
    }
    return r;
}

namespace {

// This widget, then the first widget of each parent object, nearest first:
// the same parents canvasRect adds up.
template <typename F>
void forEachInChain(const Widget& w, F&& f) {
    f(w);
    for (const GameObject* p = w.gameObject().parent(); p; p = p->parent())
        if (const auto* pw = p->getComponent<Widget>()) f(*pw);
}

}  // namespace

Rect Widget::displayedRect() const {
    // Gathered once, nearest first, so each widget's layout rectangle (the
    // centre it scales about) comes from summing down from the root.
    std::vector<const Widget*> chain;
    bool neutral = true;
    forEachInChain(*this, [&](const Widget& w) {
        chain.push_back(&w);
        neutral = neutral && w.presentation.neutral();
    });
    // With no presentation to apply, the steps below would come to the same rectangle.
    if (neutral) return canvasRect();
    std::vector<Rect> layout(chain.size());
    const auto margins = marginsOf(*this);
    float x = 0.0f, y = 0.0f;
    // From the root down, with x and y holding the origin of the current widget's parent. A
    // stretched widget's own layout includes the margins, but its children start from the
    // unstretched corner.
    for (std::size_t i = chain.size(); i-- > 0;) {
        const Rect own = anchored(*chain[i], margins, true);
        const Rect forChildren = anchored(*chain[i], margins, false);
        layout[i] = {x + own.x, y + own.y, own.width, own.height};
        x += forChildren.x;
        y += forChildren.y;
    }
    Rect r = layout[0];
    // From the widget outwards, so a child's offset is itself scaled by its parents. For a parent
    // spanning 0 to 200 at scale 0.5, a child at x 20 and 40 wide lands at 100 + (20 - 100) * 0.5
    // = 60, 20 wide.
    for (std::size_t i = 0; i < chain.size(); ++i) {
        const Presentation& p = chain[i]->presentation;
        const float cx = layout[i].x + layout[i].width * 0.5f, cy = layout[i].y + layout[i].height * 0.5f;
        const float s = p.scale > 0.0f ? p.scale : 0.0f;
        r = {cx + (r.x - cx) * s + p.offsetX, cy + (r.y - cy) * s + p.offsetY, r.width * s, r.height * s};
    }
    return r;
}

float Widget::displayedScale() const {
    float s = 1.0f;
    // Clamped factor by factor: two negative scales would otherwise multiply to a positive one.
    forEachInChain(*this, [&](const Widget& w) { s *= std::max(0.0f, w.presentation.scale); });
    return s;
}

float Widget::displayedAlpha() const {
    float a = 1.0f;
    forEachInChain(*this, [&](const Widget& w) { a *= std::max(0.0f, w.presentation.alpha); });
    return a;
}

bool Button::press() {
    if (!interactable || !gameObject().activeInHierarchy()) return false;
    // Copy: a listener may add listeners or end the scene.
    const auto listeners = listeners_;
    for (const auto& l : listeners) scene().invoke(*this, "onPress", l);
    return true;
}

float Slider::constrained(float v) const {
    // The limits may be given in either order, while std::clamp needs the lower one first.
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    // A NaN would pass through the clamp and never compare equal in setValue, so it becomes the
    // lower limit.
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers) {
        const float first = std::ceil(lo), last = std::floor(hi);
        // Between 0.5 and 3.5, the value 3.5 rounds to 4 and is brought back to 3. Between 0.2 and
        // 0.8 there is no whole number (first 1, last 0), so the value is just rounded.
        v = first <= last ? std::clamp(std::round(v), first, last) : std::round(v);
    }
    return v;
}

void Slider::setValue(float v) {
    const float next = constrained(v);
    // Compared after constraining, so dragging on past the end of the slider runs no listeners.
    if (next == value_) return;
    value_ = next;
    const auto listeners = listeners_;
    for (const auto& l : listeners) scene().invoke(*this, "onValueChanged", [&] { l(next); });
}

void Slider::setValueWithoutNotify(float v) { value_ = constrained(v); }

float Slider::normalizedValue() const {
    // The span keeps its sign, so reversed limits work: from 10 to 0, the value 2.5 gives -7.5 /
    // -10 = 0.75.
    const float span = maxValue - minValue;
    if (span == 0.0f) return 0.0f;
    return std::clamp((value_ - minValue) / span, 0.0f, 1.0f);
}

void Slider::setValueFromCanvasX(float px) {
    // The drawn rectangle, so the value matches what the player sees. For a slider at x 400, 200
    // wide, px 450 gives t = 0.25.
    const Rect r = displayedRect();
    const float t = r.width > 0.0f ? std::clamp((px - r.x) / r.width, 0.0f, 1.0f) : 0.0f;
    setValue(minValue + t * (maxValue - minValue));
}

void Toggle::setIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    const auto listeners = listeners_;
    for (const auto& l : listeners) scene().invoke(*this, "onValueChanged", [&] { l(on); });
}

void InputField::setTextWithoutNotify(std::string_view t) { text_ = utf8::sanitized(t, characterLimit); }

void InputField::setText(std::string_view t) {
    std::string next = utf8::sanitized(t, characterLimit);
    if (next == text_) return;
    text_ = std::move(next);
    notifyChanged();
}

void InputField::notifyChanged() {
    const auto listeners = valueListeners_;
    // Each listener gets the text as it was at the change, even if an earlier one sets it again.
    const std::string value = text_;
    for (const auto& l : listeners) scene().invoke(*this, "onValueChanged", [&] { l(value); });
}

void InputField::focus() {
    if (interactable) focused_ = true;
}

void InputField::endEdit() {
    if (!focused_) return;
    // Cleared before the listeners run, so one that calls endEdit again returns at once.
    focused_ = false;
    const auto listeners = endEditListeners_;
    const std::string value = text_;
    for (const auto& l : listeners) scene().invoke(*this, "onEndEdit", [&] { l(value); });
}

bool InputField::submit() {
    if (!focused_) return false;
    endEdit();
    const auto listeners = submitListeners_;
    // Read after the end-edit listeners, so a text they corrected is the one submitted.
    const std::string submitted = text_;
    for (const auto& l : listeners) scene().invoke(*this, "onSubmit", [&] { l(submitted); });
    return true;
}

bool InputField::type(std::string_view typed) {
    if (!focused_) return false;
    const int room = characterLimit > 0 ? characterLimit - static_cast<int>(utf8::length(text_)) : 0;
    // A full field must return here: a room of 0 passed on as the limit would mean no limit. With
    // a limit of 10 and 8 code points present, room is 2.
    if (characterLimit > 0 && room <= 0) return true;
    const std::string added = utf8::sanitized(typed, characterLimit > 0 ? room : 0);
    if (added.empty()) return true;
    text_ += added;
    notifyChanged();
    return true;
}

bool InputField::backspace() {
    if (!focused_) return false;
    // On an empty text nothing is removed and no listener runs, but the key still counts as used.
    if (utf8::popBack(text_)) notifyChanged();
    return true;
}

}  // namespace ot
