/*
 * Turns a number into menu text in stages: the pattern gives the count of decimals, the magnitude
 * is rounded as decimal text, then sign and separators are put around the digits. Rounding on text
 * avoids a second floating-point error. The digit string has no point in it, so both stages must
 * use the same count to find where the whole part ends.
 */
#include "menu/number_format.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

namespace ot {

namespace {

int decimalsOf(std::string_view pattern) {
    if (pattern.empty() || (pattern[0] != 'N' && pattern[0] != 'n'))
        throw std::invalid_argument("unknown number pattern \"" + std::string(pattern) + "\"");
    if (pattern.size() == 1) return 2;
    int decimals = 0;
    for (char c : pattern.substr(1)) {
        // Testing decimals before multiplying keeps a long pattern from overflowing the int: N20
        // is refused at its 0 because decimals is already 2, while N16 reaches the range check
        // below.
        if (c < '0' || c > '9' || decimals > 1)
            throw std::invalid_argument("unknown number pattern \"" + std::string(pattern) + "\"");
        decimals = decimals * 10 + (c - '0');
    }
    if (decimals > 15) throw std::invalid_argument("unknown number pattern \"" + std::string(pattern) + "\"");
    return decimals;
}

// The digits of |value| with `decimals` decimals, rounded half away from
// zero: printed exactly (a double's expansion ends within 1074 decimals)
// with one digit more than needed, which then decides the rounding.
std::string roundedDigits(double magnitude, int decimals) {
    const int exact = 1100;
    const int needed = std::snprintf(nullptr, 0, "%.*f", exact, magnitude);
    std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
    std::snprintf(buffer.data(), buffer.size(), "%.*f", exact, magnitude);
    std::string digits(buffer.data());
    const std::size_t point = digits.find('.');
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point + 1, static_cast<std::size_t>(decimals));
    // The fraction was cut, not rounded, so the next digit decides: 0.125 with two decimals keeps
    // 12, sees 5 and becomes 013.
    const bool up = digits[point + 1 + static_cast<std::size_t>(decimals)] >= '5';
    std::string all = whole + fraction;
    if (up) {
        // The carry runs left through the nines: 99.5 with no decimals goes from 99 to 00, then
        // gains a leading 1.
        std::size_t i = all.size();
        while (i > 0 && all[i - 1] == '9') all[--i] = '0';
        if (i == 0)
            all.insert(all.begin(), '1');
        else
            ++all[i - 1];
    }
    return all;  // whole digits followed by `decimals` fraction digits
}

}  // namespace

std::string NumberFormat::format(double value, std::string_view pattern) const {
    const int decimals = decimalsOf(pattern);
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
    const std::string all = roundedDigits(std::fabs(value), decimals);
    // Counted back from the end, because a carry may have lengthened the whole part.
    const std::size_t wholeCount = all.size() - static_cast<std::size_t>(decimals);
    const std::string whole = all.substr(0, wholeCount);
    // Judged after rounding, so -0.4 under N0 gives 0 without a sign.
    const bool zero = all.find_first_not_of('0') == std::string::npos;

    std::string out = value < 0 && !zero ? "-" : "";
    // A group size of zero or less makes one group of the whole part, which also keeps the
    // remainder below from dividing by zero.
    const std::size_t group = groupSize > 0 ? static_cast<std::size_t>(groupSize) : whole.size();
    for (std::size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % group == 0) out += groupSeparator;
        out += whole[i];
    }
    if (decimals > 0) out += decimalSeparator + all.substr(wholeCount);
    return out;
}

}  // namespace ot
