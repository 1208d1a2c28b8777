#include "platform/physics/physics_world.h"

#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "platform/engine/game_object.h"
#include "platform/physics/physics_internal.h"

namespace ot {

namespace physics {

btVector3 toBullet(Vector3 v) { return {v.x, v.y, v.z}; }
btQuaternion toBullet(Quaternion q) { return {q.x, q.y, q.z, q.w}; }
btTransform toBullet(const Pose& pose) { return btTransform(toBullet(pose.rotation), toBullet(pose.position)); }
Vector3 fromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
Quaternion fromBullet(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
Pose fromBullet(const btTransform& t) { return {fromBullet(t.getOrigin()), fromBullet(t.getRotation())}; }

Pose worldPose(const GameObject& object) {
    return {object.transform().position(), object.transform().rotation()};
}

// The search starts at the object itself, so a child with its own RigidBody hides any body further
// up.
RigidBody* owningBody(const GameObject& object) {
    for (const GameObject* o = &object; o; o = o->parent())
        if (auto* body = o->getComponent<RigidBody>()) return body;
    return nullptr;
}

btDiscreteDynamicsWorld& bulletWorld(PhysicsWorld& world) { return *world.impl().world; }

void addStepListener(PhysicsWorld& world, StepListener& listener) {
    auto& list = world.impl().listeners;
    if (std::find(list.begin(), list.end(), &listener) == list.end()) list.push_back(&listener);
}

void removeStepListener(PhysicsWorld& world, StepListener& listener) {
    std::erase(world.impl().listeners, &listener);
}

}  // namespace physics

namespace {

using PairKey = std::pair<int, int>;

// A contact that ends within this many steps and comes back at a low closing
// speed is the same impact (a bounce, or a resting contact that flickers).
constexpr long long kRetouchSteps = 10;  // 0.2 s
constexpr float kRetouchClosingSpeed = 2.0f;  // m/s
// A body must have left a trigger for this many steps before it can enter it
// again (one step without a contact point is no exit).
constexpr long long kTriggerRearmSteps = 3;
// How far ahead a moving object's bounds in the broadphase reach, in its
// own sizes (see PhysicsWorld::PhysicsWorld).
constexpr float kBoundsLookAhead = 1.0f;
// Contact manifolds and collision algorithms kept in Bullet's pools.
constexpr int kManifoldPool = 512;

// Puts the lower id first so that a pair has one key whichever way Bullet reports it: ids 7 and 3
// give {3, 7} in both orders.
PairKey keyOf(const physics::Entry& a, const physics::Entry& b) {
    return a.id < b.id ? PairKey{a.id, b.id} : PairKey{b.id, a.id};
}

}  // namespace

// What the event code remembers from step to step. Keys are ids rather than pointers, and ids are
// not reused, so a new object cannot inherit a freed one's history.
struct PhysicsWorld::Impl::Events {
    struct ContactState {
        long long lastTouch = 0;
        bool touching = false;
    };
    std::map<PairKey, ContactState> contacts;
    std::map<PairKey, long long> overlaps;  // step of the latest overlap

