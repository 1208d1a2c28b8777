#pragma once
// The driving model of one car, on Bullet's raycast vehicle: a box chassis
// (RigidBody + BoxCollider on the car's object) on four suspended wheels.
//
// Inputs (throttle 0..1, brake 0..1, steering -1..1, left negative) come
// from the player's controls (PlayerControls of the engine, copied into the
// input fields every fixed step) when `isPlayerVehicle` is set and
// `externalController` is not, and otherwise from whoever sets the fields
// (an AiDriver). Inputs act only while the component is enabled and
// `canControl` is true; a disabled controller applies no engine, brake or
// steering force (the front wheels straighten, the car rolls freely). The
// engine drives the rear wheels and needs `engineRunning`; its force fades
// to nothing over the last 4 % below `maxSpeedKmh`. Brakes and steering work
// with the engine off. With `mayReverse`, holding the brake at a standstill
// drives backwards (up to 30 km/h); the accelerator while rolling backwards
// brakes first. Steering turns at most 150 degrees a second. Rolling
// resistance, air drag, downforce and anti-roll bars always act.
//
// On waking, the controller adds a RigidBody and a chassis BoxCollider of
// `tuning.chassisSize` when the object has none, and gives the body
// `tuning.mass`. The wheels hang from the chassis box: the suspension tops
// one wheel radius above its floor, `track` apart and `wheelBase` long.
// Damage grows with the closing speed of every impact above 2 m/s (one at
// 50 m/s wrecks a new car).
//
// Speeds are km/h; forces N; torques N·m; lengths m.

#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace ot {

class RigidBody;
class GameObject;

struct CarTuning {
    float mass = 1200.0f;           // kg
    float engineTorque = 2200.0f;   // N·m at the driven wheels
    float brakeTorque = 3000.0f;    // N·m per wheel at full brake
    float maxSpeedKmh = 180.0f;
    float maxSteerAngle = 30.0f;    // degrees at low speed
    float highSpeedSteerAngle = 8.0f;  // degrees at top speed
    Vector3 chassisSize{1.8f, 1.2f, 4.2f};  // width, height, length
    float wheelRadius = 0.34f;
    float wheelWidth = 0.24f;
    float wheelBase = 2.6f;         // front to rear axle
    float track = 1.6f;             // left to right wheel
    float suspensionRestLength = 0.3f;
    float suspensionStiffness = 40.0f;
    float suspensionDamping = 4.4f;     // when compressing
    float suspensionRelaxation = 2.3f;  // when extending
    float wheelFriction = 2.2f;
    float rollInfluence = 0.05f;
    float downforce = 1.5f;         // N per (m/s)^2
};

enum class SoundMode { Off, On };

// What a copy of a controller takes (clone()); its inputs start at rest.
struct CarControllerSettings {
    CarTuning tuning;
    bool canControl = true;
    bool mayReverse = true;
    bool externalController = false;  // inputs set from outside, not the player's controls
    bool isPlayerVehicle = false;
    bool engineRunning = true;
    SoundMode soundMode = SoundMode::On;
};

class CarController : public Component, public CarControllerSettings {
public:
    CarController();
    ~CarController() override;

    float throttle = 0.0f;
    float brake = 0.0f;
    float steering = 0.0f;

    [[nodiscard]] float maxSpeed() const { return tuning.maxSpeedKmh; }
    void setMaxSpeed(float kmh) { tuning.maxSpeedKmh = kmh; }
    [[nodiscard]] float brakeTorque() const { return tuning.brakeTorque; }
    void setBrakeTorque(float torque) { tuning.brakeTorque = torque; }

    // Current speed along the car's forward axis, km/h (negative backwards).
    [[nodiscard]] float currentSpeed() const;
    // The front wheels' angle (degrees) at full steering at the current
    // speed: maxSteerAngle at a standstill down to highSpeedSteerAngle at
    // maxSpeedKmh.
    [[nodiscard]] float steerLimit() const;
    [[nodiscard]] RigidBody& body() const;
    // Moves the car to `position`, turned to `rotation`, at rest.
    void placeAt(Vector3 position, Quaternion rotation);

    // Collision damage, 0 (none) to 1; repair() restores it to 0.
    [[nodiscard]] float damage() const { return damage_; }
    void repair() { damage_ = 0.0f; }

    // Wheel i (0 front left, 1 front right, 2 rear left, 3 rear right):
    // steering angle (degrees, positive to the right), spin angle about the
    // axle (degrees in [0, 360), growing as the car rolls forward), and
    // centre in world space.
    [[nodiscard]] float wheelSteerAngle(int i) const;
    [[nodiscard]] float wheelSpinAngle(int i) const;
    [[nodiscard]] Vector3 wheelPosition(int i) const;

    // The child object holding the car's sound sources.
    [[nodiscard]] GameObject* audioSources() const;
    static constexpr const char* kAudioSourcesName = "All Audio Sources";

    void onAwake() override;
    void onFixedUpdate() override;
    void onCollisionEnter(const Collision& collision) override;
    void onDestroy() override;
    [[nodiscard]] std::unique_ptr<Component> clone() const override;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    float damage_ = 0.0f;
};

// Makes a full copy of the template's object (its children and every
// copyable component, see Scene::instantiate) as a new root object of the
// template's scene, at `position` turned by `rotation`, with
// isPlayerVehicle, canControl and engineRunning set from the flags,
// switched on, and returns the copy's controller. The copy wakes at once if
// the scene is running. The template is normally an inactive object: it
// stays as it is and never gets a body.
CarController& spawnCar(const CarController& templateCar, Vector3 position, Quaternion rotation,
                        bool registerAsPlayerVehicle, bool controllable, bool engineRunning);

}  // namespace ot
