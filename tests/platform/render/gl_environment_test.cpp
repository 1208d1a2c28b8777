// What every GL test runs under, however it is started: SDL on its offscreen
// video and dummy audio drivers, OpenGL ES held to 3.0, and no leak report (Mesa and D-Bus keep
// allocations for the life of the process by design). CTest's environment
// for these tests cannot carry more than one variable through test
// discovery, so the executable sets its own.

#include <cstdlib>

extern "C" int __lsan_is_turned_off() { return 1; }

namespace {

[[maybe_unused]] const bool kEnvironmentSet = [] {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("OVERTAKE_QUIET_LOG", "1", 0);
    // Mesa gives the newest ES it has (3.2) when 3.0 is asked for; held to
    // 3.0 it says 3.0 and compiles no shading language newer than 300 es,
    // as a phone's driver may. (It still takes some calls of later ES.)
    setenv("MESA_GLES_VERSION_OVERRIDE", "3.0", 0);
    return true;
}();

}  // namespace