    void forget(int id) {
        std::erase_if(contacts, [id](const auto& kv) { return kv.first.first == id || kv.first.second == id; });
        std::erase_if(overlaps, [id](const auto& kv) { return kv.first.first == id || kv.first.second == id; });
    }
};

// Needs collisionObject set. Bullet's user pointer and the list both keep the entry's address, so
// it must not move until it is unregistered.
void PhysicsWorld::Impl::registerEntry(physics::Entry& e) {
    e.id = nextId++;
    e.collisionObject->setUserPointer(&e);
    entries.push_back(&e);
}

void PhysicsWorld::Impl::unregisterEntry(physics::Entry& e) {
    setInWorld(e, false);
    std::erase(entries, &e);
    if (e.collisionObject) e.collisionObject->setUserPointer(nullptr);
}

void PhysicsWorld::Impl::setInWorld(physics::Entry& e, bool in) {
    if (e.inWorld == in || !e.collisionObject) return;
    if (!in) {
        // Bodies resting on it wake up: nothing holds them any more.
        for (int i = 0; i < dispatcher->getNumManifolds(); ++i) {
            // This has to come before the removal below, because Bullet drops an object's
            // manifolds when it leaves the world and its neighbours could no longer be found.
            btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
            const btCollisionObject* other = m->getBody0() == e.collisionObject   ? m->getBody1()
                                             : m->getBody1() == e.collisionObject ? m->getBody0()
                                                                                  : nullptr;
            if (other) const_cast<btCollisionObject*>(other)->activate();
        }
    }
    e.inWorld = in;
    if (auto* body = btRigidBody::upcast(e.collisionObject)) {
        if (in)
            world->addRigidBody(body, e.group, e.mask);
        else
            world->removeRigidBody(body);
    } else {
        if (in)
            world->addCollisionObject(e.collisionObject, e.group, e.mask);
        else
            world->removeCollisionObject(e.collisionObject);
    }
    // With its pairs forgotten, an object that is switched off and on again while touching
    // something reports a fresh enter event.
    if (!in) events->forget(e.id);
}

PhysicsWorld::Impl::Impl(Scene& s) : scene(s) {}

void PhysicsWorld::Impl::buildPending() {
    // Building may wake more (a collider a body's build adds): loop.
    while (!pending.empty()) {
        const auto batch = std::exchange(pending, {});
        for (Component* c : batch) {
            if (auto* body = dynamic_cast<RigidBody*>(c))
                physics::buildBody(*body);
            else if (auto* collider = dynamic_cast<Collider*>(c))
                physics::buildCollider(*collider);
        }
    }
}

namespace physics {

void requestBuild(Component& c) {
    if (!c.scene().isRunning()) return;
    auto& pending = PhysicsWorld::of(c.scene()).impl().pending;
    if (std::find(pending.begin(), pending.end(), &c) == pending.end()) pending.push_back(&c);
}

void cancelBuild(Component& c) {
    // Looks the world up without creating one, since a component may be destroyed when no world
    // exists.
    if (auto* world = c.scene().service<PhysicsWorld>()) std::erase(world->impl().pending, &c);
}

}  // namespace physics

// The listener list is copied because worldGone may call removeStepListener and shift it. All
// members are still alive here, as setInWorld needs.
PhysicsWorld::Impl::~Impl() {
    // Whatever still lives in this world is let go first: the vehicles, then
    // the bodies and colliders, which keep their Bullet objects (freed by
    // their components) but forget the world.
    const auto listening = listeners;
    for (physics::StepListener* l : listening) l->worldGone();
    listeners.clear();
    const auto remaining = entries;
    for (physics::Entry* e : remaining) {
        setInWorld(*e, false);
        e->collisionObject->setUserPointer(nullptr);
        if (e->kind == physics::Kind::Body)
            static_cast<RigidBody*>(e->component)->impl()->world = nullptr;
        else
            static_cast<Collider*>(e->component)->impl()->world = nullptr;
    }
    entries.clear();
}

namespace {

// The pairs the broadphase hands on for contacts: those the collision
// groups allow, except pairs whose contacts would all be thrown away (a
// trigger with the body it rides on or that body's other triggers, two
// triggers that ride on no body), so that their narrowphase never runs.
class PairFilter final : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const auto* a = entryOf(p0);
        const auto* b = entryOf(p1);
        if (!a || !b) return true;
        if (a->kind != physics::Kind::Trigger && b->kind != physics::Kind::Trigger) return true;
        if (a->body && a->body == b->body) return false;
        return !(a->kind == b->kind && !a->body && !b->body);
    }

private:
    static const physics::Entry* entryOf(const btBroadphaseProxy* proxy) {
        return static_cast<const physics::Entry*>(
            static_cast<const btCollisionObject*>(proxy->m_clientObject)->getUserPointer());
    }
};

// A body against a static mesh that has a grid: Bullet's own compound
// algorithm, except that a step in which no triangle of the mesh comes near
// any part of the body, and no contact point is left from before, is
// skipped. Bullet would test no triangle then and change nothing: every
// part keeps its algorithm (each part's bounds still meet the mesh's) and
// every manifold stays empty. In most steps a car is far from the barriers
// round the loop, and its chassis clear of the road and the ground under
// its wheels.
class GridMeshCompoundAlgorithm final : public btCompoundCollisionAlgorithm {
public:
    using btCompoundCollisionAlgorithm::btCompoundCollisionAlgorithm;

    void processCollision(const btCollisionObjectWrapper* body0, const btCollisionObjectWrapper* body1,
                          const btDispatcherInfo& info, btManifoldResult* result) override {
        if (nothingNear(m_isSwapped ? *body1 : *body0, m_isSwapped ? *body0 : *body1, *result)) return;
        btCompoundCollisionAlgorithm::processCollision(body0, body1, info, result);
    }

    struct CreateFunc final : btCollisionAlgorithmCreateFunc {
        explicit CreateFunc(bool swapped) { m_swapped = swapped; }
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* body0,
                                                       const btCollisionObjectWrapper* body1) override {
            void* memory = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(GridMeshCompoundAlgorithm));
            return new (memory) GridMeshCompoundAlgorithm(ci, body0, body1, m_swapped);
        }
    };

