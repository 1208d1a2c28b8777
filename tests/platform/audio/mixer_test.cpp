// The voice mixer: master volume, resampling by pitch, loop points, volume
// ramps, end of a clip and clipping.

#include "platform/audio/mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/audio/clips.h"

namespace ot {
namespace {

// Mixing at the clips' own rate with pitch 1 advances a voice by exactly one sample per output
// frame, which keeps the expected values below simple.
constexpr int kRate = AudioClip::kSampleRate;
constexpr double kTwoPi = 6.283185307179586;

// Takes a plain function pointer, so the lambdas passed in cannot capture. They get n as well as i
// to let a shape depend on the clip's length.
AudioClip clipOf(std::size_t n, float (*f)(std::size_t i, std::size_t n)) {
    std::vector<float> s(n);
    for (std::size_t i = 0; i < n; ++i) s[i] = f(i, n);
    return AudioClip("test", std::move(s));
}

// Ten whole cycles of a cosine: a seamless loop whose seam is at a peak,
// where a wrong step across it shows.
AudioClip sineLoop() {
    return clipOf(4410, [](std::size_t i, std::size_t n) {
        return static_cast<float>(0.5 *
                                  std::cos(kTwoPi * 10.0 * static_cast<double>(i) / static_cast<double>(n)));
    });
}

// The voice keeps only a pointer, so the clip must outlive it; the tests hold their clips in named
// locals for this reason.
MixVoice voiceOf(const AudioClip& clip, float pitch = 1.0f, bool loop = false) {
    MixVoice v;
    v.clip = &clip;
    v.pitch = pitch;
    v.loop = loop;
    // Starting at the target volume avoids the fade-in, which would otherwise distort the first
    // frames that the tests compare.
    v.currentVolume = v.volume = 1.0f;
    return v;
}

float peak(const std::vector<float>& out) {
    float p = 0.0f;
    for (float x : out) p = std::max(p, std::abs(x));
    return p;
}

TEST(Mixer, MasterVolumeZeroIsSilenceAndHalfHalvesTheSignal) {
    const AudioClip clip = sineLoop();
    std::vector<MixVoice> voices{voiceOf(clip, 1.0f, true), voiceOf(clip, 1.3f, true)};
    // Filled with ones so that silence must be written over them.
    std::vector<float> out(2048, 1.0f);
    mixVoices(voices, out, kRate, 0.0f);
    EXPECT_EQ(peak(out), 0.0f);
    std::vector<MixVoice> one{voiceOf(clip)};
    std::vector<float> full(512);
    mixVoices(one, full, kRate, 1.0f);
    // The first mix moved the voice 512 samples on. Rewinding makes both buffers cover the same
    // stretch of the clip. The signal peaks at 0.5, within the range softClip() leaves alone, so
    // halving the volume halves each sample exactly.
    one[0].position = 0.0;
    std::vector<float> half(512);
    mixVoices(one, half, kRate, 0.5f);
    for (std::size_t i = 0; i < full.size(); ++i) ASSERT_FLOAT_EQ(half[i], 0.5f * full[i]) << i;
}

TEST(Mixer, PitchScalesHowFastAVoiceRunsThroughItsClip) {
    // A constant, non-zero level lets the test count sounding frames as those that differ from
    // zero.
    const AudioClip clip = clipOf(1000, [](std::size_t, std::size_t) { return 0.25f; });
    struct Case {
        float pitch;
        int outputRate;
        // Clip length divided by pitch, times output rate over clip rate: 1000 / 2 = 500 at double
        // pitch, and 1000 * 2 = 2000 when the output runs at twice the clip's rate.
        std::size_t framesToEnd;  // frames of sound before the voice is done
    };
    for (const Case c : {Case{1.0f, kRate, 1000}, Case{2.0f, kRate, 500}, Case{0.5f, kRate, 2000},
                         Case{1.0f, 2 * kRate, 2000}}) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " at " << c.outputRate);
        std::vector<MixVoice> voices{voiceOf(clip, c.pitch)};
        // Longer than the slowest case needs, so each voice reaches its end inside one mix.
        std::vector<float> out(4000);
        mixVoices(voices, out, c.outputRate, 1.0f);
        EXPECT_TRUE(voices[0].finished);
        const auto sounding = static_cast<std::size_t>(
            std::count_if(out.begin(), out.end(), [](float x) { return x != 0.0f; }));
        // The last frame interpolates into the silence after the clip.
        EXPECT_NEAR(static_cast<double>(sounding), static_cast<double>(c.framesToEnd), 1.0);
    }
}

TEST(Mixer, SlowerPitchInterpolatesBetweenSamples) {
    // Steps of 1/256: samples a clip keeps exactly.
    const AudioClip ramp =
        clipOf(100, [](std::size_t i, std::size_t) { return static_cast<float>(i) / 256.0f; });
    std::vector<MixVoice> voices{voiceOf(ramp, 0.5f)};
    std::vector<float> out(150);
    mixVoices(voices, out, kRate, 1.0f);
    for (std::size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], static_cast<float>(i) / 512.0f, 1e-6f) << i;
    EXPECT_FALSE(voices[0].finished);
    EXPECT_DOUBLE_EQ(voices[0].position, 75.0);
}

