#pragma once
// The persistent key-value store that keeps the player's state across
// launches: typed integer (32-bit), float (32-bit) and text values.
//
// A read names the key and a default; when the key holds no value of that
// type (never written, or written with another type) the default comes back.
// Reads without a default use 0, 0.0 and the empty text. A write replaces
// the key's value (and its type) and is visible to later reads at once; it
// reaches the disk only with save().
//
// The file is replaced atomically on save (write a temporary file, flush it
// to disk, rename it over the old one), so a save interrupted at any point
// leaves the previous saved contents intact. A file that cannot be read at
// start is moved aside (to "<name>.corrupt-<time>") with a warning in the
// log, and the store starts empty.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <variant>

namespace ot {

class Log;

class PreferenceStore {
public:
    using Value = std::variant<std::int32_t, float, std::string>;

    // Loads `file` if it exists. `log` receives warnings; it must outlive
    // the store.
    PreferenceStore(std::filesystem::path file, Log& log);

    [[nodiscard]] std::int32_t getInt(const std::string& key, std::int32_t defaultValue = 0) const;
    [[nodiscard]] float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    [[nodiscard]] std::string getString(const std::string& key,
                                        const std::string& defaultValue = "") const;

    void setInt(const std::string& key, std::int32_t value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);

    // Writes every value to the file. Returns false (and logs a warning) when
    // the file could not be written; the previous file is then unchanged.
    bool save();

    // Every stored value, by key.
    [[nodiscard]] const std::map<std::string, Value>& values() const { return values_; }
    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

private:
    void load();
    void removeStaleTemporaries();

    std::filesystem::path file_;
    Log& log_;
    std::map<std::string, Value> values_;
};

}  // namespace ot
