// The procedural clips: each is sound, of a sensible length, the same every
// run, and the loops are seamless.

#include "platform/audio/clips.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace ot {
namespace {

struct Expected {
    const char* name;
    double minSeconds;
    double maxSeconds;
    // Picks which edge test applies: one-shots must begin and end near zero, while loops are
    // checked across their seam.
    bool loop;
};

// One row per clip in the library. The size check in the first test makes a clip added without a
// row here fail.
constexpr Expected kClips[] = {
    {"engine", 0.2, 2.0, true},     {"crash", 0.2, 1.5, false},        {"warning_beep", 0.1, 1.0, false},
    {"game_over", 0.8, 3.0, false}, {"level_passed", 0.6, 3.0, false}, {"menu_music", 4.0, 20.0, true},
};

// A clip's samples in -1..1.
std::vector<float> decoded(const AudioClip& clip) {
    std::vector<float> out;
    for (const AudioClip::Sample x : clip.samples()) out.push_back(AudioClip::decode(x));
    return out;
}

// Needs a non-empty span, as an empty one divides zero by zero. Sums in double so that long clips
// lose little to rounding.
double rms(std::span<const float> s) {
    double sum = 0.0;
    for (float x : s) sum += double(x) * x;
    return std::sqrt(sum / static_cast<double>(s.size()));
}

// Looks only at neighbours inside the span, not at the step from the last sample back to the
// first, so it can serve as the yardstick for that seam. Fewer than two samples give 0.
double largestStep(std::span<const float> s) {
    double most = 0.0;
    for (std::size_t i = 1; i < s.size(); ++i) most = std::max(most, std::abs(double(s[i]) - s[i - 1]));
    return most;
}

TEST(Clips, EveryClipIsSoundOfASensibleLengthWithinRange) {
    ASSERT_EQ(clipNames().size(), std::size(kClips));
    for (const Expected& e : kClips) {
        SCOPED_TRACE(e.name);
        const auto clip = generateClip(e.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(clip->name(), e.name);
        EXPECT_GE(clip->lengthSeconds(), e.minSeconds);
        EXPECT_LE(clip->lengthSeconds(), e.maxSeconds);
        const std::vector<float> s = decoded(*clip);
        EXPECT_GT(rms(s), 0.02);
        for (float x : s) ASSERT_TRUE(std::isfinite(x) && std::abs(x) <= 1.0f);
        if (!e.loop) {  // a one-shot starts and ends at rest: no click either side
            EXPECT_LT(std::abs(s.front()), 0.01f);
            EXPECT_LT(std::abs(s.back()), 0.01f);
        }
    }
}

TEST(Clips, LoopsRunFromTheirLastSampleIntoTheirFirstAsSmoothlyAsWithin) {
    for (const Expected& e : kClips) {
        if (!e.loop) continue;
        SCOPED_TRACE(e.name);
        const auto clip = generateClip(e.name);
        const std::vector<float> s = decoded(*clip);
        const double wrap = std::abs(double(s.front()) - s.back());
        EXPECT_LE(wrap, largestStep(s));
        // Nor does the slope turn at the seam: the step across it is like
        // the steps beside it.
        const double before = double(s.back()) - s[s.size() - 2];
        const double across = double(s.front()) - s.back();
        const double after = double(s[1]) - s.front();
        EXPECT_NEAR(across, 0.5 * (before + after), 0.1 * largestStep(s) + 1e-4);
    }
}

TEST(Clips, GenerationIsTheSameEveryTimeAndTheLibraryMakesEachOnce) {
    for (const Expected& e : kClips) {
        const auto a = generateClip(e.name);
        const auto b = generateClip(e.name);
        // Passing both ends of both ranges makes a difference in length fail as well.
        EXPECT_TRUE(
            std::equal(a->samples().begin(), a->samples().end(), b->samples().begin(), b->samples().end()))
            << e.name;
    }
    // Names must match in full: beginning with a known one is not enough.
    EXPECT_EQ(generateClip("engine_loud"), nullptr);
    ClipLibrary library;
    const auto first = library.get("crash");
    EXPECT_EQ(library.get("crash"), first);
    EXPECT_EQ(library.get("nothing"), nullptr);
    library.generateAll();
    // Generating everything keeps a clip that was already made, so what callers got earlier is
    // still what the library hands out.
    EXPECT_EQ(library.get("crash"), first);
}

// A headless run plays no sound: its library hands out every clip with
// the length a made one has, and never makes the samples.
TEST(Clips, AnUnheardLibraryHandsOutClipsOfTheirLengthsWithoutSamples) {
    ClipLibrary library;
    library.leaveUnheard();
    library.generateAllInBackground();
    library.generateAll();
    library.waitForWorker();
    for (const Expected& e : kClips) {
        SCOPED_TRACE(e.name);
        const auto clip = library.get(e.name);
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(library.get(e.name), clip);
        EXPECT_EQ(clip->sampleCount(), generateClip(e.name)->sampleCount());
        EXPECT_FALSE(clip->ready());
        EXPECT_TRUE(clip->samples().empty());
    }
    EXPECT_EQ(library.get("nothing"), nullptr);
}

// What the window does at start: the clips are made on a worker while the
// game goes on. Each is handed out at once with its length, and becomes
// the same samples as one made on the spot.
TEST(Clips, TheLibraryCanMakeThemOnAWorker) {
    ClipLibrary library;
    const auto made = library.get("crash");  // asked for before: not made again
    library.generateAllInBackground();
    library.generateAllInBackground();
    std::vector<std::shared_ptr<const AudioClip>> handedOut;
    for (const Expected& e : kClips) {
        SCOPED_TRACE(e.name);
        handedOut.push_back(library.get(e.name));
        ASSERT_NE(handedOut.back(), nullptr);
        EXPECT_EQ(handedOut.back()->sampleCount(), generateClip(e.name)->sampleCount());
    }
    EXPECT_EQ(library.get("crash"), made);
    library.waitForWorker();
    for (std::size_t i = 0; i < std::size(kClips); ++i) {
        SCOPED_TRACE(kClips[i].name);
        const auto& clip = handedOut[i];
        ASSERT_TRUE(clip->ready());
        EXPECT_EQ(library.get(kClips[i].name), clip);
        const auto fresh = generateClip(kClips[i].name);
        EXPECT_TRUE(std::equal(clip->samples().begin(), clip->samples().end(), fresh->samples().begin(),
                               fresh->samples().end()));
    }
}

}  // namespace
}  // namespace ot
