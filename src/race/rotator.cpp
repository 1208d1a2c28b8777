/*
 * Turns its object by speed times frame time, whatever the frame rate.
 */
#include "race/rotator.h"

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"

namespace ot {

void Rotator::onUpdate() { transform().rotate({0.0f, speed * engine().time().deltaTime(), 0.0f}); }

}  // namespace ot
