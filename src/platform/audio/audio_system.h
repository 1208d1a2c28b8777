#pragma once
// The sound backend of windowed runs: an SDL2 audio device fed by an audio
// thread that mixes the active scene's playing sources.
//
// Wiring: construct one after the Engine, add it with
// `engine.addSystem(audio)`, and let it die before the engine (its
// destructor removes it from the engine and closes the device). Headless
// runs create none.
//
// The constructor starts generating every clip of the engine's library on
// a worker thread (ClipLibrary::generateAllInBackground: a clip not made
// yet plays silent until it is) and opens the default output device (44100
// Hz float, stereo or what the device takes). When SDL's audio cannot start or no device opens (no sound card,
// no driver), it logs one warning and stays silent; the game runs on
// unchanged. SDL_AUDIODRIVER=dummy opens a device that plays nowhere.
//
// Each frame, render() (main thread) hands a snapshot of the playing
// voices (clip, playhead, volume x master volume, pitch x time scale) to
// the audio thread. The audio thread keeps its own playhead for every
// voice, started from the snapshot's, and restarts it only when the source
// restarts; voices that appear fade in and voices that go fade out over a
// few milliseconds.

#include <cstdint>
#include <memory>
#include <span>

#include "platform/engine/engine_system.h"

namespace ot {

class Engine;

class AudioSystem : public EngineSystem {
public:
    explicit AudioSystem(Engine& engine);
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;
    ~AudioSystem() override;

    // True when a device is open and playing.
    [[nodiscard]] bool isOpen() const;
    // Frames per second of the open device; 0 when silent.
    [[nodiscard]] int outputRate() const;
    // Output frames mixed so far (by the device thread or mix()).
    [[nodiscard]] long long mixedFrames() const;

    // Gathers this frame's voices for the audio thread. Does nothing while
    // no device is open.
    void render() override;

    // Mixes the next `out.size()` mono frames of the current voices at the
    // output rate (44100 Hz when no device is open). The device's thread
    // calls it; tests may call it directly. Thread-safe.
    void mix(std::span<float> out);

    struct Impl;

private:
    static void deviceCallback(void* user, std::uint8_t* stream, int length);

    Engine& engine_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot
