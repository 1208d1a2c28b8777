#include "race/traffic_generator.h"

namespace ot {

// The traffic itself (spawning, per-frame progress report, recycling) goes
// here.
void TrafficGenerator::start() {}

}  // namespace ot
