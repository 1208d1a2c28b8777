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
// to disk, rename it over the old one, flush the folder), so a save
// interrupted at any point leaves the previous saved contents intact. The
// new file keeps the old one's permission bits (a file made private stays
// private).
//
// Each save keeps the file it replaces as "<name>.previous" (a second name
// for the same file, made private: mode 600), when that file is a store this
// one read cleanly or wrote itself and nobody has changed since. So a file
// that cannot be read costs at most the last save.
//
// Reading at start, damage costs only what is damaged:
//  - A file that is no store at all (not JSON, cut short, not an object,
//    another format or version, no "values" object) or that the disk fails
//    to read is moved aside to "<name>.corrupt-<time>" with a warning in the
//    log, and the previous copy is loaded instead (and written back as the
//    store at once); when there is none that reads, the store starts empty.
//  - An entry that cannot be read (an int holding a fraction or a number
//    outside 32 bits, a float holding a word or a NaN / Infinity literal, a
//    type the store does not know...) reads as absent: its reader gets the
//    default. Every other entry is read.
//  - A key stored more than once (twice in "values", or once plainly and
//    once as hex) takes its first entry that reads, plain entries before hex
//    ones, in file order. A field other than a key stored twice (the
//    format, an entry's value...) takes its first.
//  Either way each damaged entry gets a warning naming its key, and a copy
//  of the file as it was is kept beside it as "<name>.corrupt-<time>"; the
//  file itself stays, and the next save writes only what was read (and
//  keeps no previous copy of it).
//  - A file that is not to be read is refused (see safe_read.h): one that
//    is no regular file (a FIFO, a device, a folder), is over 1 MiB, may not
//    be read by this process, or is a link that loops. It is not damage:
//    the file is left as it is, not moved and never written over. The store
//    starts empty and refuses every save of the run.
//  - A folder the store cannot write to (read-only, not the player's) is
//    logged; the store reads what it can but moves and removes nothing, and
//    refuses every save of the run.
//
// A store that is a symbolic link is read and written where the link points:
// the temporary file, the previous copy and a moved-aside file go beside the
// file linked to, and the link stays a link. A link to nothing is logged and
// reads as no file; the first save makes the file it names (the folder it
// names is not made).

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/fs/safe_read.h"

namespace ot {

class Log;

// What the store found at start, for the player to be told.
enum class StoreLoad {
    Read,      // the file was read (damaged entries read as absent), or there was none
    Restored,  // the file could not be read: moved aside, the previous copy loaded
    Reset,     // the file could not be read, nor a previous copy: started empty
    Refused,   // the file is not to be read (see above): started empty, left as it is
};

class PreferenceStore {
public:
    using Value = std::variant<std::int32_t, float, std::string>;

    // Loads `file` if it exists. `log` receives warnings; it must outlive
    // the store. `newFolders`: the folders on the way to `file` that the
    // caller has just made (outermost first); a folder is on disk only once
    // its entry in its parent is, so the first save flushes their parents
    // too, as it does for the folders it makes itself.
    PreferenceStore(std::filesystem::path file, Log& log, std::vector<std::filesystem::path> newFolders = {});

    [[nodiscard]] std::int32_t getInt(const std::string& key, std::int32_t defaultValue = 0) const;
    [[nodiscard]] float getFloat(const std::string& key, float defaultValue = 0.0f) const;
    [[nodiscard]] std::string getString(const std::string& key,
                                        const std::string& defaultValue = "") const;

    void setInt(const std::string& key, std::int32_t value);
    void setFloat(const std::string& key, float value);
    void setString(const std::string& key, const std::string& value);

    // Writes every value to the file, making its folder when missing.
    // Returns true once the new file is known to be on disk. Returns false
    // at once, writing nothing, in a run whose saves are refused (that was
    // logged at start). Returns false with a warning in the log:
    //  - when the file could not be written; the previous file is then
    //    unchanged;
    //  - when the new file is in place but flushing a folder to disk failed:
    //    later reads see the new values, but a power cut may bring back the
    //    previous file (or, in a folder just made, none). The next save
    //    flushes again.
    bool save();

    // Every stored value, by key.
    [[nodiscard]] const std::map<std::string, Value>& values() const { return values_; }
    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

    // What happened when the store was read at start.
    [[nodiscard]] StoreLoad loaded() const { return loaded_; }
    // Whether this run's saves are refused: the file was refused, or its
    // folder cannot be written.
    [[nodiscard]] bool savesRefused() const { return savesRefused_; }

private:
    void load();
    // The file is not to be read: logged, left alone, saves refused.
    void refuse(const std::string& problem);
    // The file (`target`, through links) could not be read: it goes aside
    // and the previous copy comes in.
    void restore(const std::filesystem::path& target, const std::string& problem);
    // Before `target` is replaced: keeps it as the previous copy when it is
    // the good store last read or written.
    void keepPrevious(const std::filesystem::path& target);
    // Reads the store's bytes into values_ and returns the damage found (a
    // log line each); throws when the bytes are no store at all.
    std::vector<std::string> readDocument(const std::string& bytes);
    void keepDamagedCopy(const std::vector<std::string>& damage);

    std::filesystem::path file_;
    Log& log_;
    std::map<std::string, Value> values_;
    // Folders whose entry in their parent is not yet known to be on disk.
    std::vector<std::filesystem::path> unflushedFolders_;
    StoreLoad loaded_ = StoreLoad::Read;
    bool savesRefused_ = false;
    bool folderWritable_ = true;
    // The store last read cleanly or written, as it was then.
    struct GoodFile {
        FileIdentity identity;
        std::string bytes;
    };
    std::optional<GoodFile> lastGood_;
};

}  // namespace ot
