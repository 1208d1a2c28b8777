/*
 * Steps an engine by hand and reads transforms back to check two per-frame components: a camera
 * trailing a target at a fixed offset, and an object spinning about its own up axis. Each test
 * builds its scene in the loadNow callback and keeps pointers to what it made there. Each case
 * then sets the inputs, runs one frame and compares.
 */
#include "race/camera_follow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/engine/engine_test_support.h"
#include "race/rotator.h"

namespace ot {
namespace {

void expectNear(Vector3 actual, Vector3 expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << toString(actual);
    EXPECT_NEAR(actual.y, expected.y, tolerance) << toString(actual);
    EXPECT_NEAR(actual.z, expected.z, tolerance) << toString(actual);
}

using ShowcaseComponents = test::EngineTest;

TEST_F(ShowcaseComponents, FollowCameraKeepsItsWorldOffsetWhateverTheHeading) {
    GameObject* target = nullptr;
    Transform* camera = nullptr;
    loadNow("Follow", [&](Scene& s) {
        target = &s.createObject("Car");
        GameObject& cam = s.createObject("Camera");
        auto& follow = cam.addComponent<CameraFollow>();
        follow.target = target;
        follow.distance = -8.0f;
        follow.lift = 3.0f;
        camera = &cam.transform();
    });
    const Vector3 at{12.0f, 1.0f, 40.0f};
    for (float heading : {0.0f, 90.0f, 217.0f, -45.0f}) {
        SCOPED_TRACE("heading " + std::to_string(heading));
        target->transform().setPosition(at);
        target->transform().setRotation(Quaternion::euler(0.0f, heading, 0.0f));
        engine_.frame(test::kFrame);
        // From a target at 12, 1, 40 the lift makes y 1 + 3 = 4 and the distance makes z 40 - 8 =
        // 32. Both run along the world's axes, so one result holds for all four headings.
        expectNear(camera->position(), {12.0f, 4.0f, 32.0f});
        const Vector3 towards = (at - camera->position()).normalized();
        expectNear(camera->forward(), towards);
    }
}

TEST_F(ShowcaseComponents, RotatorTurnsAboutItsOwnUpAxisBySpeedTimesFrameTime) {
    Rotator* rotator = nullptr;
    loadNow("Turntable", [&](Scene& s) {
        GameObject& o = s.createObject("Showcase");
        o.transform().setRotation(Quaternion::euler(30.0f, 0.0f, 20.0f));  // tilted: its up is not the world's
        rotator = &o.addComponent<Rotator>();
    });
    struct Case {
        float speed;
        float timeScale;
        double frame;
        float degrees;
    };
    // The angle is speed times time scale times frame length: 90 * 0.5 * 0.5 = 22.5 degrees, and a
    // scale of 0 gives no turn.
    const Case cases[] = {{90.0f, 1.0f, 0.5, 45.0f}, {-60.0f, 1.0f, 0.25, -15.0f}, {90.0f, 0.5f, 0.5, 22.5f},
                          {90.0f, 0.0f, 0.5, 0.0f}};
    Transform& t = rotator->transform();
    for (const Case& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + ", time scale " + std::to_string(c.timeScale));
        rotator->speed = c.speed;
        engine_.time().setTimeScale(c.timeScale);
        // Turns add up from case to case, so the expected axes are built from those read just
        // before the frame.
        const Vector3 up = t.up();
        const Vector3 forward = t.forward();
        const Vector3 right = t.right();
        engine_.frame(c.frame);
        const float a = c.degrees * kDegToRad;
        expectNear(t.up(), up);
        expectNear(t.forward(), forward * std::cos(a) + right * std::sin(a));
    }
}

}  // namespace
}  // namespace ot
