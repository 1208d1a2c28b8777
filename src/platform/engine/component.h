#pragma once
// Base class of every scene component.
//
// Lifecycle, all on the main thread (see Engine::frame for the order):
//   onAwake        once, when the component's scene is running and its object
//                  is active (at scene activation, or when added later)
//   onStart        once, before the component's first fixed or frame update
//   onFixedUpdate  every fixed step of game time (0.02 s); none at time scale 0
//   onUpdate       every frame
//   onLateUpdate   every frame, after updates and coroutines (cameras)
//   onTriggerEnter / onCollisionEnter   after the physics step that began it
//   onDestroy      when the object is destroyed or the scene ends
// Only components that are enabled and whose object is active in the
// hierarchy receive start and the updates. An error thrown from a callback
// is caught by the engine, logged with its message, and the scene goes on.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/coroutine.h"
#include "platform/engine/math.h"

namespace ot {

class Engine;
class GameObject;
class Scene;
class Transform;

// A collision reported to a component: the other object, the velocity of
// this body relative to the other at the moment of impact (m/s), and the
// contact normal in world space, pointing from the other object towards this
// one (zero when not known).
struct Collision {
    GameObject* gameObject = nullptr;
    Vector3 relativeVelocity;
    Vector3 normal;
};

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    [[nodiscard]] GameObject& gameObject() const { return *owner_; }
    [[nodiscard]] Transform& transform() const;
    [[nodiscard]] Scene& scene() const;
    [[nodiscard]] Engine& engine() const;

    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool e) { enabled_ = e; }
    [[nodiscard]] bool isActiveAndEnabled() const;

    virtual void onAwake() {}
    virtual void onStart() {}
    virtual void onUpdate() {}
    virtual void onFixedUpdate() {}
    virtual void onLateUpdate() {}
    virtual void onTriggerEnter(GameObject& /*other*/) {}
    virtual void onCollisionEnter(const Collision& /*collision*/) {}
    virtual void onDestroy() {}

    // A copy of this component's settings for a copied object (the car
    // spawn), not yet attached, awake or started. Pointers to other
    // components are copied as they are; components that need their own
    // references find them when they start. Components that cannot be
    // copied return nullptr and are left out of the copy.
    [[nodiscard]] virtual std::unique_ptr<Component> clone() const { return nullptr; }

    // True for components that only hold data and need no onStart, update,
    // late update or coroutine: the frame loop then skips them (they still
    // get onAwake and onDestroy). Asked once, when the component is added.
    [[nodiscard]] virtual bool isPassive() const { return false; }

    // Starts `c` (whose body has already run up to its first wait) under
    // this component. An error thrown by the body is logged.
    void startCoroutine(Coroutine c);
    void stopAllCoroutines();
    [[nodiscard]] int runningCoroutines() const;

    // Readable type name for logs ("GameManager").
    [[nodiscard]] std::string typeName() const;

private:
    friend class GameObject;
    friend class Scene;

    struct Running {
        Coroutine coroutine;
        double resumeAt = 0.0;      // game time, when waitsForTime
        long long resumeFrame = 0;  // frame count otherwise
        bool waitsForTime = false;
        bool stopped = false;
    };
    void schedule(Running& r);
    void resumeCoroutines();

    GameObject* owner_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool resuming_ = false;
    // Boxed: a body that starts another coroutine grows the list while it
    // is itself being resumed, and must not be moved from under its feet.
    std::vector<std::unique_ptr<Running>> coroutines_;
};

// clone() for a component whose settings all sit in its `Settings` base
// structs (plain structs with default member initialisers): a new T with a
// copy of each of them, and everything else as a new component has it. A
// setting that belongs in a copy goes into one of those structs, so no copy
// can leave it behind.
template <class T, class... Settings>
[[nodiscard]] std::unique_ptr<Component> cloneSettings(const T& original) {
    auto copy = std::make_unique<T>();
    ((static_cast<Settings&>(*copy) = static_cast<const Settings&>(original)), ...);
    return copy;
}

}  // namespace ot
