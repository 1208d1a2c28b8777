#pragma once
// How a car looks: its body style and paint. The renderer builds the car
// from simple shapes sized by the car's chassis and wheels.

#include <memory>
#include <string>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace ot {

struct CarLooksSettings {
    std::string style = "sedan";  // buggy, hatchback, coupe, muscle, gt, hyper, sedan, van, truck
    Color paint = {0.8f, 0.8f, 0.8f, 1.0f};
};

class CarLooks : public Component, public CarLooksSettings {
public:
    [[nodiscard]] bool isPassive() const override { return true; }

    [[nodiscard]] std::unique_ptr<Component> clone() const override {
        return cloneSettings<CarLooks, CarLooksSettings>(*this);
    }
};

}  // namespace ot
