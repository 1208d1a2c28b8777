// The automatic render scale against simulated machines: a frame's cost
// there is a fixed part plus a part that goes with the pixels drawn.

#include "platform/render/render_scale.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace ot {
namespace {

constexpr double kBudget = 1.0 / 60.0;

struct Drive {
    int first = 0;       // the scale after the first change
    int final = 0;       // after the whole run
    int changes = 0;     // every change
    int lateChanges = 0; // changes in the second half
    double finalMs = 0.0;
    int lowest = 100, highest = 0;
};

// `frames` frames from `start` %, each costing cost(scale, frame) seconds.
Drive drive(int start, int frames, const std::function<double(int, int)>& cost) {
    AutoRenderScale automatic(start);
    Drive run;
    int scale = start;
    for (int i = 0; i < frames; ++i) {
        const int next = automatic.addFrame(cost(scale, i), kBudget);
        if (next != scale) {
            ++run.changes;
            if (i >= frames / 2) ++run.lateChanges;
            if (run.first == 0) run.first = next;
        }
        scale = next;
        run.lowest = std::min(run.lowest, scale);
        run.highest = std::max(run.highest, scale);
    }
    run.final = scale;
    run.finalMs = cost(scale, frames) * 1000.0;
    return run;
}

// fixed ms + pixels ms at 100 %, scaled with the area.
std::function<double(int, int)> machine(double fixedMs, double pixelsMs) {
    return [=](int scale, int) { return (fixedMs + pixelsMs * scale * scale / 1e4) / 1000.0; };
}

TEST(AutoRenderScale, LowersWhenOverBudgetRaisesWithRoomAndSettles) {
    struct Case {
        const char* machine;
        int start;
        std::function<double(int, int)> cost;
        int lowest, highest;  // where it must end
    };
    const Case cases[] = {
        // 1440p on two software cores: 16 ms at full size.
        {"slow", 100, machine(1.0, 15.0), 65, 75},
        // Fits easily: stays, or climbs back to, full size.
        {"fast", 100, machine(1.0, 3.0), 100, 100},
        {"fast from half", 50, machine(1.0, 3.0), 100, 100},
        // Hopeless: the floor, never below.
        {"hopeless", 100, machine(40.0, 60.0), 50, 50},
        // Near the edge: 11 ms at full size is over 70 % of the budget.
        {"edge", 100, machine(1.0, 11.5), 85, 90},
    };
    for (const Case& c : cases) {
        const Drive run = drive(c.start, 60 * 60, c.cost);
        EXPECT_GE(run.final, c.lowest) << c.machine;
        EXPECT_LE(run.final, c.highest) << c.machine;
        EXPECT_GE(run.lowest, AutoRenderScale::kMin) << c.machine;
        EXPECT_LE(run.highest, AutoRenderScale::kMax) << c.machine;
        EXPECT_EQ(run.lateChanges, 0) << c.machine << ": settled after the first half minute";
        if (run.final > AutoRenderScale::kMin && run.final < AutoRenderScale::kMax) {
            EXPECT_LE(run.finalMs, kBudget * 1000.0 * AutoRenderScale::kLowerAbove) << c.machine;
        }
        EXPECT_EQ(run.final % AutoRenderScale::kStep, 0) << c.machine;
    }
}

TEST(AutoRenderScale, ReactsToOneHeavyStretchAndComesBackAfterIt) {
    // A heavy scene for ten seconds in the middle of a light minute.
    const auto cost = [](int scale, int frame) {
        const double pixels = frame >= 600 && frame < 1200 ? 20.0 : 4.0;
        return (1.0 + pixels * scale * scale / 1e4) / 1000.0;
    };
    AutoRenderScale automatic;
    int scale = 100;
    int lowestInStretch = 100;
    for (int i = 0; i < 3600; ++i) {
        scale = automatic.addFrame(cost(scale, i), kBudget);
        if (i == 600 + AutoRenderScale::kSettleFrames + AutoRenderScale::kSmoothing * 2) {
            EXPECT_LT(scale, 100) << "lowered within half a second";
        }
        if (i >= 600 && i < 1200) lowestInStretch = std::min(lowestInStretch, scale);
    }
    EXPECT_LE(lowestInStretch, 70);
    EXPECT_EQ(scale, 100) << "back to full size once the stretch is over";
}

TEST(AutoRenderScale, AScaleOnTheEdgeDoesNotFlicker) {
    // The model's guess (cost with the area) is wrong here: each step up
    // costs far more than it predicts, so every raise is taken back. The
    // waits between raises grow instead of flipping every second.
    const auto steep = [](int scale, int) { return (scale > 80 ? 12.0 : 2.5) / 1000.0; };
    const Drive run = drive(80, 60 * 120, steep);
    EXPECT_GE(run.lowest, 75);
    EXPECT_GT(run.changes, 0);
    // Raising every second would change it some sixty times a minute.
    EXPECT_LE(run.lateChanges, 6) << "the second minute on the edge";
}

TEST(AutoRenderScale, ASmallerPictureThatIsNoFasterGoesBackToFullSizeAndStays) {
    // A software renderer: stretching the picture over the window costs
    // more than the smaller scene saves.
    const auto software = [](int scale, int) {
        return (1.0 + 12.0 * scale * scale / 1e4 + (scale < 100 ? 8.0 : 0.0)) / 1000.0;
    };
    AutoRenderScale automatic;
    int scale = 100, framesBelow = 0;
    for (int i = 0; i < 60 * 60; ++i) {
        scale = automatic.addFrame(software(scale, i), kBudget);
        framesBelow += scale < 100;
    }
    EXPECT_EQ(scale, 100);
    EXPECT_GE(automatic.didNotPay(), 1);
    EXPECT_LE(automatic.lowered(), 4) << "tried again only after longer and longer waits";
    EXPECT_LT(framesBelow, 60 * 60 / 20) << "under 5 % of the minute spent on trials";
}

TEST(AutoRenderScale, SpikesAloneDoNotLowerIt) {
    // Mostly 6 ms, one 40 ms frame a second: the average stays low.
    const Drive run = drive(100, 600, [](int, int frame) { return frame % 60 == 59 ? 0.040 : 0.006; });
    EXPECT_EQ(run.changes, 0);
}

TEST(AutoRenderScale, TheBudgetIsTheDisplaysFrameOrTheCap) {
    EXPECT_DOUBLE_EQ(AutoRenderScale::budgetFor(0, 0), 1.0 / 60);
    EXPECT_DOUBLE_EQ(AutoRenderScale::budgetFor(144, 0), 1.0 / 144);
    EXPECT_DOUBLE_EQ(AutoRenderScale::budgetFor(144, 60), 1.0 / 60);
    EXPECT_DOUBLE_EQ(AutoRenderScale::budgetFor(60, 240), 1.0 / 60);
    EXPECT_EQ(AutoRenderScale(20).percent(), AutoRenderScale::kMin);
    EXPECT_EQ(AutoRenderScale(150).percent(), AutoRenderScale::kMax);
}

}  // namespace
}  // namespace ot
