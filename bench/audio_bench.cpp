// Sound: generating every procedural clip at start, and mixing one device
// buffer of a race's worth of engine voices.

#include <benchmark/benchmark.h>

#include <string_view>
#include <vector>

#include "platform/audio/clips.h"
#include "platform/audio/mixer.h"

namespace ot::bench {
namespace {

void BM_GenerateEveryClip(benchmark::State& state) {
    for (auto _ : state) {
        for (std::string_view name : clipNames()) benchmark::DoNotOptimize(generateClip(name));
    }
}
BENCHMARK(BM_GenerateEveryClip)->Unit(benchmark::kMillisecond);

// 17 looping engines at different pitches into one 512-frame buffer.
void BM_MixRaceVoices(benchmark::State& state) {
    const auto engine = generateClip("engine");
    std::vector<MixVoice> voices(17);
    for (std::size_t i = 0; i < voices.size(); ++i) {
        voices[i].clip = engine.get();
        voices[i].loop = true;
        voices[i].pitch = 0.8f + 0.08f * static_cast<float>(i);
        voices[i].volume = voices[i].currentVolume = 0.5f;
    }
    std::vector<float> out(512);
    for (auto _ : state) {
        mixVoices(voices, out, AudioClip::kSampleRate, 1.0f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<long long>(out.size()));
}
BENCHMARK(BM_MixRaceVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ot::bench
