// Inside-the-loop tests done a row at a time agree with the point test
// everywhere, edges and vertex heights included; the grid's nearest
// distances are those of a look at every segment.

#include "scenes/road_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A thin ring of a loop, so that most cells of its grid hold nothing: the
// grid's answer must be the nearest segment's distance capped at the
// reach, bit for bit, inside the loop, beside it and far outside the grid.
TEST(SegmentGrid, FindsTheNearestSegmentAsALookAtEveryOneDoes) {
    std::vector<Vec2> loop;
    for (int k = 0; k < 90; ++k) {
        const double a = 2.0 * 3.14159265358979 * k / 90.0;
        loop.push_back({600.0 * std::cos(a) + 40.0 * std::sin(3 * a), 250.0 * std::sin(a)});
    }
    auto nearest = [&loop](Vec2 p, double reach) {
        double best = reach;
        for (std::size_t i = 0; i < loop.size(); ++i)
            best = std::min(best, segmentDistance(p, loop[i], loop[(i + 1) % loop.size()]));
        return best;
    };
    for (const double cell : {50.0, 13.0}) {
        const SegmentGrid grid(loop, cell);
        for (const double reach : {220.0, 30.0, 400.0}) {
            int capped = 0, found = 0;
            for (double z = -700.0; z <= 700.0; z += 17.5) {
                for (double x = -1400.0; x <= 1400.0; x += 23.5) {
                    const double d = grid.distance({x, z}, reach);
                    ASSERT_EQ(d, nearest({x, z}, reach)) << "at " << x << ", " << z << " within " << reach;
                    (d < reach ? found : capped) += 1;
                }
            }
            EXPECT_GT(found, 0) << reach;
            EXPECT_GT(capped, 0) << reach;
        }
    }
}

}  // namespace
}  // namespace ot::road
