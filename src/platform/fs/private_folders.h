#pragma once
// Folders of the player's data, made so that only their owner can enter
// them (mode 700, what the XDG base directory rules ask of a data folder
// made on the player's behalf).

#include <filesystem>
#include <system_error>
#include <vector>

namespace ot {

// Makes `dir` and each missing folder above it, mode 700 (less what the
// umask takes away). Returns the folders it made, outermost first; folders
// that were there already keep their mode. On failure `error` is set, and
// what was made before it stays (and is returned). Never throws.
std::vector<std::filesystem::path> makePrivateFolders(const std::filesystem::path& dir,
                                                      std::error_code& error);

}  // namespace ot
