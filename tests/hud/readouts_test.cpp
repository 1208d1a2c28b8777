// The HUD's read-out texts and the bonus count.

#include "hud/readouts.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace ot::readout {
namespace {

TEST(Readouts, NumbersBecomeTheirTexts) {
    EXPECT_EQ(seconds(42), "42 S");
    EXPECT_EQ(seconds(0), "0 S");
    EXPECT_EQ(speed(135), "135 KMH");
    // A speedometer has no sign: backwards shows the magnitude.
    for (const auto& [kmh, text] : {std::pair{-37, "37 KMH"}, std::pair{0, "0 KMH"},
                                    std::pair{std::numeric_limits<std::int32_t>::min(), "2147483648 KMH"}})
        EXPECT_EQ(speed(kmh), text) << kmh;
    EXPECT_EQ(score(1250), "1250");
    EXPECT_EQ(carPass(10), "+10");
    EXPECT_EQ(bonus(37), "X 37");
}

TEST(Readouts, DistancesInTheirPatterns) {
    struct Case {
        float km, total;
        bool withTotal;
        const char* text;
    };
    const Case cases[] = {
        {1.25f, 4.65f, true, "1.25/4.65 KM"},
        {0.4f, 5.0f, true, "0.40/5 KM"},
        {0.0f, 1.8f, true, "0.00/1.8 KM"},           // 36 x 0.05 in float
        {0.05f * 36.0f, 0.05f * 36.0f, true, "1.80/1.8 KM"},
        {1.25f, 499.95f, false, "1.25 KM"},
        {1.125f, 0, false, "1.13 KM"},                // a true half rounds up
        {0.415f, 0, false, "0.41 KM"},                // just below a half in float
        {0.405f, 0, false, "0.41 KM"},                // just above a half in float
        {12.999f, 0, false, "13.00 KM"},
        {0.001f, 0, false, "0.00 KM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(distance(c.km, c.total, c.withTotal), c.text);
    }
    EXPECT_EQ(general(499.95f), "499.95");
    EXPECT_EQ(general(0.05f * 9999.0f), "499.95");
    EXPECT_EQ(general(100.0f), "100");
    EXPECT_EQ(twoDecimals(-1.125f), "-1.13");
    EXPECT_EQ(twoDecimals(std::numeric_limits<float>::quiet_NaN()), "NaN");
}

TEST(Readouts, TheBonusCountIsThePointsSinceThePanelOpenedAndAtLeastOne) {
    struct Case {
        int score, opened, count;
    };
    const Case cases[] = {
        {100, 100, 1}, {101, 100, 1}, {102, 100, 2}, {90, 100, 1}, {37, 0, 37}, {0, 0, 1},
        // 32-bit arithmetic wraps: the difference is -1, so the count is 1.
        {std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.score) + " since " + std::to_string(c.opened));
        EXPECT_EQ(bonusCount(c.score, c.opened), c.count);
    }
}

}  // namespace
}  // namespace ot::readout
