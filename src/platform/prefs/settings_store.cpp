#include "platform/prefs/settings_store.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/safe_read.h"

namespace ot {

namespace {

using nlohmann::json;
using S = PlayerSettings;

bool usableLanguage(const std::string& name) {
    return name.empty() || (name != "Unknown" && Application::isLanguageName(name));
}

// One key of the file: how it is read into the settings and written out.
struct Field {
    const char* key;
    // Takes the file's value into `s`; false when it cannot be used.
    bool (*read)(const json& value, S& s, Log& log);
    void (*write)(const S& s, json& out);
};

template <int S::*member>
bool readVolume(const json& v, S& s, Log& log) {
    if (!v.is_number()) return false;
    const double raw = v.get<double>();
    const int clamped = static_cast<int>(std::clamp(raw, 0.0, static_cast<double>(S::kMaxVolume)));
    if (static_cast<double>(clamped) != raw)
        log.warning("Settings: a volume of " + v.dump() + " is taken as " + std::to_string(clamped));
    s.*member = clamped;
    return true;
}

template <bool S::*member>
bool readSwitch(const json& v, S& s, Log&) {
    if (!v.is_boolean()) return false;
    s.*member = v.get<bool>();
    return true;
}

template <int S::*member, int low, int high, bool zeroToo = false>
bool readWhole(const json& v, S& s, Log&) {
    if (!v.is_number_integer()) return false;
    const auto n = v.get<long long>();
    if (!(zeroToo && n == 0) && (n < low || n > high)) return false;
    s.*member = static_cast<int>(n);
    return true;
}

bool readLanguage(const json& v, S& s, Log&) {
    if (!v.is_string() || !usableLanguage(v.get<std::string>())) return false;
    s.language = v.get<std::string>();
    return true;
}

constexpr Field kFields[] = {
    {"musicVolume", readVolume<&S::musicVolume>,
     [](const S& s, json& o) { o["musicVolume"] = s.musicVolume; }},
    {"effectsVolume", readVolume<&S::effectsVolume>,
     [](const S& s, json& o) { o["effectsVolume"] = s.effectsVolume; }},
    {"language", readLanguage, [](const S& s, json& o) { o["language"] = s.language; }},
    {"fullscreen", readSwitch<&S::fullscreen>, [](const S& s, json& o) { o["fullscreen"] = s.fullscreen; }},
    {"windowWidth", readWhole<&S::windowWidth, S::kMinWindowSide, S::kMaxWindowSide>,
     [](const S& s, json& o) { o["windowWidth"] = s.windowWidth; }},
    {"windowHeight", readWhole<&S::windowHeight, S::kMinWindowSide, S::kMaxWindowSide>,
     [](const S& s, json& o) { o["windowHeight"] = s.windowHeight; }},
    {"vsync", readSwitch<&S::vsync>, [](const S& s, json& o) { o["vsync"] = s.vsync; }},
    {"frameCap", readWhole<&S::frameCap, S::kMinFrameCap, S::kMaxFrameCap, true>,
     [](const S& s, json& o) { o["frameCap"] = s.frameCap; }},
};

void readInto(const json& object, S& s, Log& log) {
    for (const Field& f : kFields) {
        const auto it = object.find(f.key);
        if (it == object.end()) continue;
        if (!f.read(*it, s, log))
            log.warning(std::string("Settings: ") + f.key + " " + it->dump(-1, ' ', true) +
                        " cannot be used; it is ignored");
    }
}

json toJson(const S& s) {
    json out = json::object();
    for (const Field& f : kFields) f.write(s, out);
    return out;
}

}  // namespace

PlayerSettings SettingsStore::parse(std::string_view text, Log& log, bool* readable) {
    PlayerSettings s;
    const json root = json::parse(text, nullptr, false);
    if (readable) *readable = root.is_object();
    if (!root.is_object()) {
        log.warning("Settings: the file is no JSON object; the defaults are used");
        return s;
    }
    readInto(root, s, log);
    return s;
}

std::string SettingsStore::encode(const PlayerSettings& settings) { return toJson(settings).dump(2) + "\n"; }

SettingsStore::SettingsStore(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {
    const FileRead read = readFileSafely(file_, kMaxFileBytes);
    if (read.outcome == ReadOutcome::Missing && read.problem.empty()) return;
    if (read.outcome != ReadOutcome::Read) {
        // A file that is there but not to be read (a FIFO, too big, not ours
        // to read) or that reading failed on is the player's: nothing this
        // run writes replaces it.
        savesRefused_ = read.outcome != ReadOutcome::Missing;
        log_.warning("Settings: " + file_.string() + " " + read.problem + "; the defaults are used" +
                     (savesRefused_ ? " and the file is left as it is" : ""));
        return;
    }
    bool readable = false;
    settings_ = parse(read.bytes, log_, &readable);
    // A hand edit gone wrong is kept for the player to mend, not written over.
    if (!readable) log_.warning("Settings: " + file_.string() + " " + keepAside(file_));
    loaded_ = readable;
}

void SettingsStore::set(const PlayerSettings& settings) {
    // The same rules as the file's: what a file could not hold, memory
    // does not take either.
    PlayerSettings next = settings_;
    readInto(toJson(settings), next, log_);
    settings_ = next;
}

bool SettingsStore::save() {
    if (savesRefused_) {
        log_.warning("Settings not saved to " + file_.string() + ": it could not be read at start");
        return false;
    }
    removeStaleReplaceTemporaries(file_);
    if (const FileReplaceResult written = replaceFileAtomically(file_, encode(settings_)); !written) {
        log_.warning("Settings not saved to " + file_.string() + ": " + written.error);
        return false;
    }
    return true;
}

}  // namespace ot
