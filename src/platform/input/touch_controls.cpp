/*
 * Builds the on-screen driving buttons, decides when they show, and answers which of them a set of
 * canvas points holds. The component registers itself in a scene service on waking, where the
 * input system finds it each frame. Data then goes round in a loop: the input system reads
 * layout(), tests its pointers with touchButtonsAt and hands the result back through setPressed,
 * while the late update switches the images on or off.
 */
#include "platform/input/touch_controls.h"

#include <algorithm>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_registry.h"
#include "platform/vehicle/vehicle_settings.h"

namespace ot {

namespace {

// The input system looks the controls up every frame; a service lookup is
// a hash probe, where a search of the race scene walks thousands of objects.
class TouchControlsSlot final : public SceneService {
public:
    // Not owned; onDestroy clears it, so it does not outlive the component it points to.
    TouchControls* controls = nullptr;
};

constexpr Color kSteerColor{1.0f, 1.0f, 1.0f, TouchControls::kIdleAlpha};
constexpr Color kThrottleColor{0.3f, 0.85f, 0.35f, TouchControls::kIdleAlpha};
constexpr Color kBrakeColor{0.95f, 0.3f, 0.25f, TouchControls::kIdleAlpha};
constexpr Color kLabelColor{1.0f, 1.0f, 1.0f, 0.8f};

// A rounded, see-through button with a white arrow on it.
Image& addButton(GameObject& canvas, const char* name, Rect rect, Color color, const char* sprite,
                 const char* arrow) {
    GameObject& o = canvas.createChild(name);
    // Starts hidden; show(true) activates it once a late update finds the buttons wanted.
    o.setActive(false);
    Image& image = o.addComponent<Image>();
    image.rect = rect;
    image.color = color;
    image.sprite = sprite;
    image.cornerRadius = 36.0f;
    Image& label = o.createChild("Label").addComponent<Image>();
    // The arrow is centred and sized by the shorter side: a 220 by 240 button gets an arrow of
    // 92.4, offset by 63.8 and 73.8.
    const float size = std::min(rect.width, rect.height) * 0.42f;
    label.rect = {(rect.width - size) * 0.5f, (rect.height - size) * 0.5f, size, size};
    label.sprite = arrow;
    label.color = kLabelColor;
    return image;
}

void setAlpha(Image* image, bool held) {
    if (image) image->color.a = held ? TouchControls::kPressedAlpha : TouchControls::kIdleAlpha;
}

}  // namespace

// All four buttons end at y = 1020. A gap of 30 separates each pair (60 + 220 = 280 against 310,
// and 1420 + 200 = 1620 against 1650), so a point in between holds neither.
TouchLayout TouchLayout::standard() {
    TouchLayout l;
    l.steerLeft = {60, 780, 220, 240};
    l.steerRight = {310, 780, 220, 240};
    l.brake = {1420, 800, 200, 220};
    l.throttle = {1650, 720, 210, 300};
    return l;
}

// Results add up over the points, so two fingers can hold throttle and steer at once. Both steer
// buttons held together are both reported, and controlsFromTouch cancels them out.
TouchButtons touchButtonsAt(const TouchLayout& layout, std::span<const CanvasPoint> points) {
    TouchButtons held;
    for (const CanvasPoint& p : points) {
        held.steerLeft = held.steerLeft || layout.steerLeft.contains(p.x, p.y);
        held.steerRight = held.steerRight || layout.steerRight.contains(p.x, p.y);
        held.throttle = held.throttle || layout.throttle.contains(p.x, p.y);
        held.brake = held.brake || layout.brake.contains(p.x, p.y);
    }
    return held;
}

TouchControls& TouchControls::create(Scene& scene, int sortOrder) {
    GameObject& object = scene.createObject(kObjectName);
    object.addComponent<Canvas>().sortOrder = sortOrder;
    const TouchLayout l = TouchLayout::standard();
    // Images first, the component last: it finds them already in place.
    Image& left = addButton(object, kSteerLeftName, l.steerLeft, kSteerColor, "touch_steer_left", "arrowLeft");
    Image& right = addButton(object, kSteerRightName, l.steerRight, kSteerColor, "touch_steer_right", "arrowRight");
    Image& brake = addButton(object, kBrakeName, l.brake, kBrakeColor, "touch_brake", "arrowDown");
    Image& throttle = addButton(object, kThrottleName, l.throttle, kThrottleColor, "touch_throttle", "arrowUp");
    // Under the thumbs on any screen: steering at the left edge, the
    // pedals at the right.
    left.anchor = right.anchor = Anchor::bottomLeft();
    brake.anchor = throttle.anchor = Anchor::bottomRight();
    auto& controls = object.addComponent<TouchControls>();
    controls.steerLeft = &left;
    controls.steerRight = &right;
    controls.brake = &brake;
    controls.throttle = &throttle;
    return controls;
}

TouchControls* TouchControls::of(const Scene& scene) {
    auto* slot = scene.service<TouchControlsSlot>();
    return slot ? slot->controls : nullptr;
}

// A button whose image is missing keeps its default rectangle.
TouchLayout TouchControls::layout() const {
    TouchLayout l;
    if (steerLeft) l.steerLeft = steerLeft->canvasRect();
    if (steerRight) l.steerRight = steerRight->canvasRect();
    if (throttle) l.throttle = throttle->canvasRect();
    if (brake) l.brake = brake->canvasRect();
    return l;
}

// Hidden buttons count as not held whatever the caller passes in. Only the alpha changes, so each
// button keeps its tint.
void TouchControls::setPressed(TouchButtons buttons) {
    if (!shown_) buttons = {};
    pressed_ = buttons;
    setAlpha(steerLeft, buttons.steerLeft);
    setAlpha(steerRight, buttons.steerRight);
    setAlpha(throttle, buttons.throttle);
    setAlpha(brake, buttons.brake);
}

// The control scheme is checked first, so other schemes skip the walk over the cars. An inactive
// player car does not count.
bool TouchControls::wanted(Scene& scene) {
    if (VehicleSettings::of(scene).controlScheme != ControlScheme::Mobile) return false;
    const auto* cars = scene.service<CarRegistry>();
    if (!cars) return false;
    for (const CarController* car : cars->cars())
        if (car->isPlayerVehicle && car->gameObject().activeInHierarchy()) return true;
    return false;
}

// Images already set are kept and only the null ones are looked up by name. The slot service is
// created once per scene and reused, so the component that wakes last is the one of() returns.
void TouchControls::onAwake() {
    auto find = [this](Image*& image, const char* name) {
        if (image) return;
        GameObject* o = gameObject().findChild(name);
        image = o ? o->getComponent<Image>() : nullptr;
    };
    find(steerLeft, kSteerLeftName);
    find(steerRight, kSteerRightName);
    find(throttle, kThrottleName);
    find(brake, kBrakeName);
    auto* slot = scene().service<TouchControlsSlot>();
    if (!slot) slot = &scene().addService(std::make_unique<TouchControlsSlot>());
    slot->controls = this;
    // Brings the images and shown_ into agreement, whatever active state the images woke with.
    show(false);
}

void TouchControls::onLateUpdate() { show(wanted(scene())); }

void TouchControls::onDestroy() {
    auto* slot = scene().service<TouchControlsSlot>();
    // If another component has taken over the slot since, its registration is left alone.
    if (slot && slot->controls == this) slot->controls = nullptr;
}

// Called every late update, so setActive runs only on a change. Hiding also clears the pressed
// state, so a button held at that moment does not come back looking pressed.
void TouchControls::show(bool on) {
    for (Image* image : images())
        if (image && image->gameObject().activeSelf() != on) image->gameObject().setActive(on);
    shown_ = on;
    if (!on) setPressed({});
}

}  // namespace ot
