#include "platform/physics/collider.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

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

// Bullet wants half sizes; abs lets a negative size describe the same box as a positive one.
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

constexpr int kMaxRayGridCellsAcross = 1024;

struct RayGrid {
    const Mesh* mesh = nullptr;  // kept alive by the collider
    // Where the collider stands: world to the mesh's space, and Bullet's
    // bounds of the mesh in the world.
    btTransform toLocal = btTransform::getIdentity();
    btVector3 worldMin{0, 0, 0}, worldMax{0, 0, 0};
    btScalar margin = 0;  // Bullet's collision margin of the mesh's shape
    float x0 = 0, z0 = 0, perCellX = 1, perCellZ = 1;  // cells per metre
    int columns = 1, rows = 1;
    // A mesh round a whole loop leaves most cells empty: the cells come in
    // square blocks, and only a block with triangles has its cells' lists.
    static constexpr int kBlock = 8;  // cells across
    static constexpr std::uint32_t kEmptyBlock = ~std::uint32_t{0};
    int blockColumns = 1;
    std::vector<std::uint32_t> blocks;     // per block, where its cells start in `first`, or kEmptyBlock
    std::vector<std::uint32_t> first;      // per cell of a block, into `triangles`; one more after its last
    std::vector<std::uint32_t> triangles;  // in index order within each cell
    // Per cell of a block, the lowest and highest y of its triangles, in
    // steps of `yStep` above `yBase`, rounded outwards (an empty cell's
    // lowest is above its highest).
    std::vector<std::array<std::uint16_t, 2>> heights;
    float yBase = 0, yStep = 1;

    // Where cell (i, j) is in `first` and `heights`; kEmptyBlock in an
    // empty block.
    [[nodiscard]] std::uint32_t slot(int i, int j) const {
        const std::uint32_t block = blocks[static_cast<std::size_t>((j / kBlock) * blockColumns + i / kBlock)];
        if (block == kEmptyBlock) return kEmptyBlock;
        return block + static_cast<std::uint32_t>((j % kBlock) * kBlock + i % kBlock);
    }
    // The triangles listed in cell (i, j): [begin, end) of `triangles`.
    [[nodiscard]] std::pair<std::uint32_t, std::uint32_t> listed(int i, int j) const {
        const std::uint32_t at = slot(i, j);
        if (at == kEmptyBlock) return {0, 0};
        return {first[at], first[at + 1]};
    }

    // Cells [i0, i1] x [j0, j1] over the ground-plan span [minX, maxX] x
    // [minZ, maxZ] grown by `grow` (m) on every side.
    void cells(float minX, float maxX, float minZ, float maxZ, float grow, int& i0, int& i1, int& j0,
               int& j1) const {
        // floor((v - origin) * perCell) clamped to [0, n - 1].
        auto at = [](float v, float origin, float perCell, int n) {
            const float t = (v - origin) * perCell;
            if (!(t > 0.0f)) return 0;
            if (t >= static_cast<float>(n - 1)) return n - 1;
            return static_cast<int>(t);
        };
        i0 = at(minX - grow, x0, perCellX, columns);
        i1 = at(maxX + grow, x0, perCellX, columns);
        j0 = at(minZ - grow, z0, perCellZ, rows);
        j1 = at(maxZ + grow, z0, perCellZ, rows);
    }

    // A triangle is listed in the cells of its span pulled in by kShrink, a
    // ray looks in those of its own grown by kSlack: a triangle that only
    // touches a cell along its edge stays out of it, and a ray still finds
    // every triangle whose span it meets.
    static constexpr float kShrink = 0.01f;  // m
    static constexpr float kSlack = 0.05f;   // m

};

