/*
 * Locates the assets folder and reads text files from it. The constructor fixes the folder, find
 * turns a resource path into an existing file, and loadText reads what find returns. The static
 * functions choose a default folder or explain why one cannot be used, and hold no state.
 */
#include "platform/resources/resources.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace ot {

Resources::Resources(std::filesystem::path assetsDir)
    : dir_(assetsDir.empty() ? defaultAssetsDir() : std::move(assetsDir)) {}

std::filesystem::path Resources::defaultAssetsDir() {
    // An empty variable counts as unset. A non-empty one wins without a check that the folder
    // exists.
    if (const char* env = std::getenv("OVERTAKE_ASSETS_DIR"); env && *env) return env;
    std::error_code ec;
    if (const std::filesystem::path installed = installedAssetsDir();
        !installed.empty() && std::filesystem::is_directory(installed, ec))
        return installed;
    return sourceAssetsDir();
}

std::filesystem::path Resources::installedAssetsDir() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // From <prefix>/bin/overtake, "../share/overtake" gives <prefix>/share/overtake; the ".." is
    // resolved on the text alone, without reading the disk.
    if (ec || self.empty()) return {};
    // OVERTAKE_INSTALLED_ASSETS is the assets folder relative to the folder
    // the program is installed in ("../share/overtake").
    return (self.parent_path() / OVERTAKE_INSTALLED_ASSETS).lexically_normal();
}

std::filesystem::path Resources::sourceAssetsDir() { return OVERTAKE_ASSETS_DIR; }

std::string Resources::unusable(const std::filesystem::path& dir) {
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec))
        return "the assets folder " + dir.string() + " is not a folder";
    // An empty `dir` has already failed the folder test, so the constructor cannot swap in the
    // default folder here.
    const Resources resources(dir);
    for (const auto& [path, shown] :
         {std::pair{"cars", "cars.json"},
          std::pair{"Localizables/English/localizable", "Localizables/English/localizable.txt"}})
        if (!resources.find(path)) return "the assets folder " + dir.string() + " has no " + shown;
    return "";
}

std::optional<std::filesystem::path> Resources::find(const std::string& path) const {
    // Resource paths are the game's own constants, but never let one climb
    // out of the assets folder.
    if (path.find("..") != std::string::npos) return std::nullopt;
    for (const char* ext : {"", ".txt", ".json"}) {
        std::filesystem::path file = dir_ / (path + ext);
        std::error_code ec;
        // With the error code, a failed lookup counts as no file instead of throwing.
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
