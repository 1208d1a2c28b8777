// A car's sounds on flat ground: the engine's pitch follows the speed, cars
// with sound off or their sounds switched off are silent, and a hard hit
// thuds.

#include "platform/vehicle/engine_sound.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/audio/clips.h"
#include "platform/physics/physics_test_support.h"
#include "platform/vehicle/car_controller.h"

namespace ot::test {
namespace {

// Builds small scenes of cars on flat ground, steps the physics and checks which sound sources
// play and how pitch and volume change. The fixture makes a car with its sounds, finds the engine
// and crash sources again by clip name, and lets heard() ask the mixer what the whole scene would
// sound like. Tests load a scene first, look objects up by name in it, step, and then read the
// sources.
class CarSounds : public PhysicsTest {
protected:
    static CarController& addCar(Scene& s, const std::string& name, Vector3 position) {
        GameObject& object = s.createObject(name);
        // Callers give a point on the ground; the object's origin goes 0.9 above it.
        object.transform().setPosition(position + Vector3{0, 0.9f, 0});
        auto& car = object.addComponent<CarController>();
        car.externalController = true;
        addCarSounds(object);
        return car;
    }
    CarController& car(const std::string& name) { return *object(name).getComponent<CarController>(); }
    AudioSource& engineOf(const std::string& name) {
        // Dereferenced unchecked, so the car must have been given its sounds and the clip must be
        // there.
        return *findSourceWithClip(*car(name).audioSources(), "engine");
    }
    AudioSource& crashOf(const std::string& name) {
        return *findSourceWithClip(*car(name).audioSources(), "crash");
    }
    // The clips of every voice the backend would mix now.
    std::vector<std::string> heard() {
        std::vector<VoiceSnapshot> voices;
        // Voices come from the whole scene, one entry each, so comparing with a one-element list
        // also proves that no other car is audible.
        engine_.audio().collectVoices(&scene(), engine_.time().timeScale(), voices);
        std::vector<std::string> out;
        for (const auto& v : voices) out.push_back(v.clip->name());
        return out;
    }
};

TEST_F(CarSounds, TheEngineLoopsWithPitchAndVolumeRisingWithSpeed) {
    load([](Scene& s) {
        addGround(s, 1200.0f, 20.0f);
        addCar(s, "Car", {0, 0, -550});
    });
    steps(25);
    CarController& c = car("Car");
    AudioSource& sound = engineOf("Car");
    ASSERT_TRUE(sound.isPlaying());
    EXPECT_TRUE(sound.loop);
    const float idle = sound.pitch;
    EXPECT_NEAR(idle, object("All Audio Sources").getComponent<EngineSound>()->idlePitch, 0.01f);
    c.throttle = 1.0f;
    std::vector<float> pitches;
    std::vector<float> volumes;
    // One run with the throttle held passes the marks in turn, and each is sampled on the first
    // step at or above it. The 2000-step cap ends the wait if a speed is out of reach.
    for (const float kmh : {30.0f, 70.0f, 110.0f}) {
        for (int i = 0; i < 2000 && c.currentSpeed() < kmh; ++i) steps(1);
        pitches.push_back(sound.pitch);
        volumes.push_back(sound.volume);
    }
    EXPECT_GT(pitches[0], idle);
    EXPECT_GT(pitches[1], pitches[0]);
    EXPECT_GT(pitches[2], pitches[1]);
    EXPECT_GT(volumes[2], volumes[0]);
    EXPECT_EQ(heard(), std::vector<std::string>{"engine"});
}

TEST_F(CarSounds, ACarWithSoundOffOrItsSoundsSwitchedOffIsSilent) {
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        addCar(s, "Player", {0, 0, 0});
        addCar(s, "Traffic", {6, 0, 0}).soundMode = SoundMode::Off;
        // Each car differs from the player's in a single setting, made before the first step.
        addCar(s, "Stalled", {-6, 0, 0}).engineRunning = false;
    });
    steps(10);
    EXPECT_EQ(heard(), std::vector<std::string>{"engine"});
    EXPECT_TRUE(engineOf("Player").isPlaying());
    EXPECT_FALSE(engineOf("Traffic").isPlaying());
    EXPECT_FALSE(engineOf("Stalled").isPlaying());

