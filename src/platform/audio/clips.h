#pragma once
// Sound clips: immutable mono 16-bit PCM at one fixed sample rate, shared
// between the sources that play them and the audio thread that mixes them.
//
// The game ships no sound files: every clip is generated procedurally, the
// same samples every run. Clips made for looping ("engine", "menu_music")
// are seamless: their last sample runs into their first as smoothly as any
// two neighbouring samples.
//
// Names:
//   "engine"        1 s loop, a few harmonics of 60 Hz over a low rumble
//   "crash"         a thud: a low noise burst with a fast decay
//   "warning_beep"  one short beep followed by silence (0.5 s in all)
//   "game_over"     a descending jingle
//   "level_passed"  an ascending jingle
//   "menu_music"    a soft 8 s loop

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace ot {

// A clip is either made whole at once or made pending, with its length
// known, and filled once later (by another thread, say). A pending clip is
// silent: samples() is empty until ready(), and once ready the samples
// never change. Every const member may be called from any thread.
class AudioClip {
public:
    static constexpr int kSampleRate = 44100;  // samples per second of every clip

    // A sample is kept in 16 bits, a step of 1/32768 (half the memory of a
    // float, and below what the output's 16 bits can tell apart).
    using Sample = std::int16_t;
    static constexpr float kStep = 1.0f / 32768.0f;
    // -1..1 (clamped) to the nearest step; 1 itself becomes 1 - kStep.
    [[nodiscard]] static Sample encode(float x);
    [[nodiscard]] static float decode(Sample s) { return static_cast<float>(s) * kStep; }

    // Samples in -1..1, kept as encode() makes them.
    AudioClip(std::string name, const std::vector<float>& samples)
        : name_(std::move(name)), count_(samples.size()), samples_(encodeAll(samples, count_)), ready_(true) {}
    // A pending clip of `sampleCount` samples.
    AudioClip(std::string name, std::size_t sampleCount) : name_(std::move(name)), count_(sampleCount) {}

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] bool ready() const { return ready_.load(std::memory_order_acquire); }
    // The samples (decode() gives each in -1..1); none while pending.
    [[nodiscard]] std::span<const Sample> samples() const {
        return ready() ? std::span<const Sample>(samples_) : std::span<const Sample>();
    }
    // The length, pending or not.
    [[nodiscard]] std::size_t sampleCount() const { return count_; }
    [[nodiscard]] double lengthSeconds() const {
        return static_cast<double>(count_) / static_cast<double>(kSampleRate);
    }

    // Fills a pending clip with sampleCount() samples (more are cut, fewer
    // padded with silence); a clip already ready is left as it is. One
    // thread fills a clip: readers elsewhere see no samples or all of them.
    void fill(const std::vector<float>& samples);

private:
    // `count` samples: `samples` encoded, cut or padded with silence.
    static std::vector<Sample> encodeAll(const std::vector<float>& samples, std::size_t count);

    std::string name_;
    std::size_t count_;
    std::vector<Sample> samples_;
    std::atomic<bool> ready_{false};
};

// Generates the named clip (see the list above); nullptr for an unknown name.
[[nodiscard]] std::shared_ptr<const AudioClip> generateClip(std::string_view name);

// The names generateClip knows, in a fixed order: the menu's music first.
[[nodiscard]] std::span<const std::string_view> clipNames();

// The clips of one engine, each generated once on first request and then
// shared. Main thread only (its worker touches only the clips it fills).
class ClipLibrary {
public:
    ClipLibrary() = default;
    ClipLibrary(const ClipLibrary&) = delete;
    ClipLibrary& operator=(const ClipLibrary&) = delete;
    // Waits for the worker, if one is still generating.
    ~ClipLibrary();

    // The named clip, or nullptr for a name generateClip does not know. A
    // clip the worker has not made yet is handed out pending.
    [[nodiscard]] std::shared_ptr<const AudioClip> get(std::string_view name);
    // Generates every clip now, so that no scene waits for one later.
    void generateAll();
    // Returns at once; a worker thread generates every clip not made yet,
    // in clipNames() order, filling the pending clips get() hands out.
    // Calling it again while the worker runs does nothing.
    void generateAllInBackground();
    // Returns once the worker (if any) is done: every clip is ready.
    void waitForWorker();
    // For a run that plays no sound (headless: no backend mixes): from now
    // on get() hands out a clip not made yet pending, with its length, and
    // nothing ever makes its samples. A source plays it for just as long.
    void leaveUnheard() { unheard_ = true; }

private:
    std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
    std::thread worker_;
    bool unheard_ = false;
};

}  // namespace ot
