#pragma once
// The game in its window: `overtake` without --headless. Opens the window,
// draws the scene and its widgets, takes keyboard, gamepad and touch, plays
// sound, and runs the engine loop on real time until the player closes the
// window. Also the two drawing tools: --screenshot and --benchmark.

#include <iosfwd>

namespace ot {

class Engine;
struct Options;
struct AutoplayMode;

// Plays until the window closes; 0, or 1 when the window could not open
// (the reason and the --headless hint go to `err`).
int runWindowed(Engine& engine, const Options& options, const AutoplayMode* mode, std::ostream& out,
                std::ostream& err);

}  // namespace ot
