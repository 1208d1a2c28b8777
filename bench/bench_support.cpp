/*
 * Wipes and recreates a folder under the system's temporary directory, and drives an engine using
 * it into a running race.
 */
#include "bench_support.h"

namespace ot::bench {

std::filesystem::path benchDataDir() {
    const auto dir = std::filesystem::temp_directory_path() / "overtake-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::unique_ptr<Engine> raceOnOceanWithSixteenCars() {
    auto engine = std::make_unique<Engine>(EngineOptions{benchDataDir(), "English", 7, {}, false});
    registerScenes(engine->scenes());
    engine->prefs().setString("levelMode", "Career");
    engine->prefs().setInt("currentLevel", 19);
    engine->scenes().loadScene("GameLevel");
    engine->frame(0.02);
    // 50 frames of 0.02 s make one second, so this runs six seconds of game time.
    engine->runFrames(50 * 6, 0.02);  // countdown over, traffic rolling
    return engine;
}

}  // namespace ot::bench
