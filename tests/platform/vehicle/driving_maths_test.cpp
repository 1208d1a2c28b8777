// The computer drivers' steering and speed planning.

#include "platform/vehicle/driving_maths.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ot::driving {
namespace {

TEST(DrivingMaths, ThePursuitArcLeavesAlongTheHeadingAndPassesThroughTheAim) {
    // The car at the origin heading +Z, X to its right.
    struct Aim {
        float right, ahead;
    };
    for (const Aim aim : {Aim{3, 20}, Aim{-5, 10}, Aim{8, 8}, Aim{-0.5f, 45}, Aim{12, 2}}) {
        SCOPED_TRACE(testing::Message() << aim.right << ", " << aim.ahead);
        const float distance = std::hypot(aim.right, aim.ahead);
        const float curvature = pursuitCurvature(aim.right / distance, distance);
        EXPECT_EQ(curvature > 0.0f, aim.right > 0.0f);
        // A circle through the car tangent to its heading has its centre
        // beside the car, on the side it turns to.
        const float radius = 1.0f / curvature;
        EXPECT_NEAR(std::hypot(aim.right - radius, aim.ahead), std::fabs(radius), 1e-3f * std::fabs(radius));
    }
}

TEST(DrivingMaths, SteeringIsTheWheelAngleForTheArcOverTheSteerLimit) {
    // A wheel base of 2.6 m on an arc of 2.6 m radius needs 45 degrees.
    struct Case {
        float curvature, steerLimit, steering;
    };
    for (const Case c : {Case{1.0f / 2.6f, 90.0f, 0.5f}, Case{-1.0f / 2.6f, 90.0f, -0.5f},
                         Case{1.0f / 2.6f, 30.0f, 1.0f}, Case{-1.0f / 2.6f, 30.0f, -1.0f}, Case{0.0f, 30.0f, 0.0f},
                         Case{0.0f, 0.0f, 0.0f}, Case{-1.0f / 2.6f, 0.0f, -1.0f}}) {
        SCOPED_TRACE(testing::Message() << c.curvature << " at a limit of " << c.steerLimit);
        EXPECT_NEAR(steeringForCurvature(c.curvature, 2.6f, c.steerLimit), c.steering, 1e-4f);
    }
}

TEST(DrivingMaths, BrakingFromTheSpeedToBrakeToReachesTheTargetAtTheDistance) {
    struct Case {
        float target, deceleration, distance;
    };
    for (const Case c : {Case{20, 5, 100}, Case{0, 6, 50}, Case{35, 7, 0}, Case{10, 5, 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.target << " m/s in " << c.distance << " m");
        const float from = speedToBrakeTo(c.target, c.deceleration, c.distance);
        EXPECT_GE(from, c.target);
        // v^2 = u^2 - 2 a s
        EXPECT_NEAR(from * from - 2.0f * c.deceleration * c.distance, c.target * c.target, 1e-3f);
    }
    EXPECT_FLOAT_EQ(bendSpeed(9.0f, 100.0f), 30.0f);
}

}  // namespace
}  // namespace ot::driving
