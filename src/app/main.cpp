#include <csignal>

#include "app/game_main.h"

int main(int argc, char** argv) {
    // Output sent to a pipe nobody reads any more (a closed terminal, a
    // reader that stopped) must not end the game half way through saving
    // the player's data: a write there fails and the game goes on.
    std::signal(SIGPIPE, SIG_IGN);
    return ot::gameMain(argc, argv);
}
