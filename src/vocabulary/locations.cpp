/*
 * Looks up rows of the two constant tables, either directly by stored index or by a linear,
 * case-sensitive scan over the names. A compile-time check ties every row of kLocations to its
 * index, which is what lets the index lookups work without searching.
 */
#include "vocabulary/locations.h"

#include <iterator>

namespace ot {

namespace {

constexpr bool inStoredOrder() {
    for (std::size_t i = 0; i < std::size(kLocations); ++i)
        if (static_cast<std::size_t>(kLocations[i].location) != i) return false;
    return true;
}
static_assert(inStoredOrder(), "kLocations lists every location at the index it is stored as");

}  // namespace

const LocationEntry& locationEntry(Location location) {
    return kLocations[static_cast<std::size_t>(location)];
}

std::optional<Location> storedLocation(std::int32_t levelType) {
    // Negative values are refused before the cast to std::size_t, which would turn -1 into a huge
    // index.
    if (levelType < 0 || levelType >= static_cast<std::int32_t>(std::size(kLocations))) return std::nullopt;
    return kLocations[static_cast<std::size_t>(levelType)].location;
}

std::optional<Location> locationNamed(std::string_view name) {
    for (const LocationEntry& l : kLocations)
        if (name == l.name) return l.location;
    return std::nullopt;
}

Location locationOfMap(std::string_view rootName) {
    for (const MapEntry& m : kMaps)
        if (rootName == m.rootName) return m.location;
    return Location::Spring;
}

}  // namespace ot
