/*
 * Gives a car its engine note and crash noise. Both sounds are AudioSources on one child object of
 * the car, told apart by clip name. The engine component sits on that child, finds its car through
 * the parent when it starts, then turns speed and throttle into pitch and volume each update. The
 * crash component sits on the car itself and looks its source up afresh on each hard impact.
 */
#include "platform/vehicle/engine_sound.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/audio/clips.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/vehicle/car_controller.h"

namespace ot {

namespace {

constexpr const char* kEngineClip = "engine";
constexpr const char* kCrashClip = "crash";

}  // namespace

// Returns the first match in component order, or null; sources without a clip are skipped.
AudioSource* findSourceWithClip(const GameObject& object, std::string_view clipName) {
    for (const auto& c : object.components()) {
        auto* source = dynamic_cast<AudioSource*>(c.get());
        if (source && source->clip && source->clip->name() == clipName) return source;
    }
    return nullptr;
}

float EngineSound::pitchFor(float speedShare, float throttle) const {
    const float s = std::clamp(speedShare, 0.0f, 1.0f);
    return idlePitch + (topPitch - idlePitch) * s + throttlePitch * std::clamp(throttle, 0.0f, 1.0f);
}

// The sum is clamped again because full speed plus full throttle may exceed 1.
float EngineSound::volumeFor(float speedShare, float throttle) const {
    const float s = std::clamp(speedShare, 0.0f, 1.0f);
    return std::clamp(
        idleVolume + (topVolume - idleVolume) * s + throttleVolume * std::clamp(throttle, 0.0f, 1.0f), 0.0f,
        1.0f);
}

void EngineSound::onStart() {
    GameObject* parent = gameObject().parent();
    car_ = parent ? parent->getComponent<CarController>() : nullptr;
    source_ = findSourceWithClip(gameObject(), kEngineClip);
    if (source_) source_->loop = true;
}

void EngineSound::onUpdate() {
    if (!source_) return;
    const bool audible = car_ && car_->soundMode == SoundMode::On && car_->engineRunning;
    if (!audible) {
        if (source_->isPlaying()) source_->stop();
        return;
    }
    const float dt = engine().time().deltaTime();
    // Closes part of the gap to the pedal: at a response of 5, a 0.02 s frame covers a tenth. The
    // cap at 1 keeps a long frame from overshooting.
    throttle_ += (std::clamp(car_->throttle, 0.0f, 1.0f) - throttle_) * std::min(1.0f, dt * throttleResponse);
    // The floor of 1 km/h keeps the division finite when the top speed is zero.
    const float top = std::max(1.0f, car_->maxSpeed());
    // Reversing sounds like driving forwards: -45 of 180 km/h gives 0.25.
    const float share = std::abs(car_->currentSpeed()) / top;
    source_->pitch = pitchFor(share, throttle_);
    source_->volume = volumeFor(share, throttle_);
    if (!source_->isPlaying()) source_->play();
}

std::unique_ptr<Component> EngineSound::clone() const {
    return cloneSettings<EngineSound, EngineSoundSettings>(*this);
}

void CrashSound::onCollisionEnter(const Collision& collision) {
    if (collision.relativeVelocity.magnitude() <= kMinImpactSpeed) return;
    const auto* car = gameObject().getComponent<CarController>();
    if (!car || car->soundMode != SoundMode::On) return;
    GameObject* sounds = gameObject().findChild(CarController::kAudioSourcesName);
    if (!sounds) return;
    // play() itself stays silent when the sounds are switched off.
    if (AudioSource* crash = findSourceWithClip(*sounds, kCrashClip)) crash->play();
}

std::unique_ptr<Component> CrashSound::clone() const { return std::make_unique<CrashSound>(); }

GameObject& addCarSounds(GameObject& car) {
    GameObject& sounds = car.createChild(CarController::kAudioSourcesName);
    AudioSource& engineSource = addAudioSource(sounds, kEngineClip);
    engineSource.loop = true;
    addAudioSource(sounds, kCrashClip).volume = 0.9f;
    // Must go on the child, since onStart looks for the controller on the parent.
    sounds.addComponent<EngineSound>();
    car.addComponent<CrashSound>();
    return sounds;
}

}  // namespace ot
