#include "platform/prefs/preference_store.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <list>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "platform/engine/log.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/private_folders.h"
#include "platform/fs/safe_read.h"

namespace ot {

namespace {

using nlohmann::json;

constexpr const char* kFormat = "overtake-preferences";
constexpr int kVersion = 1;
// The largest store read: the game's own take a few kilobytes.
constexpr std::size_t kMaxFileBytes = 1 << 20;

std::filesystem::path previousOf(const std::filesystem::path& file) {
    std::filesystem::path previous = file;
    previous += ".previous";
    return previous;
}

// 0 when files can be made in `folder` (or in the nearest folder above it
// that exists, where a save would make it), else why not.
int writeErrorOf(const std::filesystem::path& folder) {
    std::filesystem::path at = folder.empty() ? std::filesystem::path(".") : folder;
    std::error_code ec;
    while (!std::filesystem::exists(at, ec) && at.has_parent_path() && at != at.parent_path()) at = at.parent_path();
    return ::access(at.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

json encodeFloat(float f) {
    if (std::isnan(f)) return "nan";
    if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
    return static_cast<double>(f);
}

std::int32_t decodeInt(const json& j) {
    // Reject anything that would not come back as the exact value written:
    // fractions, and numbers outside the 32-bit range.
    if (j.is_number_unsigned()) {
        const auto u = j.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return static_cast<std::int32_t>(u);
    } else if (j.is_number_integer()) {
        const auto i = j.get<std::int64_t>();
        if (i >= std::numeric_limits<std::int32_t>::min() && i <= std::numeric_limits<std::int32_t>::max())
            return static_cast<std::int32_t>(i);
    }
    throw std::runtime_error("not a 32-bit whole number");
}

float decodeFloat(const json& j) {
    if (j.is_number()) {
        const double d = j.get<double>();
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
            throw std::runtime_error("outside the float range");
        return static_cast<float>(d);
    }
    if (j.is_string()) {
        const auto& s = j.get_ref<const std::string&>();
        if (s == "nan") return std::nanf("");
        if (s == "inf") return INFINITY;
        if (s == "-inf") return -INFINITY;
    }
    throw std::runtime_error("not a float");
}

// JSON text must be UTF-8. Keys and texts that are not are written as hex
// so that every byte comes back as it was stored.
bool isUtf8(const std::string& s) {
    try {
        (void)json(s).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

std::string toHex(const std::string& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        out += kDigits[b >> 4];
        out += kDigits[b & 0xf];
    }
    return out;
}

std::string fromHex(const std::string& hex) {
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        throw std::runtime_error("bad hex text");
    };
    if (hex.size() % 2 != 0) throw std::runtime_error("bad hex text");
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2)
        out += static_cast<char>(digit(hex[i]) * 16 + digit(hex[i + 1]));
    return out;
}

json encodeEntry(const PreferenceStore::Value& value) {
    if (const auto* i = std::get_if<std::int32_t>(&value)) return {{"type", "int"}, {"value", *i}};
    if (const auto* f = std::get_if<float>(&value)) return {{"type", "float"}, {"value", encodeFloat(*f)}};
    const auto& text = std::get<std::string>(value);
    if (isUtf8(text)) return {{"type", "text"}, {"value", text}};
    return {{"type", "text"}, {"hex", toHex(text)}};
}

// Throws std::runtime_error saying, in a few words, why the entry is unreadable.
PreferenceStore::Value decodeEntry(const json& entry) {
    if (!entry.is_object()) throw std::runtime_error("not an entry");
    const auto field = [&](const char* name) -> const json& {
        const auto it = entry.find(name);
        if (it == entry.end()) throw std::runtime_error(std::string("no ") + name);
        return *it;
    };
    const json& type = field("type");
    if (!type.is_string()) throw std::runtime_error("the type is not a name");
    const auto& name = type.get_ref<const std::string&>();
    if (name == "int") return decodeInt(field("value"));
    if (name == "float") return decodeFloat(field("value"));
    if (name == "text") {
        const bool hex = entry.contains("hex");
        const json& text = field(hex ? "hex" : "value");
        if (!text.is_string()) throw std::runtime_error("not a text");
        const auto& bytes = text.get_ref<const std::string&>();
        return hex ? fromHex(bytes) : bytes;
    }
    throw std::runtime_error("unknown type '" + name + "'");
}

// Some writers put NaN and Infinity into JSON as bare words, which JSON
// does not have. They are read as null, so that only the entry holding one
// is unreadable, not the whole file. Strings are left as they are.
std::string withNonFiniteWordsAsNull(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    bool inString = false;
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (inString) {
            const std::size_t n = (c == '\\' && i + 1 < text.size()) ? 2 : 1;
            if (c == '"') inString = false;
            out.append(text, i, n);
            i += n;
            continue;
        }
        if (c == '"') inString = true;
        const std::size_t word = (c == '-' || c == '+') ? i + 1 : i;
        bool replaced = false;
        for (const std::string_view literal : {std::string_view("NaN"), std::string_view("Infinity")}) {
            const std::size_t end = word + literal.size();
            if (text.compare(word, literal.size(), literal) != 0) continue;
            if (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end]))) continue;
            out += "null";
            i = end;
            replaced = true;
            break;
        }
        if (replaced) continue;
        out += c;
        ++i;
    }
    return out;
}

