#include "platform/physics/collider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/mesh.h"
#include "platform/engine/scene.h"
#include "platform/physics/physics_internal.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigid_body.h"

namespace ot {

namespace physics {
namespace {

static_assert(sizeof(Vector3) == 3 * sizeof(float), "mesh positions are handed to Bullet as packed floats");

constexpr float kDefaultMargin = 0.04f;

btVector3 halfExtents(const BoxCollider& box) {
    return {std::abs(box.size.x) * 0.5f, std::abs(box.size.y) * 0.5f, std::abs(box.size.z) * 0.5f};
}

// Where the collider's own Bullet object goes: its object's pose, moved to
// the box centre.
btTransform colliderFrame(const Collider& c) {
    btTransform t = toBullet(worldPose(c.gameObject()));
    if (const auto* box = dynamic_cast<const BoxCollider*>(&c))
        t = t * btTransform(btQuaternion::getIdentity(), toBullet(box->center));
    return t;
}

}  // namespace

struct RayPieces {
    struct Piece {
        std::unique_ptr<btTriangleIndexVertexArray> data;
        std::unique_ptr<btBvhTriangleMeshShape> shape;
        btVector3 aabbMin{0, 0, 0}, aabbMax{0, 0, 0};
        btDbvtNode* leaf = nullptr;
    };
    std::vector<Piece> pieces;
    btDbvt tree;

    // Bounds where the collider stands, a little larger than the piece so
    // that a ray that grazes a face on its edge still gets to test it.
    void place(const btTransform& t) {
        const btVector3 slack(kSlack, kSlack, kSlack);
        for (Piece& p : pieces) {
            p.shape->getAabb(t, p.aabbMin, p.aabbMax);
            p.aabbMin -= slack;
            p.aabbMax += slack;
            btDbvtVolume volume = btDbvtVolume::FromMM(p.aabbMin, p.aabbMax);
            if (p.leaf)
                tree.update(p.leaf, volume);
            else
                p.leaf = tree.insert(volume, &p);
        }
        tree.optimizeTopDown();
    }

    static constexpr btScalar kSlack = 0.05f;  // m
};

void forRayPiecesNear(const RayPieces& pieces, const btVector3& aabbMin, const btVector3& aabbMax,
                      const std::function<void(const btCollisionShape&, const btVector3&, const btVector3&)>& near) {
    struct Visit : btDbvt::ICollide {
        explicit Visit(const std::function<void(const btCollisionShape&, const btVector3&, const btVector3&)>& f)
            : near(f) {}
        void Process(const btDbvtNode* leaf) override {
            const auto& p = *static_cast<const RayPieces::Piece*>(leaf->data);
            near(*p.shape, p.aabbMin, p.aabbMax);
        }
        const std::function<void(const btCollisionShape&, const btVector3&, const btVector3&)>& near;
    } visit(near);
    pieces.tree.collideTV(pieces.tree.m_root, btDbvtVolume::FromMM(aabbMin, aabbMax), visit);
}

namespace {

void place(Collider& c) {
    Collider::Impl& im = *c.impl();
    const btTransform t = colliderFrame(c);
    im.object->setWorldTransform(t);
    im.object->setInterpolationWorldTransform(t);
    if (im.world && im.entry.inWorld) im.world->world->updateSingleAabb(im.object.get());
    if (im.rayPieces) im.rayPieces->place(t);
}

void addToWorld(Collider& c, Kind kind, int group, int mask, RigidBody* ridesOn) {
    Collider::Impl& im = *c.impl();
    im.world = &PhysicsWorld::of(c.scene()).impl();
    im.entry.kind = kind;
    im.entry.object = &c.gameObject();
    im.entry.component = &c;
    im.entry.body = ridesOn;
    im.entry.collisionObject = im.object.get();
    im.entry.rayPieces = im.rayPieces.get();
    im.entry.group = group;
    im.entry.mask = mask;
    place(c);
    im.world->registerEntry(im.entry);
    im.world->setInWorld(im.entry, c.isActiveAndEnabled());
}

std::unique_ptr<btCollisionShape> boxShape(const BoxCollider& box) {
    const btVector3 half = halfExtents(box);
    auto shape = std::make_unique<btBoxShape>(half);
    shape->setMargin(std::min(kDefaultMargin, half[half.minAxis()] * 0.5f));
    return shape;
}

void makeStatic(Collider& c, std::unique_ptr<btCollisionShape> shape) {
    Collider::Impl& im = *c.impl();
    im.shape = std::move(shape);
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, im.shape.get());
    im.object = std::make_unique<btRigidBody>(info);
    addToWorld(c, Kind::Static, kStaticGroup, kDynamicGroup, nullptr);
}

void makeTrigger(BoxCollider& box) {
    Collider::Impl& im = *box.impl();
    im.shape = boxShape(box);
    im.object = std::make_unique<btCollisionObject>();
    im.object->setCollisionShape(im.shape.get());
    im.object->setCollisionFlags(im.object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                 btCollisionObject::CF_KINEMATIC_OBJECT);
    im.object->setActivationState(DISABLE_DEACTIVATION);
    addToWorld(box, Kind::Trigger, kTriggerGroup, kDynamicGroup | kTriggerGroup, owningBody(box.gameObject()));
}

// The mesh as Bullet reads it: straight from the shared mesh's arrays,
// which the collider keeps alive.
bool makeStaticMesh(MeshCollider& c) {
    const std::shared_ptr<const Mesh> mesh = c.mesh;
    if (!mesh || mesh->empty()) return false;
    const auto vertices = static_cast<std::uint32_t>(mesh->positions.size());
    if (std::any_of(mesh->indices.begin(), mesh->indices.end(), [vertices](std::uint32_t i) { return i >= vertices; })) {
        c.engine().log().warning("MeshCollider on " + c.gameObject().path() +
                                 ": a triangle refers to a vertex the mesh does not have; no collider made");
        return false;
    }
    Collider::Impl& im = *c.impl();
    im.meshKeepAlive = mesh;
    // Triangles [first, first + count) of the mesh, reading its whole
    // vertex array.
    auto triangles = [&mesh, vertices](std::size_t first, std::size_t count) {
        auto data = std::make_unique<btTriangleIndexVertexArray>();
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(count);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data() + 3 * first);
        part.m_triangleIndexStride = static_cast<int>(3 * sizeof(std::uint32_t));
        part.m_numVertices = static_cast<int>(vertices);
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->positions.data());
        part.m_vertexStride = static_cast<int>(sizeof(Vector3));
        part.m_indexType = PHY_INTEGER;
        part.m_vertexType = PHY_FLOAT;
        data->addIndexedMesh(part, PHY_INTEGER);
        return data;
    };
    const std::size_t count = mesh->triangleCount();
    auto data = triangles(0, count);
    auto shape = std::make_unique<btBvhTriangleMeshShape>(data.get(), /*useQuantizedAabbCompression*/ true);
    im.meshData = std::move(data);
    const auto size = static_cast<std::size_t>(std::max(c.trianglesPerPiece, 0));
    if (size > 0 && size < count) {
        im.rayPieces = std::make_unique<RayPieces>();
        im.rayPieces->pieces.reserve((count + size - 1) / size);
        for (std::size_t first = 0; first < count; first += size) {
            RayPieces::Piece p;
            p.data = triangles(first, std::min(size, count - first));
            p.shape = std::make_unique<btBvhTriangleMeshShape>(p.data.get(), true);
            im.rayPieces->pieces.push_back(std::move(p));
        }
    }
    makeStatic(c, std::move(shape));
    return true;
}

