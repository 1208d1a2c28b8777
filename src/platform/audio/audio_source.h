#pragma once
// A sound source on a scene object: plays one clip, once or looping.
//
// Playback runs on game time, the same with or without a sound device: the
// playhead advances by the frame's scaled delta time times `pitch` in every
// frame after the one play() was called in, so time scale 0 holds it. A
// source without loop stops playing once its clip's length / pitch of game
// time has passed; a looping one wraps round.
//
// A source whose component is disabled, destroyed, or whose object is not
// active in the hierarchy is silent: isPlaying() is false and play() does
// nothing. Switching such a source off stops it; switching it back on
// plays it from the start if `playOnAwake` is set, as does its first wake.
//
// The sound backend reads every playing source of the active scene each
// frame (AudioMixer::collectVoices); headless runs hear nothing.

#include <memory>
#include <string_view>

#include "platform/audio/audio_mixer.h"
#include "platform/engine/component.h"

namespace ot {

class AudioClip;

// What a copy of a source takes (clone()).
struct AudioSourceSettings {
    std::shared_ptr<const AudioClip> clip;  // nothing plays without one
    float volume = 1.0f;                    // 0..1; values outside are clamped
    float pitch = 1.0f;                     // playback-rate factor, > 0; below kMinPitch counts as kMinPitch
    bool loop = false;
    bool playOnAwake = false;
    AudioChannel channel = AudioChannel::Effects;  // whose volume it follows
};

class AudioSource : public Component, public AudioSourceSettings {
public:
    AudioSource() = default;
    ~AudioSource() override;

    static constexpr float kMinPitch = 0.01f;

    // Starts the clip from its beginning (again, if it was playing).
    void play();
    void stop();
    [[nodiscard]] bool isPlaying() const;
    // The playhead, seconds into the clip (0 when stopped).
    [[nodiscard]] double time() const { return position_; }
    // How often play() has been called: tells the backend a restart from a
    // voice that simply went on.
    [[nodiscard]] unsigned playCount() const { return playCount_; }
    [[nodiscard]] float effectiveVolume() const;
    [[nodiscard]] float effectivePitch() const;

    void onAwake() override;
    void onUpdate() override;
    void onDestroy() override;
    [[nodiscard]] std::unique_ptr<Component> clone() const override;

private:
    void leaveMixer();

    AudioMixer* mixer_ = nullptr;  // set while registered
    bool playing_ = false;
    double position_ = 0.0;
    long long playFrame_ = -1;        // frame of the last play()
    long long lastActiveFrame_ = -1;  // last frame this source was updated or played in
    unsigned playCount_ = 0;
};

// Adds an AudioSource playing the engine's clip `clipName` (see clips.h)
// to `object`. An unknown name leaves the source without a clip and logs a
// warning.
AudioSource& addAudioSource(GameObject& object, std::string_view clipName);

}  // namespace ot
