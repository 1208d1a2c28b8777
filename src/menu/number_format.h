#pragma once
// Numbers as the menu shows money and prices: the "N" patterns, digits
// grouped by three with a separator, a decimal point and a fixed number of
// decimals. The menu's format groups with one space (U+0020):
//
//   NumberFormat{}.format(12345.5, "N2") -> "12 345.50"
//   NumberFormat{}.format(25000, "N0")   -> "25 000"
//
// The value is rounded half away from zero at the last decimal shown, from
// its exact binary value (a float or an int32 converts to double exactly).
// A value that rounds to zero shows without a minus sign; NaN shows as "NaN"
// and the infinities as "Infinity" and "-Infinity".

#include <string>
#include <string_view>

namespace ot {

struct NumberFormat {
    std::string groupSeparator = " ";
    std::string decimalSeparator = ".";
    int groupSize = 3;

    // `pattern` is "N" followed by the number of decimals, 0 to 15 ("N0",
    // "N2"); a bare "N" means two. Any other pattern throws
    // std::invalid_argument naming it.
    [[nodiscard]] std::string format(double value, std::string_view pattern) const;
};

}  // namespace ot
