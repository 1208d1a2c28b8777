// Frame pacing of the window's loop: no wait while vsync holds the frames,
// the display's rate when swaps return at once or vsync is off, the
// player's frame limit where it is lower, and a steady cadence through a
// long frame.

#include "app/frame_pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ot {
namespace {

using Clock = FramePacer::Clock;
using Ms = std::chrono::duration<double, std::milli>;

struct Case {
    const char* name;
    std::vector<double> busyMs;  // each frame's busy time, one after the other
    int refreshRate;
    int frameLimit;
    bool vsyncAsked;
    std::vector<double> waitMs;  // the wait the pacer asks for after each
    std::vector<bool> presented = {};  // each frame's; none given: all were
};

// Runs the frames on a simulated clock: each begins when the pacer says.
std::vector<double> waitsOf(const Case& c) {
    FramePacer pacer;
    Clock::time_point wake = Clock::time_point{} + std::chrono::seconds(1);
    std::vector<double> waits;
    for (std::size_t i = 0; i < c.busyMs.size(); ++i) {
        const auto busy = std::chrono::duration_cast<Clock::duration>(Ms(c.busyMs[i]));
        const Clock::time_point end = wake + busy;
        const bool presented = c.presented.empty() || c.presented[i];
        const Clock::time_point next =
            pacer.next({end, busy, c.refreshRate, c.frameLimit, c.vsyncAsked, presented});
        const Clock::duration wait = std::max(next - end, Clock::duration::zero());
        waits.push_back(Ms(wait).count());
        wake = end + wait;
    }
    return waits;
}

constexpr double kHeld = 1000.0 / 60.0;      // a frame whose present waited for a 60 Hz display
constexpr double kRest = 1000.0 / 60.0 - 2;  // what is left of a 60 Hz period after a 2 ms frame

// Each case's sleeps, frame by frame, are the ones it expects.
template <std::size_t N>
void expectWaits(const Case (&cases)[N]) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> waits = waitsOf(c);
        ASSERT_EQ(waits.size(), c.waitMs.size());
        for (std::size_t i = 0; i < waits.size(); ++i)
            EXPECT_NEAR(waits[i], c.waitMs[i], 1e-3) << "frame " << i;
    }
}

TEST(FramePacer, WaitsOnlyWhereVsyncDoesNotHoldTheFramesOrTheLimitIsLower) {
    const Case cases[] = {
        {"vsync holds", {kHeld, kHeld, kHeld, kHeld, kHeld}, 60, 0, true, {0, 0, 0, 0, 0}},
        {"one quick frame does not start pacing",
         {kHeld, kHeld, 2, kHeld, 2, 2, kHeld},
         60,
         0,
         true,
         {0, 0, 0, 0, 0, 0, 0}},
        {"swaps return at once: the display's rate, judged after three frames",
         {2, 2, 2, 2, 2},
         60,
         0,
         true,
         {0, 0, kRest, kRest, kRest}},
        {"one slow frame does not stop it",
         {2, 2, 2, 15, 2, 2},
         60,
         0,
         true,
         {0, 0, kRest, kRest - 13, kRest, kRest}},
        {"frames busy for over four fifths of a period count as held",
         {14, 14, 14, 14},
         60,
         0,
         true,
         {0, 0, 0, 0}},
        {"and shorter ones as quick", {13, 13, 13, 13}, 60, 0, true, {0, 0, kRest - 11, kRest - 11}},
        {"a display that gives no rate counts as 60 Hz", {2, 2, 2, 2}, 0, 0, true, {0, 0, kRest, kRest}},
        {"a 144 Hz display", {2, 2, 2, 2}, 144, 0, true, {0, 0, 1000.0 / 144 - 2, 1000.0 / 144 - 2}},
        {"vsync off in the settings: paced from the first frame",
         {2, 2, 2},
         60,
         0,
         false,
         {kRest, kRest, kRest}},
        {"a frame limit under vsync",
         {kHeld, kHeld, kHeld},
         60,
         30,
         true,
         {1000.0 / 30 - kHeld, 1000.0 / 30 - kHeld, 1000.0 / 30 - kHeld}},
        {"a frame limit lower than the display wins",
         {2, 2},
         60,
         30,
         false,
         {1000.0 / 30 - 2, 1000.0 / 30 - 2}},
        {"a frame limit higher than the display does not", {2, 2}, 60, 144, false, {kRest, kRest}},
        // A frame left on screen waited for nothing: it is paced to the
        // display, and quick as it is, it does not count against vsync.
        {"frames not presented under vsync",
         {kHeld, 2, 2, 2, 2, kHeld},
         60,
         0,
         true,
         {0, kRest, kRest, kRest, 0, 0},
         {true, false, false, false, true, true}},
    };
    expectWaits(cases);
}

TEST(FramePacer, KeepsItsCadenceThroughALateFrameAndStartsAgainAfterAStall) {
    const Case cases[] = {
        // 25 ms is 8.3 ms late: the next frame follows at once and ends on the
        // old cadence, two periods after the late one began.
        {"a late frame", {2, 25, 2, 2}, 60, 0, false, {kRest, 0, 2 * kHeld - 25 - 2, kRest}},
        // 100 ms missed five deadlines: none of them is made up.
        {"a stall", {2, 100, 2, 2}, 60, 0, false, {kRest, 0, kRest, kRest}},
    };
    expectWaits(cases);
}

}  // namespace
}  // namespace ot
