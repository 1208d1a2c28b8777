#pragma once
// A follow camera at a fixed offset from its target in world axes (not
// turning with the target), always looking at it.

#include "platform/engine/component.h"

namespace ot {

class CameraFollow : public Component {
public:
    GameObject* target = nullptr;  // set in the scene
    float distance = 0.0f;         // along the world's z axis
    float lift = 0.0f;             // along the world's y axis

    // After the target has moved for this frame.
    void onLateUpdate() override;
};

}  // namespace ot
