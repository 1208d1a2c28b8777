#include "platform/engine/scene.h"

#include <algorithm>
#include <exception>

#include "platform/engine/engine.h"

namespace ot {

namespace {

GameObject* searchTree(const std::vector<std::unique_ptr<GameObject>>& objects, std::string_view name,
                       bool activeOnly) {
    for (const auto& o : objects) {
        if (activeOnly && !o->activeSelf()) continue;
        if (o->name == name) return o.get();
        if (auto* found = searchTree(o->children(), name, activeOnly)) return found;
    }
    return nullptr;
}

}  // namespace

Scene::Scene(std::string name, Engine& engine) : name_(std::move(name)), engine_(engine) {}

Scene::~Scene() { end(); }

GameObject& Scene::createObject(std::string objectName) {
    ++structureVersion_;
    roots_.push_back(std::make_unique<GameObject>(std::move(objectName), *this, nullptr));
    return *roots_.back();
}

GameObject& Scene::instantiate(const GameObject& original) {
    ++structureVersion_;
    roots_.push_back(std::make_unique<GameObject>(original.name, *this, nullptr));
    GameObject& copy = *roots_.back();
    // Nothing may wake while the tree is half built: a body must see the
    // colliders of its children when it wakes.
    copy.active_ = false;
    copyObjectInto(original, copy);
    copy.setActive(original.active_);
    return copy;
}

void Scene::copyObjectInto(const GameObject& original, GameObject& copy) {
    copy.tag = original.tag;
    copy.transform_.setLocalPosition(original.transform_.localPosition());
    copy.transform_.setLocalRotation(original.transform_.localRotation());
    for (const auto& c : original.components_) {
        if (c->destroyed_) continue;
        if (auto cloned = c->clone()) {
            cloned->enabled_ = c->enabled_;
            copy.attach(std::move(cloned));
        }
    }
    for (const auto& child : original.children_) {
        GameObject& childCopy = copy.createChild(child->name);
        childCopy.active_ = child->active_;
        copyObjectInto(*child, childCopy);
    }
}

GameObject* Scene::find(std::string_view objectName) const { return searchTree(roots_, objectName, true); }

GameObject* Scene::findIncludingInactive(std::string_view objectName) const {
    return searchTree(roots_, objectName, false);
}

namespace {

// The first object at the end of `path` below `from`, trying every child
// of each name in turn (siblings may share a name).
GameObject* followPath(const GameObject& from, std::string_view path) {
    const auto slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    for (const auto& child : from.children()) {
        if (child->name != segment) continue;
        if (slash == std::string_view::npos) return child.get();
        if (auto* found = followPath(*child, path.substr(slash + 1))) return found;
    }
    return nullptr;
}

// Depth-first from `o`: the first object named `first` with `rest` below it.
GameObject* findStartingAnywhere(GameObject& o, std::string_view first, std::string_view rest) {
    if (o.name == first)
        if (auto* found = followPath(o, rest)) return found;
    for (const auto& child : o.children())
        if (auto* found = findStartingAnywhere(*child, first, rest)) return found;
    return nullptr;
}

}  // namespace

GameObject* Scene::findByPath(std::string_view path) const {
    const auto slash = path.find('/');
    if (slash == std::string_view::npos) return findIncludingInactive(path);
    const std::string_view first = path.substr(0, slash);
    const std::string_view rest = path.substr(slash + 1);
    for (const auto& r : roots_)
        if (r->name == first)
            if (auto* found = followPath(*r, rest)) return found;
    for (const auto& r : roots_)
        if (auto* found = findStartingAnywhere(*r, first, rest)) return found;
    return nullptr;
}

void Scene::destroy(GameObject& object) {
    if (std::find(pendingDestroy_.begin(), pendingDestroy_.end(), &object) == pendingDestroy_.end())
        pendingDestroy_.push_back(&object);
}

bool Scene::invoke(Component& c, const char* what, const std::function<void()>& fn) {
    try {
        fn();
        return true;
    } catch (const std::exception& e) {
        engine_.log().warning(c.typeName() + "." + what + " failed: " + e.what());
    } catch (...) {
        engine_.log().warning(c.typeName() + "." + what + " failed: unknown error");
    }
    return false;
}

void Scene::sendTriggerEnter(GameObject& target, GameObject& other) {
    if (!target.activeInHierarchy()) return;
    // Index loop: a callback may add components to the object.
    for (std::size_t i = 0; i < target.components_.size(); ++i) {
        Component* c = target.components_[i].get();
        if (!c->awoken_ || c->destroyed_) continue;
        invoke(*c, "onTriggerEnter", [c, &other] { c->onTriggerEnter(other); });
    }
}

void Scene::sendCollisionEnter(GameObject& target, const Collision& collision) {
    if (!target.activeInHierarchy()) return;
    for (std::size_t i = 0; i < target.components_.size(); ++i) {
        Component* c = target.components_[i].get();
        if (!c->awoken_ || c->destroyed_) continue;
        invoke(*c, "onCollisionEnter", [c, &collision] { c->onCollisionEnter(collision); });
    }
}

void Scene::registerComponent(Component& c) {
    // Data-only components (meshes, colliders, widgets) wake and end with
    // their objects but take no part in the per-frame passes.
    ++structureVersion_;
    if (!c.isPassive()) components_.push_back(&c);
}

void Scene::wakeComponent(Component& c) {
    if (c.awoken_ || c.destroyed_) return;
    c.awoken_ = true;
    invoke(c, "onAwake", [&] { c.onAwake(); });
}

void Scene::activate() {
    running_ = true;
    // Index loop: an onAwake may create more root objects (they wake as
    // they are made).
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (roots_[i]->activeSelf()) roots_[i]->wake();
}

void Scene::runStarts() {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (!c || c->started_ || !c->awoken_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        invoke(*c, "onStart", [c] { c->onStart(); });
    }
}

void Scene::runFixedUpdates(float dt) {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (!c || !c->started_ || !c->isActiveAndEnabled()) continue;
        invoke(*c, "onFixedUpdate", [c] { c->onFixedUpdate(); });
    }
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->fixedStep(dt);
}

