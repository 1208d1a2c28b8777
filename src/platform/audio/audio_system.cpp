#include "platform/audio/audio_system.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/mixer.h"
#include "platform/engine/engine.h"

namespace ot {

namespace {

constexpr int kWantedRate = AudioClip::kSampleRate;
constexpr int kWantedFrames = 512;  // about 12 ms a buffer
// Reserved room, not a limit: with more voices the vectors grow, which may allocate on the audio
// thread.
constexpr std::size_t kVoiceCapacity = 64;

}  // namespace

struct AudioSystem::Impl {
    // What a mixed voice stands for: the source and the play it belongs to.
    struct Tag {
        std::uint64_t id = 0;  // 0 once the voice was cut off by a restart
        unsigned playCount = 0;
        // Owns the clip for as long as the voice sounds, because MixVoice holds only a raw pointer
        // and a fade can outlast the source.
        std::shared_ptr<const AudioClip> clip;
        bool wanted = false;  // in the latest snapshot
    };

    SDL_AudioDeviceID device = 0;
    bool initialised = false;
    int rate = 0;
    int channels = 0;

    std::vector<VoiceSnapshot> gathered;  // main thread

    std::mutex handOver;
    std::vector<VoiceSnapshot> pending;
    bool fresh = false;

    std::mutex mixing;
    std::vector<VoiceSnapshot> current;
    std::vector<Tag> tags;
    std::vector<MixVoice> voices;  // parallel to tags
    std::vector<float> scratch;
    std::atomic<long long> mixed{0};

    void apply();
    void sweep();
};

// Called with the mixing lock held, when a new snapshot has come.
void AudioSystem::Impl::apply() {
    for (Tag& t : tags) t.wanted = false;
    for (const VoiceSnapshot& s : current) {
        if (!s.clip) continue;
        bool found = false;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (tags[i].id != s.id) continue;
            // If source 7 goes from play 2 to play 3, its tag gets id 0 and stays unwanted, so
            // nothing is found and a second voice is added below.
            if (tags[i].playCount != s.playCount) {
                tags[i].id = 0;  // a restart: the old sound fades while the new one begins
                continue;
            }
            // The position is left alone: the snapshot's playhead moves in steps of a game frame,
            // and copying it would make the sound jump.
            tags[i].wanted = true;
            voices[i].volume = s.volume;
            voices[i].pitch = s.rate;
            voices[i].loop = s.loop;
            found = true;
        }
        if (found) continue;
        tags.push_back({s.id, s.playCount, s.clip, true});
        MixVoice v;
        v.clip = s.clip.get();
        // Seconds become clip samples, so 0.5 s gives 22050. A playhead at or past the end is
        // clamped to the sample count and marked finished, since mixOne reads the sample at this
        // index.
        v.position =
            std::clamp(s.position * AudioClip::kSampleRate, 0.0, static_cast<double>(s.clip->sampleCount()));
        v.volume = s.volume;
        v.currentVolume = 0.0f;
        v.pitch = s.rate;
        v.loop = s.loop;
        v.finished = v.position >= static_cast<double>(s.clip->sampleCount());
        voices.push_back(v);
    }
    for (std::size_t i = 0; i < tags.size(); ++i)
        if (!tags[i].wanted) voices[i].volume = 0.0f;
}

// Drops voices that are over: faded out after their source stopped, or run
// to the end with the source gone.
void AudioSystem::Impl::sweep() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < tags.size(); ++i) {
        const MixVoice& v = voices[i];
        // A target of 0 is not enough: currentVolume reaches 0 only once mixVoices has rendered
        // the ramp down. A finished voice that is still wanted also stays, or the next snapshot
        // would find no tag and add it again.
        const bool silent = v.finished || (v.volume == 0.0f && v.currentVolume == 0.0f);
        if (!tags[i].wanted && silent) continue;
        // Both vectors are compacted in step, so index i keeps meaning the same voice in each.
        if (kept != i) {
            tags[kept] = std::move(tags[i]);
            voices[kept] = voices[i];
        }
        ++kept;
    }
    tags.resize(kept);
    voices.resize(kept);
}

