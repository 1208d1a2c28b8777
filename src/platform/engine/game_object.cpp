/*
 * Keeps the tree of scene objects: it owns children and components, finds them by name and decides
 * when components wake. Waking needs a running scene and an unbroken chain of active parents, and
 * can be set off by activating an object or by attaching a component. Each new component is also
 * registered with the scene, whether it wakes now or later.
 */
#include "platform/engine/game_object.h"

#include <algorithm>

#include "platform/engine/scene.h"

namespace ot {

GameObject::GameObject(std::string name_, Scene& scene, GameObject* parent)
    : name(std::move(name_)), scene_(&scene), parent_(parent), transform_(*this) {}

GameObject::~GameObject() = default;

bool GameObject::activeInHierarchy() const {
    for (const GameObject* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void GameObject::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    // Under an inactive parent nothing wakes yet; activating that parent later reaches this object
    // through its own wake().
    if (active && scene_->isRunning() && activeInHierarchy()) wake();
}

void GameObject::wake() {
    if (!active_) return;
    // Loops by index and rereads the size, because a callback may add components or children, and
    // a growing vector would invalidate iterators.
    for (std::size_t i = 0; i < components_.size(); ++i) scene_->wakeComponent(*components_[i]);
    for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->wake();
}

GameObject& GameObject::createChild(std::string childName) {
    ++scene_->structureVersion_;
    children_.push_back(std::make_unique<GameObject>(std::move(childName), *scene_, this));
    return *children_.back();
}

void GameObject::attach(std::unique_ptr<Component> component) {
    Component& c = *component;
    // Set before the scene sees the component, whose callbacks reach their object and scene
    // through this pointer.
    c.owner_ = this;
    components_.push_back(std::move(component));
    scene_->registerComponent(c);
    if (scene_->isRunning() && activeInHierarchy()) scene_->wakeComponent(c);
}

GameObject* GameObject::findChild(std::string_view path) const {
    const GameObject* current = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        // For "Details/TotalDistance" the first pass takes "Details" and drops 8 characters with
        // the slash; the second finds no slash and ends. Among children of the same name the first
        // wins, with no return to try another.
        const std::string_view segment = path.substr(0, slash);
        const GameObject* next = nullptr;
        for (const auto& child : current->children_) {
            if (child->name == segment) {
                next = child.get();
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return current == this ? nullptr : const_cast<GameObject*>(current);
}

GameObject* GameObject::findDescendant(std::string_view childName) const {
    for (const auto& child : children_) {
        if (child->name == childName) return child.get();
        if (auto* found = child->findDescendant(childName)) return found;
    }
    return nullptr;
}

std::string GameObject::path() const {
    return parent_ ? parent_->path() + "/" + name : name;
}

// Hands ownership to the caller, so the child lives on until the returned pointer is dropped; null
// if it is not a direct child.
std::unique_ptr<GameObject> GameObject::detachChild(GameObject& child) {
    auto it = std::find_if(children_.begin(), children_.end(),
                           [&](const auto& c) { return c.get() == &child; });
    if (it == children_.end()) return nullptr;
    auto owned = std::move(*it);
    children_.erase(it);
    return owned;
}

}  // namespace ot
