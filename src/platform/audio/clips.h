#pragma once
// Sound clips: immutable mono PCM at one fixed sample rate, shared between
// the sources that play them and the audio thread that mixes them.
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

#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ot {

class AudioClip {
public:
    static constexpr int kSampleRate = 44100;  // samples per second of every clip

    AudioClip(std::string name, std::vector<float> samples)
        : name_(std::move(name)), samples_(std::move(samples)) {}

    [[nodiscard]] const std::string& name() const { return name_; }
    // Samples in -1..1.
    [[nodiscard]] std::span<const float> samples() const { return samples_; }
    [[nodiscard]] std::size_t sampleCount() const { return samples_.size(); }
    [[nodiscard]] double lengthSeconds() const {
        return static_cast<double>(samples_.size()) / static_cast<double>(kSampleRate);
    }

private:
    std::string name_;
    std::vector<float> samples_;
};

// Generates the named clip (see the list above); nullptr for an unknown name.
[[nodiscard]] std::shared_ptr<const AudioClip> generateClip(std::string_view name);

// The names generateClip knows, in a fixed order.
[[nodiscard]] std::span<const std::string_view> clipNames();

// The clips of one engine, each generated once on first request and then
// shared. Main thread only.
class ClipLibrary {
public:
    // The named clip, or nullptr for a name generateClip does not know.
    [[nodiscard]] std::shared_ptr<const AudioClip> get(std::string_view name);
    // Generates every clip now, so that no scene waits for one later.
    void generateAll();

private:
    std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
};

}  // namespace ot