private:
    bool nothingNear(const btCollisionObjectWrapper& bodyWrap, const btCollisionObjectWrapper& meshWrap,
                     const btManifoldResult& result) {
        const auto* entry = static_cast<const physics::Entry*>(meshWrap.getCollisionObject()->getUserPointer());
        if (!entry || !entry->rayGrid || result.m_closestPointDistanceThreshold > 0) return false;
        const auto& compound = *static_cast<const btCompoundShape*>(bodyWrap.getCollisionShape());
        const int parts = m_childCollisionAlgorithms.size();
        if (compound.getUpdateRevision() != m_compoundShapeRevision || parts == 0 ||
            parts != compound.getNumChildShapes())
            return false;
        thread_local btManifoldArray manifolds;
        for (int i = 0; i < parts; ++i) {
            btCollisionAlgorithm* algorithm = m_childCollisionAlgorithms[i];
            if (!algorithm) return false;  // made when the part first comes near
            manifolds.resize(0);
            algorithm->getAllContactManifolds(manifolds);
            for (int m = 0; m < manifolds.size(); ++m)
                if (manifolds[m]->getNumContacts() > 0) return false;
            if (physics::mayTouch(*entry->rayGrid, *compound.getChildShape(i),
                                  bodyWrap.getWorldTransform() * compound.getChildTransform(i)))
                return false;
        }
        return true;
    }
};
static_assert(sizeof(GridMeshCompoundAlgorithm) == sizeof(btCompoundCollisionAlgorithm),
              "Bullet's pool holds its own compound algorithm's size");

}  // namespace

PhysicsWorld::PhysicsWorld(Scene& scene) : impl_(std::make_unique<Impl>(scene)) {
    Impl& w = *impl_;
    // Bullet's default pools hold 4 096 contact manifolds and as many
    // collision algorithms, every slot written when the pool is made (some
    // 4 MB for each world); a race keeps a few hundred at most, and one past
    // the pool is allocated on its own.
    btDefaultCollisionConstructionInfo pools;
    pools.m_defaultMaxPersistentManifoldPoolSize = kManifoldPool;
    pools.m_defaultMaxCollisionAlgorithmPoolSize = kManifoldPool;
    w.configuration = std::make_unique<btDefaultCollisionConfiguration>(pools);
    w.dispatcher = std::make_unique<btCollisionDispatcher>(w.configuration.get());
    w.bodyMeshAlgorithm = std::make_unique<GridMeshCompoundAlgorithm::CreateFunc>(false);
    w.meshBodyAlgorithm = std::make_unique<GridMeshCompoundAlgorithm::CreateFunc>(true);
    w.dispatcher->registerCollisionCreateFunc(COMPOUND_SHAPE_PROXYTYPE, TRIANGLE_MESH_SHAPE_PROXYTYPE,
                                              w.bodyMeshAlgorithm.get());
    w.dispatcher->registerCollisionCreateFunc(TRIANGLE_MESH_SHAPE_PROXYTYPE, COMPOUND_SHAPE_PROXYTYPE,
                                              w.meshBodyAlgorithm.get());
    // A moving object's bounds reach ahead of it by half its own size in the
    // direction it moves, so that a car's leaf in the broadphase's tree is
    // moved every few steps instead of every step (its bounds leave Bullet's
    // 5 cm of slack in one step above 11 km/h).
    auto broadphase = std::make_unique<btDbvtBroadphase>();
    broadphase->setVelocityPrediction(kBoundsLookAhead);
    w.broadphase = std::move(broadphase);
    w.pairFilter = std::make_unique<PairFilter>();
    w.broadphase->getOverlappingPairCache()->setOverlapFilterCallback(w.pairFilter.get());
    w.solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    w.world = std::make_unique<btDiscreteDynamicsWorld>(w.dispatcher.get(), w.broadphase.get(), w.solver.get(),
                                                        w.configuration.get());
    w.world->setGravity(physics::toBullet(gravity));
    w.appliedGravity = gravity;
    // Only moving objects need their bounds refreshed every step; static
    // ones are refreshed when placed.
    w.world->setForceUpdateAllAabbs(false);
    w.events = std::make_unique<Impl::Events>();
}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::of(Scene& scene) {
    if (auto* w = scene.service<PhysicsWorld>()) return *w;
    return scene.addService(std::make_unique<PhysicsWorld>(scene));
}