    // Switches off the object that holds the sources, while the car itself stays active.
    car("Player").audioSources()->setActive(false);  // the race is over
    steps(10);
    EXPECT_TRUE(heard().empty());
    EXPECT_FALSE(engineOf("Player").isPlaying());
}

TEST_F(CarSounds, AHardHitThudsAndATouchOrASilentCarDoesNot) {
    struct Case {
        const char* what;
        float kmh;
        SoundMode mode;
        bool thud;
    };
    for (const Case c :
         {Case{"hard hit", 40.0f, SoundMode::On, true}, Case{"touch", 5.0f, SoundMode::On, false},
          Case{"sound off", 40.0f, SoundMode::Off, false}}) {
        SCOPED_TRACE(c.what);
        load([](Scene& s) {
            addGround(s, 600.0f, 10.0f);
            addCar(s, "Car", {0, 0, -100}).gameObject().addComponent<EventLog>();
            // The wall is 1 deep and centred on z = -80, so its near face is at -80.5, some 19 m
            // ahead of the car's centre.
            addBox(s, "Wall", {0, 2, -80}, {20, 4, 1}, 0.0f);
        });
        CarController& car = this->car("Car");
        car.soundMode = c.mode;
        const EventLog& hits = *object("Car").getComponent<EventLog>();
        AudioSource& crash = crashOf("Car");
        // Held at the speed until it meets the wall.
        bool thudded = false;
        for (int i = 0; i < 1500 && hits.collisionsWith("Wall") == 0; ++i) {
            car.throttle = car.currentSpeed() < c.kmh ? 1.0f : 0.0f;
            steps(1);
            // Latched after every step, because a short thud could be over by the time the loop
            // ends.
            thudded = thudded || crash.isPlaying();
        }
        ASSERT_GT(hits.collisionsWith("Wall"), 0);
        // Confirms the intended impact speed: 40 km/h is 11.1 m/s, so 9.6 to 12.6 passes.
        EXPECT_NEAR(hits.collisions[0].relativeVelocity.magnitude(), c.kmh / 3.6f, 1.5f);
        thudded = thudded || crash.isPlaying();
        EXPECT_EQ(thudded, c.thud);
    }
}

TEST_F(CarSounds, ASpawnedCopyOfATemplateHasItsOwnWorkingSounds) {
    load([](Scene& s) {
        addGround(s, 600.0f, 10.0f);
        GameObject& templates = s.createObject("Templates");
        // The racer is inactive through its parent, not through its own flag.
        templates.setActive(false);
        GameObject& racer = templates.createChild("Racer");
        racer.addComponent<CarController>().externalController = true;
        addCarSounds(racer);
    });
    const CarController& original = *object("Racer").getComponent<CarController>();
    // The flags are, in order, player's car, may be controlled, engine running.
    CarController& copy = spawnCar(original, {0, 1, 0}, Quaternion::identity(), false, true, true);
    steps(5);
    GameObject& sounds = *copy.audioSources();
    AudioSource* engineSound = findSourceWithClip(sounds, "engine");
    ASSERT_NE(engineSound, nullptr);
    EXPECT_TRUE(engineSound->isPlaying());
    // Fails if the copied component still points at the template's source.
    EXPECT_EQ(sounds.getComponent<EngineSound>()->source(), engineSound);
    EXPECT_NE(findSourceWithClip(sounds, "crash"), nullptr);
    EXPECT_NE(copy.gameObject().getComponent<CrashSound>(), nullptr);
    EXPECT_FALSE(findSourceWithClip(*original.audioSources(), "engine")->isPlaying());
    EXPECT_EQ(heard(), std::vector<std::string>{"engine"});
}

}  // namespace
}  // namespace ot::test
