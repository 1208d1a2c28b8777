#pragma once

// The rows of a program's --help: a flag in a column of its own, its help
// wrapped at a line width. Shared by the game and the leaderboard server.

#include <cstddef>
#include <string>

namespace ot {

// One row, ending in a newline: `flag` indented by two spaces and padded to
// `column` (alone on its line when it is too wide for it), then `help`
// wrapped at word boundaries so no line is longer than `line` characters
// (a single longer word stands alone).
std::string helpRow(const std::string& flag, const std::string& help, std::size_t column, std::size_t line);

}  // namespace ot
