#pragma once

namespace ot {

// The game's entry point: parses the command line and runs the game.
int gameMain(int argc, char** argv);

}  // namespace ot
