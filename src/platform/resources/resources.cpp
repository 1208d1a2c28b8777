/*
 * Maps a resource path without extension to a file under one assets folder and reads it whole.
 * loadText goes through find, so both agree on which file a path means, and a miss comes back as
 * nullopt.
 */
#include "platform/resources/resources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ot {

Resources::Resources(std::filesystem::path assetsDir)
    : dir_(assetsDir.empty() ? defaultAssetsDir() : std::move(assetsDir)) {}

std::filesystem::path Resources::defaultAssetsDir() {
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("OVERTAKE_ASSETS_DIR"); env && *env) return env;
    return OVERTAKE_ASSETS_DIR;
}

std::optional<std::filesystem::path> Resources::find(const std::string& path) const {
    // Resource paths are the game's own constants, but never let one climb
    // out of the assets folder.
    if (path.find("..") != std::string::npos) return std::nullopt;
    for (const char* ext : {"", ".txt", ".json"}) {
        std::filesystem::path file = dir_ / (path + ext);
        // With an error_code a failed check reads as "no such file" and the next extension is
        // tried, instead of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) return file;
    }
    return std::nullopt;
}

std::optional<std::string> Resources::loadText(const std::string& path) const {
    const std::optional<std::filesystem::path> file = find(path);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace ot
