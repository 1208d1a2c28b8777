/*
 * Checks the level catalogue and the switching of maps. The catalogue tests need no scene: they
 * compare the lists LevelLoader builds with tables written out here. The scene tests load
 * "GameLevel" and look at which maps are active after a call to the loader. Endless and free ride
 * loads take their index as an argument, while a career level is picked by writing "currentLevel"
 * to the store before loadLevel().
 */
#include "race/level_loader.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/game_fixture.h"

namespace ot {
namespace {

struct CareerRow {
    const char* map;
    const char* location;
    int seconds, cars, speed, start, end;
    float distance;
};

// The career list in play order; the distance column is the float product.
const CareerRow kCareer[] = {
    {"Level5", "Desert", 70, 2, 70, 5, 40, 1.75f},    {"Level1", "Spring", 60, 10, 75, 5, 36, 1.55f},
    {"Level1", "Spring", 60, 10, 70, 0, 35, 1.75f},   {"Level2", "Ocean", 50, 5, 70, 0, 40, 2.00f},
    {"Level2", "Ocean", 60, 7, 70, 0, 45, 2.25f},     {"Level1", "Spring", 80, 10, 70, 10, 55, 2.25f},
    {"Level3", "Spring", 40, 5, 70, 1, 25, 1.20f},    {"Level4", "Snow", 70, 7, 70, 0, 60, 3.00f},
    {"Level2", "Ocean", 50, 12, 70, 0, 48, 2.40f},    {"Level3", "Spring", 55, 10, 70, 1, 29, 1.40f},
    {"Level4", "Snow", 37, 10, 70, 1, 40, 1.95f},     {"Level5", "Desert", 60, 10, 70, 20, 54, 1.70f},
    {"Level1", "Spring", 30, 10, 70, 27, 49, 1.10f},  {"Level3", "Spring", 35, 7, 70, 1, 27, 1.30f},
    {"Level5", "Desert", 60, 8, 70, 0, 38, 1.90f},    {"Level5", "Desert", 95, 10, 70, 1, 70, 3.45f},
    {"Level3", "Spring", 32, 5, 70, 1, 27, 1.30f},    {"Level4", "Snow", 90, 10, 70, 0, 60, 3.00f},
    {"Level5", "Desert", 80, 8, 70, 4, 63, 2.95f},    {"Level2", "Ocean", 90, 16, 100, 1, 100, 4.95f},
};

TEST(LevelCatalogue, CareerLevelsAreExactlyAsTabled) {
    const auto levels = LevelLoader::careerLevels();
    // Fatal on purpose: with a longer list the loop would read past the end of kCareer.
    ASSERT_EQ(levels.size(), std::size(kCareer));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        SCOPED_TRACE("career index " + std::to_string(i));
        const Level& l = levels[i];
        const CareerRow& r = kCareer[i];
        EXPECT_EQ(l.levelMap, r.map);
        EXPECT_EQ(l.getLevelName(), r.location);
        EXPECT_EQ(l.objective.maxNumberOfCollisionsRequired, 2147483647);
        EXPECT_EQ(l.objective.maxSecondsRequired, r.seconds);
        EXPECT_EQ(l.objective.minNumberOfCarsRequired, 0);
        EXPECT_EQ(l.numberOfAiCars, r.cars);
        EXPECT_EQ(l.speedOfAiCars, r.speed);
        EXPECT_EQ(l.startWaypointIndex, r.start);
        EXPECT_EQ(l.endWaypointIndex, r.end);
        EXPECT_EQ(l.levelType, LevelType::CAREER);
        // Exact, because both sides are the same float product. The tabled decimal needs a
        // tolerance, since 0.05f is not exactly 0.05.
        EXPECT_EQ(l.getTotalDistance(), static_cast<float>(r.end - r.start) * 0.05f);
        EXPECT_NEAR(l.getTotalDistance(), r.distance, 1e-5f);
    }
}

TEST(LevelCatalogue, EndlessAndFreeRideLevelsPerLocation) {
    struct Row {
        const char* map;
        const char* location;
        int speed;
    };
    const Row rows[] = {{"Level1", "Spring", 80}, {"Level2", "Ocean", 80}, {"Level4", "Snow", 50}, {"Level5", "Desert", 50}};
    const auto endless = LevelLoader::endlessLevels();
    const auto free = LevelLoader::freeRideLevelList();
    ASSERT_EQ(endless.size(), 4u);
    ASSERT_EQ(free.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("location index " + std::to_string(i));
        for (const Level* l : {&endless[i], &free[i]}) {
            EXPECT_EQ(l->levelMap, rows[i].map);
            EXPECT_EQ(l->getLevelName(), rows[i].location);
            EXPECT_EQ(l->numberOfAiCars, 10);
            EXPECT_EQ(l->speedOfAiCars, rows[i].speed);
            EXPECT_EQ(l->startWaypointIndex, 0);
            EXPECT_EQ(l->endWaypointIndex, 9999);
            EXPECT_EQ(l->objective.maxSecondsRequired, 2147483647);
            // 9999 x 0.05 in float
            EXPECT_EQ(l->getTotalDistance(), 499.95f);
        }
        EXPECT_EQ(endless[i].objective.maxNumberOfCollisionsRequired, 1);
        EXPECT_EQ(endless[i].levelType, LevelType::INFINITE);
        EXPECT_EQ(free[i].objective.maxNumberOfCollisionsRequired, 10000);
        EXPECT_EQ(free[i].levelType, LevelType::FREERIDE);
    }
}

TEST(LevelCatalogue, LevelNameOfEveryMap) {
    // Two maps share "Spring", which is also the fallback for a map name that is not known.
    const std::pair<const char*, const char*> table[] = {
        {"Level1", "Spring"}, {"Level2", "Ocean"}, {"Level3", "Spring"},
        {"Level4", "Snow"},   {"Level5", "Desert"}, {"Nowhere", "Spring"}};
    for (const auto& [map, name] : table) {
        Level l;
        l.levelMap = map;
        EXPECT_EQ(l.getLevelName(), name) << map;
    }
}

class LevelLoaderScene : public test::GameFixture {
protected:
    LevelLoader& loader() { return component<LevelLoader>("Scripts"); }
};

TEST_F(LevelLoaderScene, ExactlyTheChosenMapIsOn) {
    // Free ride on Spring is what an empty store starts.
    load("GameLevel");
    struct Case {
        std::function<const Level&(LevelLoader&)> load;
        const char* map;
    };
    // The rows run in one scene, so a load has to switch off the map left on by the load before
    // it. The last two rows expect the same map, the first career row being Level5 too: loading a
    // map that is already on must leave it on.
    const Case cases[] = {
        {[](LevelLoader& l) -> const Level& { return l.loadInfiniteLevel(2); }, "Level4"},
        {[](LevelLoader& l) -> const Level& { return l.loadFreeRideLevel(3); }, "Level5"},
        {[](LevelLoader& l) -> const Level& { return l.loadLevel(); }, "Level5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.load(loader()).levelMap, c.map);
        EXPECT_EQ(activeMaps(), std::vector<std::string>{c.map});
    }
    // Index 19 is the last career row. Level2 occurs four times in the list, so the car count and
    // speed tell this row from the others.
    prefs().setInt("currentLevel", 19);
    const Level& last = loader().loadLevel();
    EXPECT_EQ(last.levelMap, "Level2");
    EXPECT_EQ(last.numberOfAiCars, 16);
    EXPECT_EQ(last.speedOfAiCars, 100);
    EXPECT_NEAR(last.getTotalDistance(), 4.95f, 1e-6f);
    // Twenty is the number of career levels, not the 99 waypoint steps of the level just loaded.
    EXPECT_EQ(loader().getLevelLength(), 20);
}

TEST_F(LevelLoaderScene, OutOfRangeIndexLeavesEveryMapOff) {
    load("GameLevel");
    frames(1);
    prefs().setInt("currentLevel", 20);
    EXPECT_THROW(loader().loadLevel(), std::out_of_range);
    // The map that was on before is gone although the load failed.
    EXPECT_TRUE(activeMaps().empty());
    // Valid indices of these two lists are 0 to 3. The maps are off already, so the last check
    // shows that a failed load switches none on.
    EXPECT_THROW(loader().loadInfiniteLevel(-1), std::out_of_range);
    EXPECT_THROW(loader().loadFreeRideLevel(4), std::out_of_range);
    EXPECT_TRUE(activeMaps().empty());
}

TEST_F(LevelLoaderScene, UnknownMapNameSwitchesNothingOn) {
    load("GameLevel");
    frames(1);
    // Loading the scene has put a map on, which would spoil the empty list expected below.
    loader().disableAllMaps();
    loader().activateMapByName("Level9");
    EXPECT_TRUE(activeMaps().empty());
    EXPECT_TRUE(engine().log().contains("Activating level by name"));
}

}  // namespace
}  // namespace ot