TEST(Mixer, ALoopWrapsWithoutAClick) {
    const AudioClip clip = sineLoop();
    // The two uneven pitches step over the loop point between samples, where interpolation has to
    // join the last sample to the first.
    for (const float pitch : {1.0f, 1.37f, 2.5f}) {
        SCOPED_TRACE(pitch);
        std::vector<MixVoice> voices{voiceOf(clip, pitch, true)};
        // Starts 410 samples before the end, so at pitch 1 the first wrap comes early and 20000
        // frames cross the seam five times.
        voices[0].position = 4000.0;
        std::vector<float> out(20000);  // several passes over the loop point
        mixVoices(voices, out, kRate, 1.0f);
        EXPECT_FALSE(voices[0].finished);
        // No step between output frames is larger than the sine's own
        // steepest one at this rate.
        const double steepest = 0.5 * kTwoPi * 100.0 * pitch / kRate;
        double largest = 0.0;
        for (std::size_t i = 1; i < out.size(); ++i)
            largest = std::max(largest, std::abs(double(out[i] - out[i - 1])));
        EXPECT_LE(largest, steepest * 1.01);
        // Without a lower bound, silence or a stuck voice would pass the check for clicks.
        EXPECT_GT(largest, steepest * 0.9);
        // Wrapping brings the position back inside the clip instead of letting it grow with
        // playing time.
        EXPECT_LT(voices[0].position, static_cast<double>(clip.sampleCount()));
    }
}

TEST(Mixer, VolumeChangesRampInsteadOfJumping) {
    // Long enough for both mixes of 1024 frames, so the fade seen at the end comes from the volume
    // and not from the clip running out.
    const AudioClip level = clipOf(10000, [](std::size_t, std::size_t) { return 0.5f; });
    std::vector<MixVoice> voices{voiceOf(level)};
    voices[0].currentVolume = 0.0f;  // a voice just begun fades in
    std::vector<float> out(1024);
    mixVoices(voices, out, kRate, 1.0f);
    EXPECT_LT(out[0], 0.01f);
    for (std::size_t i = 1; i < out.size(); ++i) ASSERT_GE(out[i], out[i - 1]);
    EXPECT_FLOAT_EQ(out[kVolumeRampFrames - 1], 0.5f);
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
    // Exact on purpose: the ramp must land on its target, not stop a rounding error short of it.
    EXPECT_EQ(voices[0].currentVolume, 1.0f);
    // Only the target changes; currentVolume follows it during the mix.
    voices[0].volume = 0.0f;  // and fades out when it goes
    mixVoices(voices, out, kRate, 1.0f);
    for (std::size_t i = 1; i < out.size(); ++i) ASSERT_LE(out[i], out[i - 1]);
    EXPECT_EQ(out.back(), 0.0f);
}

// A clip still being made: its voices are silent but keep time, loop or end
// on time, and fade in once the samples are there.
TEST(Mixer, AVoiceOfAClipNotMadeYetIsSilentAndKeepsTime) {
    AudioClip pending("pending", 3000);
    std::vector<MixVoice> voices{voiceOf(pending, 1.0f, true), voiceOf(pending, 2.0f, false)};
    std::vector<float> out(1024, 1.0f);
    mixVoices(voices, out, kRate, 1.0f);
    EXPECT_EQ(peak(out), 0.0f);
    EXPECT_DOUBLE_EQ(voices[0].position, 1024.0);
    EXPECT_FALSE(voices[1].finished);
    mixVoices(voices, out, kRate, 1.0f);
    EXPECT_DOUBLE_EQ(voices[0].position, 2048.0);
    EXPECT_TRUE(voices[1].finished);  // 4096 of its 3000 samples played unheard

    pending.fill(std::vector<float>(5000, 0.5f));  // cut to the length it had
    EXPECT_EQ(pending.samples().size(), 3000u);
    mixVoices(voices, out, kRate, 1.0f);
    EXPECT_LT(out[0], 0.01f);
    for (std::size_t i = 1; i < out.size(); ++i) ASSERT_GE(out[i], out[i - 1]);
    EXPECT_FLOAT_EQ(out.back(), 0.5f);
    EXPECT_DOUBLE_EQ(voices[0].position, 3072.0 - 3000.0);  // wrapped
}

TEST(Mixer, ManyLoudVoicesStayWithinRangeAndQuietOnesPassUnchanged) {
    // The twelve voices run in step and add up to 12 or -12 before limiting. The even length keeps
    // the signs alternating across the loop point too.
    const AudioClip loud = clipOf(4410, [](std::size_t i, std::size_t) { return i % 2 ? 1.0f : -1.0f; });
    std::vector<MixVoice> voices(12, voiceOf(loud, 1.0f, true));
    std::vector<float> out(4096);
    mixVoices(voices, out, kRate, 1.0f);
    for (float x : out) ASSERT_LE(std::abs(x), 1.0f);
    // The limit must not be met by turning everything down: the peak still gets close to full
    // scale.
    EXPECT_GT(peak(out), 0.99f);
    std::vector<std::int16_t> pcm(out.size());
    toInt16(out, pcm);
    // The range is symmetric, so -32768 is not used and a sample and its negative convert to
    // opposite values.
    for (std::int16_t s : pcm) ASSERT_GE(s, -32767);

    for (const float x : {0.0f, 0.3f, -0.6f, 0.75f}) EXPECT_EQ(softClip(x), x);
    float previous = 0.0f;
    // Sweeps far beyond full scale: the curve may flatten but must not fall, pass 1, or treat the
    // two signs differently.
    for (float x = 0.0f; x < 20.0f; x += 0.01f) {
        const float y = softClip(x);
        ASSERT_GE(y, previous) << x;
        ASSERT_LE(y, 1.0f) << x;
        EXPECT_EQ(softClip(-x), -y);
        previous = y;
    }
    std::vector<std::int16_t> ends(3);
    // -2.0 is clamped to -1.0 first. 0.5 * 32767 is 16383.5, which rounds to 16384; cutting off
    // the fraction would give 16383.
    toInt16(std::vector<float>{-2.0f, 1.0f, 0.5f}, ends);
    EXPECT_EQ(ends, (std::vector<std::int16_t>{-32767, 32767, 16384}));
}

}  // namespace
}  // namespace ot
