// The physics world: contact and trigger events, teleports, raycasts,
// bodies made of several colliders, switching objects off, and determinism.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/physics/physics_test_support.h"
#include "platform/vehicle/car_controller.h"

namespace ot::test {
namespace {

using PhysicsEvents = PhysicsTest;

// The box's underside starts at 3 m and the base's top is at 1 m, so it lands at sqrt(2 * 9.81 *
// 2), about 6.26 m/s. The relative velocity is the receiver's own minus the other's: -6.26 in the
// box's log, +6.26 in the base's. The normal flips the same way, since it points from the other
// body towards the receiver.
TEST_F(PhysicsEvents, ADroppedBoxReportsOneImpactOnBothBodiesAndNothingWhileResting) {
    load([](Scene& s) {
        addGround(s);
        addBox(s, "Base", {0, 0.5f, 0}, {2, 1, 2}, 20.0f).addComponent<EventLog>();
        // Bottom 2 m above the base's top.
        addBox(s, "Drop", {0, 3.5f, 0}, {1, 1, 1}, 1.0f).addComponent<EventLog>();
    });
    seconds(3.0f);
    const auto& drop = *object("Drop").getComponent<EventLog>();
    const auto& base = *object("Base").getComponent<EventLog>();
    ASSERT_EQ(drop.collisions.size(), 1u);
    EXPECT_EQ(drop.collisions[0].other, "Base");
    EXPECT_EQ(base.collisionsWith("Drop"), 1);
    EXPECT_EQ(base.collisionsWith("Ground"), 1);  // it was standing there from the start
    EXPECT_EQ(object("Ground").getComponent<EventLog>(), nullptr);

    // Impact speed after a 2 m fall, taken before the contact was resolved;
    // the normal points from the base up towards the falling box.
    const float fall = std::sqrt(2.0f * 9.81f * 2.0f);
    EXPECT_NEAR(drop.collisions[0].relativeVelocity.y, -fall, 0.3f);
    EXPECT_NEAR(drop.collisions[0].normal.y, 1.0f, 0.05f);
    ASSERT_EQ(base.collisions.size(), 2u);
    // The base has two hits, one from the ground and one from the box. The one wanted is picked by
    // name, so the test does not depend on the order they were logged in.
    const auto& baseHit = base.collisions[0].other == "Drop" ? base.collisions[0] : base.collisions[1];
    EXPECT_NEAR(baseHit.relativeVelocity.y, fall, 0.3f);
    EXPECT_NEAR(baseHit.normal.y, -1.0f, 0.05f);
    // Both sides of one impact are told in the same fixed step.
    EXPECT_EQ(baseHit.step, drop.collisions[0].step);

    seconds(5.0f);  // resting contact, asleep or not
    EXPECT_EQ(drop.collisions.size(), 1u);
    EXPECT_EQ(base.collisions.size(), 2u);
}

// The facing sides start 11 m apart, so the slowest pair, closing at 4 m/s, meets after 2.75 s and
// still has over a second left in which a repeated report would show. At 30 m/s the gap shrinks by
// 0.6 m a step, more than half a box, which tests that fast bodies do not slip through each other.
TEST_F(PhysicsEvents, HeadOnImpactReportsTheClosingVelocityOnce) {
    for (const float closing : {4.0f, 12.0f, 30.0f}) {
        SCOPED_TRACE(closing);
        // Loading again for each speed gives new objects with empty logs, so the counts below
        // belong to one impact.
        Scene& scene = load([](Scene& s) {
            PhysicsWorld::of(s).gravity = Vector3::zero();
            addBox(s, "A", {0, 0, -6}, {1, 1, 1}, 1.0f).addComponent<EventLog>();
            addBox(s, "B", {0, 0, 6}, {1, 1, 1}, 1.0f).addComponent<EventLog>();
        });
        ASSERT_EQ(&scene, &this->scene());
        // Each box gets half the closing speed. With equal masses the total momentum is zero,
        // which is why both should end up nearly at rest.
        object("A").getComponent<RigidBody>()->setVelocity({0, 0, closing * 0.5f});
        object("B").getComponent<RigidBody>()->setVelocity({0, 0, -closing * 0.5f});
        seconds(4.0f);
        const auto& a = object("A").getComponent<EventLog>()->collisions;
        const auto& b = object("B").getComponent<EventLog>()->collisions;
        ASSERT_EQ(a.size(), 1u);
        ASSERT_EQ(b.size(), 1u);
        EXPECT_EQ(a[0].other, "B");
        EXPECT_EQ(b[0].other, "A");
        // Without gravity nothing changes the speeds before the hit, so the tolerance can be far
        // tighter than in the falling test.
        EXPECT_NEAR(a[0].relativeVelocity.z, closing, 0.01f);
        EXPECT_NEAR(a[0].relativeVelocity.magnitude(), closing, 0.01f);
        EXPECT_NEAR(b[0].relativeVelocity.z, -closing, 0.01f);
        EXPECT_NEAR(a[0].normal.z, -1.0f, 0.05f);
        // They stopped each other (equal masses, hardly any bounce) and did
        // not pass through; the contact they keep reports nothing more.
        EXPECT_NEAR(object("A").getComponent<RigidBody>()->velocity().z, 0.0f, 0.5f);
        EXPECT_LT(object("A").transform().position().z, object("B").transform().position().z);
    }
}

// Whether a renewed contact counts as a new impact depends on how soon and how fast it comes. From
// 1 cm the box is back after about 0.045 s, little more than two steps, at roughly 0.44 m/s, and
// the count stays at one. From 2 m it arrives at 6.26 m/s after about 0.64 s and is counted.
TEST_F(PhysicsEvents, ARetouchSoonAfterAtLowSpeedIsTheSameImpact) {
    load([](Scene& s) {
        addGround(s);
        addBox(s, "Box", {0, 0.5f, 0}, {1, 1, 1}, 1.0f).addComponent<EventLog>();
    });
    seconds(1.0f);
    // The reference stays valid through the teleports below because the object and its component
    // are the same ones throughout; only the transform is set.
    auto& log = *object("Box").getComponent<EventLog>();
    ASSERT_EQ(log.collisions.size(), 1u);

    // Lifted a centimetre: it is back down within a few steps, slowly.
    object("Box").transform().setPosition({0, 0.51f, 0});
    seconds(1.0f);
    EXPECT_EQ(log.collisions.size(), 1u);

    // Lifted two metres: a new impact.
    object("Box").transform().setPosition({0, 2.5f, 0});
    seconds(2.0f);
    ASSERT_EQ(log.collisions.size(), 2u);
    EXPECT_NEAR(log.collisions[1].relativeVelocity.y, -std::sqrt(2.0f * 9.81f * 2.0f), 0.3f);
}

TEST_F(PhysicsEvents, ABodyPassingATriggerIsReportedOnceAndNeverPushed) {
    load([](Scene& s) {
        PhysicsWorld::of(s).gravity = Vector3::zero();
        addTrigger(s, "Gate", {0, 0, 0}, {4, 4, 2}).addComponent<EventLog>();
        // A fixed trigger overlapping the gate but off the box's path.
        addTrigger(s, "Zone", {3, 0, 0}, {4, 4, 2}).addComponent<EventLog>();
        addBox(s, "Box", {0, 0, -5}, {1, 1, 1}, 1.0f).addComponent<EventLog>();
    });
    auto& body = *object("Box").getComponent<RigidBody>();
    body.setVelocity({0, 0, 5});
    seconds(2.0f);
    const auto& gate = *object("Gate").getComponent<EventLog>();
    const auto& box = *object("Box").getComponent<EventLog>();
    EXPECT_EQ(gate.triggers, std::vector<std::string>{"Box"});
    EXPECT_EQ(box.triggers, std::vector<std::string>{"Gate"});
    EXPECT_TRUE(object("Zone").getComponent<EventLog>()->triggers.empty());
    EXPECT_TRUE(gate.collisions.empty());
    EXPECT_TRUE(box.collisions.empty());
    EXPECT_EQ(body.velocity(), Vector3(0, 0, 5));
    EXPECT_NEAR(object("Box").transform().position().z, 5.0f, 0.05f);
    EXPECT_EQ(object("Box").transform().position().x, 0.0f);
}

TEST_F(PhysicsEvents, ATriggerOnAMovingBodyTravelsWithItAndIgnoresItsOwnBody) {
    load([](Scene& s) {
        PhysicsWorld::of(s).gravity = Vector3::zero();
        GameObject& car = addBox(s, "Car", {0, 0, -20}, {2, 1, 4}, 100.0f);
        car.addComponent<EventLog>();
        // A sensor reaching 10 m ahead of the car's nose.
        GameObject& sensor = car.createChild("Sensor");
        auto& box = sensor.addComponent<BoxCollider>();
        box.isTrigger = true;
        box.center = {0, 0, 7};
        box.size = {2, 1, 10};
        sensor.addComponent<EventLog>();
        // A second sensor of the same car, overlapping the first.
        GameObject& near = car.createChild("Near Sensor");
        auto& nearBox = near.addComponent<BoxCollider>();
        nearBox.isTrigger = true;
        nearBox.center = {0, 0, 3};
        nearBox.size = {3, 1, 4};
        near.addComponent<EventLog>();
        addBox(s, "Parked", {0, 0, 0}, {2, 1, 4}, 100.0f).addComponent<EventLog>();
    });
    // The sensor's front starts 6 m short of the parked car, the car's nose
    // 16 m short.
    object("Car").getComponent<RigidBody>()->setVelocity({0, 0, 10});
    seconds(0.4f);
    EXPECT_TRUE(object("Sensor").getComponent<EventLog>()->triggers.empty());
    seconds(0.6f);
    EXPECT_EQ(object("Sensor").getComponent<EventLog>()->triggers, std::vector<std::string>{"Parked"});
    EXPECT_EQ(object("Parked").getComponent<EventLog>()->triggers, std::vector<std::string>{"Sensor"});
    EXPECT_TRUE(object("Parked").getComponent<EventLog>()->collisions.empty());
    // The sensor is no part of the car's body: nothing slowed the car.
    EXPECT_EQ(object("Car").getComponent<RigidBody>()->velocity(), Vector3(0, 0, 10));
    EXPECT_TRUE(object("Car").getComponent<EventLog>()->triggers.empty());
    // The car's two sensors say nothing of each other (the near one has not
    // reached the parked car yet).
    EXPECT_TRUE(object("Near Sensor").getComponent<EventLog>()->triggers.empty());
}

TEST_F(PhysicsEvents, MovingAnObjectMovesItsBodyWhichKeepsItsVelocity) {
    load([](Scene& s) {
        PhysicsWorld::of(s).gravity = Vector3::zero();
        addBox(s, "Box", {0, 0, 0}, {1, 1, 1}, 1.0f);
        // A mass of 0 makes the body static.
        addBox(s, "Wall", {50, 0, 0}, {1, 10, 10}, 0.0f);
    });
    auto& body = *object("Box").getComponent<RigidBody>();
    body.setVelocity({1, 0, 0});
    steps(10);
    EXPECT_NEAR(object("Box").transform().position().x, 0.2f, 1e-4f);

    object("Box").transform().setPosition({20, 3, 0});
    object("Box").transform().setRotation(Quaternion::euler(0, 90, 0));
    // One step of 0.02 s at 1 m/s follows the teleport, so x must be 20.02. The step goes on from
    // the new place instead of putting the body back at 0.22, and the velocity keeps its world
    // direction although the box was turned by 90 degrees.
    steps(1);
    EXPECT_NEAR(object("Box").transform().position().x, 20.02f, 1e-4f);
    EXPECT_NEAR(object("Box").transform().position().y, 3.0f, 1e-4f);
    EXPECT_NEAR((object("Box").transform().rotation() * Vector3::forward()).x, 1.0f, 1e-4f);
    EXPECT_EQ(body.velocity(), Vector3(1, 0, 0));
    // The world agrees: a ray finds it at its new place, not at the old one.
    const PhysicsWorld& world = PhysicsWorld::of(scene());
    EXPECT_FALSE(world.raycast({0.2f, -5, 0}, Vector3::up(), 10.0f).has_value());
    auto hit = world.raycast({20.02f, -5, 0}, Vector3::up(), 10.0f);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object, &object("Box"));
    // A static body moved by game code moves too.
    object("Wall").transform().setPosition({-50, 0, 0});
    steps(1);
    hit = world.raycast({0, 0, 0}, {-1, 0, 0}, 100.0f, &object("Box"));
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->object, &object("Wall"));
    // The wall is 1 m thick and centred at -50, so the ray meets its near face at 49.5.
    EXPECT_NEAR(hit->distance, 49.5f, 0.01f);
}

