#pragma once
// A bare Bullet world of raycast vehicles on a triangle-mesh ground, built
// without the engine: the baseline the game's physics step is measured
// against. The cars use the game's default tuning and drive in wide circles
// at part throttle, so they stay on the ground for as long as a benchmark
// runs.

#include <memory>
#include <vector>

#include "bench_support.h"
#include "platform/vehicle/car_controller.h"

namespace ot::bench {

class BareBulletVehicles {
public:
    BareBulletVehicles(std::shared_ptr<const Mesh> ground, const std::vector<StartSpot>& spots,
                       const CarTuning& tuning = {});
    BareBulletVehicles(const BareBulletVehicles&) = delete;
    BareBulletVehicles& operator=(const BareBulletVehicles&) = delete;
    ~BareBulletVehicles();

    // One Bullet step of kStep seconds.
    void step();
    [[nodiscard]] int cars() const;
    [[nodiscard]] Vector3 carPosition(int i) const;
    [[nodiscard]] float carSpeedKmh(int i) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot::bench
