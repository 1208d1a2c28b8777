#pragma once
// What the game knows about the device it runs on: the writable data
// folder, the system language and whether the network can be reached.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace ot {

enum class NetworkReachability { NotReachable, ReachableViaLocalAreaNetwork };

class Application {
public:
    // `dataDir` empty: chosen from the environment (see resolveDataDir).
    // `language` empty: taken from the locale environment.
    Application(std::filesystem::path dataDir, std::string language);

    // The writable per-user data folder; created on construction.
    [[nodiscard]] const std::filesystem::path& persistentDataPath() const { return dataPath_; }
    // The folders construction made for it, outermost first (none when it
    // was there already). Their entries in their parents are not flushed to
    // disk yet: the first save into the folder does that.
    [[nodiscard]] const std::vector<std::filesystem::path>& madeFolders() const { return madeFolders_; }
    // English name of the system language ("English", "German", ...), or
    // "Unknown" when the locale maps to no known language.
    [[nodiscard]] const std::string& systemLanguage() const { return language_; }

    [[nodiscard]] NetworkReachability internetReachability() const;
    // Tests and the console can force the answer.
    void overrideReachability(NetworkReachability r) {
        forced_ = true;
        forcedValue_ = r;
    }

    // --data-dir, else $XDG_DATA_HOME/overtake, else ~/.local/share/overtake.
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
    std::string language_;
    bool forced_ = false;
    NetworkReachability forcedValue_ = NetworkReachability::NotReachable;
};

}  // namespace ot
