#pragma once
// The light and air a scene is drawn in: a sky gradient from the horizon
// to the zenith, one directional light (the sun), ambient light from the
// sky and from the ground, and distance fog that fades into the horizon
// colour. Scene content: the scene builder puts one on a root object (each
// race map carries its location's), and the scene renderer draws with the
// Environment of the first active root object that has one. Without one
// (the menu) it draws in the neutral sky of the defaults below.

#include <memory>

#include "platform/engine/color.h"
#include "platform/engine/component.h"

namespace ot {

struct EnvironmentSettings {
    Color zenith = {0.30f, 0.40f, 0.56f, 1};
    Color horizon = {0.74f, 0.78f, 0.84f, 1};  // the fog's colour too
    // Where the sun stands: degrees above the horizon, and degrees from the
    // world's forward axis (+Z) towards its right (+X).
    float sunElevation = 45.0f;
    float sunAzimuth = 30.0f;
    Color sun = {0.80f, 0.80f, 0.78f, 1};
    Color skyAmbient = {0.42f, 0.45f, 0.50f, 1};
    Color groundAmbient = {0.28f, 0.27f, 0.26f, 1};
    // Metres from the camera where the fog begins and where it is whole;
    // nothing is drawn much further than the end, nor beyond 700 m.
    float fogStart = 150.0f;
    float fogEnd = 700.0f;
};

class Environment : public Component, public EnvironmentSettings {
public:
    Environment() = default;
    explicit Environment(const EnvironmentSettings& settings) : EnvironmentSettings(settings) {}

    [[nodiscard]] bool isPassive() const override { return true; }

    [[nodiscard]] std::unique_ptr<Component> clone() const override {
        return cloneSettings<Environment, EnvironmentSettings>(*this);
    }
};

}  // namespace ot
