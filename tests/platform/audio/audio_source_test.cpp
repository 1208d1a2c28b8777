// AudioSource on game time: how long a play lasts, loops, time scale 0,
// restarts, and silence on objects that are off.

#include "platform/audio/audio_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/clips.h"
#include "platform/engine/engine_test_support.h"

namespace ot::test {
namespace {

// Half a second of a constant level.
std::shared_ptr<const AudioClip> halfSecondClip() {
    // Half of kSampleRate samples last 0.5 s at any rate; the durations expected below build on
    // that.
    return std::make_shared<const AudioClip>("test", std::vector<float>(AudioClip::kSampleRate / 2, 0.5f));
}

// Runs sources inside a real engine, one 1/60 s frame at a time. Tests load a scene, change a
// source and then read either its own state or the voices collected from the active scene.
class AudioSources : public EngineTest {
protected:
    AudioSource& addSource(Scene& s, const std::string& name) {
        auto& source = s.createObject(name).addComponent<AudioSource>();
        source.clip = clip_;
        return source;
    }
    Scene& oneSource() {
        return loadNow("Sound", [this](Scene& s) { addSource(s, "Speaker"); });
    }
    AudioSource& source() {
        // Neither lookup is checked for null, so oneSource() has to come first.
        return *engine_.scenes().activeScene()->find("Speaker")->getComponent<AudioSource>();
    }
    // Game seconds from now until the source stops, in frames of 1/60 s.
    double secondsUntilStopped(AudioSource& s, int maxFrames = 2000) {
        // The stop is noticed only between frames, so the result can run up to a frame long. A
        // source that never stops ends the loop after maxFrames, about 33 s at time scale 1.
        const double start = engine_.time().time();
        for (int i = 0; i < maxFrames && s.isPlaying(); ++i) engine_.frame(kFrame);
        return engine_.time().time() - start;
    }
    std::vector<VoiceSnapshot> voices() {
        std::vector<VoiceSnapshot> out;
        // Collected afresh on each call, so a play() or stop() shows without a frame in between.
        engine_.audio().collectVoices(engine_.scenes().activeScene(), engine_.time().timeScale(), out);
        return out;
    }