std::unique_ptr<RayGrid> makeRayGrid(const Mesh& mesh, float cell) {
    auto grid = std::make_unique<RayGrid>();
    grid->mesh = &mesh;
    float minX = mesh.positions[0].x, maxX = minX, minZ = mesh.positions[0].z, maxZ = minZ;
    for (const Vector3& p : mesh.positions) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    grid->x0 = minX;
    grid->z0 = minZ;
    // Cells the given size, or larger where the mesh would need too many.
    auto across = [cell](float extent) {
        return std::clamp(static_cast<int>(std::ceil(extent / cell)), 1, kMaxRayGridCellsAcross);
    };
    grid->columns = across(maxX - minX);
    grid->rows = across(maxZ - minZ);
    grid->perCellX = maxX > minX ? static_cast<float>(grid->columns) / (maxX - minX) : 1.0f;
    grid->perCellZ = maxZ > minZ ? static_cast<float>(grid->rows) / (maxZ - minZ) : 1.0f;
    const std::size_t count = mesh.triangleCount();
    std::vector<std::array<int, 4>> spans(count);
    for (std::size_t t = 0; t < count; ++t) {
        const Vector3& a = mesh.positions[mesh.indices[3 * t]];
        const Vector3& b = mesh.positions[mesh.indices[3 * t + 1]];
        const Vector3& c = mesh.positions[mesh.indices[3 * t + 2]];
        auto& s = spans[t];
        const float minX = std::min({a.x, b.x, c.x}), maxX = std::max({a.x, b.x, c.x});
        const float minZ = std::min({a.z, b.z, c.z}), maxZ = std::max({a.z, b.z, c.z});
        const bool wide = maxX - minX > 2 * RayGrid::kShrink && maxZ - minZ > 2 * RayGrid::kShrink;
        grid->cells(minX, maxX, minZ, maxZ, wide ? -RayGrid::kShrink : 0.0f, s[0], s[1], s[2], s[3]);
    }
    const auto cellCount = static_cast<std::size_t>(grid->columns * grid->rows);
    std::vector<std::uint32_t> sizes(cellCount, 0);
    auto forCells = [&grid](const std::array<int, 4>& s, auto&& f) {
        for (int j = s[2]; j <= s[3]; ++j)
            for (int i = s[0]; i <= s[1]; ++i) f(static_cast<std::size_t>(j * grid->columns + i));
    };
    for (const auto& s : spans) forCells(s, [&sizes](std::size_t cell) { ++sizes[cell]; });
    // Blocks in rows, cells in rows within each block; `next` is where each
    // cell's list is written.
    constexpr int kBlock = RayGrid::kBlock;
    grid->blockColumns = (grid->columns + kBlock - 1) / kBlock;
    const int blockRows = (grid->rows + kBlock - 1) / kBlock;
    grid->blocks.assign(static_cast<std::size_t>(grid->blockColumns * blockRows), RayGrid::kEmptyBlock);
    std::vector<std::uint32_t> next(cellCount, 0);
    std::uint32_t listed = 0;
    for (int bj = 0; bj < blockRows; ++bj)
        for (int bi = 0; bi < grid->blockColumns; ++bi) {
            auto size = [&](int local) {
                const int i = bi * kBlock + local % kBlock, j = bj * kBlock + local / kBlock;
                return i < grid->columns && j < grid->rows ? sizes[static_cast<std::size_t>(j * grid->columns + i)]
                                                           : 0u;
            };
            bool any = false;
            for (int local = 0; local < kBlock * kBlock && !any; ++local) any = size(local) > 0;
            if (!any) continue;
            grid->blocks[static_cast<std::size_t>(bj * grid->blockColumns + bi)] =
                static_cast<std::uint32_t>(grid->first.size());
            for (int local = 0; local < kBlock * kBlock; ++local) {
                const int i = bi * kBlock + local % kBlock, j = bj * kBlock + local / kBlock;
                if (i < grid->columns && j < grid->rows) next[static_cast<std::size_t>(j * grid->columns + i)] = listed;
                grid->first.push_back(listed);
                listed += size(local);
            }
            grid->first.push_back(listed);
        }
    grid->triangles.resize(listed);
    for (std::size_t t = 0; t < count; ++t)
        forCells(spans[t], [&](std::size_t cell) { grid->triangles[next[cell]++] = static_cast<std::uint32_t>(t); });
    grid->first.shrink_to_fit();
    // Heights: the steps are a hundred thousand times finer than the mesh is
    // high, and each bound goes a step further out than it rounds to.
    float minY = mesh.positions[0].y, maxY = minY;
    for (const Vector3& p : mesh.positions) {
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    constexpr float kTop = 65535.0f;
    grid->yBase = minY;
    grid->yStep = maxY > minY ? (maxY - minY) / 60000.0f : 1.0f;
    grid->heights.assign(grid->first.size(), {std::uint16_t{65535}, std::uint16_t{0}});
    for (int j = 0; j < grid->rows; ++j)
        for (int i = 0; i < grid->columns; ++i) {
            const std::uint32_t at = grid->slot(i, j);
            if (at == RayGrid::kEmptyBlock) continue;
            for (std::uint32_t k = grid->first[at]; k < grid->first[at + 1]; ++k) {
                const std::uint32_t t = grid->triangles[k];
                const float y[3] = {mesh.positions[mesh.indices[3 * t]].y, mesh.positions[mesh.indices[3 * t + 1]].y,
                                    mesh.positions[mesh.indices[3 * t + 2]].y};
                const float low = std::floor((std::min({y[0], y[1], y[2]}) - minY) / grid->yStep) - 1.0f;
                const float high = std::ceil((std::max({y[0], y[1], y[2]}) - minY) / grid->yStep) + 1.0f;
                auto& h = grid->heights[at];
                h[0] = std::min(h[0], static_cast<std::uint16_t>(std::clamp(low, 0.0f, kTop)));
                h[1] = std::max(h[1], static_cast<std::uint16_t>(std::clamp(high, 0.0f, kTop)));
            }
        }
    return grid;
}

namespace {

// btTriangleRaycastCallback::processTriangle as Bullet works it out, in the
// mesh's space, reporting as its BridgeTriangleRaycastCallback does.
struct TriangleRay {
    btVector3 from, to;
    btScalar hitFraction;
    const btCollisionObject* object;
    const btMatrix3x3* basis;
    btCollisionWorld::RayResultCallback* callback;

    void test(const btVector3& vert0, const btVector3& vert1, const btVector3& vert2, int index) {
        const btVector3 v10 = vert1 - vert0;
        const btVector3 v20 = vert2 - vert0;
        btVector3 triangleNormal = v10.cross(v20);
        const btScalar dist = vert0.dot(triangleNormal);
        btScalar distA = triangleNormal.dot(from);
        distA -= dist;
        btScalar distB = triangleNormal.dot(to);
        distB -= dist;
        if (distA * distB >= btScalar(0.0)) return;
        const btScalar projLength = distA - distB;
        const btScalar distance = distA / projLength;
        if (!(distance < hitFraction)) return;
        btScalar edgeTolerance = triangleNormal.length2();
        edgeTolerance *= btScalar(-0.0001);
        btVector3 point;
        point.setInterpolate3(from, to, distance);
        const btVector3 v0p = vert0 - point;
        const btVector3 v1p = vert1 - point;
        if (v0p.cross(v1p).dot(triangleNormal) < edgeTolerance) return;
        const btVector3 v2p = vert2 - point;
        if (v1p.cross(v2p).dot(triangleNormal) < edgeTolerance) return;
        if (v2p.cross(v0p).dot(triangleNormal) < edgeTolerance) return;
        triangleNormal.normalize();
        const btVector3 normal = distA <= btScalar(0.0) ? -triangleNormal : triangleNormal;
        btCollisionWorld::LocalShapeInfo shapeInfo;
        shapeInfo.m_shapePart = 0;
        shapeInfo.m_triangleIndex = index;
        const btVector3 normalWorld = *basis * normal;
        btCollisionWorld::LocalRayResult result(object, &shapeInfo, normalWorld, distance);
        hitFraction = callback->addSingleResult(result, /*normalInWorldSpace*/ true);
    }
};

}  // namespace

void rayTestGrid(const RayGrid& grid, const btCollisionObject& object, const btVector3& from, const btVector3& to,
                 btCollisionWorld::RayResultCallback& callback) {
    TriangleRay ray{grid.toLocal * from, grid.toLocal * to, callback.m_closestHitFraction, &object,
                    &object.getWorldTransform().getBasis(), &callback};
    int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    grid.cells(std::min(ray.from.x(), ray.to.x()), std::max(ray.from.x(), ray.to.x()),
               std::min(ray.from.z(), ray.to.z()), std::max(ray.from.z(), ray.to.z()), RayGrid::kSlack, i0, i1, j0,
               j1);
    const Mesh& mesh = *grid.mesh;
    auto vertex = [&mesh](std::uint32_t i) {
        const Vector3& v = mesh.positions[i];
        return btVector3(v.x, v.y, v.z);
    };
    auto test = [&](std::uint32_t t) {
        ray.test(vertex(mesh.indices[3 * t]), vertex(mesh.indices[3 * t + 1]), vertex(mesh.indices[3 * t + 2]),
                 static_cast<int>(t));
    };
    if (i0 == i1 && j0 == j1) {
        const auto [begin, end] = grid.listed(i0, j0);
        for (std::uint32_t k = begin; k < end; ++k) test(grid.triangles[k]);
        return;
    }
    // Over several cells: each triangle once, in index order.
    thread_local std::vector<std::uint32_t> under;
    under.clear();
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const auto [begin, end] = grid.listed(i, j);
            under.insert(under.end(), grid.triangles.begin() + begin, grid.triangles.begin() + end);
        }
    std::sort(under.begin(), under.end());
    under.erase(std::unique(under.begin(), under.end()), under.end());
    for (std::uint32_t t : under) test(t);
}

