#pragma once
// Spins its object about the object's own up axis at a constant rate (the
// garage turntable, showcase props).

#include "platform/engine/component.h"

namespace ot {

class Rotator : public Component {
public:
    float speed = 0.0f;  // degrees per second of game time, set in the scene

    void onUpdate() override;
};

}  // namespace ot
