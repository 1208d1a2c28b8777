#pragma once
// Packaged text resources addressed by path without extension, as the game
// names them ("Localizables/English/localizable"). They are files under the
// assets folder; the first of "<path>", "<path>.txt" and "<path>.json" that
// exists is read.

#include <filesystem>
#include <optional>
#include <string>

namespace ot {

class Resources {
public:
    explicit Resources(std::filesystem::path assetsDir);

    // The text of a resource; nullopt when there is none or it cannot be read.
    [[nodiscard]] std::optional<std::string> loadText(const std::string& path) const;
    // The file loadText reads for `path`; nullopt when there is none.
    [[nodiscard]] std::optional<std::filesystem::path> find(const std::string& path) const;
    [[nodiscard]] const std::filesystem::path& assetsDir() const { return dir_; }

    // The assets folder when no --assets-dir names one: $OVERTAKE_ASSETS_DIR,
    // else installedAssetsDir() when that folder exists (an installed game,
    // wherever its tree was moved), else the source tree's assets folder the
    // build was made from (sourceAssetsDir()).
    static std::filesystem::path defaultAssetsDir();
    // The assets folder of an installed game, found from the running
    // program: <prefix>/share/overtake for <prefix>/bin/overtake. Empty when
    // the program's own path cannot be read.
    static std::filesystem::path installedAssetsDir();
    static std::filesystem::path sourceAssetsDir();

    // Why the game cannot start on the assets folder `dir`: it is not a
    // folder, or it lacks the car catalogue or the English texts (the
    // language every other one falls back on). Empty when it can.
    static std::string unusable(const std::filesystem::path& dir);

private:
    std::filesystem::path dir_;
};

}  // namespace ot