// A parser (nlohmann's SAX interface) that builds the document as
// json::parse would, except for a field repeated within one object:
// json::parse silently keeps the last, this keeps the first in the document
// and records every repeat. The repeats of a preference entry keep their
// values, so a later readable entry can stand in for an unreadable first.
class DocumentReader {
public:
    struct Repeat {
        int depth = 0;        // of the object holding the field: 0 the top, 1 "values", 2 an entry
        std::string section;  // the top-level field it is under ("values", "hexKeys", ...)
        std::string entry;    // at depth 2: the entry's key
        std::string key;
        bool live = true;     // false inside another repeat's value (that one is reported)
        json value;
    };

    json document;
    std::list<Repeat> repeats;  // in file order; a list, so values being built stay put
    std::string error;

    bool null() { return put(nullptr); }
    bool boolean(bool v) { return put(v); }
    bool number_integer(json::number_integer_t v) { return put(v); }
    bool number_unsigned(json::number_unsigned_t v) { return put(v); }
    bool number_float(json::number_float_t v, const std::string&) { return put(v); }
    bool string(std::string& v) { return put(std::move(v)); }
    bool binary(json::binary_t& v) { return put(json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(json::object()); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool key(std::string& k) {
        const Frame& f = frames_.back();
        Frame child{nullptr, f.depth + 1, f.depth == 0 ? k : f.section, f.depth == 1 ? k : f.entry, f.live};
        if (f.node->contains(k)) {
            repeats.push_back({f.depth, f.section, f.entry, k, f.live, nullptr});
            child.node = &repeats.back().value;
            child.live = false;
        } else {
            child.node = &(*f.node)[k];
        }
        next_ = std::move(child);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const json::exception& e) {
        error = e.what();
        return false;
    }

private:
    struct Frame {
        json* node;
        int depth;
        std::string section;
        std::string entry;
        bool live;
    };

    // Where the value that comes next goes.
    Frame slot() {
        if (frames_.empty()) return {&document, 0, "", "", true};
        Frame& f = frames_.back();
        if (!f.node->is_array()) return std::move(next_);
        f.node->push_back(nullptr);
        return {&f.node->back(), f.depth + 1, f.section, f.entry, f.live};
    }
    bool put(json v) {
        *slot().node = std::move(v);
        return true;
    }
    bool open(json v) {
        Frame f = slot();
        *f.node = std::move(v);
        frames_.push_back(std::move(f));
        return true;
    }
    bool close() {
        frames_.pop_back();
        return true;
    }

    std::vector<Frame> frames_;
    Frame next_{nullptr, 0, "", "", true};
};

std::string quoted(const std::string& key) { return "\"" + key + "\""; }

// Writes all of `data` to `fd`; false on any error (disk full included).
bool writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Flushes the folder's entries to disk; 0, or the errno of the failure.
int syncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}


}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path file, Log& log, std::vector<std::filesystem::path> newFolders)
    : file_(std::move(file)), log_(log), unflushedFolders_(std::move(newFolders)) {
    load();
}

