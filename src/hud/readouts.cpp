/*
 * Turns race numbers into the short strings the HUD widgets display. The functions keep no state
 * and build each result from their arguments alone, so they can be called in any order. distance
 * joins the two float formatters, and bonusCount works out the number that bonus prints.
 */
#include "hud/readouts.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ot::readout {

std::string seconds(std::int32_t s) { return std::to_string(s) + " S"; }
// Widening to 64 bits first keeps the absolute value defined for the lowest int32, whose magnitude
// does not fit in 32 bits.
std::string speed(std::int32_t kmh) { return std::to_string(std::llabs(static_cast<long long>(kmh))) + " KMH"; }
std::string score(std::int32_t points) { return std::to_string(points); }
std::string carPass(std::int32_t points) { return "+" + std::to_string(points); }
std::string bonus(std::int32_t count) { return "X " + std::to_string(count); }

std::string twoDecimals(float km) {
    if (!std::isfinite(km)) return std::isnan(km) ? "NaN" : (km > 0 ? "Infinity" : "-Infinity");
    // A float times 100 is exact in double, so std::round sees the true
    // value and rounds a true half away from zero.
    const double hundredths = std::round(static_cast<double>(km) * 100.0);
    // The sign is printed separately because the whole part can lose it: -0.5 gives -50
    // hundredths, whole 0, cents 50, so "-0.50". -0.001 rounds to negative zero, which is not
    // below 0, and prints "0.00".
    const double magnitude = std::fabs(hundredths);
    const auto whole = static_cast<long long>(magnitude / 100.0);
    const auto cents = static_cast<int>(magnitude - static_cast<double>(whole) * 100.0);
    char text[64];
    std::snprintf(text, sizeof text, "%s%lld.%02d", hundredths < 0.0 ? "-" : "", whole, cents);
    return text;
}

std::string general(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value));
    return text;
}

std::string distance(float km, float totalKm, bool withTotal) {
    return twoDecimals(km) + (withTotal ? "/" + general(totalKm) : std::string()) + " KM";
}

std::int32_t bonusCount(std::int32_t score, std::int32_t scoreWhenOpened) {
    // 32-bit arithmetic, wrapping as the stored scores do.
    const auto gained =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(score) - static_cast<std::uint32_t>(scoreWhenOpened));
    return gained > 1 ? gained : 1;
}

}  // namespace ot::readout
