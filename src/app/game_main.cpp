#include "app/game_main.h"

namespace ot {

int gameMain(int, char**) { return 0; }

}  // namespace ot