namespace {

struct Touch {
    PairKey key;
    physics::Entry* a;  // lower id
    physics::Entry* b;
    Vector3 normalOnB;  // from b towards a
    float depth;
};

Vector3 velocityBeforeStep(const physics::Entry& e) {
    if (e.kind != physics::Kind::Body) return Vector3::zero();
    return static_cast<RigidBody*>(e.component)->impl()->velocityBeforeStep;
}

// The deepest point of a manifold; touching when some point is inside.
bool readManifold(const btPersistentManifold& m, btVector3& normalOnB, float& depth) {
    bool touching = false;
    depth = BT_LARGE_FLOAT;
    for (int i = 0; i < m.getNumContacts(); ++i) {
        const btManifoldPoint& p = m.getContactPoint(i);
        const float d = p.getDistance();
        // Bullet keeps points that are near but not yet inside, with a positive distance. Points
        // at 0.01 and -0.003 give touching true and a depth of -0.003; a lone point at 0.01 is no
        // touch.
        if (d < 0.0f) touching = true;
        if (d < depth) {
            depth = d;
            normalOnB = p.m_normalWorldOnB;
        }
    }
    return touching;
}

}  // namespace

void PhysicsWorld::fixedStep(float dt) {
    Impl& w = *impl_;
    if (!(gravity == w.appliedGravity)) {
        w.world->setGravity(physics::toBullet(gravity));
        w.appliedGravity = gravity;
    }

    // Bring the world up to date with the scene: new objects, objects
    // switched on or off, teleports, triggers following their objects.
    w.buildPending();
    const auto entries = w.entries;
    for (physics::Entry* e : entries) {
        switch (e->kind) {
            case physics::Kind::Body: physics::syncBodyBeforeStep(*static_cast<RigidBody*>(e->component)); break;
            case physics::Kind::Static:
            case physics::Kind::Trigger: physics::syncColliderBeforeStep(*static_cast<Collider*>(e->component)); break;
        }
    }
    const auto listeners = w.listeners;
    for (physics::StepListener* l : listeners) l->beforeStep(dt);

    // One engine step is exactly one Bullet step.
    w.world->stepSimulation(dt, 0);
    ++steps_;

    for (physics::Entry* e : w.entries)
        if (e->kind == physics::Kind::Body && e->inWorld)
            physics::writeBodyPose(*static_cast<RigidBody*>(e->component));
    for (physics::StepListener* l : listeners) l->afterStep(dt);

    // Events: pairs that began touching or overlapping in this step.
    std::vector<Touch> touches;
    std::vector<Touch> overlapsNow;
    btDispatcher& dispatcher = *w.dispatcher;
    for (int i = 0; i < dispatcher.getNumManifolds(); ++i) {
        const btPersistentManifold& m = *dispatcher.getManifoldByIndexInternal(i);
        if (m.getNumContacts() == 0) continue;
        auto* ea = static_cast<physics::Entry*>(m.getBody0()->getUserPointer());
        auto* eb = static_cast<physics::Entry*>(m.getBody1()->getUserPointer());
        if (!ea || !eb || ea == eb) continue;
        const bool trigger = ea->kind == physics::Kind::Trigger || eb->kind == physics::Kind::Trigger;
        btVector3 normal(0, 0, 0);
        float depth = 0.0f;
        if (!readManifold(m, normal, depth)) continue;
        if (ea->id > eb->id) {
            std::swap(ea, eb);
            normal = -normal;
        }
        if (trigger) {
            // The pair filter has left out a trigger's own body and two
            // fixed triggers.
            overlapsNow.push_back({keyOf(*ea, *eb), ea, eb, {}, depth});
        } else {
            touches.push_back({keyOf(*ea, *eb), ea, eb, physics::fromBullet(normal), depth});
        }
    }
    // A compound body makes one manifold per part: keep the deepest.
    auto dedupe = [](std::vector<Touch>& list) {
        std::stable_sort(list.begin(), list.end(), [](const Touch& x, const Touch& y) {
            return x.key != y.key ? x.key < y.key : x.depth < y.depth;
        });
        list.erase(std::unique(list.begin(), list.end(), [](const Touch& x, const Touch& y) { return x.key == y.key; }),
                   list.end());
    };
    dedupe(touches);
    dedupe(overlapsNow);

    struct CollisionEvent {
        GameObject* a;
        GameObject* b;
        Collision forA;
        Collision forB;
    };
    std::vector<CollisionEvent> collisions;
    auto& contacts = w.events->contacts;
    for (const Touch& t : touches) {
        auto [it, isNew] = contacts.try_emplace(t.key);
        Impl::Events::ContactState& state = it->second;
        const Vector3 relative = velocityBeforeStep(*t.a) - velocityBeforeStep(*t.b);
        const bool wasTouching = !isNew && state.touching;
        const bool retouch = !isNew && !state.touching && steps_ - state.lastTouch <= kRetouchSteps &&
                             -Vector3::dot(relative, t.normalOnB) < kRetouchClosingSpeed;
        state.touching = true;
        state.lastTouch = steps_;
        if (wasTouching || retouch) continue;
        collisions.push_back({t.a->object, t.b->object, Collision{t.b->object, relative, t.normalOnB},
                              Collision{t.a->object, relative * -1.0f, t.normalOnB * -1.0f}});
    }
    // Pairs no longer touching; forgotten once past the re-touch window.
    for (auto it = contacts.begin(); it != contacts.end();) {
        if (it->second.lastTouch != steps_) it->second.touching = false;
        if (steps_ - it->second.lastTouch > kRetouchSteps)
            it = contacts.erase(it);
        else
            ++it;
    }

    struct TriggerEvent {
        GameObject* a;
        GameObject* b;
    };
    std::vector<TriggerEvent> entered;
    auto& overlaps = w.events->overlaps;
    for (const Touch& t : overlapsNow) {
        auto [it, isNew] = overlaps.try_emplace(t.key, steps_);
        const bool enters = isNew || steps_ - it->second > kTriggerRearmSteps;
        it->second = steps_;
        if (enters) entered.push_back({t.a->object, t.b->object});
    }
    std::erase_if(overlaps, [this](const auto& kv) { return steps_ - kv.second > kTriggerRearmSteps; });

    // Delivered last: a callback may add or switch off objects.
    Scene& scene = w.scene;
    for (const TriggerEvent& e : entered) {
        scene.sendTriggerEnter(*e.a, *e.b);
        scene.sendTriggerEnter(*e.b, *e.a);
    }
    for (const CollisionEvent& e : collisions) {
        scene.sendCollisionEnter(*e.a, e.forA);
        scene.sendCollisionEnter(*e.b, e.forB);
    }
}

