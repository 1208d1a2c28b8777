/*
 * Synthesizes the game's sounds from sine oscillators and seeded noise and hands them out by name.
 * A recipe ties a name to a length and a generator, which returns floats scaled to a chosen peak;
 * the clip then encodes them as integers. The library either makes a clip on the spot or, for the
 * background path, stores pending clips of known length first and lets one worker fill them in
 * table order. The worker holds its own pointers to those clips and leaves the library's map to
 * the calling thread.
 */
#include "platform/audio/clips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace ot {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kRate = AudioClip::kSampleRate;

// Rounds to the nearest sample, because a product can land just below a whole number: 0.7 s at
// 44100 Hz must give 30870, not 30869.
std::size_t samplesFor(double seconds) { return static_cast<std::size_t>(std::lround(seconds * kRate)); }

// A sine by rotating a phasor: far cheaper than std::sin per sample, and
// exact enough over a clip's length in double precision.
class Oscillator {
public:
    Oscillator(double frequency, double phase)
        : c_(std::cos(phase)),
          s_(std::sin(phase)),
          dc_(std::cos(kTwoPi * frequency / kRate)),
          ds_(std::sin(kTwoPi * frequency / kRate)) {}
    double next() {
        const double v = s_;
        // Kept in a local because the sine on the next line still needs the old cosine.
        const double c = c_ * dc_ - s_ * ds_;
        s_ = s_ * dc_ + c_ * ds_;
        c_ = c;
        return v;
    }

private:
    double c_, s_, dc_, ds_;
};

// Fixed-seed noise so every run makes the same samples.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed) {}
    double next() {
        // Each draw advances the state, so adding or reordering draws changes all later values. A
        // seed of 0 would stay 0 for good.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Maps the 32-bit state to -1..1; a state of 2147483648 gives 0.
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }
    double uniform(double lo, double hi) { return lo + (hi - lo) * 0.5 * (next() + 1.0); }

private:
    std::uint32_t state_;
};

void normalize(std::vector<float>& samples, float peak) {
    float most = 0.0f;
    for (float s : samples) most = std::max(most, std::abs(s));
    if (most <= 0.0f) return;
    const float gain = peak / most;
    for (float& s : samples) s *= gain;
}

struct Partial {
    double ratio;  // of the note's frequency
    double gain;
};

struct Note {
    double frequency;
    double start;     // s
    double duration;  // s until the release begins
    double gain;
};

struct Voicing {
    // Only a view: the array behind it must outlive every use of the voicing.
    std::span<const Partial> partials;
    double attack = 0.01;   // s
    double decay = 0.0;     // time constant in s; 0 holds
    double release = 0.05;  // s, after the note's duration
    double detune = 0.0;    // a second voice this much sharper (ratio - 1); 0 for none
};

// Adds one note to `out`. With `wrap` the note's tail runs on from the
// start of the buffer: the buffer then plays as a seamless loop.
void addNote(std::vector<float>& out, const Note& note, const Voicing& v, bool wrap) {
    const std::size_t begin = samplesFor(note.start);
    // The release comes on top of the duration. A pad note of 2.0 s with 0.6 s release takes
    // 114660 samples and starts falling at sample 88200.
    const std::size_t length = samplesFor(note.duration + v.release);
    const std::size_t holdEnd = samplesFor(note.duration);
    // At least one sample each, since both are divisors in the envelope below.
    const std::size_t attack = std::max<std::size_t>(1, samplesFor(v.attack));
    const std::size_t release = std::max<std::size_t>(1, samplesFor(v.release));
    std::vector<Oscillator> oscillators;
    std::vector<double> gains;
    for (const Partial& p : v.partials) {
        oscillators.emplace_back(note.frequency * p.ratio, 0.0);
        gains.push_back(p.gain);
        if (v.detune > 0.0) {
            // The sharper twin runs at half gain and beats slowly against the first: 0.003 at
            // 261.63 Hz is about 0.8 beats a second.
            oscillators.emplace_back(note.frequency * p.ratio * (1.0 + v.detune), 1.0);
            gains.push_back(p.gain * 0.5);
        }
    }
    // Multiplied in once per sample, this leaves 1/e (about 37%) of the level after `decay`
    // seconds.
    const double decayStep = v.decay > 0.0 ? std::exp(-1.0 / (v.decay * kRate)) : 1.0;
    double decay = 1.0;
    for (std::size_t i = 0; i < length; ++i) {
        double env = decay * note.gain;
        decay *= decayStep;
        // A raised cosine lifts the level from 0 through one half at mid-attack to full, without
        // the click of a sudden start.
        if (i < attack)
            env *= 0.5 -
                   0.5 * std::cos(3.141592653589793 * static_cast<double>(i) / static_cast<double>(attack));
        if (i >= holdEnd) env *= 1.0 - static_cast<double>(i - holdEnd) / static_cast<double>(release);
        double value = 0.0;
        for (std::size_t k = 0; k < oscillators.size(); ++k) value += gains[k] * oscillators[k].next();
        std::size_t at = begin + i;
        // The last menu pad starts at 6 s and lasts 2.6 s in an 8 s buffer, so its final 0.6 s is
        // added to the opening. Without `wrap` the tail is cut off.
        if (at >= out.size()) {
            if (!wrap) break;
            at %= out.size();
        }
        // Added, not assigned, so notes may overlap. The sum can pass 1; callers normalize once
        // all notes are in.
        out[at] += static_cast<float>(env * value);
    }
}