std::int32_t PreferenceStore::getInt(const std::string& key, std::int32_t defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<std::int32_t>(&it->second);
    return v ? *v : defaultValue;
}

float PreferenceStore::getFloat(const std::string& key, float defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<float>(&it->second);
    return v ? *v : defaultValue;
}

std::string PreferenceStore::getString(const std::string& key, const std::string& defaultValue) const {
    const auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    const auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : defaultValue;
}

void PreferenceStore::setInt(const std::string& key, std::int32_t value) { values_[key] = value; }
void PreferenceStore::setFloat(const std::string& key, float value) { values_[key] = value; }
void PreferenceStore::setString(const std::string& key, const std::string& value) { values_[key] = value; }

void PreferenceStore::load() {
    std::string linkProblem;
    const std::optional<std::filesystem::path> target = linkTarget(file_, linkProblem);
    if (!target) {
        refuse(linkProblem);
        return;
    }
    const std::filesystem::path folder = target->parent_path();
    if (const int e = writeErrorOf(folder)) {
        folderWritable_ = false;
        savesRefused_ = true;
        log_.warning("Preferences folder " + (folder.empty() ? std::string(".") : folder.string()) +
                     " cannot be written (" + std::strerror(e) +
                     "): progress will not be saved this run, and nothing in it is moved or removed");
    } else {
        removeStaleReplaceTemporaries(*target);
        removeStaleReplaceTemporaries(previousOf(*target));
    }

    const FileRead read = readFileSafely(file_, kMaxFileBytes);
    switch (read.outcome) {
        case ReadOutcome::Missing:
            if (!read.problem.empty())
                log_.warning("Preferences file " + file_.string() + " " + read.problem +
                             ": started from defaults; a save writes the file the link names");
            return;
        case ReadOutcome::Refused:
            refuse(read.problem);
            return;
        case ReadOutcome::Failed:
            restore(*target, read.problem);
            return;
        case ReadOutcome::Read:
            break;
    }
    std::vector<std::string> damage;
    try {
        damage = readDocument(read.bytes);
    } catch (const std::exception& e) {
        restore(*target, e.what());
        return;
    }
    if (!damage.empty()) {
        keepDamagedCopy(damage);
        return;
    }
    // Read cleanly: the first save keeps this file as the previous copy.
    lastGood_ = GoodFile{read.identity, read.bytes};
}

void PreferenceStore::refuse(const std::string& problem) {
    loaded_ = StoreLoad::Refused;
    savesRefused_ = true;
    log_.warning("Preferences file " + file_.string() + " " + problem +
                 ": not read, not moved and never written over; started from defaults, and progress will "
                 "not be saved this run");
}

void PreferenceStore::restore(const std::filesystem::path& target, const std::string& problem) {
    values_.clear();
    std::string done = "left it in place (its folder cannot be written)";
    if (folderWritable_) {
        std::error_code ec;
        const auto aside = asideName(target);
        std::filesystem::rename(target, aside, ec);
        // The next save would replace the file: keep a copy at least.
        if (ec) std::filesystem::copy_file(target, aside, ec);
        done = ec ? "could not move it aside (" + ec.message() + ")" : "moved it to " + aside.filename().string();
    }
    const std::string head = "Preferences file " + file_.string() + " could not be read (" + problem + "); " + done;

    const std::filesystem::path previous = previousOf(target);
    const FileRead read = readFileSafely(previous, kMaxFileBytes);
    std::vector<std::string> damage;
    bool restored = false;
    if (read.outcome == ReadOutcome::Read) {
        try {
            damage = readDocument(read.bytes);
            restored = true;
        } catch (const std::exception&) {
            values_.clear();
        }
    }
    if (!restored) {
        loaded_ = StoreLoad::Reset;
        log_.warning(head + " and started from defaults");
        return;
    }
    loaded_ = StoreLoad::Restored;
    log_.warning(head + " and loaded the previous copy " + previous.filename().string());
    for (const auto& d : damage) log_.warning("Preferences file " + previous.string() + ": " + d);
    // Written back at once: a game that ends before its next save starts
    // from this copy again, not from nothing.
    if (!savesRefused_) save();
}