TEST_F(PhysicsEvents, BetweenStepsABodyIsDrawnOnItsWayFromTheLastStepUnlessMovedByHand) {
    load([](Scene& s) {
        PhysicsWorld::of(s).gravity = Vector3::zero();
        addBox(s, "Box", {0, 0, 0}, {1, 1, 1}, 1.0f);
    });
    auto& body = *object("Box").getComponent<RigidBody>();
    body.setVelocity({5, 0, 0});
    body.setAngularVelocity({0, 1, 0});
    steps(3);
    const Transform& t = object("Box").transform();
    // Both are copies. The reference t follows the object, so its position would read differently
    // after the teleport at the end.
    const Vector3 before = body.previousPosition(), now = t.position();
    EXPECT_NEAR(now.x - before.x, 0.1f, 1e-4f);
    EXPECT_EQ(body.interpolatedPosition(0.0f), before);
    EXPECT_EQ(body.interpolatedPosition(1.0f), now);
    EXPECT_NEAR(body.interpolatedPosition(0.5f).x, (before.x + now.x) * 0.5f, 1e-5f);
    EXPECT_EQ(body.interpolatedRotation(1.0f), t.rotation());
    const Quaternion half = body.interpolatedRotation(0.5f);
    // The angle is taken between the two forward vectors. Rounding can lift their dot product
    // slightly above 1, where acos gives NaN, hence the cap.
    const float turned = std::acos(std::min(1.0f, Vector3::dot(half * Vector3::forward(),
                                                               body.previousRotation() * Vector3::forward())));
    EXPECT_NEAR(turned, 0.01f, 1e-3f);  // half a step at 1 rad/s
    // A teleport since the step shows at once: no streak across the map.
    object("Box").transform().setPosition({100, 0, 0});
    // Fraction 0 normally gives the pose before the last step. After a move by hand it has to give
    // the new position at once, without waiting for another step.
    EXPECT_EQ(body.interpolatedPosition(0.0f), Vector3(100, 0, 0));
}