void Scene::runUpdates() {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (!c || !c->started_ || !c->isActiveAndEnabled()) continue;
        invoke(*c, "onUpdate", [c] { c->onUpdate(); });
    }
}

void Scene::runCoroutines() {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (!c || c->destroyed_ || !c->gameObject().activeInHierarchy()) continue;
        c->resumeCoroutines();
    }
}

void Scene::runLateUpdates() {
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (!c || !c->started_ || !c->isActiveAndEnabled()) continue;
        invoke(*c, "onLateUpdate", [c] { c->onLateUpdate(); });
    }
    for (std::size_t i = 0; i < services_.size(); ++i) services_[i]->lateFrame();
}

void Scene::endObject(GameObject& object) {
    // Index loops throughout: an onDestroy may add components or children to
    // the object that is going; they go with it.
    for (std::size_t i = 0; i < object.children_.size(); ++i) endObject(*object.children_[i]);
    const std::size_t childrenBefore = object.children_.size();
    for (std::size_t i = 0; i < object.components_.size(); ++i) {
        Component* c = object.components_[i].get();
        if (c->destroyed_) continue;
        c->stopAllCoroutines();
        c->destroyed_ = true;
        ++structureVersion_;
        if (c->awoken_) invoke(*c, "onDestroy", [c] { c->onDestroy(); });
        auto it = std::find(components_.begin(), components_.end(), c);
        if (it != components_.end()) *it = nullptr;
    }
    // Children made by the onDestroy calls above.
    for (std::size_t i = childrenBefore; i < object.children_.size(); ++i) endObject(*object.children_[i]);
}

void Scene::flushDestroyed() {
    while (!pendingDestroy_.empty()) {
        std::vector<GameObject*> batch;
        batch.swap(pendingDestroy_);
        // An object whose ancestor also goes is freed with that ancestor.
        std::erase_if(batch, [&](GameObject* o) {
            for (GameObject* p = o->parent(); p; p = p->parent())
                if (std::find(batch.begin(), batch.end(), p) != batch.end()) return true;
            return false;
        });
        for (GameObject* o : batch) {
            endObject(*o);
            ++structureVersion_;
            // An onDestroy above may have asked to destroy `o` or one of its
            // descendants; they are freed with `o` now, so drop the request.
            std::erase_if(pendingDestroy_, [o](const GameObject* p) {
                for (; p; p = p->parent())
                    if (p == o) return true;
                return false;
            });
            if (GameObject* parent = o->parent()) {
                parent->detachChild(*o);
            } else {
                std::erase_if(roots_, [o](const auto& r) { return r.get() == o; });
            }
        }
    }
    std::erase(components_, nullptr);
}

void Scene::end() {
    if (ended_) return;
    ended_ = true;
    // Nothing wakes in a scene that is ending; index loop, as an onDestroy
    // may still create objects.
    running_ = false;
    for (std::size_t i = 0; i < roots_.size(); ++i) endObject(*roots_[i]);
    pendingDestroy_.clear();
    roots_.clear();
    components_.clear();
    serviceIndex_.clear();
    services_.clear();
}

}  // namespace ot