namespace {

// Some triangle listed under the box [aabbMin, aabbMax] (mesh space) has
// bounds that meet it.
bool trianglesNear(const RayGrid& grid, const btVector3& aabbMin, const btVector3& aabbMax) {
    int i0 = 0, i1 = 0, j0 = 0, j1 = 0;
    grid.cells(aabbMin.x(), aabbMax.x(), aabbMin.z(), aabbMax.z(), RayGrid::kSlack, i0, i1, j0, j1);
    const Mesh& mesh = *grid.mesh;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            const std::uint32_t at = grid.slot(i, j);
            if (at == RayGrid::kEmptyBlock) continue;
            const auto& h = grid.heights[at];
            if (grid.yBase + static_cast<float>(h[0]) * grid.yStep > aabbMax.y() ||
                grid.yBase + static_cast<float>(h[1]) * grid.yStep < aabbMin.y())
                continue;
            for (std::uint32_t k = grid.first[at]; k < grid.first[at + 1]; ++k) {
                const std::uint32_t t = grid.triangles[k];
                const Vector3& a = mesh.positions[mesh.indices[3 * t]];
                const Vector3& b = mesh.positions[mesh.indices[3 * t + 1]];
                const Vector3& c = mesh.positions[mesh.indices[3 * t + 2]];
                if (std::min({a.x, b.x, c.x}) > aabbMax.x() || std::max({a.x, b.x, c.x}) < aabbMin.x()) continue;
                if (std::min({a.z, b.z, c.z}) > aabbMax.z() || std::max({a.z, b.z, c.z}) < aabbMin.z()) continue;
                if (std::min({a.y, b.y, c.y}) > aabbMax.y() || std::max({a.y, b.y, c.y}) < aabbMin.y()) continue;
                return true;
            }
        }
    return false;
}

}  // namespace

