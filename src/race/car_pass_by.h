#pragma once
// The overtaking trigger every traffic car carries: the player's car
// entering it above 100 km/h scores an overtake, except in free ride.

#include <memory>

#include "platform/engine/component.h"

namespace ot {

class LevelManager;

// What a copy takes (clone()).
struct CarPassBySettings {
    LevelManager* levelManager = nullptr;  // on "Scripts", found at start
};

class CarPassBy : public Component, public CarPassBySettings {
public:
    // A fixed 100 km/h, whatever the bonus speed of the race rules.
    static constexpr float kMinPassSpeed = 100.0f;

    void onStart() override;
    void onTriggerEnter(GameObject& other) override;
    [[nodiscard]] std::unique_ptr<Component> clone() const override;
};

}  // namespace ot
