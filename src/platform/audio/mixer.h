#pragma once
// The mixing arithmetic of the sound backend, free of any device: renders
// playing voices into a mono buffer. The audio thread calls it; tests call
// it directly.

#include <cstdint>
#include <span>

namespace ot {

class AudioClip;

// One clip being played, and where it has got to.
struct MixVoice {
    const AudioClip* clip = nullptr;  // not owned; nothing is mixed without one
    double position = 0.0;            // playhead in clip samples; mixVoices advances it
    float volume = 1.0f;              // gain to reach, 0..1
    // Gain at the end of the previous buffer. Each buffer ramps from it to
    // `volume` over the first kVolumeRampFrames frames (so a voice that
    // starts, stops or changes loudness never clicks) and leaves it there.
    float currentVolume = 0.0f;
    float pitch = 1.0f;  // playback-rate factor; 2 plays the clip twice as fast, 0 holds
    bool loop = false;
    bool finished = false;  // set once a voice without loop has run off its clip's end
};

inline constexpr int kVolumeRampFrames = 256;

// Overwrites `out` (mono, `outputRate` frames per second) with the sum of
// every unfinished voice (one whose clip is not ready yet is silent, its
// playhead moving on as if it played, and fades in once it is), resampled by linear interpolation (a looping
// voice interpolates across its loop point into the clip's first sample,
// one without loop into silence), times `masterVolume` (0..1, applied as
// it is, without a ramp), through softClip.
void mixVoices(std::span<MixVoice> voices, std::span<float> out, int outputRate, float masterVolume);

// Linear below 0.75 in magnitude, then bending smoothly towards ±1; the
// result always lies within -1..1.
[[nodiscard]] float softClip(float x);

// -1..1 floats to 16-bit samples, clamped; `out` is at least as long as `in`.
void toInt16(std::span<const float> in, std::span<std::int16_t> out);

}  // namespace ot
