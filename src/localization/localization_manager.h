#pragma once
// The localization store: every text the player reads is looked up here by
// key. At start-up the component reads the text resource of the device
// language into the table and writes the table to the cache file in the data
// folder; the first lookup after that reads the cache file back, and lookups
// answer from memory until the next start-up step. A device language without
// a resource reads English's. A key that cannot be answered comes back
// unchanged.
//
// Each engine has one store, the bare instance getInstance(engine) hands
// out; the components placed in that engine's scenes run their start-up
// step on it and answer lookups from it, so any instance answers alike. The
// store ends with its engine.

#include <map>
#include <string>
#include <string_view>

#include "localization/localizable_data.h"
#include "platform/engine/component.h"
#include "platform/engine/log.h"

namespace ot {

class LocalizationManager : public Component {
public:
    LocalizationManager() = default;

    // Resource path of the device language, set at start-up.
    std::string filePath;

    // The store's key -> localized text table; empty until a start-up step
    // has run.
    LocalizableTable localizables;
    // Full path of the store's cache file; empty until a start-up step has
    // run.
    std::string savePath;

    // The store of `engine`. Made bare (in no scene, never woken) on the
    // first call.
    static LocalizationManager& getInstance(Engine& engine);

    // The localized text for `key`, or `key` itself when it cannot be
    // answered (no entry, no table, unreadable cache file); the reason then
    // goes to the debug log. Never throws.
    std::string getLocalizable(const std::string& key);

    // Writes the cache file from the current table and logs "Data Saved".
    // The new file replaces the old one whole or not at all: a failure (a
    // full disk, a kill) leaves the previous cache as it was and no
    // temporary file behind, is logged as a warning and reported by
    // returning false. Every file is closed again before this returns.
    bool SaveData();

    // Start-up step: rebuilds the store's table from the device language's
    // resource (English's when the game has none for that language) and
    // writes the cache file; the next lookup reads it back.
    void onAwake() override;

    // The language shown when the device's has no resource.
    static constexpr const char* kFallbackLanguage = "English";
    // The resource path of `language`'s texts, or of the fallback language's
    // (with a logged warning) when the game has none for it.
    static std::string resourcePathFor(Engine& engine, const std::string& language);

    // Rebuilds the store's table from the resource of the language the game
    // speaks now (Application::systemLanguage), as the start-up step does:
    // the next lookup answers in it.
    void reloadLanguage();

    // The entries of a text resource, one "key=text" per line. Exposed for
    // tools that check resources.
    static LocalizableTable parseResource(std::string_view text);

private:
    explicit LocalizationManager(Engine& owner) : owner_(&owner) {}

    // The store this instance answers from: itself when it is the bare one.
    LocalizationManager& store();
    void startUp(const std::string& resourcePath);

    // The table, read from the cache file on the first call after a
    // start-up step (logging "Data Loaded") and from memory afterwards.
    // With no cache file the table is returned as it is, and the next call
    // looks for the file again. Throws when the file is there but cannot be
    // read or holds something else; the table is then unchanged.
    const LocalizableTable& LoadData();

    void writeLog(LogLevel level, std::string_view message);

    // The engine of the bare store; null on the components in scenes.
    Engine* owner_ = nullptr;
    // Whether the table holds the cache file's content since the last
    // start-up step.
    bool cacheRead_ = false;
};

}  // namespace ot
