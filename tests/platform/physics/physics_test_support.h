#pragma once
// Small physics scenes built in code: a flat ground of many triangles, boxes
// with bodies, triggers, and a component that notes the events it gets.

#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine_test_support.h"
#include "platform/engine/mesh.h"
#include "platform/physics/collider.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace ot::test {

// A flat square of `size` metres at height 0 split into cells of `cell`
// metres (two triangles each), facing up.
inline std::shared_ptr<const Mesh> groundGrid(float size, float cell) {
    return std::make_shared<const Mesh>(makeGrid(size, cell));
}

inline GameObject& addGround(Scene& scene, float size = 600.0f, float cell = 10.0f) {
    GameObject& ground = scene.createObject("Ground");
    ground.addComponent<MeshCollider>(groundGrid(size, cell));
    return ground;
}

inline GameObject& addBox(Scene& scene, const std::string& name, Vector3 position, Vector3 size, float mass) {
    GameObject& box = scene.createObject(name);
    box.transform().setPosition(position);
    auto& collider = box.addComponent<BoxCollider>();
    collider.size = size;
    auto& body = box.addComponent<RigidBody>();
    body.mass = mass;
    return box;
}

inline GameObject& addTrigger(Scene& scene, const std::string& name, Vector3 position, Vector3 size) {
    GameObject& trigger = scene.createObject(name);
    trigger.transform().setPosition(position);
    auto& collider = trigger.addComponent<BoxCollider>();
    collider.size = size;
    collider.isTrigger = true;
    return trigger;
}

// Notes every physics event its object gets, with the fixed step it came in.
class EventLog : public Component {
public:
    struct Hit {
        std::string other;
        Vector3 relativeVelocity;
        Vector3 normal;
        long long step;
    };
    std::vector<Hit> collisions;
    std::vector<std::string> triggers;

    void onCollisionEnter(const Collision& c) override {
        collisions.push_back({c.gameObject->name, c.relativeVelocity, c.normal, engine().time().fixedStepCount()});
    }
    void onTriggerEnter(GameObject& other) override { triggers.push_back(other.name); }

    [[nodiscard]] int collisionsWith(const std::string& name) const {
        int n = 0;
        for (const Hit& h : collisions) n += h.other == name ? 1 : 0;
        return n;
    }
};

// Engine tests with a physics scene: frames of exactly one fixed step.
class PhysicsTest : public EngineTest {
protected:
    static constexpr double kStep = 0.02;

    Scene& load(std::function<void(Scene&)> build) { return loadNow("Physics", std::move(build)); }
    void steps(int n) {
        for (int i = 0; i < n; ++i) engine_.frame(kStep);
    }
    void seconds(float s) { steps(static_cast<int>(s / kStep + 0.5)); }
    Scene& scene() { return *engine_.scenes().activeScene(); }
    GameObject& object(const std::string& name) {
        GameObject* o = scene().findIncludingInactive(name);
        if (!o) throw std::runtime_error("no object " + name);
        return *o;
    }
};

}  // namespace ot::test
