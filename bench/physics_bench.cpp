// The floor alone: one step of a bare Bullet world with the race's cars
// (bare_bullet.h), with nothing of the engine around it.

#include <benchmark/benchmark.h>

#include "bare_bullet.h"
#include "bench_support.h"
#include "platform/engine/engine.h"

namespace ot::bench {
namespace {

void BM_BareBulletVehicles(benchmark::State& state) {
    const auto engine = raceOnOceanWithSixteenCars();
    BareBulletRace world(floorCarsOf(*engine->scenes().activeScene()));
    for (int i = 0; i < 60; ++i) world.step();  // settled on the wheels
    for (auto _ : state) world.step();
    state.SetItemsProcessed(state.iterations());
    state.counters["cars"] = static_cast<double>(world.cars());
    state.counters["road_triangles"] = static_cast<double>(world.roadTriangles());
    state.counters["mean_kmh"] = static_cast<double>(world.meanSpeedKmh());
    state.counters["lowest_up"] = static_cast<double>(world.lowestUp());
    state.counters["worst_drift_m"] = static_cast<double>(world.worstDrift());
}
BENCHMARK(BM_BareBulletVehicles)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ot::bench
