/*
 * Checks the list of player and traffic cars at three levels: the data shipped in the default
 * assets folder, text handed straight to parse, and files written to temporary folders for load. A
 * bad entry costs only itself and leaves a line in problems, while an unusable or missing file
 * costs one logged warning and leaves the built-in fallback cars.
 */
#include "race/car_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/engine/log.h"
#include "platform/resources/resources.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

TEST(CarCatalogue, ShippedCarsSpanTheRangeAndTrafficIsSlower) {
    Log log(false);
    const CarCatalogue c = CarCatalogue::load(Resources(Resources::defaultAssetsDir()), log);
    EXPECT_TRUE(log.entries().empty());
    ASSERT_GE(c.cars.size(), 6u);
    ASSERT_NE(c.find("Buggy"), nullptr);
    EXPECT_EQ(c.find("Buggy")->price, 0.0f);
    float slowest = 1e9f, fastest = 0.0f;
    for (const auto& car : c.cars) {
        slowest = std::min(slowest, car.maxSpeed);
        fastest = std::max(fastest, car.maxSpeed);
        // The count includes the car itself, so a unique name gives exactly 1 and a duplicate
        // gives 2 for both of its owners.
        EXPECT_EQ(
            std::count_if(c.cars.begin(), c.cars.end(), [&](const auto& o) { return o.name == car.name; }), 1)
            << car.name;
    }
    EXPECT_LE(slowest, 155.0f);
    EXPECT_GE(fastest, 250.0f);
    ASSERT_GE(c.traffic.size(), 3u);
    // The comparison is strict: even the fastest traffic car has to be slower than the slowest car
    // a player can drive.
    for (const auto& t : c.traffic) EXPECT_LT(t.maxSpeed, slowest) << t.name;
}

TEST(CarCatalogue, BadEntriesAreLeftOutAndABrokenFileFallsBackToTheBuggy) {
    std::string error;
    const auto partly = CarCatalogue::parse(
        R"({"cars": [{"name": "Buggy", "price": 0, "mass": 900, "engineTorque": 1500, "brakeTorque": 1300, "maxSpeed": 150},
                     {"name": "Broken", "price": 10, "mass": -5, "engineTorque": 1, "brakeTorque": 1, "maxSpeed": 100},
                     {"price": 10},
                     {"name": "Half", "price": 10.5, "mass": 900, "engineTorque": 1, "brakeTorque": 1, "maxSpeed": 100},
                     {"name": "Huge", "price": 3e9, "mass": 900, "engineTorque": 1, "brakeTorque": 1, "maxSpeed": 100}],
            "traffic": []})",
        error);
    ASSERT_TRUE(partly.has_value()) << error;
    // Only the Buggy survives. The other four leave one problem each in file order, which is why
    // the checks below find \"Half\" at index 2 and \"Huge\" at index 3, after the negative mass
    // and the entry without a name.
    EXPECT_EQ(partly->cars.size(), 1u);
    ASSERT_EQ(partly->problems.size(), 4u);
    EXPECT_NE(partly->problems[2].find("\"Half\" has a price that is not a whole amount"), std::string::npos);
    EXPECT_NE(partly->problems[3].find("\"Huge\""), std::string::npos);

    // Four ways to be unusable as a whole: no text, broken JSON, a \"cars\" that is no list, and a
    // top level that is no object. Each must end in the same fallback of one Buggy plus some
    // traffic.
    for (const char* text : {"", "{not json", R"({"cars": 5})", R"([1, 2])"}) {
        const auto dir = test::freshTempDir("cars");
        std::ofstream(dir / "cars.json") << text;
        Log log(false);
        const CarCatalogue c = CarCatalogue::load(Resources(dir), log);
        ASSERT_EQ(c.cars.size(), 1u) << text;
        EXPECT_EQ(c.cars[0].name, "Buggy");
        EXPECT_FALSE(c.traffic.empty());
        EXPECT_EQ(log.entries().size(), 1u) << text;
        std::filesystem::remove_all(dir);
    }
}

TEST(CarCatalogue, WarningNamesTheFileInTheAssetsFolderGiven) {
    struct Case {
        const char* label;
        const char* file;  // written with broken text; nullptr for none
        const char* named;
        const char* reason;
    };
    for (const Case c : {Case{"no file", nullptr, "cars.json", "the file is missing"},
                         Case{"broken cars.json", "cars.json", "cars.json", "cars"},
                         Case{"broken cars.txt", "cars.txt", "cars.txt", "cars"}}) {
        SCOPED_TRACE(c.label);
        const auto dir = test::freshTempDir("assets-elsewhere");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before load opens it.
        if (c.file) std::ofstream(dir / c.file) << R"({"cars": 5})";
        Log log(false);
        (void)CarCatalogue::load(Resources(dir), log);
        ASSERT_EQ(log.entries().size(), 1u);
        const std::string warning = log.entries()[0].message;
        // The warning has to carry the full path inside the folder passed in. With neither file
        // present it names cars.json.
        EXPECT_NE(warning.find("Car catalogue " + (dir / c.named).string() + " could not be read"),
                  std::string::npos)
            << warning;
        EXPECT_NE(warning.find(c.reason), std::string::npos) << warning;
        std::filesystem::remove_all(dir);
    }
}

}  // namespace
}  // namespace ot
