/*
 * Places its object at the target's position plus a fixed world offset, then aims it at the
 * target; with no target it stays put.
 */
#include "race/camera_follow.h"

#include "platform/engine/game_object.h"

namespace ot {

void CameraFollow::onLateUpdate() {
    if (!target) return;
    const Vector3 at = target->transform().position();
    transform().setPosition(at + Vector3{0.0f, lift, distance});
    transform().lookAt(at);
}

}  // namespace ot