// Every part runs a whole number of cycles per second, so the one-second
// clip ends exactly where it began.
std::vector<float> engineLoop(std::size_t n) {
    std::vector<float> out(n, 0.0f);
    Noise noise(0x5eed1u);
    constexpr std::array<Partial, 8> harmonics{
        {{1, 1.0}, {2, 0.7}, {3, 0.5}, {4, 0.35}, {5, 0.2}, {6, 0.25}, {8, 0.12}, {10, 0.06}}};
    constexpr double base = 60.0;
    std::vector<Oscillator> tones;
    std::vector<double> gains;
    for (const Partial& h : harmonics) {
        tones.emplace_back(base * h.ratio, noise.uniform(0.0, kTwoPi));
        gains.push_back(h.gain);
    }
    std::vector<Oscillator> rumble;
    std::vector<double> rumbleGains;
    for (int i = 0; i < 24; ++i) {
        // Rounded to whole hertz for the seam: a 37.4 Hz part would stop 0.4 of a cycle in and
        // click at each repeat.
        rumble.emplace_back(std::round(noise.uniform(12.0, 90.0)), noise.uniform(0.0, kTwoPi));
        rumbleGains.push_back(noise.uniform(0.02, 0.06));
    }
    Oscillator firing(30.0, 0.0);
    for (float& sample : out) {
        double tone = 0.0;
        for (std::size_t k = 0; k < tones.size(); ++k) tone += gains[k] * tones[k].next();
        double low = 0.0;
        for (std::size_t k = 0; k < rumble.size(); ++k) low += rumbleGains[k] * rumble[k].next();
        // The 30 Hz swing moves the tone between 0.8 and 1.2 of its level and, being a whole
        // number of cycles too, keeps the loop closed. The rumble is not modulated.
        sample = static_cast<float>(tone * (1.0 + 0.2 * firing.next()) + low);
    }
    normalize(out, 0.8f);
    return out;
}

std::vector<float> crash(std::size_t n) {
    std::vector<float> burst(n, 0.0f);
    Noise noise(0xc4a54u);
    // Two one-pole low-passes at about 400 Hz leave the low body of the hit.
    const double a = 1.0 - std::exp(-kTwoPi * 400.0 / kRate);
    double lp1 = 0.0;
    double lp2 = 0.0;
    const double attack = 0.003 * kRate;
    const double decayStep = std::exp(-1.0 / (0.07 * kRate));
    double decay = 1.0;
    for (std::size_t i = 0; i < n; ++i) {
        lp1 += a * (noise.next() - lp1);
        lp2 += a * (lp1 - lp2);
        burst[i] = static_cast<float>(lp2 * decay * std::min(1.0, static_cast<double>(i) / attack));
        decay *= decayStep;
    }
    // Filtering leaves the noise at an arbitrary level; bringing it to 1 first gives the 0.7 and
    // 0.6 mix below a fixed meaning.
    normalize(burst, 1.0f);
    double phase = 0.0;
    const double thumpStep = std::exp(-1.0 / (0.12 * kRate));
    double thump = 1.0;
    std::vector<float> out(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The pitch falls from 100 Hz towards 45 Hz (about 65 Hz after 50 ms), so phase is
        // accumulated; multiplying time by the current frequency would bend the pitch wrongly.
        phase += kTwoPi * (45.0 + 55.0 * std::exp(-t / 0.05)) / kRate;
        const double body = std::sin(phase) * thump * std::min(1.0, static_cast<double>(i) / (0.002 * kRate));
        thump *= thumpStep;
        out[i] = static_cast<float>(0.7 * burst[i] + 0.6 * body);
    }
    const std::size_t fade = samplesFor(0.03);
    // Runs backwards from the end: the last sample is multiplied by 0. `n` must be at least
    // `fade`, 1323 samples; the recipe's 0.7 s gives 30870.
    for (std::size_t i = 0; i < fade; ++i) out[n - 1 - i] *= static_cast<float>(i) / static_cast<float>(fade);
    normalize(out, 0.9f);
    return out;
}

