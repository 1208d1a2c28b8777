/*
 * Settles the data folder and the language at construction and answers reachability queries from
 * the kernel's routing table. For both settings an explicit argument wins over the environment,
 * and an empty variable counts as unset. Locale codes are reduced to a language and a territory,
 * then looked up in a table, with Chinese handled apart because its script depends on the
 * territory.
 */
#include "platform/engine/application.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/fs/private_folders.h"

namespace ot {

namespace {

// The spellings accepted as they stand, matched with case. "Unknown" is among them, so it passes
// as a language name too.
constexpr std::array kLanguageNames = {
    "Afrikaans", "Arabic",     "Basque",     "Belarusian",        "Bulgarian",
    "Catalan",   "Chinese",    "Czech",      "Danish",            "Dutch",
    "English",   "Estonian",   "Faroese",    "Finnish",           "French",
    "German",    "Greek",      "Hebrew",     "Hungarian",         "Icelandic",
    "Indonesian", "Italian",   "Japanese",   "Korean",            "Latvian",
    "Lithuanian", "Norwegian", "Polish",     "Portuguese",        "Romanian",
    "Russian",   "SerboCroatian", "Slovak",  "Slovenian",         "Spanish",
    "Swedish",   "Thai",       "Turkish",    "Ukrainian",         "Vietnamese",
    "ChineseSimplified", "ChineseTraditional", "Unknown"};

// Keys are lower case, so callers must lower the code first. Several codes may share one name,
// such as "nb", "nn" and "no" for Norwegian. The table is built on the first call and kept.
const std::map<std::string, std::string>& isoToName() {
    static const std::map<std::string, std::string> table = {
        {"af", "Afrikaans"}, {"ar", "Arabic"},     {"eu", "Basque"},     {"be", "Belarusian"},
        {"bg", "Bulgarian"}, {"ca", "Catalan"},    {"cs", "Czech"},      {"da", "Danish"},
        {"nl", "Dutch"},     {"en", "English"},    {"et", "Estonian"},   {"fo", "Faroese"},
        {"fi", "Finnish"},   {"fr", "French"},     {"de", "German"},     {"el", "Greek"},
        {"he", "Hebrew"},    {"iw", "Hebrew"},     {"hu", "Hungarian"},  {"is", "Icelandic"},
        {"id", "Indonesian"}, {"in", "Indonesian"}, {"it", "Italian"},   {"ja", "Japanese"},
        {"ko", "Korean"},    {"lv", "Latvian"},    {"lt", "Lithuanian"}, {"no", "Norwegian"},
        {"nb", "Norwegian"}, {"nn", "Norwegian"},  {"pl", "Polish"},     {"pt", "Portuguese"},
        {"ro", "Romanian"},  {"ru", "Russian"},    {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"},
        {"bs", "SerboCroatian"}, {"sh", "SerboCroatian"}, {"sk", "Slovak"}, {"sl", "Slovenian"},
        {"es", "Spanish"},   {"sv", "Swedish"},    {"th", "Thai"},       {"tr", "Turkish"},
        {"uk", "Ukrainian"}, {"vi", "Vietnamese"},
    };
    return table;
}

std::string lower(std::string s) {
    // Taking unsigned char matters: std::tolower is undefined for negative values other than EOF,
    // which a plain char may hold.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

const char* nonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

}  // namespace

// Members are initialised in the order the class declares them, so deviceLanguage_ must stay
// declared before language_, which copies it. The folder check comes before anything is created on
// disk.
Application::Application(std::filesystem::path dataDir, std::string language,
                         std::vector<std::filesystem::path> madeBefore)
    : dataPath_(resolveDataDir(dataDir)),
      madeFolders_(std::move(madeBefore)),
      deviceLanguage_(resolveLanguage(language)),
      language_(deviceLanguage_) {
    if (dataPath_.empty())
        throw std::runtime_error("no data folder: none was given and neither XDG_DATA_HOME nor HOME is set");
    // A folder that cannot be made is found out by the first save.
    std::error_code ec;
    // Appending after the caller's folders keeps the list outermost first, since those were made
    // earlier on the way to the same path.
    for (auto& made : makePrivateFolders(dataPath_, ec)) madeFolders_.push_back(std::move(made));
}

std::filesystem::path Application::resolveDataDir(const std::filesystem::path& flag) {
    // A given folder is taken as it is, relative or not; only XDG_DATA_HOME has to be absolute.
    if (!flag.empty()) return flag;
    // The XDG base directory rules make a relative path invalid: it is
    // ignored as if it were not set.
    const char* xdg = nonEmptyEnv("XDG_DATA_HOME");
    if (xdg && std::filesystem::path(xdg).is_absolute()) return std::filesystem::path(xdg) / "overtake";
    if (const char* home = nonEmptyEnv("HOME"))
        return std::filesystem::path(home) / ".local" / "share" / "overtake";
    return {};
}

bool Application::isLanguageName(const std::string& name) {
    return std::find(kLanguageNames.begin(), kLanguageNames.end(), name) != kLanguageNames.end();
}

std::string Application::languageFromLocale(const std::string& locale) {
    // "pt_BR.UTF-8@euro" -> language "pt", territory "br"
    std::string code = locale.substr(0, locale.find_first_of(".@"));
    // Compared before lowering, so only the exact upper-case names count. The encoding is already
    // cut off, so "C.UTF-8" also gives English.
    if (code == "C" || code == "POSIX") return "English";
    code = lower(code);
    // Lets "pt-BR" and "pt_BR" split the same way, into "pt" and "br".
    std::replace(code.begin(), code.end(), '-', '_');
    const std::string lang = code.substr(0, code.find('_'));
    const std::string territory =
        code.find('_') == std::string::npos ? "" : code.substr(code.find('_') + 1);
    if (lang == "zh") {
        // The territory is all that follows the first underscore, so "zh_Hant_HK" leaves
        // "hant_hk"; matching just the start finds the script whatever comes after it.
        if (territory == "tw" || territory == "hk" || territory == "mo" || territory.rfind("hant", 0) == 0)
            return "ChineseTraditional";
        if (territory == "cn" || territory == "sg" || territory.rfind("hans", 0) == 0) return "ChineseSimplified";
        // A bare "zh" or another territory names no script, so the general name is used.
        return "Chinese";
    }
    const auto& table = isoToName();
    const auto it = table.find(lang);
    return it == table.end() ? "Unknown" : it->second;
}

std::string Application::resolveLanguage(const std::string& flag) {
    // A flag that is no exact language name is read as a locale code: "German" stays as it is,
    // "de_DE.UTF-8" becomes German, and an unmatched code gives "Unknown" without trying the
    // environment.
    if (!flag.empty()) return isLanguageName(flag) ? flag : languageFromLocale(flag);
    // The order follows the POSIX precedence for messages. The first non-empty variable decides,
    // even when its value maps to "Unknown".
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = nonEmptyEnv(var)) return languageFromLocale(v);
    }
    return "English";
}

NetworkReachability Application::internetReachability() const {
    // A forced answer is returned before the system is asked.
    if (forced_) return forcedValue_;
    // A default route means the device has a network to reach the world by.
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line);  // header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface, destination;
        // Destinations are written in hex, and all zeros marks the default route. The loopback
        // interface does not count. If the table cannot be opened, no line is read and the answer
        // is NotReachable.
        if (fields >> iface >> destination && destination == "00000000" && iface != "lo")
            return NetworkReachability::ReachableViaLocalAreaNetwork;
    }
    return NetworkReachability::NotReachable;
}

}  // namespace ot