namespace {

// Adds two filters to Bullet's closest-hit search, by entry and by ignored object. They work
// before the shapes are tested, so an ignored object cannot hide what lies behind it.
class RayCallback : public btCollisionWorld::ClosestRayResultCallback {
public:
    RayCallback(const btVector3& from, const btVector3& to, const GameObject* ignore)
        : ClosestRayResultCallback(from, to), ignore_(ignore) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        if (!ClosestRayResultCallback::needsCollision(proxy)) return false;
        const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        const auto* e = static_cast<const physics::Entry*>(object->getUserPointer());
        if (!e) return false;
        // The second test also skips triggers that ride on the ignored object's body from a child
        // object.
        if (ignore_ && (e->object == ignore_ || (e->body && &e->body->gameObject() == ignore_))) return false;
        return true;
    }

private:
    const GameObject* ignore_;
};

}  // namespace

std::optional<RaycastHit> PhysicsWorld::raycast(Vector3 from, Vector3 direction, float maxDistance,
                                                const GameObject* ignore, bool includeTriggers) const {
    const Vector3 dir = direction.normalized();
    if (dir.sqrMagnitude() == 0.0f || !(maxDistance > 0.0f)) return std::nullopt;
    const btVector3 a = physics::toBullet(from);
    const btVector3 b = physics::toBullet(from + dir * maxDistance);
    // Makes objects that woke since the last step but does not sync the others: a body whose
    // transform was moved since then is still hit at its old place.
    impl_->buildPending();
    RayCallback callback(a, b, ignore);
    // Bullet checks the filter both ways, so the ray needs a group too; bodies without colliders
    // have mask 0 and are missed.
    callback.m_collisionFilterGroup = physics::kDynamicGroup;
    callback.m_collisionFilterMask = includeTriggers ? physics::kAllGroups : (physics::kAllGroups & ~physics::kTriggerGroup);
    impl_->world->rayTest(a, b, callback);
    if (!callback.hasHit()) return std::nullopt;
    const auto* e = static_cast<const physics::Entry*>(callback.m_collisionObject->getUserPointer());
    RaycastHit hit;
    hit.object = e ? e->object : nullptr;
    hit.point = physics::fromBullet(callback.m_hitPointWorld);
    hit.normal = physics::fromBullet(callback.m_hitNormalWorld.normalized());
    // The direction has unit length, so the hit fraction scales to metres: 0.25 of a 40 m ray is
    // 10 m.
    hit.distance = callback.m_closestHitFraction * maxDistance;
    return hit;
}

}  // namespace ot
