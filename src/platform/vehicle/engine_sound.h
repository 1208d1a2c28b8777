#pragma once
// A car's sounds. They live on the car's "All Audio Sources" child, so
// switching that child off silences the car.
//
// EngineSound (on "All Audio Sources") loops the "engine" clip of an
// AudioSource on the same object while the car's controller (on the parent)
// has its engine running and sound mode On, and stops it otherwise. Every
// frame the pitch and volume follow the car's speed (as a share of its top
// speed) and, smoothed, its throttle.
//
// CrashSound (on the car itself, where collisions arrive) plays the
// "crash" AudioSource of "All Audio Sources" on every collision-enter
// faster than kMinImpactSpeed, when sound mode is On.

#include <memory>
#include <string_view>

#include "platform/engine/component.h"

namespace ot {

class AudioSource;
class CarController;

// What a copy of the engine sound takes (clone()).
struct EngineSoundSettings {
    float idlePitch = 0.8f;       // at a standstill, throttle off
    float topPitch = 2.2f;        // at top speed
    float throttlePitch = 0.15f;  // added at full throttle
    float idleVolume = 0.35f;
    float topVolume = 0.75f;
    float throttleVolume = 0.2f;
    float throttleResponse = 6.0f;  // 1/s: how fast the throttle's share follows the pedal
};

class EngineSound : public Component, public EngineSoundSettings {
public:
    // The pitch and volume for `speedShare` (0..1 of top speed) and
    // `throttle` (0..1).
    [[nodiscard]] float pitchFor(float speedShare, float throttle) const;
    [[nodiscard]] float volumeFor(float speedShare, float throttle) const;

    // The source found at start; nullptr before that or when there is none.
    [[nodiscard]] AudioSource* source() const { return source_; }

    void onStart() override;
    void onUpdate() override;
    [[nodiscard]] std::unique_ptr<Component> clone() const override;

private:
    CarController* car_ = nullptr;
    AudioSource* source_ = nullptr;
    float throttle_ = 0.0f;
};

class CrashSound : public Component {
public:
    static constexpr float kMinImpactSpeed = 3.0f;  // m/s of relative velocity

    void onCollisionEnter(const Collision& collision) override;
    [[nodiscard]] bool isPassive() const override { return true; }
    [[nodiscard]] std::unique_ptr<Component> clone() const override;
};

// Gives the car object (the one with the CarController) its
// "All Audio Sources" child with the engine and crash sources and an
// EngineSound, and a CrashSound; returns the child.
GameObject& addCarSounds(GameObject& car);

// The AudioSource on `object` playing the clip named `clipName`, or nullptr.
[[nodiscard]] AudioSource* findSourceWithClip(const GameObject& object, std::string_view clipName);

}  // namespace ot
