#pragma once
// The audio mixer's global state: the master listening volume. The sound
// backend reads it; headless runs have a silent backend.

namespace ot {

class AudioMixer {
public:
    // 0 (silent) to 1 (full); values outside are clamped.
    [[nodiscard]] float masterVolume() const { return masterVolume_; }
    void setMasterVolume(float v) { masterVolume_ = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

private:
    float masterVolume_ = 1.0f;
};

}  // namespace ot