bool mayTouch(const RayGrid& grid, const btCollisionShape& part, const btTransform& partPose) {
    // Bounds computed here may differ from Bullet's in the last bits: they
    // are taken this much smaller or larger (m), whichever is safe.
    constexpr btScalar kSafety = 0.01f;
    const btVector3 safety(kSafety, kSafety, kSafety);
    btVector3 partMin, partMax;
    part.getAabb(partPose, partMin, partMax);
    // Bullet lets a part's algorithm go once the part's bounds leave the
    // mesh's.
    if (!TestAabbAgainstAabb2(partMin + safety, partMax - safety, grid.worldMin, grid.worldMax)) return true;
    // The box Bullet searches the mesh with: the part's bounds in the mesh's
    // space, grown by the mesh's margin. The bounds of the part's world
    // bounds taken there hold it (and are the same for a mesh that stands
    // unturned, as the maps' do).
    btVector3 localMin, localMax;
    btTransformAabb(partMin, partMax, grid.margin + kSafety, grid.toLocal, localMin, localMax);
    return trianglesNear(grid, localMin, localMax);
}

namespace {

void place(Collider& c) {
    Collider::Impl& im = *c.impl();
    const btTransform t = colliderFrame(c);
    im.object->setWorldTransform(t);
    im.object->setInterpolationWorldTransform(t);
    if (im.world && im.entry.inWorld) im.world->world->updateSingleAabb(im.object.get());
    if (im.rayGrid) {
        im.rayGrid->toLocal = t.inverse();
        im.shape->getAabb(t, im.rayGrid->worldMin, im.rayGrid->worldMax);
        im.rayGrid->margin = im.shape->getMargin();
    }
}

void addToWorld(Collider& c, Kind kind, int group, int mask, RigidBody* ridesOn) {
    Collider::Impl& im = *c.impl();
    im.world = &PhysicsWorld::of(c.scene()).impl();
    im.entry.kind = kind;
    im.entry.object = &c.gameObject();
    im.entry.component = &c;
    im.entry.body = ridesOn;
    im.entry.collisionObject = im.object.get();
    im.entry.rayGrid = im.rayGrid.get();
    im.entry.group = group;
    im.entry.mask = mask;
    place(c);
    im.world->registerEntry(im.entry);
    im.world->setInWorld(im.entry, c.isActiveAndEnabled());
}

std::unique_ptr<btCollisionShape> boxShape(const BoxCollider& box) {
    const btVector3 half = halfExtents(box);
    auto shape = std::make_unique<btBoxShape>(half);
    // Bullet counts the margin as part of the box's outer size, so a thin box needs a smaller one.
    // A box 0.1 thick has a smallest half extent of 0.05 and gets 0.025; one 1 thick keeps 0.04.
    shape->setMargin(std::min(kDefaultMargin, half[half.minAxis()] * 0.5f));
    return shape;
}

void makeStatic(Collider& c, std::unique_ptr<btCollisionShape> shape) {
    Collider::Impl& im = *c.impl();
    im.shape = std::move(shape);
    // Zero mass makes the body static. There is no motion state, so its pose comes from place().
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, im.shape.get());
    im.object = std::make_unique<btRigidBody>(info);
    addToWorld(c, Kind::Static, kStaticGroup, kDynamicGroup, nullptr);
}

