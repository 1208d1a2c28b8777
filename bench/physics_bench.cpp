// Physics steps with 17 cars, the size of a race.

#include <benchmark/benchmark.h>

#include "bare_bullet.h"
#include "bench_support.h"

namespace ot::bench {
namespace {

// Bullet alone: one world step of 17 raycast vehicles on a triangle-mesh
// ground, with nothing of the engine around it.
void BM_BareBulletVehicles(benchmark::State& state) {
    BareBulletVehicles world(groundGrid(), startRing(kRaceCars));
    for (int i = 0; i < 100; ++i) world.step();  // settled on the wheels, rolling
    for (auto _ : state) world.step();
    state.SetItemsProcessed(state.iterations());
    state.counters["cars"] = static_cast<double>(world.cars());
    state.counters["speed_kmh"] = static_cast<double>(world.carSpeedKmh(0));
}
BENCHMARK(BM_BareBulletVehicles)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ot::bench
