#pragma once
// The localization store: every text the player reads is looked up here by
// key. At start-up the component reads the text resource of the device
// language into the class-wide table and writes the table to the cache file
// in the data folder; every lookup reads the cache file back and answers from
// it. A key that cannot be answered comes back unchanged.
//
// All state is class-wide and outlives scenes and engines, so any instance,
// the bare one from getInstance() included, answers lookups alike.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "localization/localizable_data.h"
#include "platform/engine/component.h"
#include "platform/engine/log.h"

namespace ot {

class LocalizationManager : public Component {
public:
    // Resource path of the device language, set at start-up.
    std::string filePath;

    // The key -> localized text table; empty until a start-up step has run.
    inline static LocalizableTable localizables;
    // Full path of the cache file; empty until a start-up step has run.
    inline static std::string savePath;

    // The instance handed out to callers that are not in a scene. Made bare
    // (in no scene, never woken) on first use when there is none.
    static LocalizationManager& getInstance();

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

    // Start-up step: rebuilds the table from the device language's resource
    // and writes the cache file.
    void onAwake() override;

    // Forgets every class-wide field (table, cache path, instance, log), as
    // if no start-up step had run in this process. Tests make many engines
    // and call this between them.
    static void resetForTests();

    // The entries of a text resource, one "key=text" per line. Exposed for
    // tools that check resources.
    static LocalizableTable parseResource(std::string_view text);

private:
    // Refreshes the table from the cache file and returns it. With no cache
    // file the table is returned as it is. Throws when the file is there but
    // cannot be read or holds something else; the table is then unchanged.
    const LocalizableTable& LoadData();

    static void writeLog(LogLevel level, std::string_view message);

    inline static std::unique_ptr<LocalizationManager> localizationManager;
    // The debug log of the engine whose scene ran the last start-up step. The
    // store outlives engines; once that engine is gone, lines go to stderr.
    inline static std::weak_ptr<Log> debugLog;
};

}  // namespace ot
