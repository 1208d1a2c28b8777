#pragma once
// The control component of the player's car, attached when the car is
// placed: the race rules switch the player's control on and off through it,
// read the car's speed and learn of collisions with traffic.

#include "platform/engine/component.h"

namespace ot {

class CarController;
class LevelManager;

class PlayerManager : public Component {
public:
    LevelManager* levelManager = nullptr;    // on "Scripts", found at start
    CarController* carController = nullptr;  // found at start and by startControlling

    void onStart() override;
    // Before the race the car coasts at 10 units/s with the driving model
    // off; once the player has control the driving model runs.
    void onUpdate() override;
    // Collisions with traffic ("Car") at a closing speed above 10 units/s
    // count for the race rules.
    void onCollisionEnter(const Collision& collision) override;

    // The race begins: no reversing, doubled brakes, mobile controls.
    virtual void startControlling();
    // Keeps the car out of the player's hands (the countdown).
    virtual void stopControlling();
    // The race has ended: silences the car; control flags stay as they are.
    virtual void disableControlling();
    // Current speed in km/h along the car's nose: negative while the car
    // moves backwards (after a spin). The rules compare it with their
    // thresholds, so a car sliding backwards scores no speed points and
    // overtakes nothing; the HUD shows its magnitude.
    [[nodiscard]] virtual float getSpeed() const;

    static constexpr const char* kPlayerTag = "Player1";
    static constexpr const char* kTrafficTag = "Car";
    static constexpr float kCoastingSpeed = 10.0f;  // units per second
    // Squared closing speed above which a collision counts (10 units/s).
    static constexpr float kMinCollisionSqrSpeed = 100.0f;

private:
    // carController, or the car's controller when start has not run yet.
    [[nodiscard]] CarController* controller() const;
};

}  // namespace ot
