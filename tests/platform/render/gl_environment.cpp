// The environment of the tests that draw: SDL's offscreen video driver (no
// X server needed) and its dummy audio driver, unless the caller chose
// others. Mesa and D-Bus keep allocations until exit by design, so leak
// checking is off in this executable alone.

#include <cstdlib>

extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }

namespace {

const bool kEnvironmentSet = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("OVERTAKE_QUIET_LOG", "1", 0);
    return true;
}();

}  // namespace
