#include "localization/localization_manager.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/safe_read.h"
#include "platform/resources/resources.h"

namespace ot {

namespace {

constexpr std::string_view kWhiteSpace = " \t\v\f\r\n";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kWhiteSpace);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kWhiteSpace);
    return s.substr(first, last - first + 1);
}

// Adds the entry of one resource line to `table`.
void addLine(std::string_view line, LocalizableTable& table) {
    const auto firstEquals = line.find('=');
    // Resources hold one "key=text" per line. A line without "=" (a blank
    // line among them) or with nothing before the "=" is not an entry and is
    // left out rather than stored under a made-up key.
    if (firstEquals == std::string_view::npos) return;
    const std::string_view key = trim(line.substr(0, firstEquals));
    if (key.empty()) return;
    std::string_view text = line.substr(firstEquals + 1);
    text = text.substr(0, text.find('='));  // anything after a second "=" is dropped
    // A key given twice keeps the text of its later line, as when a
    // translator appends a correction.
    table.insert_or_assign(std::string(key), std::string(trim(text)));
}

// The largest cache read: a language's texts take a few kilobytes.
constexpr std::size_t kMaxCacheBytes = 1 << 20;

std::string cacheError(const std::string& path, std::string_view reason) {
    return "Localization cache " + path + " could not be read: " + std::string(reason);
}

}  // namespace

LocalizationManager& LocalizationManager::getInstance(Engine& engine) {
    return engine.services().findOrPut<LocalizationManager>(
        [&engine] { return std::unique_ptr<LocalizationManager>(new LocalizationManager(engine)); });
}

LocalizationManager& LocalizationManager::store() { return owner_ ? *this : getInstance(engine()); }

void LocalizationManager::writeLog(LogLevel level, std::string_view message) {
    owner_->log().write(level, message);
}

LocalizableTable LocalizationManager::parseResource(std::string_view text) {
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    LocalizableTable table;
    while (!text.empty()) {
        const auto end = text.find_first_of("\r\n");
        addLine(text.substr(0, end), table);
        if (end == std::string_view::npos) break;
        // "\r\n" is one break; "\r" or "\n" alone is one too.
        const std::size_t breakLength = text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        text.remove_prefix(end + breakLength);
    }
    return table;
}

std::string LocalizationManager::resourcePathFor(Engine& engine, const std::string& language) {
    const std::string path = "Localizables/" + language + "/localizable";
    if (language == kFallbackLanguage || engine.resources().find(path)) return path;
    // A device language the game has no texts for shows the game in English
    // rather than its raw keys.
    engine.log().write(LogLevel::Warning,
                       "No localization resource for the language " + language + "; showing " + kFallbackLanguage);
    return "Localizables/" + std::string(kFallbackLanguage) + "/localizable";
}

void LocalizationManager::onAwake() {
    filePath = resourcePathFor(engine(), engine().application().systemLanguage());
    store().startUp(filePath);
}

void LocalizationManager::reloadLanguage() {
    LocalizationManager& s = store();
    s.startUp(resourcePathFor(*s.owner_, s.owner_->application().systemLanguage()));
}

void LocalizationManager::startUp(const std::string& resourcePath) {
    Engine& eng = *owner_;
    localizables = LocalizableTable{};
    cacheRead_ = false;
    savePath = eng.application().persistentDataPath().string() + "/localizable.save";
    filePath = resourcePath;
    writeLog(LogLevel::Info, "FilePath " + filePath);

    const std::optional<std::string> resource = eng.resources().loadText(filePath);
    if (!resource) {
        // The table stays empty and an earlier cache file is kept, so
        // lookups can still answer from it.
        writeLog(LogLevel::Warning, "No localization resource at " + filePath);
        return;
    }
    localizables = parseResource(*resource);
    SaveData();
}

bool LocalizationManager::SaveData() {
    if (!owner_) return store().SaveData();
    std::string bytes;
    try {
        bytes = encodeLocalizableData(localizables);
    } catch (const std::exception& e) {
        writeLog(LogLevel::Warning, "Localization cache " + savePath + " not saved: " + e.what());
        return false;
    }
    if (savePath.empty()) {
        writeLog(LogLevel::Warning, "Localization cache not saved: no start-up step has named its file yet");
        return false;
    }
    // Written aside and renamed over the cache, so a kill or a full disk
    // keeps the previous cache whole: lookups go on answering from it.
    removeStaleReplaceTemporaries(savePath);
    if (const FileReplaceResult written = replaceFileAtomically(savePath, bytes); !written) {
        writeLog(LogLevel::Warning, "Localization cache " + savePath + " not saved: " + written.error +
                                        "; any earlier cache is kept");
        return false;
    }
    writeLog(LogLevel::Info, "Data Saved");
    return true;
}

const LocalizableTable& LocalizationManager::LoadData() {
    if (cacheRead_) return localizables;
    const FileRead read = savePath.empty() ? FileRead{} : readFileSafely(savePath, kMaxCacheBytes);
    if (read.outcome == ReadOutcome::Missing) {
        writeLog(LogLevel::Warning, "Save file doesn't exist.");
        return localizables;
    }
    if (read.outcome != ReadOutcome::Read) throw std::runtime_error(cacheError(savePath, "it " + read.problem));
    const std::string& bytes = read.bytes;

    LocalizableData data;
    try {
        data = decodeLocalizableData(bytes);
    } catch (const LocalizableDataError& e) {
        throw std::runtime_error(cacheError(savePath, e.what()));
    }
    localizables = std::move(data.Localizables);
    cacheRead_ = true;
    writeLog(LogLevel::Info, "Data Loaded");
    return localizables;
}

std::string LocalizationManager::getLocalizable(const std::string& key) {
    if (!owner_) return store().getLocalizable(key);
    try {
        const LocalizableTable& table = LoadData();
        const auto it = table.find(key);
        if (it == table.end()) throw std::out_of_range("No localizable for key \"" + key + "\"");
        return it->second;
    } catch (const std::exception& e) {
        writeLog(LogLevel::Warning, e.what());
    } catch (...) {
        writeLog(LogLevel::Warning, "Lookup of localizable \"" + key + "\" failed");
    }
    return key;
}

}  // namespace ot
