#pragma once
// The audio mixer's game-facing state: the master listening volume, the
// volume of each channel (music, effects), the engine's clip library, and
// the sources that have woken. The sound backend
// (AudioSystem, windowed runs only) reads it every frame; headless runs
// hear nothing but keep the same state. Main thread only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/audio/clips.h"

namespace ot {

class AudioSource;
class Scene;

// What a source plays, for the player's volume of each kind of sound.
enum class AudioChannel { Effects, Music };

// What the backend needs of one playing source at the end of a frame.
struct VoiceSnapshot {
    std::uint64_t id = 0;    // the source; unique over the mixer's lifetime
    unsigned playCount = 0;  // changes when the source restarts
    std::shared_ptr<const AudioClip> clip;
    double position = 0.0;  // game-side playhead, seconds into the clip
    float volume = 0.0f;    // source x channel x master volume; 0 while time stands still
    float rate = 0.0f;      // pitch x time scale
    bool loop = false;
};

class AudioMixer {
public:
    AudioMixer() = default;
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // 0 (silent) to 1 (full); values outside are clamped.
    [[nodiscard]] float masterVolume() const { return masterVolume_; }
    void setMasterVolume(float v) { masterVolume_ = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

    // A channel's volume, 0 (silent) to 1 (full, the default); values
    // outside are clamped. It multiplies every source on the channel.
    [[nodiscard]] float channelVolume(AudioChannel channel) const {
        return channelVolumes_[static_cast<std::size_t>(channel)];
    }
    void setChannelVolume(AudioChannel channel, float v) {
        channelVolumes_[static_cast<std::size_t>(channel)] = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    }

    [[nodiscard]] ClipLibrary& clips() { return clips_; }

    // Replaces `out` with the sources of `scene` that are playing now, in
    // the order they woke, at the given time scale. Nothing for a null scene.
    void collectVoices(const Scene* scene, float timeScale, std::vector<VoiceSnapshot>& out) const;

    // AudioSource only: from its wake until its end.
    void registerSource(AudioSource& source);
    void unregisterSource(const AudioSource& source);

private:
    float masterVolume_ = 1.0f;
    std::array<float, 2> channelVolumes_{1.0f, 1.0f};  // by AudioChannel
    ClipLibrary clips_;
    std::vector<std::pair<AudioSource*, std::uint64_t>> sources_;
    std::uint64_t nextId_ = 1;
};

}  // namespace ot
