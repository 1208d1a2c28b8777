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

    // $OVERTAKE_ASSETS_DIR, else the assets folder of the source tree.
    static std::filesystem::path defaultAssetsDir();

private:
    std::filesystem::path dir_;
};

}  // namespace ot
