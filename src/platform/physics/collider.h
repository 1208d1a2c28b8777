#pragma once
// Collider shapes. On an object with a RigidBody (or a child of one) a
// collider is part of that body's shape; elsewhere it is a static collider,
// placed where its object is when it is made (the physics step after it
// wakes). A collider with isTrigger is a trigger volume instead: it never
// pushes anything, follows its object every step and reports trigger-enter
// events (see PhysicsWorld). Shape and trigger settings count as they are
// when the collider is made; a disabled collider is out of the world.

#include <memory>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace ot {

struct Mesh;

// What a copy of any collider takes (clone()), beside its shape's settings.
struct ColliderSettings {
    bool isTrigger = false;
};

class Collider : public Component, public ColliderSettings {
public:
    [[nodiscard]] bool isPassive() const override { return true; }
    Collider();
    ~Collider() override;

    void onAwake() override;
    void onDestroy() override;

    // Platform use only.
    struct Impl;
    [[nodiscard]] Impl* impl() const { return impl_.get(); }

private:
    std::unique_ptr<Impl> impl_;
};

// A box of `size` (full extents, metres) centred at `center` in the
// object's own axes.
struct BoxColliderSettings {
    Vector3 center;
    Vector3 size{1.0f, 1.0f, 1.0f};
};

class BoxCollider : public Collider, public BoxColliderSettings {
public:
    [[nodiscard]] std::unique_ptr<Component> clone() const override;
};

// A static triangle mesh (roads, ground, barriers); always static, never a
// trigger. The mesh is in the object's local space.
//
// A mesh may list its triangles in a grid of square cells `rayGridCell`
// metres wide over its ground plan (0: no grid), for a mesh as wide as a
// tile of ground or as long as a road round a whole loop. Wheel rays then
// test only the few triangles over their own cells, and a body's contacts
// with the mesh are not searched for in a step in which no triangle comes
// near it. The hits and contacts are the same as without the grid.
struct MeshColliderSettings {
    std::shared_ptr<const Mesh> mesh;
    float rayGridCell = 0;
};

class MeshCollider : public Collider, public MeshColliderSettings {
public:
    MeshCollider() = default;
    explicit MeshCollider(std::shared_ptr<const Mesh> mesh_) : MeshColliderSettings{std::move(mesh_)} {}
    [[nodiscard]] std::unique_ptr<Component> clone() const override;
};

}  // namespace ot
