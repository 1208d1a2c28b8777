// Benchmark statistics: median of odd and even counts, the slowest 1 %,
// and the sustained rate from the 99th percentile.

#include "app/frame_stats.h"

#include <gtest/gtest.h>

namespace ot {
namespace {

TEST(FrameStats, SummarisesFrameTimes) {
    struct Case {
        const char* name;
        std::vector<double> ms;
        double average, median, onePercentLow, p99;
    };
    std::vector<double> hundred(100, 10.0);
    hundred[37] = 50.0;  // one hitch in a hundred frames
    std::vector<double> thousand(1000, 8.0);
    for (int i = 0; i < 10; ++i) thousand[static_cast<std::size_t>(i * 97)] = 20.0 + i;
    const Case cases[] = {
        {"one frame", {5.0}, 5.0, 5.0, 5.0, 5.0},
        {"even count", {4.0, 1.0, 3.0, 2.0}, 2.5, 2.5, 4.0, 4.0},
        {"one hitch in a hundred", hundred, 10.4, 10.0, 50.0, 10.0},
        {"ten slow in a thousand", thousand, 8.0 + (245.0 - 80.0) / 1000.0, 8.0, 24.5, 8.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FrameStats s = FrameStats::of(c.ms);
        EXPECT_EQ(s.frames, static_cast<int>(c.ms.size()));
        EXPECT_NEAR(s.averageMs, c.average, 1e-9);
        EXPECT_NEAR(s.medianMs, c.median, 1e-9);
        EXPECT_NEAR(s.onePercentLowMs, c.onePercentLow, 1e-9);
        EXPECT_NEAR(s.p99Ms, c.p99, 1e-9);
        EXPECT_NEAR(s.steadyFps, 1000.0 / c.p99, 1e-9);
    }
    const FrameStats none = FrameStats::of({});
    EXPECT_EQ(none.frames, 0);
    EXPECT_EQ(none.steadyFps, 0.0);
}

}  // namespace
}  // namespace ot
