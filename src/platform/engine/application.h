#pragma once
// What the game knows about the device it runs on: the writable data
// folder, the system language and whether the network can be reached.

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ot {

enum class NetworkReachability { NotReachable, ReachableViaLocalAreaNetwork };

class Application {
public:
    // `dataDir` empty: chosen from the environment (see resolveDataDir);
    // when the environment names none either, throws std::runtime_error.
    // `language` empty: taken from the locale environment. `madeBefore`: the
    // folders the caller made for `dataDir` already, outermost first.
    Application(std::filesystem::path dataDir, std::string language,
                std::vector<std::filesystem::path> madeBefore = {});

    // The writable per-user data folder; created on construction, with the
    // folders above it that are missing, each mode 700.
    [[nodiscard]] const std::filesystem::path& persistentDataPath() const { return dataPath_; }
    // The folders made for it, by construction or before it (`madeBefore`),
    // outermost first (none when it was there already). Their entries in their parents are not flushed to
    // disk yet: the first save into the folder does that.
    [[nodiscard]] const std::vector<std::filesystem::path>& madeFolders() const { return madeFolders_; }
    // English name of the language the game speaks ("English", "German",
    // ...): the device's unless setLanguage chose another; "Unknown" when
    // the locale maps to no known language.
    [[nodiscard]] const std::string& systemLanguage() const { return language_; }
    // The device's own language (or the one given at construction), whatever
    // setLanguage chose.
    [[nodiscard]] const std::string& deviceLanguage() const { return deviceLanguage_; }
    // Speaks `name` (an English language name) from now on; empty: the
    // device's language again.
    void setLanguage(const std::string& name) { language_ = name.empty() ? deviceLanguage_ : name; }

    // The window sizes the display offers (its modes' sizes, each once,
    // smallest first); empty without a window (headless) or when the
    // display tells none. The window sets them when it opens.
    [[nodiscard]] const std::vector<std::pair<int, int>>& displaySizes() const { return displaySizes_; }
    void setDisplaySizes(std::vector<std::pair<int, int>> sizes) { displaySizes_ = std::move(sizes); }

    [[nodiscard]] NetworkReachability internetReachability() const;
    // Tests and the console can force the answer.
    void overrideReachability(NetworkReachability r) {
        forced_ = true;
        forcedValue_ = r;
    }

    // --data-dir, else $XDG_DATA_HOME/overtake (an absolute path; a relative
    // one counts as unset), else $HOME/.local/share/overtake. Empty when
    // there is no flag and neither variable is set (or both are empty): the
    // game then has no folder of the player's own, and never falls back on
    // a shared one.
    static std::filesystem::path resolveDataDir(const std::filesystem::path& flag);
    // A language name from --language (an English name or a locale code such
    // as "de_DE.UTF-8"), else from LC_ALL, LC_MESSAGES or LANG.
    static std::string resolveLanguage(const std::string& flag);
    // Maps a locale code ("pt_BR.UTF-8", "zh_TW") to an English language
    // name; "Unknown" when none fits. The C and POSIX locales mean English.
    static std::string languageFromLocale(const std::string& locale);
    // True when `name` is one of the English language names the game knows.
    static bool isLanguageName(const std::string& name);

private:
    std::filesystem::path dataPath_;
    std::vector<std::filesystem::path> madeFolders_;
    std::string deviceLanguage_;
    std::string language_;
    std::vector<std::pair<int, int>> displaySizes_;
    bool forced_ = false;
    NetworkReachability forcedValue_ = NetworkReachability::NotReachable;
};

}  // namespace ot
