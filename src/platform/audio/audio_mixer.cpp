/*
 * Keeps the woken sources in wake order, each with an id, and copies the playing ones of one scene
 * into snapshots.
 */
#include "platform/audio/audio_mixer.h"

#include <algorithm>

#include "platform/audio/audio_source.h"

namespace ot {

void AudioMixer::collectVoices(const Scene* scene, float timeScale, std::vector<VoiceSnapshot>& out) const {
    out.clear();
    if (!scene) return;
    const bool running = timeScale > 0.0f;
    for (const auto& [source, id] : sources_) {
        if (&source->scene() != scene || !source->isPlaying()) continue;
        VoiceSnapshot v;
        v.id = id;
        v.playCount = source->playCount();
        v.clip = source->clip;
        v.position = source->time();
        // Stopped time zeroes the volume but still lists the voice, so the backend holds on to it
        // and its playhead.
        v.volume = running ? source->effectiveVolume() * channelVolume(source->channel) * masterVolume_ : 0.0f;
        v.rate = source->effectivePitch() * timeScale;
        v.loop = source->loop;
        out.push_back(std::move(v));
    }
}

void AudioMixer::registerSource(AudioSource& source) {
    const bool known =
        std::any_of(sources_.begin(), sources_.end(), [&](const auto& s) { return s.first == &source; });
    // A repeated call keeps the first id; a number is not handed out twice, even after its source
    // has gone.
    if (!known) sources_.emplace_back(&source, nextId_++);
}

void AudioMixer::unregisterSource(const AudioSource& source) {
    std::erase_if(sources_, [&](const auto& s) { return s.first == &source; });
}

}  // namespace ot