void makeTrigger(BoxCollider& box) {
    Collider::Impl& im = *box.impl();
    im.shape = boxShape(box);
    im.object = std::make_unique<btCollisionObject>();
    im.object->setCollisionShape(im.shape.get());
    // Without contact response, overlaps are detected but push nothing.
    im.object->setCollisionFlags(im.object->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE |
                                 btCollisionObject::CF_KINEMATIC_OBJECT);
    // Bullet skips a pair when both objects are inactive, so a trigger that fell asleep could miss
    // a sleeping body inside it.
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
    auto data = std::make_unique<btTriangleIndexVertexArray>();
    btIndexedMesh part;
    part.m_numTriangles = static_cast<int>(mesh->triangleCount());
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(mesh->indices.data());
    part.m_triangleIndexStride = static_cast<int>(3 * sizeof(std::uint32_t));
    part.m_numVertices = static_cast<int>(vertices);
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(mesh->positions.data());
    part.m_vertexStride = static_cast<int>(sizeof(Vector3));
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    data->addIndexedMesh(part, PHY_INTEGER);
    auto shape = std::make_unique<btBvhTriangleMeshShape>(data.get(), /*useQuantizedAabbCompression*/ true);
    im.meshData = std::move(data);
    if (c.rayGridCell > 0) im.rayGrid = makeRayGrid(*mesh, c.rayGridCell);
    makeStatic(c, std::move(shape));
    return true;
}

void release(Collider::Impl& im) {
    im.inBody = false;
    if (im.world && im.object) im.world->unregisterEntry(im.entry);
    im.world = nullptr;
    im.entry.collisionObject = nullptr;
    im.entry.rayGrid = nullptr;
    im.object.reset();
    im.shape.reset();
    im.meshData.reset();
    im.rayGrid.reset();
    im.meshKeepAlive.reset();
}

}  // namespace

void releaseColliderObject(Collider& collider) { release(*collider.impl()); }

void buildCollider(Collider& c) {
    Collider::Impl& im = *c.impl();
    // Makes a repeated build harmless. A box that went into a body has no object here, so inBody
    // guards that case below.
    if (im.object) return;
    // A mesh becomes static without a look for an owning body.
    if (auto* meshCollider = dynamic_cast<MeshCollider*>(&c)) {
        makeStaticMesh(*meshCollider);
        return;
    }
    auto* box = dynamic_cast<BoxCollider*>(&c);
    if (!box) return;
    // Tested before the owning body, so a trigger under a body keeps its own object and does not
    // add to the body's shape.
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
    // Boxes that are part of a body have no object and are skipped.
    if (!im.object || !im.world) return;
    const bool active = c.isActiveAndEnabled();
    if (active != im.entry.inWorld) {
        // The object may have moved while it was out. A static collider that stays in the world is
        // not placed again here.
        if (active) place(c);
        im.world->setInWorld(im.entry, active);
    }
    // Triggers follow their objects, a car's with the car.
    if (im.entry.inWorld && im.entry.kind == Kind::Trigger) place(c);
}

}  // namespace physics

// Covers a collider that goes away without onDestroy; after onDestroy it has no effect.
Collider::Impl::~Impl() { physics::release(*this); }

Collider::Collider() : impl_(std::make_unique<Impl>()) {}
Collider::~Collider() = default;

void Collider::onAwake() { physics::requestBuild(*this); }

void Collider::onDestroy() {
    physics::cancelBuild(*this);
    // Read before release(), which clears the flag.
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
