#pragma once
// A small race scene for driving the race rules directly: "Scripts" with the
// rules, the race flow (its mode dispatch switched off) and the level
// catalogue; the race's display with its HUD and popups; a straight road of "Waypoint 0".."Waypoint 39" under a
// WaypointContainer; a chase camera; a traffic generator that only counts
// its starts; a stand-in player car whose speed the test sets; and one
// traffic car with its overtaking trigger.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hud/ui_manager.h"
#include "platform/engine/engine_test_support.h"
#include "platform/vehicle/chase_camera.h"
#include "platform/vehicle/waypoint_container.h"
#include "race/car_pass_by.h"
#include "race/game_manager.h"
#include "race/level_loader.h"
#include "race/level_manager.h"
#include "race/player_manager.h"
#include "race/traffic_generator.h"
#include "scenes/race_hud.h"
#include "scenes/race_popups.h"
#include "scenes/ui_builder.h"

namespace ot::test {

class FakePlayerManager : public PlayerManager {
public:
    float speed = 0.0f;
    int startCalls = 0;
    int stopCalls = 0;
    int disableCalls = 0;

    [[nodiscard]] float getSpeed() const override { return speed; }
    void startControlling() override { ++startCalls; }
    void stopControlling() override { ++stopCalls; }
    void disableControlling() override { ++disableCalls; }
};

class CountingTraffic : public TrafficGenerator {
public:
    int starts = 0;
    std::function<void()> onStarted;  // sees the rules as they are at the traffic start
    void start() override {
        ++starts;
        if (onStarted) onStarted();
    }
};

class RulesScene : public EngineTest {
protected:
    static constexpr int kRoadWaypoints = 40;

    void SetUp() override {
        engine_.scenes().registerScene("Rules", [this](SceneBuild& b) { b.step("objects", [this](Scene& s) { build(s); }); });
        fresh();
    }

    // A new race scene and an empty log: the state of a freshly loaded race.
    void fresh() {
        // A race-end popup of the last case stopped the clock; a race start
        // sets it running again.
        engine_.time().setTimeScale(1.0f);
        engine_.scenes().loadScene("Rules");
        engine_.frame(kFrame);
        engine_.log().clear();
    }

    Scene& scene() { return *engine_.scenes().activeScene(); }

    void build(Scene& s) {
        GameObject& road = s.createObject("Waypoints");
        auto& container = road.addComponent<WaypointContainer>();
        for (int i = 0; i < kRoadWaypoints; ++i) {
            GameObject& w = road.createChild("Waypoint " + std::to_string(i));
            w.transform().setLocalPosition({0.0f, 0.0f, 10.0f * static_cast<float>(i)});
            container.waypoints.push_back(&w);
        }
        camera_ = &s.createObject(LevelManager::kMainCameraName).addComponent<ChaseCamera>();

        GameObject& scripts = s.createObject(LevelManager::kScriptsName);
        loader_ = &scripts.addComponent<LevelLoader>();
        rules_ = &scripts.addComponent<LevelManager>();
        flow_ = &scripts.addComponent<GameManager>();
        flow_->setEnabled(false);  // no mode dispatch: the tests hand the level over themselves
        GameObject& canvas = ui::canvas(s);
        GameObject& hud = canvas.createChild("HUD");
        hud.addComponent<Widget>().rect = {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight};
        ui_ = &canvas.addComponent<UIManager>();
        buildRaceHud(hud, *ui_);
        buildRacePopups(s, hud, *ui_);
        traffic_ = &s.createObject("Traffic").addComponent<CountingTraffic>();
        traffic_->waypointsContainer = &container;

        rules_->gameManager = flow_;
        rules_->trafficGenerator = traffic_;
        flow_->uiManager = ui_;
        flow_->levelManager = rules_;
        flow_->levelLoader = loader_;

        GameObject& car = s.createObject("Player car");
        car.tag = PlayerManager::kPlayerTag;
        car_ = &car.addComponent<FakePlayerManager>();

        GameObject& trafficCar = s.createObject("Traffic car");
        trafficCar.tag = PlayerManager::kTrafficTag;
        passBy_ = &trafficCar.addComponent<CarPassBy>();
    }

    static Level career(std::int32_t maxSeconds = 30, std::int32_t start = 10, std::int32_t end = 30) {
        return Level("Level1", Objective(kNoLimit, maxSeconds), 0, 0, start, end, LevelType::CAREER);
    }
    static Level endless() { return LevelLoader::endlessLevels()[1]; }
    static Level freeRide() { return LevelLoader::freeRideLevelList()[0]; }

    // The countdown's first step and, unless `handOver` is false, its end:
    // the rules know the level and the stand-in car.
    void race(const Level& level, bool handOver = true) {
        level_ = level;
        rules_->beforeStartLevel(level_);
        rules_->playerManager = car_;
        if (handOver) rules_->startLevel(level_);
    }
    // `n` frames of one physics step each.
    void steps(int n) {
        for (int i = 0; i < n; ++i) engine_.frame(Time::kFixedDeltaTime);
    }
    void drive(float kmh, int n) {
        car_->speed = kmh;
        steps(n);
    }

    // The race-end popup on screen as the player reads it: its name, the
    // score, the distance, the collisions and, after a passed level, the
    // seconds left, e.g. "GameOverPopup: score 0, 0.10 KM, collisions 5";
    // empty while none is up.
    [[nodiscard]] std::string endPopup() {
        std::string out;
        for (const GameObject* popup : {ui_->gameOverPopup, ui_->levelPassedPopup, ui_->finalLevelPassedPopup}) {
            if (!popup->activeSelf()) continue;
            const auto figure = [&](const char* child) { return hudText(popup->name + "/Card/" + child); };
            if (!out.empty()) out += " and ";
            out += popup->name + ": score " + figure("Score") + ", " + figure("Details/TotalDistance") +
                   ", collisions " + figure("Details/NumberOfCollisions");
            if (popup != ui_->gameOverPopup) out += ", " + figure("Details/NumberOfSeconds");
        }
        return out;
    }
    // A text of the HUD ("SpeedPanel/SpeedText") or of a popup ("GameOverPopup/Card/Score").
    [[nodiscard]] std::string hudText(const std::string& path) {
        GameObject* o = scene().findByPath("Canvas/HUD/" + path);
        if (!o) o = scene().findByPath("PopupCanvas/" + path);
        const Text* t = o ? o->getComponent<Text>() : nullptr;
        return t ? t->text() : "(no text " + path + ")";
    }
    [[nodiscard]] bool hudShows(const std::string& name) {
        const GameObject* o = scene().findByPath("Canvas/HUD/" + name);
        return o && o->activeInHierarchy();
    }
    [[nodiscard]] int logCount(std::string_view line) { return engine_.log().count(line); }

    Level level_;
    LevelLoader* loader_ = nullptr;
    LevelManager* rules_ = nullptr;
    GameManager* flow_ = nullptr;
    UIManager* ui_ = nullptr;
    CountingTraffic* traffic_ = nullptr;
    ChaseCamera* camera_ = nullptr;
    FakePlayerManager* car_ = nullptr;
    CarPassBy* passBy_ = nullptr;
};

}  // namespace ot::test
