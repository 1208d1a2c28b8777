#include "vocabulary/locations.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "vocabulary/modes.h"

namespace ot {
namespace {

// Every form a location takes, from the one table: the value stored as
// "levelType", the leaderboard's level name, and the map its endless races
// and free rides drive on.
TEST(Locations, EachStoredValueNamesOneLocationWithItsNameAndMap) {
    struct Row {
        std::int32_t levelType;
        Location location;
        const char* name;
        const char* map;
    };
    const Row rows[] = {
        {0, Location::Spring, "Spring", "Level1"},
        {1, Location::Ocean, "Ocean", "Level2"},
        {2, Location::Snow, "Snow", "Level4"},
        {3, Location::Desert, "Desert", "Level5"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(storedLocation(r.levelType), r.location);
        EXPECT_EQ(static_cast<std::int32_t>(r.location), r.levelType);
        EXPECT_STREQ(locationEntry(r.location).name, r.name);
        EXPECT_STREQ(locationEntry(r.location).map, r.map);
        EXPECT_EQ(locationNamed(r.name), r.location);
        EXPECT_EQ(locationOfMap(r.map), r.location);
    }
}

TEST(Locations, WhatNamesNoLocation) {
    for (const std::int32_t levelType : {-1, 4, 2147483647})
        EXPECT_EQ(storedLocation(levelType), std::nullopt);
    for (const char* name : {"spring", "", "Level1", "Spring "})
        EXPECT_EQ(locationNamed(name), std::nullopt) << name;
    // The career's second Spring road, and any name that is no map's, show Spring.
    for (const char* map : {"Level3", "Level6", "", "level2"})
        EXPECT_EQ(locationOfMap(map), Location::Spring) << map;
}

TEST(Modes, TheStoredModeTextStartsItsLevelTypeAndAnyOtherTextAFreeRide) {
    EXPECT_EQ(static_cast<std::int32_t>(LevelType::INFINITE), 0);
    EXPECT_EQ(static_cast<std::int32_t>(LevelType::CAREER), 1);
    EXPECT_EQ(static_cast<std::int32_t>(LevelType::FREERIDE), 2);
    const std::pair<const char*, LevelType> cases[] = {
        {"Career", LevelType::CAREER}, {"Infinite", LevelType::INFINITE}, {"FreeRide", LevelType::FREERIDE},
        {"", LevelType::FREERIDE},     {"career", LevelType::FREERIDE},   {"Endless", LevelType::FREERIDE},
    };
    for (const auto& [text, type] : cases) EXPECT_EQ(levelTypeOfMode(text), type) << '"' << text << '"';
}

}  // namespace
}  // namespace ot