TEST_F(PhysicsEvents, ABodyIsTheCompoundOfItsCollidersAndChildColliders) {
    // The only rigid body is on the parent; the children have nothing but colliders. If those were
    // not made part of the parent's body, the bar would drop until its own underside met the
    // ground, at a height of 0.1 instead of 1.
    load([](Scene& s) {
        addGround(s);
        // A dumbbell: the body's own collider is a bar 1 m up; two child
        // blocks hang below it and carry it.
        GameObject& bell = s.createObject("Bell");
        bell.transform().setPosition({0, 3, 0});
        bell.addComponent<BoxCollider>().size = {4, 0.2f, 0.2f};
        for (float x : {-2.0f, 2.0f}) {
            GameObject& end = bell.createChild(x < 0 ? "Left" : "Right");
            end.transform().setLocalPosition({x, -0.5f, 0});
            end.addComponent<BoxCollider>().size = {1, 1, 1};
        }
        bell.addComponent<RigidBody>().mass = 10.0f;
    });
    seconds(3.0f);
    // Resting on the blocks: their bottoms (1 m below the origin) on the ground.
    EXPECT_NEAR(object("Bell").transform().position().y, 1.0f, 0.03f);
    EXPECT_NEAR(object("Bell").transform().up().y, 1.0f, 1e-3f);
    // The children ride along (their transforms are local).
    EXPECT_NEAR(object("Left").transform().position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsEvents, RaycastFindsTheNearestSolidHit) {
    load([](Scene& s) {
        addGround(s);
        addBox(s, "Near", {0, 0.5f, 10}, {1, 1, 1}, 0.0f);
        addBox(s, "Far", {0, 0.5f, 20}, {1, 1, 1}, 0.0f);
        addTrigger(s, "Zone", {0, 0.5f, 5}, {2, 2, 2});
    });
    const PhysicsWorld& world = PhysicsWorld::of(scene());
    struct Case {
        const char* what;
        Vector3 from;
        Vector3 direction;
        float maxDistance;
        const char* ignore;
        bool triggers;
        const char* expected;  // nullptr: no hit
        float distance;
    };
    // Distances run from the ray's origin to the surface: the near box is centred at 10 and 0.5
    // deep on either side, so it is hit at 9.5 and a ray limited to 9 misses it. The first case
    // has a direction of length 3 and still expects 9.5, so neither the distance nor the limit is
    // scaled by that length. A zero direction gives no hit.
    const Case cases[] = {
        {"first box along the ray", {0, 0.5f, 0}, {0, 0, 3}, 100, nullptr, false, "Near", 9.5f},
        {"triggers on request", {0, 0.5f, 0}, {0, 0, 1}, 100, nullptr, true, "Zone", 4.0f},
        {"ignored object skipped", {0, 0.5f, 0}, {0, 0, 1}, 100, "Near", false, "Far", 19.5f},
        {"short of the box", {0, 0.5f, 0}, {0, 0, 1}, 9, nullptr, false, nullptr, 0},
        {"the ground mesh", {3, 10, 3}, {0, -1, 0}, 100, nullptr, false, "Ground", 10.0f},
        {"nothing above", {0, 2, 0}, {0, 1, 0}, 100, nullptr, true, nullptr, 0},
        {"zero direction", {0, 0.5f, 0}, {0, 0, 0}, 100, nullptr, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Looked up by name here because the objects exist only after the load, while the table
        // holds plain names.
        const GameObject* ignore = c.ignore ? &object(c.ignore) : nullptr;
        const auto hit = world.raycast(c.from, c.direction, c.maxDistance, ignore, c.triggers);
        if (!c.expected) {
            EXPECT_FALSE(hit.has_value());
            continue;
        }
        ASSERT_TRUE(hit.has_value());
        EXPECT_EQ(hit->object, &object(c.expected));
        EXPECT_NEAR(hit->distance, c.distance, 0.01f);
        const Vector3 along = c.direction.normalized() * c.distance;
        EXPECT_NEAR(Vector3::distance(hit->point, c.from + along), 0.0f, 0.01f);
        // The rays all meet their surfaces head on, so the normal must point straight back along
        // the ray.
        EXPECT_NEAR(Vector3::dot(hit->normal, c.direction.normalized()), -1.0f, 1e-3f);
    }
}

// Covers the three ways the set of bodies changes during play: switching off, switching on again
// and destroying. A downward ray serves as the probe, since what it hits first shows which bodies
// the world still holds.
TEST_F(PhysicsEvents, ObjectsSwitchedOffOrDestroyedLeaveTheWorld) {
    load([](Scene& s) {
        addGround(s);
        addBox(s, "Shelf", {0, 1.5f, 0}, {4, 0.2f, 4}, 0.0f);
        addBox(s, "Crate", {0, 2.1f, 0}, {1, 1, 1}, 1.0f).addComponent<EventLog>();
        addBox(s, "Other", {10, 0.5f, 0}, {1, 1, 1}, 1.0f);
    });
    seconds(3.0f);  // long enough to fall asleep
    // The shelf's top is at 1.6 m, so a crate resting on it has its centre at 2.1 m. Once the
    // shelf is gone it rests on the ground at 0.5 m.
    EXPECT_NEAR(object("Crate").transform().position().y, 2.1f, 0.02f);

    object("Shelf").setActive(false);  // the crate wakes and falls to the ground
    seconds(2.0f);
    EXPECT_NEAR(object("Crate").transform().position().y, 0.5f, 0.02f);
    EXPECT_EQ(object("Crate").getComponent<EventLog>()->collisionsWith("Ground"), 1);

    object("Crate").setActive(false);
    // The ray starts at 5 m and would meet the crate before the ground, so a hit on the ground
    // proves that the crate's body is out of the world.
    steps(1);
    const PhysicsWorld& world = PhysicsWorld::of(scene());
    EXPECT_EQ(world.raycast({0, 5, 0}, {0, -1, 0}, 10)->object, &object("Ground"));
    object("Crate").transform().setPosition({0, 3, 0});
    object("Crate").setActive(true);  // back, where its transform now says
    steps(1);
    EXPECT_EQ(world.raycast({0, 5, 0}, {0, -1, 0}, 10)->object, &object("Crate"));

    scene().destroy(object("Other"));
    steps(1);
    // The lookup also finds objects that are switched off, so a null result means the object is
    // really gone and not just inactive.
    EXPECT_EQ(scene().findIncludingInactive("Other"), nullptr);
    EXPECT_EQ(world.raycast({10, 5, 0}, {0, -1, 0}, 10)->object, &object("Ground"));
}

// The pose of a car driven for five seconds in a curve over a rolling ground
// of 1 800 triangles, moved off the origin and turned, that wheel rays test
// whole or by a grid, as `how` says.
std::vector<float> carPoseOverGround(const std::filesystem::path& dataDir, const MeshColliderSettings& how) {
    Engine engine({dataDir, "English", 7, {}, false});
    engine.scenes().registerScene("Drive", [how](SceneBuild& b) {
        b.step("objects", [how](Scene& s) {
            GameObject& ground = s.createObject("Ground");
            ground.transform().setPosition({3, -1, 2});
            ground.transform().setRotation(Quaternion::euler(0, 10, 0));
            // Rolling, so that the wheels meet slopes of every direction.
            Mesh rolling = *groundGrid(60.0f, 2.0f);
            for (Vector3& p : rolling.positions) p.y = 0.3f * std::sin(0.3f * p.x) * std::cos(0.2f * p.z);
            auto& collider = ground.addComponent<MeshCollider>(std::make_shared<const Mesh>(std::move(rolling)));
            collider.rayGridCell = how.rayGridCell;
            GameObject& car = s.createObject("Car");
            car.transform().setPosition({0, 0, -20});
            auto& controller = car.addComponent<CarController>();
            controller.externalController = true;
            controller.throttle = 0.6f;
            controller.steering = 0.4f;
        });
    });
    engine.scenes().loadScene("Drive");
    for (int i = 0; i < 250; ++i) engine.frame(0.02);
    const Transform& t = engine.scenes().activeScene()->find("Car")->transform();
    return {t.position().x, t.position().y, t.position().z, t.rotation().x, t.rotation().y, t.rotation().z,
            t.rotation().w};
}

TEST_F(PhysicsEvents, WheelRaysFindTheSameGroundWhenTheyTestAMeshByAGrid) {
    const auto whole = carPoseOverGround(dir_.path(), {});
    // On its wheels on the ground (at -1), and driven well off where it
    // started.
    EXPECT_GT(whole[1], -1.0f);
    EXPECT_LT(whole[1], 0.0f);
    EXPECT_GT(Vector3::distance({whole[0], whole[1], whole[2]}, {0, 0, -20}), 10.0f);
    // Grid cells as wide as the ground's own, smaller (a triangle over
    // several), larger, and one over all of it.
    for (const float cell : {2.0f, 0.7f, 5.0f, 200.0f}) {
        SCOPED_TRACE(testing::Message() << "grid " << cell);
        const auto other = carPoseOverGround(dir_.path(), {nullptr, cell});
        EXPECT_EQ(std::memcmp(other.data(), whole.data(), whole.size() * sizeof(float)), 0);
    }
}

// A wall across `length` metres of x, askew in its own mesh (so that most
// cells of a fine grid over its ground plan stay empty), 2 m high and
// leaning a little towards -z as a road's barrier may: a strip of quads.
std::shared_ptr<const Mesh> wallMesh(float length) {
    Mesh wall;
    const Vector3 facing{0, 0.1f, -1};
    for (float x = -0.5f * length; x <= 0.5f * length; x += 0.5f) {
        wall.addVertex({x, 0, 0.3f * x}, facing);
        wall.addVertex({x, 2, 0.3f * x + 0.2f}, facing);
    }
    for (std::uint32_t i = 0; i + 3 < wall.positions.size(); i += 2) wall.addQuad(i, i + 2, i + 3, i + 1);
    return std::make_shared<const Mesh>(std::move(wall));
}

struct MeetingMeshes {
    std::vector<float> poses;  // of every root object after the run
    int boxOnWall = 0;         // impacts of the thrown box and of the car on the wall
    int carOnWall = 0;
};

// Boxes dropped on a rolling ground, one thrown at a wall, and a car that
// drives into the wall and scrapes along it, for six seconds; the ground and
// the wall are meshes moved off the origin and turned, with grid cells
// `cell` metres wide (0: none).
MeetingMeshes bodiesMeetingMeshes(const std::filesystem::path& dataDir, float cell) {
    Engine engine({dataDir, "English", 7, {}, false});
    engine.scenes().registerScene("Meet", [cell](SceneBuild& b) {
        b.step("objects", [cell](Scene& s) {
            GameObject& ground = s.createObject("Ground");
            ground.transform().setPosition({2, -0.5f, 1});
            ground.transform().setRotation(Quaternion::euler(0, 20, 0));
            Mesh rolling = *groundGrid(80.0f, 2.0f);
            for (Vector3& p : rolling.positions) p.y = 0.4f * std::sin(0.25f * p.x) * std::cos(0.15f * p.z);
            ground.addComponent<MeshCollider>(std::make_shared<const Mesh>(std::move(rolling))).rayGridCell = cell;
            GameObject& wall = s.createObject("Wall");
            wall.transform().setPosition({0, -1, 12});
            wall.transform().setRotation(Quaternion::euler(0, 8, 0));
            wall.addComponent<MeshCollider>(wallMesh(60.0f)).rayGridCell = cell;
            for (int i = 0; i < 4; ++i)
                addBox(s, "Box" + std::to_string(i), {-6.0f + 4.0f * static_cast<float>(i), 2, -4}, {1, 0.6f, 1.4f},
                       2.0f);
            GameObject& thrown = addBox(s, "Thrown", {-8, 1, 4}, {0.8f, 0.8f, 0.8f}, 3.0f);
            thrown.addComponent<EventLog>();
            thrown.getComponent<RigidBody>()->setVelocity({3, 1, 9});
            thrown.getComponent<RigidBody>()->setAngularVelocity({1, 0, 2});
            GameObject& car = s.createObject("Car");
            car.transform().setPosition({6, 0.5f, -6});
            car.addComponent<EventLog>();
            auto& controller = car.addComponent<CarController>();
            controller.externalController = true;
            controller.throttle = 0.7f;
        });
    });
    engine.scenes().loadScene("Meet");
    for (int i = 0; i < 300; ++i) engine.frame(0.02);
    MeetingMeshes out;
    Scene& scene = *engine.scenes().activeScene();
    for (const auto& root : scene.roots()) {
        const Vector3 p = root->transform().position();
        const Quaternion q = root->transform().rotation();
        out.poses.insert(out.poses.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    out.boxOnWall = scene.find("Thrown")->getComponent<EventLog>()->collisionsWith("Wall");
    out.carOnWall = scene.find("Car")->getComponent<EventLog>()->collisionsWith("Wall");
    return out;
}

TEST_F(PhysicsEvents, BodiesMeetTheSameMeshesWithOrWithoutAGrid) {
    const MeetingMeshes whole = bodiesMeetingMeshes(dir_.path(), 0.0f);
    EXPECT_GE(whole.boxOnWall, 1);
    EXPECT_GE(whole.carOnWall, 1);
    // Cells smaller than a quad of the wall, about a car's size, and one
    // over all of a mesh.
    for (const float cell : {0.3f, 4.0f, 200.0f}) {
        SCOPED_TRACE(testing::Message() << "grid " << cell);
        const MeetingMeshes other = bodiesMeetingMeshes(dir_.path(), cell);
        ASSERT_EQ(other.poses.size(), whole.poses.size());
        EXPECT_EQ(std::memcmp(other.poses.data(), whole.poses.data(), whole.poses.size() * sizeof(float)), 0);
        EXPECT_EQ(other.boxOnWall, whole.boxOnWall);
        EXPECT_EQ(other.carOnWall, whole.carOnWall);
    }
}

// Every pose of a busy scene (a pile of boxes, a box thrown at it, a car
// driving in circles) after 500 steps.
std::vector<float> poseBitsAfter500Steps(const std::filesystem::path& dataDir) {
    // Each call builds its own engine, so nothing from an earlier run can leak into the next.
    Engine engine({dataDir, "English", 7, {}, false});
    engine.scenes().registerScene("Pile", [](SceneBuild& b) {
        b.step("objects", [](Scene& s) {
            addGround(s);
            // The boxes are 1 m high and 1.1 m apart, so they start without touching. They are
            // staggered sideways and weigh from 1 to 12, which makes them jostle as they settle
            // and gives many contacts to be solved.
            for (int i = 0; i < 12; ++i) {
                const float x = 0.3f * static_cast<float>(i % 3);
                addBox(s, "Box" + std::to_string(i), {x, 1.0f + 1.1f * static_cast<float>(i), 0.2f * static_cast<float>(i % 2)},
                       {1, 1, 1}, 1.0f + static_cast<float>(i));
            }
            GameObject& thrown = addBox(s, "Thrown", {-15, 3, 0}, {0.6f, 0.6f, 0.6f}, 5.0f);
            thrown.getComponent<RigidBody>()->setVelocity({12, 2, 0.5f});
            thrown.getComponent<RigidBody>()->setAngularVelocity({1, 2, 3});
            GameObject& car = s.createObject("Car");
            car.transform().setPosition({0, 1, -30});
            auto& controller = car.addComponent<CarController>();
            controller.externalController = true;
            controller.throttle = 1.0f;
            controller.steering = 0.3f;
        });
    });
    engine.scenes().loadScene("Pile");
    engine.frame(0.02);
    // A constant frame time, not a clock, drives the engine; with measured times two runs could
    // not be expected to agree.
    for (int i = 0; i < 500; ++i) engine.frame(0.02);
    std::vector<float> bits;
    // Seven floats are stored for each root: position, then rotation. The thrown box and the car
    // are created last, and the caller counts back from the end to find them, so a new object
    // belongs before those two.
    for (const auto& root : engine.scenes().activeScene()->roots()) {
        const Vector3 p = root->transform().position();
        const Quaternion q = root->transform().rotation();
        bits.insert(bits.end(), {p.x, p.y, p.z, q.x, q.y, q.z, q.w});
    }
    return bits;
}

TEST_F(PhysicsEvents, TheSameSceneStepsToBitIdenticalPoses) {
    const auto first = poseBitsAfter500Steps(dir_.path());
    const auto second = poseBitsAfter500Steps(dir_.path());
    ASSERT_EQ(first.size(), second.size());
    // Compares raw bytes, so even a difference in the last bit or in the sign of a zero fails. The
    // size check above keeps the comparison within both buffers.
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    // And something happened: the thrown box flew, the car drove off.
    const float thrownX = first[first.size() - 14];
    // 14 floats from the end is the x of the thrown box, which started at -15. Without these last
    // checks, a world in which nothing moved would pass as well.
    EXPECT_GT(thrownX, -14.0f);
    const Vector3 car{first[first.size() - 7], first[first.size() - 6], first[first.size() - 5]};
    EXPECT_GT(Vector3::distance(car, {0, 1, -30}), 10.0f);
}

}  // namespace
}  // namespace ot::test
