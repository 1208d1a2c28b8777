// Inside-the-loop tests done a row at a time agree with the point test
// everywhere, edges and vertex heights included.

#include "scenes/road_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ot::road {
namespace {

TEST(LoopCrossings, AgreesWithThePointTestOnEveryRow) {
    // A star: concave, with vertices exactly on some of the rows below.
    std::vector<Vec2> star;
    for (int k = 0; k < 14; ++k) {
        const double a = 2.0 * 3.14159265358979 * k / 14.0;
        const double r = k % 2 ? 40.0 : 100.0;
        star.push_back({std::round(r * std::cos(a)), std::round(r * std::sin(a))});
    }
    int inside = 0, checked = 0;
    for (double z = -110.0; z <= 110.0; z += 2.5) {
        const LoopCrossings row(star, z);
        for (double x = -110.0; x <= 110.0; x += 2.5) {
            ASSERT_EQ(row.inside(x), insideLoop(star, {x, z})) << "at " << x << ", " << z;
            inside += row.inside(x) ? 1 : 0;
            ++checked;
        }
    }
    EXPECT_GT(inside, checked / 10);  // the star is really there
    EXPECT_LT(inside, checked / 2);
}

}  // namespace
}  // namespace ot::road
