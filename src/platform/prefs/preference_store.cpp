#include "platform/prefs/preference_store.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/engine/log.h"

namespace ot {

namespace {

using nlohmann::json;

constexpr const char* kFormat = "overtake-preferences";
constexpr int kVersion = 1;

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
    throw std::runtime_error("bad int value");
}

float decodeFloat(const json& j) {
    if (j.is_number()) {
        const double d = j.get<double>();
        if (!(std::fabs(d) <= static_cast<double>(std::numeric_limits<float>::max())))
            throw std::runtime_error("float value out of range");
        return static_cast<float>(d);
    }
    const auto s = j.get<std::string>();
    if (s == "nan") return std::nanf("");
    if (s == "inf") return INFINITY;
    if (s == "-inf") return -INFINITY;
    throw std::runtime_error("bad float value");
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

PreferenceStore::Value decodeEntry(const json& entry) {
    const auto type = entry.at("type").get<std::string>();
    if (type == "int") return decodeInt(entry.at("value"));
    if (type == "float") return decodeFloat(entry.at("value"));
    if (type == "text") {
        if (entry.contains("hex")) return fromHex(entry.at("hex").get<std::string>());
        return entry.at("value").get<std::string>();
    }
    throw std::runtime_error("unknown value type '" + type + "'");
}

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

void syncDirectory(const std::filesystem::path& dir) {
    const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

PreferenceStore::PreferenceStore(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {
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

void PreferenceStore::removeStaleTemporaries() {
    // A save killed half-way leaves its temporary file; the saved file itself
    // is intact. Remove the leftovers of processes that are gone.
    std::error_code ec;
    const std::string prefix = file_.filename().string() + ".tmp-";
    for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path(), ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string pid = name.substr(prefix.size());
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const long value = std::strtol(pid.c_str(), nullptr, 10);
        if (value <= 0 || value > std::numeric_limits<pid_t>::max()) continue;
        const auto owner = static_cast<pid_t>(value);
        if (owner == ::getpid() || (::kill(owner, 0) != 0 && errno == ESRCH)) {
            std::error_code removeError;
            std::filesystem::remove(entry.path(), removeError);
        }
    }
}

void PreferenceStore::load() {
    std::error_code ec;
    removeStaleTemporaries();
    if (!std::filesystem::exists(file_, ec)) return;
    std::string problem;
    try {
        std::ifstream in(file_, std::ios::binary);
        if (!in) throw std::runtime_error("cannot open the file");
        const json doc = json::parse(in);
        if (!doc.is_object() || doc.value("format", "") != kFormat)
            throw std::runtime_error("not a preferences file");
        if (doc.value("version", 0) != kVersion) throw std::runtime_error("unknown version");
        const json& values = doc.at("values");
        if (!values.is_object()) throw std::runtime_error("values are not an object");
        std::map<std::string, Value> loaded;
        for (const auto& [key, entry] : values.items()) loaded[key] = decodeEntry(entry);
        if (const auto hexKeys = doc.find("hexKeys"); hexKeys != doc.end()) {
            if (!hexKeys->is_object()) throw std::runtime_error("hex keys are not an object");
            for (const auto& [hex, entry] : hexKeys->items())
                if (!loaded.emplace(fromHex(hex), decodeEntry(entry)).second)
                    throw std::runtime_error("a key is stored twice");
        }
        values_ = std::move(loaded);
        return;
    } catch (const std::exception& e) {
        problem = e.what();
    }
    // Keep the unreadable file for inspection; never overwrite it.
    const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    // Two unreadable files can turn up within one tick of the clock; each
    // gets a name of its own.
    std::filesystem::path aside;
    for (int attempt = 0;; ++attempt) {
        aside = file_;
        aside += ".corrupt-" + std::to_string(stamp);
        if (attempt > 0) aside += "-" + std::to_string(attempt);
        if (!std::filesystem::exists(aside, ec) && !ec) break;
    }
    std::filesystem::rename(file_, aside, ec);
    if (ec) {
        // The next save would replace the file: keep a copy at least.
        std::filesystem::copy_file(file_, aside, ec);
    }
    if (ec) {
        log_.warning("Preferences file " + file_.string() + " could not be read (" + problem +
                     ") nor moved aside (" + ec.message() + "); started from defaults");
        return;
    }
    log_.warning("Preferences file " + file_.string() + " could not be read (" + problem + "); moved it to " +
                 aside.filename().string() + " and started from defaults");
}

bool PreferenceStore::save() {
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

    std::error_code ec;
    std::filesystem::create_directories(file_.parent_path(), ec);
    std::filesystem::path temp = file_;
    temp += ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        log_.warning("Preferences could not be saved to " + file_.string() + ": " + std::strerror(errno));
        return false;
    }
    const bool written = writeAll(fd, text) && ::fsync(fd) == 0;
    const int writeErrno = errno;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        std::filesystem::remove(temp, ec);
        log_.warning("Preferences could not be saved to " + file_.string() + ": " +
                     std::strerror(written ? errno : writeErrno));
        return false;
    }
    if (::rename(temp.c_str(), file_.c_str()) != 0) {
        const int e = errno;
        std::filesystem::remove(temp, ec);
        log_.warning("Preferences could not be saved to " + file_.string() + ": " + std::strerror(e));
        return false;
    }
    syncDirectory(file_.parent_path());
    return true;
}

}  // namespace ot
