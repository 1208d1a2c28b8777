// Rotations, transforms through parents, and the seeded random source.

#include "platform/engine/math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

#include "engine_test_support.h"
#include "platform/engine/random.h"
#include "platform/engine/transform.h"

namespace ot::test {
namespace {

constexpr float kTol = 1e-4f;

// The checks are non-fatal, so one call reports each component that is off. A NaN component fails
// as well, because its difference never compares as within the tolerance.
void expectNear(Vector3 actual, Vector3 expected, float tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// Two quaternions are the same rotation when they move the axes alike.
void expectSameRotation(Quaternion a, Quaternion b, float tol = kTol) {
    // q and -q differ in their components yet turn vectors alike, so rotated axes are compared
    // instead of x, y, z and w. Agreeing on three independent axes is enough, since a rotation is
    // linear.
    for (const Vector3 axis : {Vector3::right(), Vector3::up(), Vector3::forward()})
        expectNear(a * axis, b * axis, tol);
}

// Angle difference folded into [-180, 180).
float angleDelta(float a, float b) { return std::remainder(a - b, 360.0f); }

TEST(Rotation, AngleAxisTurnsVectorsTheRightWay) {
    struct Case {
        float degrees;
        Vector3 axis;
        Vector3 in;
        Vector3 out;
    };
    // The 180-degree row shows that the part along the axis stays: y keeps its 2 while x and z
    // change sign. The 120-degree turn about the diagonal moves X to Y, Y to Z and Z to X.
    const Case cases[] = {
        {90, Vector3::up(), Vector3::forward(), Vector3::right()},  // yaw right: +Z to +X
        {-90, Vector3::up(), Vector3::forward(), {-1, 0, 0}},
        {90, Vector3::right(), Vector3::forward(), {0, -1, 0}},     // pitch down
        {90, Vector3::forward(), Vector3::right(), Vector3::up()},  // roll left
        {180, Vector3::up(), {1, 2, 3}, {-1, 2, -3}},
        {120, {1, 1, 1}, Vector3::right(), Vector3::up()},
        {45, {0, 5, 0}, Vector3::forward(), {std::sqrt(0.5f), 0, std::sqrt(0.5f)}},  // axis need not be unit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.degrees << " about " << toString(c.axis));
        expectNear(Quaternion::angleAxis(c.degrees, c.axis) * c.in, c.out);
    }
    // Euler arguments are degrees about x, y and z in that order, so this is the same turn as the
    // first row.
    expectNear(Quaternion::euler(0, 90, 0) * Vector3::forward(), Vector3::right());
}

TEST(Rotation, EulerAppliesRollThenPitchThenYaw) {
    const Quaternion q = Quaternion::euler(30, 50, 70);
    // In a product the rightmost factor reaches the vector first: the 70-degree roll, then the
    // 30-degree pitch, then the 50-degree yaw. Three different angles make any other order show up
    // as a mismatch.
    const Quaternion expected = Quaternion::angleAxis(50, Vector3::up()) *
                                Quaternion::angleAxis(30, Vector3::right()) *
                                Quaternion::angleAxis(70, Vector3::forward());
    expectSameRotation(q, expected);
    // Composition means "apply the right-hand rotation first".
    const Vector3 v{0.3f, -1.2f, 2.0f};
    expectNear((q * Quaternion::euler(10, 20, 30)) * v, q * (Quaternion::euler(10, 20, 30) * v));
    expectNear(q.inverse() * (q * v), v);
}

TEST(Rotation, EulerAnglesReadsBackTheAnglesGiven) {
    // Pitch stays between -85 and 80 here. At 90 either way yaw and roll turn about the same line,
    // so only their combination could be read back, not the two angles given.
    const Vector3 cases[] = {
        {0, 0, 0},       {30, 45, 60},   {-30, 10, 0},   {10, -170, 5},  {80, 200, -45},    {-85, 359, 1},
        {0, 90, 0},      {0, 180, 0},    {0, 270, 0},    {45, 0, 0},     {0, 0, 270},       {0, 0, -0.001f},
        {-0.001f, 0, 0}, {0, -1e-6f, 0}, {-1e-6f, 0, 0}, {0, 0, -1e-6f}, {12.5f, 300, 179},
    };
    for (const Vector3 e : cases) {
        SCOPED_TRACE(toString(e));
        const Quaternion q = Quaternion::euler(e.x, e.y, e.z);
        const Vector3 back = q.eulerAngles();
        for (const float a : {back.x, back.y, back.z}) {
            EXPECT_GE(a, 0.0f);
            // The tiny negative angles are there for this bound. Floats near 360 lie about 3e-5
            // apart, so -1e-6f + 360.0f rounds to exactly 360, which is outside the range.
            EXPECT_LT(a, 360.0f);
        }
        EXPECT_NEAR(angleDelta(back.x, e.x), 0.0f, 1e-2f);
        EXPECT_NEAR(angleDelta(back.y, e.y), 0.0f, 1e-2f);
        EXPECT_NEAR(angleDelta(back.z, e.z), 0.0f, 1e-2f);
        expectSameRotation(Quaternion::euler(back.x, back.y, back.z), q);
    }
}

TEST(Rotation, LookRotationPointsForwardAndKeepsUpUp) {
    // Most of these are not unit length, so lookRotation has to give the same result for a
    // direction whatever its size.
    const Vector3 directions[] = {
        {0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {1, 0, 1}, {3, 4, -5}, {-0.2f, -1, 0.1f}, {0, 0.5f, 7},
    };
    for (const Vector3 d : directions) {
        SCOPED_TRACE(toString(d));
        const Quaternion q = Quaternion::lookRotation(d);
        expectNear(q * Vector3::forward(), d.normalized());
        // No roll: right stays level and up keeps pointing upwards.
        EXPECT_NEAR((q * Vector3::right()).y, 0.0f, kTol);
        // A level right axis alone would also fit a view rolled by 180 degrees; this check rules
        // that out.
        EXPECT_GT((q * Vector3::up()).y, 0.0f);
        const Vector3 e = q.eulerAngles();
        // A roll of nearly zero may be read back as 359.99, so it is compared through angleDelta.
        EXPECT_NEAR(angleDelta(e.z, 0.0f), 0.0f, 1e-2f);
        for (const float a : {e.x, e.y, e.z}) EXPECT_LT(a, 360.0f);
    }
    // Straight up or down still gives a proper rotation that looks there.
    for (const Vector3 d : {Vector3::up(), Vector3{0, -2, 0}}) {
        // The view direction is parallel to the default up here, so the two have no usable cross
        // product to give a right axis.
        const Quaternion q = Quaternion::lookRotation(d);
        expectNear(q * Vector3::forward(), d.normalized());
        // Which way up ends is left open; it only has to be at right angles to the view direction.
        EXPECT_NEAR(Vector3::dot(q * Vector3::up(), d.normalized()), 0.0f, kTol);
    }
    // A custom up, and the zero direction.
    const Quaternion lying = Quaternion::lookRotation(Vector3::forward(), Vector3::right());
    // The requested up is already at right angles to forward, so it must be met exactly and not
    // just approached.
    expectNear(lying * Vector3::up(), Vector3::right());
    // Zero has no direction to look in; the answer is exactly identity, with no tolerance.
    EXPECT_EQ(Quaternion::lookRotation(Vector3::zero()), Quaternion::identity());
}

TEST(Rotation, SlerpTurnsEvenlyTheShortWayRound) {
    const Quaternion a = Quaternion::angleAxis(10.0f, Vector3::up());
    const Quaternion b = Quaternion::angleAxis(130.0f, Vector3::up());
    expectSameRotation(Quaternion::slerp(a, b, 0.0f), a);
    expectSameRotation(Quaternion::slerp(a, b, 1.0f), b);
    // A quarter of the 120 degrees between a and b is 30, so the result stands at 10 + 30 = 40
    // degrees.
    expectSameRotation(Quaternion::slerp(a, b, 0.25f), Quaternion::angleAxis(40.0f, Vector3::up()));
    // -b is the same rotation as b: still the 120-degree way, not 240.
    const Quaternion minusB{-b.x, -b.y, -b.z, -b.w};
    // Half of the short way is 60 degrees, giving 10 + 60 = 70. Going the long way round would end
    // at 10 - 120 = -110.
    expectSameRotation(Quaternion::slerp(a, minusB, 0.5f), Quaternion::angleAxis(70.0f, Vector3::up()));
    // Nearly equal rotations blend without dividing by nothing.
    const Quaternion c = Quaternion::angleAxis(10.001f, Vector3::up());
    const Quaternion mid = Quaternion::slerp(a, c, 0.5f);
    // The ends are 0.001 degrees apart, so the sine of the angle between them is almost zero. A
    // division by it could give NaN or a wrong length, and both fail this unit-length check.
    EXPECT_NEAR(mid.x * mid.x + mid.y * mid.y + mid.z * mid.z + mid.w * mid.w, 1.0f, 1e-5f);
    expectSameRotation(mid, a);
}

class TransformTree : public EngineTest {
protected:
    // The scene is built straight on the fixture's engine, without the scene manager. Base members
    // are made before scene_ and destroyed after it, so the engine outlives the scene.
    TransformTree() : scene_("T", engine_) {}
    Scene scene_;
};

TEST_F(TransformTree, WorldPoseComposesThroughParents) {
    auto& car = scene_.createObject("Car");
    car.transform().setPosition({10, 0, 0});
    car.transform().setRotation(Quaternion::euler(0, 90, 0));
    auto& seat = car.createChild("Seat");
    seat.transform().setLocalPosition({0, 1, 2});
    seat.transform().setLocalRotation(Quaternion::euler(0, 90, 0));
    auto& mirror = seat.createChild("Mirror");
    mirror.transform().setLocalPosition({0, 0, 1});

    // The car faces +X, so the seat's local +Z is world +X.
    expectNear(seat.transform().position(), {12, 1, 0});
    expectNear(seat.transform().forward(), {0, 0, -1});
    expectSameRotation(seat.transform().rotation(), Quaternion::euler(0, 180, 0));
    // The yaws of car and seat add up to 180 degrees, so the mirror's local (0, 0, 1) becomes (0,
    // 0, -1) in the world, and (12, 1, 0) plus that is (12, 1, -1).
    expectNear(mirror.transform().position(), {12, 1, -1});
    expectNear(mirror.transform().right(), {-1, 0, 0});
    expectNear(mirror.transform().up(), {0, 1, 0});

    // World setters keep the object where it was asked to be.
    mirror.transform().setPosition({0, 5, 0});
    // The setters take world values while the parents are moved and turned, so each has to be
    // converted into the parent's frame. Setting the rotation must not disturb the position set
    // just before.
    mirror.transform().setRotation(Quaternion::euler(20, 30, 40));
    expectNear(mirror.transform().position(), {0, 5, 0});
    expectSameRotation(mirror.transform().rotation(), Quaternion::euler(20, 30, 40));
    // Moving the parent carries the child along.
    car.transform().setPosition({10, 0, 10});
    // The car moved by 10 along world Z without turning, so the mirror shifts by just that, from
    // (0, 5, 0) to (0, 5, 10).
    expectNear(mirror.transform().position(), {0, 5, 10});
}

TEST_F(TransformTree, LookAtTurnsTheForwardAxisToTheTarget) {
    auto& rig = scene_.createObject("Rig");
    rig.transform().setPosition({0, 2, 0});
    // The parent is both yawed and rolled, so a lookAt that stored its world rotation as the local
    // one would miss the target and tilt the camera.
    rig.transform().setRotation(Quaternion::euler(0, -60, 15));
    auto& camera = rig.createChild("Camera");
    camera.transform().setLocalPosition({1, 0, -3});
    const Vector3 target{5, 0, 8};

    camera.transform().lookAt(target);
    const Vector3 toTarget = (target - camera.transform().position()).normalized();
    expectNear(camera.transform().forward(), toTarget);
    EXPECT_NEAR(camera.transform().right().y, 0.0f, kTol);

    // Looking at its own position leaves the rotation alone.
    const Quaternion before = camera.transform().rotation();
    // The direction to the target is zero here, for which lookRotation gives identity. Applying
    // that would reset the camera, so lookAt must leave the rotation as it is.
    camera.transform().lookAt(camera.transform().position());
    expectSameRotation(camera.transform().rotation(), before);
}

TEST_F(TransformTree, RotateTurnsAboutTheObjectsOwnAxes) {
    auto& car = scene_.createObject("Car");
    car.transform().setRotation(Quaternion::euler(0, 0, 90));  // on its side: up is -X
    car.transform().rotate({0, 90, 0});                        // yaw about its own up
    // After the roll the car's own right axis points to world +Y, and a yaw of 90 brings forward
    // onto it. A yaw about the world's up would give (1, 0, 0) instead.
    expectNear(car.transform().forward(), {0, 1, 0});
}

TEST(Random, TheSameSeedGivesTheSameSequence) {
    Random a(42), b(42), c(43);
    std::vector<float> fromA, fromB, fromC;
    for (int i = 0; i < 50; ++i) {
        // Each entry takes one integer and one float draw, so both kinds must repeat for the
        // sequences to match.
        fromA.push_back(static_cast<float>(a.range(0, 1000)) + a.value());
        fromB.push_back(static_cast<float>(b.range(0, 1000)) + b.value());
        fromC.push_back(static_cast<float>(c.range(0, 1000)) + c.value());
    }
    EXPECT_EQ(fromA, fromB);
    EXPECT_NE(fromA, fromC);

    // Seeding again restarts the sequence from its beginning, whatever was drawn before.
    a.seed(42);
    EXPECT_EQ(static_cast<float>(a.range(0, 1000)) + a.value(), fromA[0]);

    // The engine's source starts from the seed it was given.
    TempDir dir;
    // The third option is the seed. The match with fromA[0] also shows that setting up the engine
    // used up no numbers. The folder is declared first so that it outlives the engine.
    Engine engine({dir.path(), "English", 42, {}, false});
    EXPECT_EQ(static_cast<float>(engine.random().range(0, 1000)) + engine.random().value(), fromA[0]);
}

TEST(Random, IntegerRangesStayInBoundsAndCoverThem) {
    struct Case {
        int min;
        int maxExclusive;
    };
    for (const Case c : {Case{0, 10}, Case{-5, 5}, Case{3, 4}, Case{1000, 1003}, Case{INT_MIN, INT_MAX},
                         Case{INT_MIN, INT_MIN + 2}, Case{INT_MAX - 2, INT_MAX}}) {
        SCOPED_TRACE(::testing::Message() << "[" << c.min << ", " << c.maxExclusive << ")");
        Random r(7);
        // Starting from the opposite extremes lets the first draw set both.
        int lowest = INT_MAX, highest = INT_MIN;
        for (int i = 0; i < 2000; ++i) {
            const int v = r.range(c.min, c.maxExclusive);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.maxExclusive);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        // From INT_MIN to INT_MAX the width is 4294967295, which overflows int, so the subtraction
        // is done in long long.
        const long long span = static_cast<long long>(c.maxExclusive) - c.min;
        // Only narrow ranges can be expected to show both ends: with ten values, the chance that
        // 2000 draws miss a given one is 0.9 to the power 2000.
        if (span <= 10) {
            EXPECT_EQ(lowest, c.min);
            EXPECT_EQ(highest, c.maxExclusive - 1);
        }
    }
    // An empty range gives its lower end.
    Random r(7);
    // Reversed bounds count as empty too: {7, 2} gives 7.
    for (const Case c : {Case{5, 5}, Case{7, 2}, Case{INT_MAX, INT_MAX}, Case{INT_MAX, INT_MIN}})
        EXPECT_EQ(r.range(c.min, c.maxExclusive), c.min);
}

TEST(Random, FloatRangesStayInBounds) {
    Random r(9);
    for (const auto& [lo, hi] : {std::pair{0.0f, 1.0f}, std::pair{-3.5f, -1.25f}, std::pair{10.0f, 10.0f}}) {
        float lowest = hi, highest = lo;
        for (int i = 0; i < 5000; ++i) {
            const float v = r.range(lo, hi);
            ASSERT_GE(v, lo);
            // The upper end is allowed here, unlike in the integer ranges. With lo equal to hi it
            // is the only possible value.
            ASSERT_LE(v, hi);
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        // The draws must come within one percent of each end: for 0 to 1, below about 0.01 and
        // above about 0.99. The extra 1e-6f is for the range of zero width, where the strict
        // comparison would otherwise be 10 < 10.
        EXPECT_LT(lowest, lo + 0.01f * (hi - lo) + 1e-6f);
        EXPECT_GT(highest, hi - 0.01f * (hi - lo) - 1e-6f);
    }
}

}  // namespace
}  // namespace ot::test
