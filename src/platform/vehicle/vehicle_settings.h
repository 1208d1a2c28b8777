#pragma once
// The vehicle package's settings shared by every car of a scene.

#include "platform/engine/scene.h"

namespace ot {

enum class ControlScheme { Keyboard, Mobile };

class VehicleSettings : public SceneService {
public:
    bool noParticleEffects = false;
    ControlScheme controlScheme = ControlScheme::Keyboard;

    // The scene's settings, made on first use.
    static VehicleSettings& of(Scene& scene);
};

}  // namespace ot
