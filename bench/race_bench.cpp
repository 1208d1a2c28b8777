// The race's cost per physics step against Bullet's own, and how fast a
// headless race runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sstream>

#include "app/autoplay.h"
#include "platform/engine/engine.h"
#include "race_mirror.h"
#include "scenes/scenes.h"

namespace ot::bench {
namespace {

std::filesystem::path benchDataDir() {
    const auto dir = std::filesystem::temp_directory_path() / "overtake-bench";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// The last career level: "Level2" (Ocean) with 16 traffic cars at 100 km/h.
std::unique_ptr<Engine> raceOnOceanWithSixteenCars() {
    auto engine = std::make_unique<Engine>(EngineOptions{benchDataDir(), "English", 7, {}, false});
    registerScenes(engine->scenes());
    engine->prefs().setString("levelMode", "Career");
    engine->prefs().setInt("currentLevel", 19);
    engine->scenes().loadScene("GameLevel");
    engine->frame(0.02);
    engine->runFrames(50 * 6, 0.02);  // countdown over, traffic rolling
    return engine;
}

using Clock = std::chrono::steady_clock;

// (a) one physics step plus one frame of the race, and (b) the same bodies
// stepped by a bare Bullet world, timed side by side; the counter
// ratio_to_bare_physics is (a) / (b).
void BM_RaceStepAgainstBarePhysics(benchmark::State& state) {
    auto engine = raceOnOceanWithSixteenCars();
    RaceMirror bare(*engine->scenes().activeScene());
    for (int i = 0; i < 20; ++i) bare.step();
    double raceSeconds = 0.0, bareSeconds = 0.0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        engine->frame(0.02);
        const auto t1 = Clock::now();
        bare.step();
        const auto t2 = Clock::now();
        raceSeconds += std::chrono::duration<double>(t1 - t0).count();
        bareSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["race_us"] = raceSeconds / n * 1e6;
    state.counters["bare_us"] = bareSeconds / n * 1e6;
    state.counters["ratio_to_bare_physics"] = bareSeconds > 0 ? raceSeconds / bareSeconds : 0.0;
    state.counters["cars"] = bare.cars();
}
BENCHMARK(BM_RaceStepAgainstBarePhysics)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(3000);

// (c) simulated seconds per wall second of a headless endless race.
void BM_HeadlessEndlessRace(benchmark::State& state) {
    double simulated = 0.0, wall = 0.0;
    for (auto _ : state) {
        Engine engine(EngineOptions{benchDataDir(), "English", 7, {}, false});
        registerScenes(engine.scenes());
        std::string error;
        const auto mode = parseAutoplayMode("endless:ocean", error);
        AutoplayOptions options;
        options.maxSeconds = 120.0;
        options.progress = false;
        std::ostringstream out;
        const auto t0 = Clock::now();
        const auto report = runAutoplayRace(engine, *mode, options, out);
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
        if (report) simulated += report->simulatedSeconds;
    }
    state.counters["simulated_per_wall_second"] = wall > 0 ? simulated / wall : 0.0;
}
BENCHMARK(BM_HeadlessEndlessRace)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace ot::bench