std::vector<float> warningBeep(std::size_t n) {
    std::vector<float> out(n, 0.0f);
    constexpr std::array<Partial, 2> partials{{{1, 1.0}, {2, 0.25}}};
    // Sounds for 0.15 s, release included; the rest of the half-second clip stays silent, so
    // looping it gives two beeps a second.
    addNote(out, {880.0, 0.0, 0.125, 1.0}, {partials, 0.005, 0.0, 0.025}, false);
    normalize(out, 0.6f);
    return out;
}

constexpr std::array<Partial, 3> kBell{{{1, 1.0}, {2, 0.4}, {3, 0.15}}};
// Shared by the length calculation and the voicing, so a longer release also lengthens the clips
// and no tail is cut.
constexpr double kJingleRelease = 0.04;

// Every note's release, and a little silence after the last.
constexpr double jingleSeconds(std::span<const Note> notes) {
    // Takes the latest end, not the last entry's, as notes may overlap. For kGameOver that is 0.75
    // + 0.90 + 0.04, plus 0.02 of silence: 1.71 s.
    double end = 0.0;
    for (const Note& n : notes) end = std::max(end, n.start + n.duration + kJingleRelease);
    return end + 0.02;
}

std::vector<float> jingle(std::span<const Note> notes, float peak, std::size_t n) {
    const Voicing v{kBell, 0.008, 0.35, kJingleRelease};
    std::vector<float> out(n, 0.0f);
    for (const Note& note : notes) addNote(out, note, v, false);
    normalize(out, peak);
    return out;
}

constexpr std::array<Note, 5> kGameOver{{{392.00, 0.00, 0.22, 1.0},
                                         {329.63, 0.25, 0.22, 1.0},
                                         {261.63, 0.50, 0.22, 1.0},
                                         {196.00, 0.75, 0.90, 1.0},
                                         {98.00, 0.75, 0.90, 0.5}}};

std::vector<float> gameOver(std::size_t n) { return jingle(kGameOver, 0.7f, n); }

constexpr std::array<Note, 6> kLevelPassed{{{523.25, 0.00, 0.12, 1.0},
                                            {659.26, 0.14, 0.12, 1.0},
                                            {783.99, 0.28, 0.12, 1.0},
                                            {1046.50, 0.42, 0.70, 1.0},
                                            {523.25, 0.42, 0.70, 0.5},
                                            {659.26, 0.42, 0.70, 0.5}}};

std::vector<float> levelPassed(std::size_t n) { return jingle(kLevelPassed, 0.7f, n); }

// Sets both the chord spacing and the clip length in kRecipes; the factor 4 there must match the
// number of chords in menuMusic.
constexpr double kMenuBar = 2.0;  // s

// Four bars at 120 beats a minute, C - Am - F - G: a soft pad with a plucked
// arpeggio over it. Tails wrap round to the start, so the loop is seamless.
std::vector<float> menuMusic(std::size_t n) {
    constexpr double bar = kMenuBar;
    std::vector<float> out(n, 0.0f);
    // Column 0 is the bass note, which the pad plays louder; columns 1 to 3 are the chord tones
    // the arpeggio picks from.
    constexpr std::array<std::array<double, 4>, 4> chords{{{130.81, 261.63, 329.63, 392.00},
                                                           {110.00, 220.00, 261.63, 329.63},
                                                           {87.31, 174.61, 220.00, 261.63},
                                                           {98.00, 196.00, 246.94, 293.66}}};
    constexpr std::array<Partial, 1> pure{{{1, 1.0}}};
    constexpr std::array<Partial, 2> pluck{{{1, 1.0}, {2, 0.3}}};
    // The 0.6 s release overlaps the next chord's 0.4 s attack, so the chords melt into one
    // another.
    const Voicing pad{pure, 0.4, 0.0, 0.6, 0.003};
    const Voicing arp{pluck, 0.005, 0.25, 0.3};
    constexpr std::array<int, 8> pattern{1, 2, 3, 2, 1, 2, 3, 2};
    for (std::size_t c = 0; c < chords.size(); ++c) {
        const double start = bar * static_cast<double>(c);
        for (std::size_t k = 0; k < 4; ++k)
            addNote(out, {chords[c][k], start, bar, k == 0 ? 0.9 : 0.5}, pad, true);
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            // An octave above the pad. Eight steps of 0.25 s fill the 2 s bar exactly.
            const double frequency = 2.0 * chords[c][static_cast<std::size_t>(pattern[i])];
            addNote(out, {frequency, start + 0.25 * static_cast<double>(i), 0.3, 0.35}, arp, true);
        }
    }
    normalize(out, 0.5f);
    return out;
}

