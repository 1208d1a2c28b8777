/*
 * Checks how NumberFormat turns a double and a pattern into text. One test runs a table through a
 * default-built format, one replaces its separators, and one expects std::invalid_argument for
 * patterns it does not take. Each test builds its own format, so they share no state.
 */
#include "menu/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace ot {
namespace {

TEST(NumberFormat, GroupsByThreeWithASpaceAndRoundsHalfAwayFromZero) {
    struct Case {
        double value;
        const char* pattern;
        const char* shown;
    };
    const NumberFormat menu;
    for (const Case& c : {
             Case{0.0, "N2", "0.00"},
             Case{12345.5, "N2", "12 345.50"},
             Case{1500.0, "N0", "1 500"},
             Case{25000.0, "N0", "25 000"},
             Case{999.0, "N0", "999"},
             Case{1000.0, "N0", "1 000"},
             Case{1234567.0, "N0", "1 234 567"},
             Case{0.125, "N2", "0.13"},  // an exact half goes up
             Case{2.5, "N0", "3"},
             Case{-2.5, "N0", "-3"},
             Case{999999.995, "N2", "999 999.99"},  // 999999.99499999995... in binary
             Case{999999.996, "N2", "1 000 000.00"},
             Case{static_cast<double>(2.675f), "N2", "2.67"},  // the float is 2.6749999523...
             Case{static_cast<double>(0.1f) * 3, "N2", "0.30"},
             Case{-1500.25, "N2", "-1 500.25"},
             Case{-0.001, "N2", "0.00"},  // no "-0.00"
             Case{-0.0, "N0", "0"},
             Case{2147483647.0, "N0", "2 147 483 647"},
             Case{static_cast<double>(std::numeric_limits<float>::max()), "N0",
                  "340 282 346 638 528 859 811 704 183 484 516 925 440"},
             Case{12.5, "N", "12.50"},
             Case{std::nan(""), "N2", "NaN"},
             Case{-HUGE_VAL, "N2", "-Infinity"},
         }) {
        EXPECT_EQ(menu.format(c.value, c.pattern), c.shown) << c.value << " " << c.pattern;
    }
}

TEST(NumberFormat, SeparatorsAreTheFormatsOwn) {
    NumberFormat other;
    other.groupSeparator = ",";
    other.decimalSeparator = "·";
    // The separator is text, not one char: "·" takes two bytes in UTF-8.
    EXPECT_EQ(other.format(1234567.891, "N2"), "1,234,567·89");
}

TEST(NumberFormat, UnknownPatternsAreRefusedByName) {
    for (const char* pattern : {"", "F2", "N-1", "N16", "N2x", "0.00"}) {
        try {
            (void)NumberFormat{}.format(1.0, pattern);
            ADD_FAILURE() << pattern;
        } catch (const std::invalid_argument& e) {
            // The quotes matter for the empty pattern: searching for bare "" would succeed in any
            // message.
            EXPECT_NE(std::string(e.what()).find(std::string("\"") + pattern + "\""), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace ot