std::vector<std::string> PreferenceStore::readDocument(const std::string& bytes) {
    DocumentReader reader;
    if (!json::sax_parse(withNonFiniteWordsAsNull(bytes), &reader)) throw std::runtime_error(reader.error);
    const json& doc = reader.document;
    if (!doc.is_object() || doc.value("format", "") != kFormat) throw std::runtime_error("not a preferences file");
    // Compared as a number of any kind: converting a huge or fractional one
    // to an int first would be undefined.
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number() || version->get<double>() != kVersion)
        throw std::runtime_error("unknown version");
    const auto values = doc.find("values");
    if (values == doc.end() || !values->is_object()) throw std::runtime_error("values are not an object");
    const auto hexKeys = doc.find("hexKeys");
    if (hexKeys != doc.end() && !hexKeys->is_object()) throw std::runtime_error("hex keys are not an object");

    // Every entry stored for a key, in the order they are tried: plain
    // entries in file order, then hex ones in file order.
    struct Candidate {
        const json* entry;
        std::string name;  // for the log
    };
    std::map<std::string, std::vector<Candidate>> byKey;
    std::vector<std::string> damage;
    const auto addHex = [&](const std::string& hex, const json& entry) {
        const std::string name = quoted(hex) + " (hex)";
        try {
            byKey[fromHex(hex)].push_back({&entry, name});
        } catch (const std::exception&) {
            damage.push_back("entry " + name + " has a key that is not hex; it is ignored");
        }
    };
    for (const auto& [key, entry] : values->items()) byKey[key].push_back({&entry, quoted(key)});
    for (const auto& r : reader.repeats)
        if (r.live && r.depth == 1 && r.section == "values") byKey[r.key].push_back({&r.value, quoted(r.key)});
    if (hexKeys != doc.end()) {
        for (const auto& [hex, entry] : hexKeys->items()) addHex(hex, entry);
        for (const auto& r : reader.repeats)
            if (r.live && r.depth == 1 && r.section == "hexKeys") addHex(r.key, r.value);
    }
    for (const auto& r : reader.repeats) {
        if (!r.live || r.depth == 1) continue;
        if (r.depth == 0) damage.push_back("field " + quoted(r.key) + " is stored twice; the first is used");
        else if (r.depth == 2) damage.push_back("entry " + quoted(r.entry) + " holds field " + quoted(r.key) +
                                                " twice; the first is used");
        else damage.push_back("a field " + quoted(r.key) + " is stored twice in " + quoted(r.section));
    }

    std::map<std::string, Value> loaded;
    for (const auto& [key, candidates] : byKey) {
        if (candidates.size() > 1)
            damage.push_back("key " + candidates.front().name + " is stored " + std::to_string(candidates.size()) +
                             " times; the first entry that reads is used");
        for (const Candidate& c : candidates) {
            try {
                loaded[key] = decodeEntry(*c.entry);
                break;
            } catch (const std::exception& e) {
                damage.push_back("entry " + c.name + " could not be read (" + e.what() + ")");
            }
        }
        if (!loaded.contains(key)) damage.back() += "; it reads as absent";
    }
    values_ = std::move(loaded);
    return damage;
}

void PreferenceStore::keepDamagedCopy(const std::vector<std::string>& damage) {
    for (const auto& d : damage) log_.warning("Preferences file " + file_.string() + ": " + d);
    // The live file keeps working; the copy keeps the original bytes for
    // whoever wants to mend the damaged entries (the next save drops them).
    std::error_code ec;
    const auto aside = asideName(file_);
    std::filesystem::copy_file(file_, aside, ec);
    if (ec) {
        log_.warning("Preferences file " + file_.string() + " has damaged entries and could not be copied aside (" +
                     ec.message() + "); read the rest");
        return;
    }
    log_.warning("Preferences file " + file_.string() + " has damaged entries; kept a copy as " +
                 aside.filename().string() + " and read the rest");
}