// Each clip's length is known before its samples are made: a pending clip
// has it from the start.
struct Recipe {
    std::string_view name;
    double seconds;
    std::vector<float> (*make)(std::size_t samples);
};

// The menu's music first: it plays first.
constexpr std::array<Recipe, 6> kRecipes{{{"menu_music", 4 * kMenuBar, menuMusic},
                                          {"engine", 1.0, engineLoop},
                                          {"crash", 0.7, crash},
                                          {"warning_beep", 0.5, warningBeep},
                                          {"game_over", jingleSeconds(kGameOver), gameOver},
                                          {"level_passed", jingleSeconds(kLevelPassed), levelPassed}}};

// Derived from the recipes at compile time, so a new recipe shows up here by itself.
constexpr std::array<std::string_view, kRecipes.size()> kNames = [] {
    std::array<std::string_view, kRecipes.size()> names{};
    for (std::size_t i = 0; i < kRecipes.size(); ++i) names[i] = kRecipes[i].name;
    return names;
}();

const Recipe* recipeFor(std::string_view name) {
    for (const Recipe& r : kRecipes)
        if (r.name == name) return &r;
    return nullptr;
}

}  // namespace

AudioClip::Sample AudioClip::encode(float x) {
    // Full scale is lopsided: -1 gives -32768, but +1 gives 32768, one too many, which the second
    // clamp lowers to 32767.
    const long s = std::lround(std::clamp(x, -1.0f, 1.0f) * 32768.0f);
    return static_cast<Sample>(std::clamp(s, -32768L, 32767L));
}

std::vector<AudioClip::Sample> AudioClip::encodeAll(const std::vector<float>& samples, std::size_t count) {
    // The result has exactly `count` samples whatever the generator returned: a short buffer is
    // padded with silence, a long one cut.
    std::vector<Sample> out(count, 0);
    const std::size_t n = std::min(count, samples.size());
    for (std::size_t i = 0; i < n; ++i) out[i] = encode(samples[i]);
    return out;
}

void AudioClip::fill(const std::vector<float>& samples) {
    if (ready()) return;
    samples_ = encodeAll(samples, count_);
    // Stored last, with release order: a thread that reads the flag with acquire order and finds
    // it set also sees the finished samples.
    ready_.store(true, std::memory_order_release);
}

std::span<const std::string_view> clipNames() { return kNames; }

std::shared_ptr<const AudioClip> generateClip(std::string_view name) {
    const Recipe* recipe = recipeFor(name);
    if (!recipe) return nullptr;
    return std::make_shared<const AudioClip>(std::string(name), recipe->make(samplesFor(recipe->seconds)));
}

// The thread must be joined before its member is destroyed; destroying a joinable std::thread ends
// the program.
ClipLibrary::~ClipLibrary() { waitForWorker(); }

// Repeated calls share one clip, which may still be pending. An unknown name gives null and is not
// remembered.
std::shared_ptr<const AudioClip> ClipLibrary::get(std::string_view name) {
    if (auto it = clips_.find(name); it != clips_.end()) return it->second;
    std::shared_ptr<const AudioClip> clip;
    if (!unheard_) {
        clip = generateClip(name);
    } else if (const Recipe* recipe = recipeFor(name)) {
        // With `unheard_` set, the clip gets its name and true length but no samples, so timing
        // works without the cost of synthesis.
        clip = std::make_shared<const AudioClip>(std::string(name), samplesFor(recipe->seconds));
    }
    if (clip) clips_.emplace(std::string(name), clip);
    return clip;
}

void ClipLibrary::generateAll() {
    for (std::string_view name : kNames) (void)get(name);
}

void ClipLibrary::generateAllInBackground() {
    // A finished thread stays joinable until joined, so a second call does nothing even after the
    // work is done.
    if (worker_.joinable() || unheard_) return;
    std::vector<std::pair<const Recipe*, std::shared_ptr<AudioClip>>> work;
    for (const Recipe& r : kRecipes) {
        // Clips already handed out stay as they are, so their holders and later callers share the
        // same object.
        if (clips_.contains(r.name)) continue;
        auto clip = std::make_shared<AudioClip>(std::string(r.name), samplesFor(r.seconds));
        // Entered before the thread starts, so get() returns the very object the worker will fill
        // rather than making a second one.
        clips_.emplace(std::string(r.name), clip);
        work.emplace_back(&r, std::move(clip));
    }
    if (work.empty()) return;
    // The lambda owns the work list and captures no `this`; its recipe pointers refer to the
    // static table.
    worker_ = std::thread([work = std::move(work)] {
        for (const auto& [recipe, clip] : work) clip->fill(recipe->make(clip->sampleCount()));
    });
}

void ClipLibrary::waitForWorker() {
    if (worker_.joinable()) worker_.join();
}

}  // namespace ot
