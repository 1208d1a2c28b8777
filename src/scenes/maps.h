#pragma once
#include "platform/engine/scene.h"
namespace ot {
GameObject& buildMap(Scene& scene, int mapNumber);
}
