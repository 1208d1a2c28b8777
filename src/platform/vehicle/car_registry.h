#pragma once
// The cars of a scene that have woken and not yet been destroyed, in the
// order they woke: for drivers that look for the car ahead.

#include <vector>

#include "platform/engine/scene.h"

namespace ot {

class CarController;

class CarRegistry : public SceneService {
public:
    [[nodiscard]] const std::vector<CarController*>& cars() const { return cars_; }
    void add(CarController& car);
    void remove(CarController& car);

    // The scene's registry, made on first use.
    static CarRegistry& of(Scene& scene);

private:
    std::vector<CarController*> cars_;
};

}  // namespace ot
