#pragma once
// Shared set-ups for the benchmarks.

#include <filesystem>
#include <memory>

#include "platform/engine/engine.h"
#include "scenes/scenes.h"

namespace ot::bench {

// An empty data folder of the benchmarks' own, made afresh.
std::filesystem::path benchDataDir();

// The last career level, "Level2" (Ocean) with 16 traffic cars at
// 100 km/h, past its countdown with the traffic rolling.
std::unique_ptr<Engine> raceOnOceanWithSixteenCars();

}  // namespace ot::bench
