/*
 * Looks among the scene's services first, adding default settings only when none exist.
 */
#include "platform/vehicle/vehicle_settings.h"

namespace ot {

VehicleSettings& VehicleSettings::of(Scene& scene) {
    if (auto* s = scene.service<VehicleSettings>()) return *s;
    return scene.addService(std::make_unique<VehicleSettings>());
}

}  // namespace ot
