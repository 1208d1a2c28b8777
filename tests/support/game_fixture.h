#pragma once
// A headless game for tests: its own engine with a fresh data folder, the
// game's scenes registered, and helpers to run frames and read the screen.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "platform/engine/engine.h"
#include "platform/net/http_client.h"
#include "platform/ui/widget.h"
#include "scenes/maps.h"
#include "scenes/scenes.h"

namespace ot::test {

inline std::filesystem::path freshTempDir(const std::string& tag) {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    if (info) name += std::string("-") + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    const auto dir = std::filesystem::temp_directory_path() / "overtake-tests" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

class GameFixture : public ::testing::Test {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    void SetUp() override {
        dataDir_ = freshTempDir("game");
        makeEngine();
    }
    void TearDown() override {
        engine_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    // A new engine on the same data folder (a restart of the game).
    void makeEngine(const std::string& language = "English") {
        engine_.reset();
        engine_ = std::make_unique<Engine>(
            EngineOptions{dataDir_, language, 7, {}, false, httpCaFile_, deployment_});
        registerScenes(engine_->scenes());
    }

    Engine& engine() { return *engine_; }
    PreferenceStore& prefs() { return engine_->prefs(); }
    Scene& scene() { return *engine_->scenes().activeScene(); }

    // Loads `name` as the game does; the switch happens at the end of this
    // frame, so the scene's components start in the next one.
    void load(const std::string& name) {
        engine_->scenes().loadScene(name);
        engine_->frame(kFrame);
    }
    void frames(int n) { engine_->runFrames(n, kFrame); }

    // Presses the button at `path` (or the first one below it) as a click
    // would, then runs a frame: a missing, hidden or disabled button is a
    // failure.
    void press(const std::string& path) {
        GameObject* o = scene().findByPath(path);
        ASSERT_NE(o, nullptr) << path;
        Button* b = o->getComponentInChildren<Button>();
        ASSERT_NE(b, nullptr) << path;
        ASSERT_TRUE(b->gameObject().activeInHierarchy()) << path << " is hidden";
        ASSERT_TRUE(b->interactable) << path;
        ASSERT_TRUE(b->press()) << path;
        frames(1);
    }

    template <typename T>
    T& component(const std::string& object) {
        GameObject* o = scene().findIncludingInactive(object);
        EXPECT_NE(o, nullptr) << object;
        T* c = o ? o->getComponent<T>() : nullptr;
        if (!c) throw std::runtime_error("no such component on " + object);
        return *c;
    }
    Text& text(const std::string& object) { return component<Text>(object); }
    bool active(const std::string& object) {
        GameObject* o = scene().findIncludingInactive(object);
        return o && o->activeInHierarchy();
    }
    // Names of the map roots that are on, by the maps' own names (a root
    // such as "LevelPassedSound" is no map).
    std::vector<std::string> activeMaps() {
        std::vector<std::string> out;
        for (const MapInfo& map : mapInfos())
            for (const auto& r : scene().roots())
                if (r->name == map.rootName && r->activeSelf()) out.push_back(r->name);
        return out;
    }
    bool logHasLineContaining(const std::string& part) {
        for (const auto& e : engine_->log().entries())
            if (e.message.find(part) != std::string::npos) return true;
        return false;
    }

    std::filesystem::path dataDir_;
    // Extra trusted roots for the engine's HTTPS client (a test's own CA).
    std::filesystem::path httpCaFile_;
    // The deployment the engine's game talks to (its leaderboard address).
    DeploymentSettings deployment_;
    std::unique_ptr<Engine> engine_;
};

}  // namespace ot::test