void release(Collider::Impl& im) {
    im.inBody = false;
    if (im.world && im.object) im.world->unregisterEntry(im.entry);
    im.world = nullptr;
    im.entry.collisionObject = nullptr;
    im.entry.rayPieces = nullptr;
    im.object.reset();
    im.shape.reset();
    im.meshData.reset();
    im.rayPieces.reset();
    im.meshKeepAlive.reset();
}

}  // namespace

void releaseColliderObject(Collider& collider) { release(*collider.impl()); }

void buildCollider(Collider& c) {
    Collider::Impl& im = *c.impl();
    if (im.object) return;
    if (auto* meshCollider = dynamic_cast<MeshCollider*>(&c)) {
        makeStaticMesh(*meshCollider);
        return;
    }
    auto* box = dynamic_cast<BoxCollider*>(&c);
    if (!box) return;
    if (box->isTrigger) {
        makeTrigger(*box);
        return;
    }
    if (RigidBody* body = owningBody(c.gameObject())) {
        // Part of that body's shape: a body that is already there takes it
        // in now; one that is made later finds it.
        if (!im.inBody && bodyBuilt(*body)) rebuildBody(*body);
        return;
    }
    makeStatic(c, boxShape(*box));
}

void syncColliderBeforeStep(Collider& c) {
    Collider::Impl& im = *c.impl();
    if (!im.object || !im.world) return;
    const bool active = c.isActiveAndEnabled();
    if (active != im.entry.inWorld) {
        if (active) place(c);
        im.world->setInWorld(im.entry, active);
    }
    // Triggers follow their objects, a car's with the car.
    if (im.entry.inWorld && im.entry.kind == Kind::Trigger) place(c);
}

}  // namespace physics

Collider::Impl::~Impl() { physics::release(*this); }

Collider::Collider() : impl_(std::make_unique<Impl>()) {}
Collider::~Collider() = default;

void Collider::onAwake() { physics::requestBuild(*this); }

void Collider::onDestroy() {
    physics::cancelBuild(*this);
    const bool wasPartOfBody = impl_->inBody;
    physics::release(*impl_);
    if (!wasPartOfBody || !scene().isRunning()) return;
    if (RigidBody* body = physics::owningBody(gameObject())) physics::rebuildBody(*body);
}

std::unique_ptr<Component> BoxCollider::clone() const {
    return cloneSettings<BoxCollider, ColliderSettings, BoxColliderSettings>(*this);
}

std::unique_ptr<Component> MeshCollider::clone() const {
    return cloneSettings<MeshCollider, ColliderSettings, MeshColliderSettings>(*this);
}

}  // namespace ot
