// The race's cost per frame against the floor Bullet sets (bare_bullet.h),
// and how fast a headless race runs.

#include <benchmark/benchmark.h>

#include <chrono>
#include <sstream>

#include "app/autoplay.h"
#include "bare_bullet.h"
#include "bench_support.h"
#include "platform/engine/engine.h"

namespace ot::bench {
namespace {

using Clock = std::chrono::steady_clock;

// (a) one frame of the race (its logic and one physics step), and (b) one
// step of the floor with the same cars, timed side by side; the counter
// ratio_to_bare_physics is (a) / (b), what the game costs over Bullet's own
// work.
void BM_RaceStepAgainstBarePhysics(benchmark::State& state) {
    auto engine = raceOnOceanWithSixteenCars();
    BareBulletRace bare(floorCarsOf(*engine->scenes().activeScene()));
    for (int i = 0; i < 60; ++i) bare.step();  // settled on the wheels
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
    // The floor stayed a procession: every car upright, on its circle.
    state.counters["bare_lowest_up"] = bare.lowestUp();
    state.counters["bare_worst_drift_m"] = bare.worstDrift();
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
