// The SDL sound backend on the dummy driver (a device that plays nowhere),
// and on a driver that does not exist: silence and a warning, never a crash.

#include "platform/audio/audio_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio_source.h"
#include "platform/engine/engine_test_support.h"

namespace ot::test {
namespace {

// SDL picks its driver from the process environment, so the fixture changes SDL_AUDIODRIVER and
// its destructor puts the old state back for later tests. When saved_ is still empty the variable
// did not exist before, so it is removed instead of being set to an empty string.
class SoundBackend : public EngineTest {
protected:
    ~SoundBackend() override {
        if (saved_) {
            setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
        } else {
            unsetenv("SDL_AUDIODRIVER");
        }
    }
    // Call this before an AudioSystem is constructed, because the driver name is read when SDL
    // opens its audio.
    void useDriver(const char* name) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) saved_ = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    // The source loops, so it cannot run out between mixes: any silence the tests measure comes
    // from the volume or from stop().
    AudioSource& loadEngineSound() {
        Scene& s = loadNow("Garage", [](Scene& scene) {
            AudioSource& source = addAudioSource(scene.createObject("Engine"), "engine");
            source.loop = true;
            source.playOnAwake = true;
        });
        return *s.find("Engine")->getComponent<AudioSource>();
    }
    // Counts every warning in the engine's log, not just those about audio, so an unrelated one
    // fails the tests too.
    int warnings() {
        int n = 0;
        for (const auto& e : engine_.log().entries()) n += e.level == LogLevel::Warning ? 1 : 0;
        return n;
    }
    static float peak(const std::vector<float>& v) {
        float p = 0.0f;
        for (float x : v) p = std::max(p, std::abs(x));
        return p;
    }

    std::optional<std::string> saved_;
};

TEST_F(SoundBackend, TheDummyDeviceOpensAndMixesThePlayingSourcesUnderTheMasterVolume) {
    useDriver("dummy");
    AudioSource& source = loadEngineSound();
    {
        // The inner scope destroys the audio system while the engine lives on, so the frames run
        // after it would expose a system still registered.
        AudioSystem audio(engine_);
        engine_.addSystem(audio);
        ASSERT_TRUE(audio.isOpen());
        EXPECT_GT(audio.outputRate(), 0);
        EXPECT_EQ(warnings(), 0);
        engine_.runFrames(3);
        std::vector<float> out(2048);
        audio.mix(out);
        EXPECT_GT(peak(out), 0.1f);

        engine_.audio().setMasterVolume(0.0f);
        // One frame runs between each change to the volume or the source and the next mix, giving
        // the audio system a turn to pick the change up.
        engine_.frame(kFrame);
        audio.mix(out);  // the fade
        audio.mix(out);
        EXPECT_EQ(peak(out), 0.0f);

        engine_.audio().setMasterVolume(1.0f);
        engine_.frame(kFrame);
        audio.mix(out);
        EXPECT_GT(peak(out), 0.1f);
        source.stop();
        engine_.frame(kFrame);
        audio.mix(out);
        EXPECT_EQ(out.back(), 0.0f);  // faded, not cut: see the mixer's ramps
        audio.mix(out);
        EXPECT_EQ(peak(out), 0.0f);

        // The device's own thread mixes too.
        const long long ours = audio.mixedFrames();
        // The test no longer mixes here, so a rise above this count can only come from the device.
        // The wait gives up after 300 sleeps of 10 ms, about three seconds.
        for (int i = 0; i < 300 && audio.mixedFrames() == ours; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_GT(audio.mixedFrames(), ours);
    }
    engine_.runFrames(3);  // the system took itself out of the engine
}

TEST_F(SoundBackend, ADriverThatCannotOpenLeavesOneWarningAndSilence) {
    useDriver("no_such_driver");
    loadEngineSound();
    AudioSystem audio(engine_);
    engine_.addSystem(audio);
    EXPECT_FALSE(audio.isOpen());
    EXPECT_EQ(audio.outputRate(), 0);
    EXPECT_EQ(warnings(), 1);
    EXPECT_TRUE(warned("Audio: sound is off"));
    engine_.runFrames(30);
    // Starts at full level, so the silence below has to be written by mix(), not left over from a
    // zeroed buffer.
    std::vector<float> out(1024, 1.0f);
    audio.mix(out);
    EXPECT_EQ(peak(out), 0.0f);
    // Still one after 30 frames and a mix: the failure is reported once, not per frame.
    EXPECT_EQ(warnings(), 1);
}

}  // namespace
}  // namespace ot::test
