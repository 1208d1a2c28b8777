#pragma once
// A scene: a tree of GameObjects built by a scene builder, plus per-scene
// services (the physics world). A scene is first built, then activated
// (every component wakes), runs frame by frame, and ends: every coroutine
// stops, every component gets onDestroy, every object is freed.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/engine/game_object.h"

namespace ot {

class Engine;

// A per-scene subsystem stepped by the engine loop.
class SceneService {
public:
    virtual ~SceneService() = default;
    // After every component's onFixedUpdate of one fixed step.
    virtual void fixedStep(float /*dt*/) {}
    // After the late updates of a frame.
    virtual void lateFrame() {}
};

class Scene {
public:
    Scene(std::string name, Engine& engine);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    ~Scene();

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] Engine& engine() const { return engine_; }
    [[nodiscard]] bool isRunning() const { return running_; }

    GameObject& createObject(std::string objectName);
    // A deep copy of `original` as a new root object: name, tag, active
    // flag, local transform, every component that clone() copies (the rest
    // are left out) and all children, recursively. The copy is assembled
    // switched off and then given the original's active flag, so when the
    // scene is running and the copy is active its components wake at once,
    // after the whole tree exists.
    GameObject& instantiate(const GameObject& original);
    [[nodiscard]] const std::vector<std::unique_ptr<GameObject>>& roots() const { return roots_; }

    // First active object with this name (depth-first, roots in order).
    [[nodiscard]] GameObject* find(std::string_view objectName) const;
    // Like find, inactive objects included.
    [[nodiscard]] GameObject* findIncludingInactive(std::string_view objectName) const;
    // A bare name: the first object of that name anywhere. "A/B/C": below a
    // root named A when there is one with that path, else the first object
    // named A anywhere (depth-first, roots in order) that has a child B with
    // a child C, so "PlayerNamePanel/Warning" and "TopUsersPanel/Warning"
    // are told apart. Inactive objects included.
    [[nodiscard]] GameObject* findByPath(std::string_view path) const;

    template <typename T>
    [[nodiscard]] T* findObjectOfType() const {
        for (const auto& r : roots_)
            if (auto* t = r->getComponentInChildren<T>()) return t;
        return nullptr;
    }

    // Destroys the object and its subtree at the end of the frame.
    void destroy(GameObject& object);

    template <typename T>
    T& addService(std::unique_ptr<T> service) {
        T& ref = *service;
        services_.push_back(std::move(service));
        serviceIndex_[std::type_index(typeid(T))] = &ref;
        return ref;
    }
    template <typename T>
    [[nodiscard]] T* service() const {
        auto it = serviceIndex_.find(std::type_index(typeid(T)));
        return it == serviceIndex_.end() ? nullptr : static_cast<T*>(it->second);
    }
    // The scene's T, made on first use: a place to keep what is worked out
    // from the tree (see structureVersion), even from a const scene.
    template <typename T>
    [[nodiscard]] T& cache() const {
        if (T* t = service<T>()) return *t;
        return const_cast<Scene*>(this)->addService(std::make_unique<T>());
    }

    // Changes whenever an object or a component joins the tree or leaves
    // it; what depends only on which objects and components there are
    // holds while it stays the same.
    [[nodiscard]] std::uint64_t structureVersion() const { return structureVersion_; }

    // Engine loop only.
    void activate();
    void runStarts();
    void runFixedUpdates(float dt);
    void runUpdates();
    void runCoroutines();
    void runLateUpdates();
    void flushDestroyed();
    void end();

    // Runs `fn` as the callback `what` of component `c`, logging an error it
    // throws. Returns false when it threw.
    bool invoke(Component& c, const char* what, const std::function<void()>& fn);

    // Physics events (scene services only): onTriggerEnter / onCollisionEnter
    // on every awake component of `target`, enabled or not, so a component
    // can switch itself on in response. An object that is not active in the
    // hierarchy gets nothing.
    void sendTriggerEnter(GameObject& target, GameObject& other);
    void sendCollisionEnter(GameObject& target, const Collision& collision);

private:
    friend class GameObject;
    void registerComponent(Component& c);
    void wakeComponent(Component& c);
    void endObject(GameObject& object);
    void copyObjectInto(const GameObject& original, GameObject& copy);

    std::string name_;
    Engine& engine_;
    bool running_ = false;
    bool ended_ = false;
    std::uint64_t structureVersion_ = 0;
    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<Component*> components_;  // registration order
    std::vector<GameObject*> pendingDestroy_;
    std::vector<std::unique_ptr<SceneService>> services_;
    std::unordered_map<std::type_index, SceneService*> serviceIndex_;
};

}  // namespace ot
