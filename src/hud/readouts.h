#pragma once
// The texts of the race HUD's read-outs, from the race's numbers.

#include <cstdint>
#include <string>

namespace ot::readout {

// "42 S"
std::string seconds(std::int32_t seconds);
// "135 KMH"; as on a speedometer, without a sign: a car sliding backwards
// at 37 km/h (-37) shows "37 KMH".
std::string speed(std::int32_t kmh);
// "1250"
std::string score(std::int32_t points);
// "+10"
std::string carPass(std::int32_t points);
// "X 37"
std::string bonus(std::int32_t count);
// Two decimals, halves rounded away from zero: 0.4f -> "0.40",
// 1.125f -> "1.13".
std::string twoDecimals(float km);
// At most seven significant digits, no trailing zeros: 5.0f -> "5",
// 4.65f -> "4.65", 499.95f -> "499.95".
std::string general(float value);
// A career race: "1.25/4.65 KM"; endless and free ride: "1.25 KM".
std::string distance(float km, float totalKm, bool withTotal);

// The bonus panel's count: the points gained since the panel last opened,
// never less than 1.
std::int32_t bonusCount(std::int32_t score, std::int32_t scoreWhenOpened);

}  // namespace ot::readout