bool PreferenceStore::save() {
    // Reported when the store was read.
    if (savesRefused_) return false;
    json values = json::object();
    json hexKeys = json::object();
    for (const auto& [key, value] : values_) {
        if (isUtf8(key)) values[key] = encodeEntry(value);
        else hexKeys[toHex(key)] = encodeEntry(value);
    }
    json doc = {{"format", kFormat}, {"version", kVersion}, {"values", std::move(values)}};
    if (!hexKeys.empty()) doc["hexKeys"] = std::move(hexKeys);
    std::string text;
    try {
        text = doc.dump(1, '\t') + "\n";
    } catch (const std::exception& e) {
        log_.warning(std::string("Preferences could not be encoded: ") + e.what());
        return false;
    }

    const auto refused = [&](const std::string& why) {
        log_.warning("Preferences could not be saved to " + file_.string() + ": " + why);
        return false;
    };
    const auto fail = [&](int error) { return refused(std::strerror(error)); };
    std::string linkProblem;
    const std::optional<std::filesystem::path> target = linkTarget(file_, linkProblem);
    if (!target) return refused("it " + linkProblem);
    std::error_code ec;
    const auto folder = target->parent_path();
    // Folders are made for the store's own name, not where a link points.
    if (*target == file_)
        for (auto& made : makePrivateFolders(folder, ec)) unflushedFolders_.push_back(std::move(made));
    // A new file is its owner's alone; a file that was there keeps its
    // permission bits (made private, it stays private).
    struct stat old {};
    const bool replacing = ::lstat(target->c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) return refused(target->string() + " is not a regular file; left as it is");
    std::filesystem::path temp = *target;
    temp += ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return fail(errno);
    const bool ok =
        (!replacing || ::fchmod(fd, old.st_mode & 07777) == 0) && writeAll(fd, text) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    const int closeErrno = errno;
    if (!ok || !closed) {
        std::filesystem::remove(temp, ec);
        return fail(ok ? closeErrno : writeErrno);
    }
    if (replacing) keepPrevious(*target);
    if (::rename(temp.c_str(), target->c_str()) != 0) {
        const int e = errno;
        std::filesystem::remove(temp, ec);
        return fail(e);
    }
    if (const auto identity = identityOf(*target)) lastGood_ = GoodFile{*identity, std::move(text)};
    else lastGood_.reset();

    // The new file is in place. It is on disk only once its folder's entry
    // is, and a folder made for it only once that folder's own entry is.
    std::vector<std::filesystem::path> toFlush{folder};
    for (const auto& made : unflushedFolders_) toFlush.push_back(made.parent_path());
    for (const auto& dir : toFlush) {
        if (const int e = syncDirectory(dir)) {
            log_.warning("Preferences were saved to " + file_.string() + " but may not survive a power cut: " +
                         "the folder " + (dir.empty() ? std::string(".") : dir.string()) +
                         " could not be flushed to disk (" + std::strerror(e) + ")");
            return false;
        }
    }
    unflushedFolders_.clear();
    return true;
}

void PreferenceStore::keepPrevious(const std::filesystem::path& target) {
    // Only a store known good: the one read cleanly or written last, as it
    // was then (another program may have changed it since).
    if (!lastGood_ || identityOf(target) != lastGood_->identity) return;
    const std::filesystem::path previous = previousOf(target);
    std::filesystem::path temp = previous;
    temp += ".tmp-" + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    // A second name for the file about to be replaced costs no copy; where
    // the disk has no such names, the bytes are written again.
    int error = 0;
    if (::link(target.c_str(), temp.c_str()) != 0) {
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || !writeAll(fd, lastGood_->bytes) || ::fsync(fd) != 0) error = errno;
        if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
    }
    if (error == 0 && ::chmod(temp.c_str(), 0600) != 0) error = errno;
    if (error == 0 && ::rename(temp.c_str(), previous.c_str()) != 0) error = errno;
    if (error != 0) {
        std::filesystem::remove(temp, ec);
        log_.warning("Preferences file " + file_.string() + ": the previous copy " + previous.filename().string() +
                     " could not be kept (" + std::strerror(error) + "); saving on");
    }
}

}  // namespace ot