void AudioSystem::deviceCallback(void* user, std::uint8_t* stream, int length) {
    auto* system = static_cast<AudioSystem*>(user);
    Impl& m = *system->impl_;
    auto* out = reinterpret_cast<float*>(stream);
    const auto channels = static_cast<std::size_t>(std::max(1, m.channels));
    // `length` counts bytes: 4096 bytes of stereo floats are 4096 / (4 * 2) = 512 frames. A
    // request larger than `scratch` is served in several passes.
    const std::size_t frames = static_cast<std::size_t>(length) / (sizeof(float) * channels);
    const std::span<float> scratch = m.scratch;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(scratch.size(), frames - done);
        system->mix(scratch.first(n));
        for (std::size_t i = 0; i < n; ++i)
            for (std::size_t c = 0; c < channels; ++c) out[(done + i) * channels + c] = scratch[i];
        done += n;
    }
}

AudioSystem::AudioSystem(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) {
    // The clips are made while the first frames draw; a voice of one not
    // made yet is silent until it is.
    engine_.audio().clips().generateAllInBackground();
    impl_->tags.reserve(kVoiceCapacity);
    impl_->voices.reserve(kVoiceCapacity);
    impl_->current.reserve(kVoiceCapacity);
    impl_->pending.reserve(kVoiceCapacity);
    impl_->gathered.reserve(kVoiceCapacity);
    impl_->scratch.assign(kWantedFrames, 0.0f);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        engine_.log().warning(std::string("Audio: sound is off, SDL audio did not start: ") + SDL_GetError());
        return;
    }
    impl_->initialised = true;
    SDL_AudioSpec want{};
    want.freq = kWantedRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = kWantedFrames;
    want.callback = deviceCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    impl_->device = SDL_OpenAudioDevice(
        nullptr, 0, &want, &have,
        SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
    if (impl_->device == 0) {
        engine_.log().warning(std::string("Audio: sound is off, no output device opened: ") + SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        impl_->initialised = false;
        return;
    }
    impl_->rate = have.freq;
    impl_->channels = have.channels;
    // The callback runs only after the device is unpaused, so this resize
    // cannot race it.
    if (have.samples > 0) impl_->scratch.assign(have.samples, 0.0f);
    const char* driver = SDL_GetCurrentAudioDriver();
    engine_.log().info("Audio: " + std::to_string(impl_->rate) + " Hz, " + std::to_string(impl_->channels) +
                       " channels on " + (driver ? driver : "?"));
    SDL_PauseAudioDevice(impl_->device, 0);
}

AudioSystem::~AudioSystem() {
    // Leaves the engine first, so that it no longer calls render() on an object being torn down.
    engine_.removeSystem(*this);
    // Closing waits for a callback in progress.
    if (impl_->device != 0) SDL_CloseAudioDevice(impl_->device);
    if (impl_->initialised) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool AudioSystem::isOpen() const { return impl_->device != 0; }

int AudioSystem::outputRate() const { return impl_->rate; }

long long AudioSystem::mixedFrames() const { return impl_->mixed.load(); }

void AudioSystem::render() {
    if (!isOpen()) return;
    engine_.audio().collectVoices(engine_.scenes().activeScene(), engine_.time().timeScale(),
                                  impl_->gathered);
    std::lock_guard lock(impl_->handOver);
    // Trades buffers instead of copying them. A snapshot the audio thread has not taken yet is
    // replaced by this newer one.
    std::swap(impl_->pending, impl_->gathered);
    impl_->fresh = true;
}

void AudioSystem::mix(std::span<float> out) {
    Impl& m = *impl_;
    // Taken before `handOver`; render() takes `handOver` alone, so the two threads cannot block
    // each other for good.
    std::lock_guard lock(m.mixing);
    bool fresh = false;
    {
        std::lock_guard handOver(m.handOver);
        if (m.fresh) {
            std::swap(m.current, m.pending);
            m.fresh = false;
            fresh = true;
        }
    }
    // Without a new snapshot the voices simply play on: 512 frames at 44100 Hz means about 86
    // blocks a second, more than a game at 60 frames a second supplies.
    if (fresh) m.apply();
    // Master volume is already in each voice's volume, where it ramps.
    mixVoices(m.voices, out, m.rate > 0 ? m.rate : kWantedRate, 1.0f);
    m.sweep();
    m.mixed += static_cast<long long>(out.size());
}

}  // namespace ot
