/*
 * Checks which collisions the race rules count for the player's car: only a hit on traffic, and
 * only one that closes faster than 10 units/s.
 */
#include "race/player_manager.h"

#include <gtest/gtest.h>

#include <string>

#include "race/rules_scene.h"

namespace ot {
namespace {

using PlayerCollisions = test::RulesScene;

TEST_F(PlayerCollisions, OnlyFastHitsOnTrafficCount) {
    // Leaving out the hand-over means startLevel does not run; the rules know only the level and
    // the car.
    race(endless(), /*handOver*/ false);
    steps(1);  // the player's component starts and finds the rules on "Scripts"
    ASSERT_EQ(car_->levelManager, rules_);

    GameObject& traffic = scene().createObject("Traffic hit");
    GameObject& wall = scene().createObject("Wall");
    GameObject& other = scene().createObject("Another player");
    traffic.tag = "Car";
    other.tag = "Player1";
    struct Case {
        GameObject* with;
        Vector3 relativeVelocity;
        int counted;
    };
    const Case cases[] = {
        {&traffic, {10.0f, 0.0f, 0.0f}, 0},      // closing at exactly 10 units/s
        {&traffic, {6.0f, 8.0f, 0.0f}, 0},       // squared length exactly 100
        {&traffic, {0.0f, 0.0f, -10.001f}, 1},   // just above
        {&traffic, {-8.0f, 0.0f, 8.0f}, 1},
        {&wall, {30.0f, 0.0f, 0.0f}, 0},
        {&other, {30.0f, 0.0f, 0.0f}, 0},
        {nullptr, {30.0f, 0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.with ? c.with->name : std::string("nothing")) + " at " + toString(c.relativeVelocity));
        // The counter runs on across the cases, so the difference is compared. The bound applies
        // to the length: (6, 8, 0) gives 36 + 64 = 100 and does not count, (-8, 0, 8) gives 128
        // and does.
        const int before = rules_->numberOfCollisions;
        car_->onCollisionEnter(Collision{c.with, c.relativeVelocity, {}});
        EXPECT_EQ(rules_->numberOfCollisions - before, c.counted);
    }
}

}  // namespace
}  // namespace ot
