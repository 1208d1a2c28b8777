/*
 * Renders one buffer of sound: the output is cleared, voices are added one by one, and the sum is
 * scaled and soft-clipped. Playhead and reached gain live in each voice, so a voice has to be
 * passed again from buffer to buffer to play on without a jump. A finished voice is skipped, and
 * its flag is not cleared here.
 */
#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/clips.h"

namespace ot {

namespace {

constexpr float kKnee = 0.75f;

// A clip still being made is silent, but its voice keeps time: it comes in
// where the game's playhead is, fading in, once the samples are there.
void keepTime(MixVoice& v, std::size_t frames, double step) {
    const auto n = static_cast<double>(v.clip->sampleCount());
    // Zero gain makes the first buffer after the clip is ready ramp up from silence.
    v.currentVolume = 0.0f;
    v.position += step * static_cast<double>(frames);
    if (v.position < n) return;
    if (v.loop && n > 0.0) {
        v.position = std::fmod(v.position, n);
    } else {
        v.finished = true;
    }
}

void mixOne(MixVoice& v, std::span<float> out, int outputRate) {
    // Clip samples per output frame: pitch 1 at 48000 Hz gives 0.91875. Negative pitch counts as
    // 0, so the playhead never runs backwards.
    const double step = std::max(0.0, static_cast<double>(v.pitch)) * AudioClip::kSampleRate / outputRate;
    if (!v.clip->ready()) {
        keepTime(v, out.size(), step);
        return;
    }
    const std::span<const AudioClip::Sample> s = v.clip->samples();
    const auto n = static_cast<double>(s.size());
    if (s.empty()) {
        v.finished = true;
        return;
    }
    const float from = v.currentVolume;
    const float to = v.volume;
    const std::size_t ramp = std::min<std::size_t>(kVolumeRampFrames, out.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Using i + 1 lands the last ramp frame exactly on the target, even in a buffer shorter
        // than the ramp.
        const float gain =
            i < ramp ? from + (to - from) * static_cast<float>(i + 1) / static_cast<float>(ramp) : to;
        // Needs a position within the clip on entry, as the end is checked only after advancing.
        const auto index = static_cast<std::size_t>(v.position);
        const auto frac = static_cast<float>(v.position - static_cast<double>(index));
        const float a = AudioClip::decode(s[index]);
        const float b = index + 1 < s.size() ? AudioClip::decode(s[index + 1])
                                             : (v.loop ? AudioClip::decode(s[0]) : 0.0f);
        out[i] += gain * (a + (b - a) * frac);
        v.position += step;
        if (v.position >= n) {
            if (!v.loop) {
                v.finished = true;
                break;
            }
            // Keeps the overshoot, so the loop stays in time: 10.5 in a clip of 10 goes on at 0.5.
            v.position = std::fmod(v.position, n);
        }
    }
    v.currentVolume = to;
}

}  // namespace

void mixVoices(std::span<MixVoice> voices, std::span<float> out, int outputRate, float masterVolume) {
    std::fill(out.begin(), out.end(), 0.0f);
    if (outputRate <= 0) return;
    for (MixVoice& v : voices) {
        if (v.finished || !v.clip) continue;
        mixOne(v, out, outputRate);
    }
    const float master = std::clamp(masterVolume, 0.0f, 1.0f);
    for (float& x : out) x = softClip(x * master);
}

float softClip(float x) {
    const float m = std::abs(x);
    if (m <= kKnee) return x;
    // The curve leaves the knee with slope 1, so there is no corner; an input of 1 gives about
    // 0.94.
    const float bent = kKnee + (1.0f - kKnee) * std::tanh((m - kKnee) / (1.0f - kKnee));
    return std::copysign(bent, x);
}

void toInt16(std::span<const float> in, std::span<std::int16_t> out) {
    const std::size_t n = std::min(in.size(), out.size());
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<std::int16_t>(std::lround(std::clamp(in[i], -1.0f, 1.0f) * 32767.0f));
}

}  // namespace ot
