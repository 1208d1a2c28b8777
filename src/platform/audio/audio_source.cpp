#include "platform/audio/audio_source.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/clips.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace ot {

AudioSource::~AudioSource() { leaveMixer(); }

void AudioSource::leaveMixer() {
    if (mixer_) mixer_->unregisterSource(*this);
    mixer_ = nullptr;
}

void AudioSource::play() {
    if (!clip || !isActiveAndEnabled()) return;
    playing_ = true;
    position_ = 0.0;
    ++playCount_;
    // Stamped so that the frame's own update neither advances the new sound
    // nor takes the call for a switch back on.
    playFrame_ = engine().time().frameCount();
    lastActiveFrame_ = playFrame_;
}

void AudioSource::stop() {
    playing_ = false;
    position_ = 0.0;
}

bool AudioSource::isPlaying() const { return playing_ && clip && isActiveAndEnabled(); }

float AudioSource::effectiveVolume() const { return std::clamp(volume, 0.0f, 1.0f); }

float AudioSource::effectivePitch() const { return std::max(pitch, kMinPitch); }

void AudioSource::onAwake() {
    if (!mixer_) {
        mixer_ = &engine().audio();
        mixer_->registerSource(*this);
    }
    if (playOnAwake) play();
}

void AudioSource::onUpdate() {
    const long long frame = engine().time().frameCount();
    // Components get no update while switched off, so a gap in the frames
    // is the only sign that the source was off and has come back.
    if (lastActiveFrame_ >= 0 && frame - lastActiveFrame_ > 1) {
        stop();
        if (playOnAwake) play();
    }
    lastActiveFrame_ = frame;
    if (!playing_ || !clip || playFrame_ == frame) return;
    position_ += static_cast<double>(engine().time().deltaTime()) * effectivePitch();
    const double length = clip->lengthSeconds();
    if (position_ < length) return;
    if (loop && length > 0.0) {
        position_ = std::fmod(position_, length);
    } else {
        stop();
    }
}

void AudioSource::onDestroy() {
    stop();
    leaveMixer();
}

std::unique_ptr<Component> AudioSource::clone() const {
    return cloneSettings<AudioSource, AudioSourceSettings>(*this);
}

AudioSource& addAudioSource(GameObject& object, std::string_view clipName) {
    Engine& engine = object.scene().engine();
    auto& source = object.addComponent<AudioSource>();
    source.clip = engine.audio().clips().get(clipName);
    if (!source.clip) engine.log().warning("Audio: no clip named \"" + std::string(clipName) + "\"");
    return source;
}

}  // namespace ot