    // Shared by the sources made here, which lets a test compare a snapshot's clip by pointer.
    std::shared_ptr<const AudioClip> clip_ = halfSecondClip();
};

TEST_F(AudioSources, APlayLastsTheClipLengthOverPitchInGameTime) {
    oneSource();
    for (const float pitch : {1.0f, 2.0f, 0.5f}) {
        SCOPED_TRACE(pitch);
        AudioSource& s = source();
        s.pitch = pitch;
        s.play();
        EXPECT_TRUE(s.isPlaying());
        EXPECT_EQ(s.time(), 0.0);
        // 0.5, 0.25 and 1 second for the three pitches. The same source is used again, so each
        // play() must also reset the playhead.
        const double expected = 0.5 / pitch;
        const double took = secondsUntilStopped(s);
        EXPECT_GE(took, expected - 1e-6);
        EXPECT_LE(took, expected + kFrame + 1e-6);
    }
}

TEST_F(AudioSources, ALoopWrapsRoundAndPlaysOn) {
    oneSource();
    AudioSource& s = source();
    s.loop = true;
    s.play();
    // Two whole passes of 0.5 s leave the playhead at 0.3 s.
    engine_.runFrames(78);  // 1.3 s
    EXPECT_TRUE(s.isPlaying());
    EXPECT_NEAR(s.time(), 0.3, 1e-6);
}

TEST_F(AudioSources, TimeScaleZeroHoldsThePlayheadAndScaleOneGoesOn) {
    oneSource();
    AudioSource& s = source();
    s.play();
    engine_.runFrames(12);  // 0.2 s
    const double held = s.time();
    EXPECT_NEAR(held, 0.2, 1e-6);
    engine_.time().setTimeScale(0.0f);
    // Ten seconds' worth of frames, twenty times the clip's length. The comparison below is exact
    // because a held playhead must not gain even a rounding error.
    engine_.runFrames(600);
    EXPECT_TRUE(s.isPlaying());
    EXPECT_EQ(s.time(), held);
    // A paused source still gives a voice instead of dropping out of the list.
    ASSERT_EQ(voices().size(), 1u);
    EXPECT_EQ(voices()[0].volume, 0.0f);  // paused means silent, not a held sample
    EXPECT_EQ(voices()[0].rate, 0.0f);
    engine_.time().setTimeScale(1.0f);
    EXPECT_NEAR(secondsUntilStopped(s), 0.3, kFrame + 1e-6);
}

TEST_F(AudioSources, PlayRestartsFromTheStartAndStopEnds) {
    oneSource();
    AudioSource& s = source();
    s.play();
    // Half the clip has played by now. Had the second play() gone on from here, only 0.25 s would
    // remain instead of the full 0.5 s.
    engine_.runFrames(15);
    s.play();
    EXPECT_EQ(s.time(), 0.0);
    EXPECT_EQ(s.playCount(), 2u);
    EXPECT_NEAR(secondsUntilStopped(s), 0.5, kFrame + 1e-6);
    s.play();
    // No frame runs before the checks, so stop() has to take effect at once.
    s.stop();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(voices().empty());
}

TEST_F(AudioSources, WithoutAClipNothingPlays) {
    oneSource();
    AudioSource& s = source();
    s.clip = nullptr;
    s.play();
    EXPECT_FALSE(s.isPlaying());
    EXPECT_TRUE(voices().empty());
}

TEST_F(AudioSources, ASourceThatIsOffIsSilentAndCannotPlay) {
    struct Case {
        const char* how;
        void (*silence)(Scene&, AudioSource&);
    };
    // Each way is tried on a source that is already heard, and afterwards play() must be refused
    // as well.
    const Case cases[] = {
        {"object off", [](Scene&, AudioSource& a) { a.gameObject().setActive(false); }},
        {"parent off", [](Scene&, AudioSource& a) { a.gameObject().parent()->setActive(false); }},
        {"disabled", [](Scene&, AudioSource& a) { a.setEnabled(false); }},
        {"destroyed", [](Scene& s, AudioSource& a) { s.destroy(a.gameObject()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        Scene& scene = loadNow(std::string("Sound ") + c.how, [this](Scene& s) {
            // The source sits on a child object so that the parent can be switched off separately.
            // Looping rules out the clip's end as the cause of the silence.
            auto& source = s.createObject("Car").createChild("All Audio Sources").addComponent<AudioSource>();
            source.clip = clip_;
            source.loop = true;
        });
        AudioSource& s = *scene.findByPath("Car/All Audio Sources")->getComponent<AudioSource>();
        s.play();
        engine_.frame(kFrame);
        ASSERT_EQ(voices().size(), 1u);
        c.silence(scene, s);
        engine_.frame(kFrame);
        EXPECT_TRUE(voices().empty());
        // The object is gone, so s must not be touched again.
        if (std::string(c.how) == "destroyed") continue;
        EXPECT_FALSE(s.isPlaying());
        s.play();
        EXPECT_FALSE(s.isPlaying());
    }
}

TEST_F(AudioSources, SwitchingBackOnLeavesItStoppedUnlessItPlaysOnAwake) {
    for (const bool onAwake : {false, true}) {
        SCOPED_TRACE(onAwake);
        Scene& scene = loadNow(onAwake ? "Awake" : "Plain", [this, onAwake](Scene& s) {
            AudioSource& source = addSource(s, "Jingle");
            source.playOnAwake = onAwake;
            // Switched off while the scene is being built, so that the first wake happens later,
            // under the test's control.
            source.gameObject().setActive(false);
        });
        GameObject& jingle = *scene.findIncludingInactive("Jingle");
        AudioSource& s = *jingle.getComponent<AudioSource>();
        // Frames passing must not start a source that is off, even with playOnAwake set.
        engine_.runFrames(5);
        EXPECT_FALSE(s.isPlaying());
        jingle.setActive(true);  // the first wake
        EXPECT_EQ(s.isPlaying(), onAwake);
        // Puts both passes in the same state, playing from 0, before the object is switched off.
        s.play();
        engine_.runFrames(6);
        const double before = s.time();
        EXPECT_GT(before, 0.0);
        jingle.setActive(false);
        engine_.runFrames(5);
        jingle.setActive(true);
        engine_.frame(kFrame);
        // Switching on never resumes the old play: the plain source stays stopped, the other
        // begins anew. Its playhead is then about one frame in, against 0.1 s before.
        EXPECT_EQ(s.isPlaying(), onAwake);
        if (onAwake) {
            EXPECT_LT(s.time(), before);  // from the start again
        }
    }
}

TEST_F(AudioSources, TheBackendHearsTheActiveScenesPlayingSourcesWithMasterVolumeAndTimeScale) {
    Scene& scene = loadNow("Mix", [this](Scene& s) {
        AudioSource& a = addSource(s, "A");
        a.volume = 0.5f;
        a.pitch = 1.5f;
        a.loop = true;
        a.playOnAwake = true;
        // Has no playOnAwake, so it gives no voice until the test plays it below.
        addSource(s, "Quiet");
    });
    engine_.audio().setMasterVolume(0.5f);
    engine_.time().setTimeScale(0.5f);
    engine_.frame(kFrame);
    std::vector<VoiceSnapshot> v = voices();
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0].clip, clip_);
    // Source volume times master volume, 0.5 * 0.5. The rate is pitch times time scale, 1.5 * 0.5,
    // and after one frame the position is 0.0125 s.
    EXPECT_FLOAT_EQ(v[0].volume, 0.25f);
    EXPECT_FLOAT_EQ(v[0].rate, 0.75f);
    EXPECT_TRUE(v[0].loop);
    EXPECT_NEAR(v[0].position, 1.5 * 0.5 * kFrame, 1e-6);
    std::vector<VoiceSnapshot> other;
    // With no scene there is nothing to collect, though A is still playing.
    engine_.audio().collectVoices(nullptr, 1.0f, other);
    EXPECT_TRUE(other.empty());
    scene.find("Quiet")->getComponent<AudioSource>()->play();
    EXPECT_EQ(voices().size(), 2u);
    // Both voices share one clip, so the id is what tells them apart.
    EXPECT_NE(voices()[0].id, voices()[1].id);
}

TEST_F(AudioSources, EachSourceIsHeardAtItsChannelsVolumeFromThePlayersSettingsInTheSameFrame) {
    loadNow("Channels", [this](Scene& s) {
        // Effects comes first, and the checks at the end rely on voices arriving in that order.
        for (const auto channel : {AudioChannel::Effects, AudioChannel::Music}) {
            AudioSource& a = addSource(s, channel == AudioChannel::Music ? "Music" : "Effect");
            a.channel = channel;
            a.volume = 0.5f;
            a.loop = true;
            a.playOnAwake = true;
        }
    });
    engine_.frame(kFrame);
    // A copy is changed and set as a whole, which leaves the other settings as they were.
    PlayerSettings settings = engine_.settings().get();
    settings.musicVolume = 40;
    settings.effectsVolume = 80;
    engine_.settings().set(settings);
    // One frame must be enough for the new volumes to be heard on sources already playing.
    // Settings are in percent: 80 turns 0.5 into 0.4, and 40 turns it into 0.2.
    engine_.frame(kFrame);
    const std::vector<VoiceSnapshot> v = voices();
    ASSERT_EQ(v.size(), 2u);
    EXPECT_FLOAT_EQ(v[0].volume, 0.5f * 0.8f) << "effects";
    EXPECT_FLOAT_EQ(v[1].volume, 0.5f * 0.4f) << "music";
}

}  // namespace
}  // namespace ot::test
