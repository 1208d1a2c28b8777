#pragma once
// A scene object: name, tag, active flag, transform, components and child
// objects. The scene owns root objects, objects own their children and
// components; pointers between them are non-owning and die with the scene.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/transform.h"

namespace ot {

class Scene;

class GameObject {
public:
    GameObject(std::string name, Scene& scene, GameObject* parent);
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;
    ~GameObject();

    std::string name;
    std::string tag = "Untagged";

    [[nodiscard]] bool activeSelf() const { return active_; }
    // True when this object and all its parents are active.
    [[nodiscard]] bool activeInHierarchy() const;
    // Switches the object on or off. Switching on wakes components that have
    // not been awoken yet.
    void setActive(bool active);

    [[nodiscard]] Transform& transform() { return transform_; }
    [[nodiscard]] const Transform& transform() const { return transform_; }
    [[nodiscard]] GameObject* parent() const { return parent_; }
    [[nodiscard]] Scene& scene() const { return *scene_; }
    [[nodiscard]] const std::vector<std::unique_ptr<GameObject>>& children() const { return children_; }

    GameObject& createChild(std::string childName);

    // A child by name, or a path of child names ("Details/TotalDistance").
    // Inactive children are found too; nullptr when there is none.
    [[nodiscard]] GameObject* findChild(std::string_view path) const;
    // Depth-first search of the subtree below this object, inactive included.
    [[nodiscard]] GameObject* findDescendant(std::string_view childName) const;

    template <typename T, typename... Args>
    T& addComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *c;
        attach(std::move(c));
        return ref;
    }
    void attach(std::unique_ptr<Component> component);

    template <typename T>
    [[nodiscard]] T* getComponent() const {
        for (const auto& c : components_) {
            if (c->destroyed_) continue;
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        }
        return nullptr;
    }
    template <typename T>
    [[nodiscard]] T* getComponentInChildren() const {
        if (auto* t = getComponent<T>()) return t;
        for (const auto& child : children_)
            if (auto* t = child->getComponentInChildren<T>()) return t;
        return nullptr;
    }
    template <typename T>
    void getComponentsInChildren(std::vector<T*>& out) const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->destroyed_) out.push_back(t);
        for (const auto& child : children_) child->getComponentsInChildren<T>(out);
    }
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const {
        return components_;
    }

    // Path of names from the root ("Canvas/HUD/ScoreText").
    [[nodiscard]] std::string path() const;

private:
    friend class Scene;
    void wake();
    std::unique_ptr<GameObject> detachChild(GameObject& child);

    Scene* scene_;
    GameObject* parent_;
    bool active_ = true;
    Transform transform_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<GameObject>> children_;
};

}  // namespace ot
