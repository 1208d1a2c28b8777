/*
 * Reads the player's settings from a JSON file, holds them in memory and writes them back. One
 * table, kFields, pairs each key with a reader and a writer: readInto walks it to take values over
 * the settings it is given, and toJson walks it to build the object. Loading and set() both go
 * through readInto, so a value from the game meets the same checks as one from the file. The
 * constructor decides whether save() may write: a file that is there but could not be read blocks
 * it for the life of the store.
 */
#include "platform/prefs/settings_store.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "platform/engine/application.h"
#include "platform/engine/log.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/safe_read.h"

namespace ot {

namespace {

using nlohmann::json;
using S = PlayerSettings;

// An empty name passes, as it stands for the device's language. "Unknown" is refused here,
// whatever isLanguageName would say of it.
bool usableLanguage(const std::string& name) {
    return name.empty() || (name != "Unknown" && Application::isLanguageName(name));
}

// One key of the file: how it is read into the settings and written out.
struct Field {
    // Must equal the key that `write` puts into the object: set() sends settings through toJson
    // and back through readInto, where a key that is not found is skipped without a warning.
    const char* key;
    // Takes the file's value into `s`; false when it cannot be used.
    bool (*read)(const json& value, S& s, Log& log);
    void (*write)(const S& s, json& out);
};

template <int S::*member>
bool readVolume(const json& v, S& s, Log& log) {
    if (!v.is_number()) return false;
    const double raw = v.get<double>();
    // Clamped before the cast, since turning a double outside int's range into an int is
    // undefined. The cast cuts fractions: 70.9 becomes 70 and 250 becomes 100, each with a warning
    // because the result differs from the number given.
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
    // A number written with a fraction, even 1280.0, is a float to the JSON library and is
    // refused.
    if (!v.is_number_integer()) return false;
    const auto n = v.get<long long>();
    // zeroToo lets 0 stand outside the range: for frameCap 0 and 15 pass while 14 is refused. The
    // test is made on the long long, so the cast to int below cannot lose anything.
    if (!(zeroToo && n == 0) && (n < low || n > high)) return false;
    s.*member = static_cast<int>(n);
    return true;
}

// "auto", or a percentage clamped into 50-100.
bool readRenderScale(const json& v, S& s, Log& log) {
    if (v.is_string() && v.get<std::string>() == "auto") {
        s.renderScale = S::kRenderScaleAuto;
        return true;
    }
    if (!v.is_number()) return false;
    const double raw = v.get<double>();
    // Rounded, not cut: 66.7 becomes 67. The number 0 becomes 50 although kRenderScaleAuto is 0 in
    // memory; in the file, auto has to be the word.
    const int clamped = static_cast<int>(std::lround(
        std::clamp(raw, static_cast<double>(S::kMinRenderScale), static_cast<double>(S::kMaxRenderScale))));
    if (static_cast<double>(clamped) != raw)
        log.warning("Settings: a render scale of " + v.dump() + " is taken as " + std::to_string(clamped));
    s.renderScale = clamped;
    return true;
}

// Auto goes out as the word because readRenderScale would clamp its 0 to 50, and set() sends
// settings through this pair too.
void writeRenderScale(const S& s, json& o) {
    if (s.renderScale == S::kRenderScaleAuto)
        o["renderScale"] = "auto";
    else
        o["renderScale"] = s.renderScale;
}

bool readLanguage(const json& v, S& s, Log&) {
    if (!v.is_string() || !usableLanguage(v.get<std::string>())) return false;
    s.language = v.get<std::string>();
    return true;
}

// One action's binding over `base`: {"keys": ["Left", "A"], "pad":
// ["DpadLeft"]}, each list replacing the one it names. Known names only,
// none twice, no more than the slots; Escape only for pause (no other
// action can catch it, it cancels the wait for a key).
std::optional<ActionBinding> readAction(DrivingAction action, const json& v, ActionBinding base) {
    if (!v.is_object()) return std::nullopt;
    if (const auto keys = v.find("keys"); keys != v.end()) {
        if (!keys->is_array() || keys->size() > ActionBinding::kKeysPerAction) return std::nullopt;
        // Emptied before it is filled, so hasKey compares with this list alone: "Up" over a
        // binding that already has Up is no duplicate. An empty list unbinds the keys. `base` is a
        // copy, so returning nullopt halfway leaves the caller's binding untouched.
        base.keys = {};
        for (std::size_t i = 0; i < keys->size(); ++i) {
            const json& k = (*keys)[i];
            const auto code = k.is_string() ? keyFromName(k.get<std::string>()) : std::nullopt;
            if (!code || base.hasKey(*code) || (*code == Key::Escape && action != DrivingAction::Pause))
                return std::nullopt;
            base.keys[i] = *code;
        }
    }
    if (const auto pad = v.find("pad"); pad != v.end()) {
        if (!pad->is_array() || pad->size() > ActionBinding::kPadPerAction) return std::nullopt;
        base.pad = {};
        for (std::size_t i = 0; i < pad->size(); ++i) {
            const json& p = (*pad)[i];
            const auto control = p.is_string() ? padControlFromName(p.get<std::string>()) : std::nullopt;
            if (!control || base.hasPad(*control)) return std::nullopt;
            base.pad[i] = *control;
        }
    }
    return base;
}

bool readControls(const json& v, S& s, Log& log) {
    if (!v.is_object()) return false;
    for (const auto& [name, value] : v.items()) {
        const auto* action = std::ranges::find(kDrivingActions, name, actionName);
        if (action == kDrivingActions.end()) {
            log.warning("Settings: controls has no action \"" + name + "\"; it is ignored");
            continue;
        }
        // The present binding is the base, so an action that names just "pad" keeps its keys.
        if (auto read = readAction(*action, value, s.controls[*action])) {
            s.controls[*action] = *read;
            continue;
        }
        log.warning("Settings: controls " + name + " " + value.dump(-1, ' ', true) +
                    " cannot be used; its defaults are used");
        s.controls[*action] = ControlBindings::defaults()[*action];
    }
    // True even after a bad action: it has had its own warning, and false would make readInto
    // report the whole of controls as ignored.
    return true;
}

// Both lists are written for each action, with empty slots left out. An action without keys gives
// an empty list, which readAction takes as unbound; a list left out would keep the old keys
// instead.
void writeControls(const S& s, json& o) {
    json controls = json::object();
    for (DrivingAction action : kDrivingActions) {
        json keys = json::array();
        json pad = json::array();
        for (KeyCode k : s.controls[action].keys)
            if (k != 0) keys.push_back(keyName(k));
        for (PadControl p : s.controls[action].pad)
            if (p != PadControl::None) pad.push_back(padControlName(p));
        controls[std::string(actionName(action))] = {{"keys", keys}, {"pad", pad}};
    }
    o["controls"] = controls;
}

// A new setting needs a row here to be loaded, saved and taken by set(); without one, set() keeps
// the value the store already had.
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
    {"renderScale", readRenderScale, writeRenderScale},
    {"controls", readControls, writeControls},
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
    // With exceptions turned off, broken text gives a discarded value, which is no object either,
    // so both cases end in the branch below.
    const json root = json::parse(text, nullptr, false);
    if (readable) *readable = root.is_object();
    if (!root.is_object()) {
        log.warning("Settings: the file is no JSON object; the defaults are used");
        return s;
    }
    readInto(root, s, log);
    return s;
}

// The library's objects sort their keys, so the file lists them alphabetically and not in the
// order of kFields.
std::string SettingsStore::encode(const PlayerSettings& settings) { return toJson(settings).dump(2) + "\n"; }

SettingsStore::SettingsStore(std::filesystem::path file, Log& log) : file_(std::move(file)), log_(log) {
    const FileRead read = readFileSafely(file_, kMaxFileBytes);
    // No file and no problem is an ordinary first run and gets no warning. A missing file with a
    // problem is warned about below but leaves saving allowed.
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
    // `next` starts from the present settings, so a refused value keeps the current one: a
    // frameCap of 5 changes nothing, while a volume of 150 is stored as 100.
    readInto(toJson(settings), next, log_);
    settings_ = next;
}

bool SettingsStore::save() {
    if (savesRefused_) {
        log_.warning("Settings not saved to " + file_.string() + ": it could not be read at start");
        return false;
    }
    removeStaleReplaceTemporaries(file_);
    // After a failed write the new values are still in settings_, so a later save() can try again.
    if (const FileReplaceResult written = replaceFileAtomically(file_, encode(settings_)); !written) {
        log_.warning("Settings not saved to " + file_.string() + ": " + written.error);
        return false;
    }
    return true;
}

}  // namespace ot
