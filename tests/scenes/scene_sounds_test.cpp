// The game's scenes carry their sounds: music in the menu, the player's
// engine but no traffic engine in a race, and the race's signal sounds.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/clips.h"
#include "platform/vehicle/car_controller.h"
#include "race/level_manager.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

class SceneSounds : public test::GameFixture {
protected:
    // Asks the mixer which voices sound for this scene at the current time scale and keeps only
    // their clip names. Tests compare the whole list, so an extra voice fails as surely as a
    // missing one.
    std::vector<std::string> heard() {
        std::vector<VoiceSnapshot> voices;
        engine().audio().collectVoices(&scene(), engine().time().timeScale(), voices);
        std::vector<std::string> out;
        for (const auto& v : voices) out.push_back(v.clip->name());
        return out;
    }
    AudioSource& source(const std::string& object) { return component<AudioSource>(object); }
};

TEST_F(SceneSounds, TheMenuPlaysItsMusicLoopFromTheStart) {
    load("characterSelect");
    frames(1);
    AudioSource& music = source("Music");
    EXPECT_TRUE(music.isPlaying());
    EXPECT_TRUE(music.loop);
    EXPECT_EQ(music.clip->name(), "menu_music");
    EXPECT_EQ(heard(), std::vector<std::string>{"menu_music"});
}

TEST_F(SceneSounds, ARaceHearsThePlayersEngineAloneAndHoldsItsSignalSounds) {
    load("GameLevel");
    // Gives the race time to start; the assertion below ends the test if it has not, since the
    // later checks describe a running race.
    frames(300);
    ASSERT_TRUE(component<LevelManager>("Scripts").isStarted);
    int traffic = 0;
    for (const auto& root : scene().roots()) {
        auto* car = root->getComponent<CarController>();
        if (!car || !root->activeSelf() || root->tag != "Car") continue;
        ++traffic;
        EXPECT_EQ(car->soundMode, SoundMode::Off);
    }
    // Without this the loop above could pass by meeting no traffic car at all.
    EXPECT_GT(traffic, 0);
    EXPECT_EQ(heard(), std::vector<std::string>{"engine"});

    struct Signal {
        const char* object;
        const char* clip;
        // Also chooses how the sound is started below: an object already active needs play(), an
        // inactive one only has to be activated.
        bool activeAtStart;
    };
    for (const Signal s :
         {Signal{"CriticalTimeTresholdSound", "warning_beep", true},
          Signal{"GameOverSound", "game_over", false}, Signal{"LevelPassedSound", "level_passed", false}}) {
        SCOPED_TRACE(s.object);
        AudioSource& sound = source(s.object);
        EXPECT_EQ(sound.clip->name(), s.clip);
        EXPECT_EQ(active(s.object), s.activeAtStart);
        EXPECT_FALSE(sound.isPlaying());
        if (s.activeAtStart) {
            sound.play();
        } else {
            // No play() here: activation alone has to start the clip.
            sound.gameObject().setActive(true);  // as the popup shows
        }
        EXPECT_TRUE(sound.isPlaying());
    }
}

}  // namespace
}  // namespace ot
