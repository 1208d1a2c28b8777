#pragma once
// The player's settings from the Settings screen (volumes, language,
// display, controls), kept in a file of their own, "settings.json" in the data folder,
// apart from the game's progress in prefs.json.
//
// The file is one JSON object; a key that is missing keeps its default. A
// value that cannot be used is never fatal: a volume outside 0-100 is
// clamped into it, and any other bad value (a word for a number, an unknown
// language, a window side outside 180-8192, a frame cap outside 15-1000)
// is ignored; each gets a warning in the log naming its key. The render
// scale is "auto" or a percentage, a number outside 50-100 clamped into it. The controls
// are kept by action, "controls": {"Throttle": {"keys": ["Up", "W"], "pad":
// ["RightTrigger", "A"]}, ...} (bindings.h: SDL's key names, the pad
// controls' own), and an action that cannot be used (an unknown name, one
// named twice, more than its slots, Escape for anything but pause) keeps
// its defaults with a warning naming it; the others keep theirs. An action
// or its "keys" or "pad" that is missing keeps what it had. A file that
// is no JSON object, or that readFileSafely refuses (not a regular file,
// larger than kMaxFileBytes, unreadable, a link to nothing), is ignored
// whole with a warning and left as it is; the defaults hold until the next
// save writes a good file over it.
//
// Changes live in memory (set); save() writes the file, replaced
// atomically, so an interrupted save leaves the previous file whole. Main
// thread only.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/input/bindings.h"

namespace ot {

class Log;

struct PlayerSettings {
    static constexpr int kMaxVolume = 100;
    static constexpr int kMinWindowSide = 180;
    static constexpr int kMaxWindowSide = 8192;
    static constexpr int kMinFrameCap = 15;
    static constexpr int kMaxFrameCap = 1000;
    static constexpr int kRenderScaleAuto = 0;
    static constexpr int kMinRenderScale = 50;
    static constexpr int kMaxRenderScale = 100;

    int musicVolume = kMaxVolume;    // 0 (silent) to 100 (full)
    int effectsVolume = kMaxVolume;  // every sound that is not music
    std::string language;            // an English language name; empty: the device's
    bool fullscreen = false;         // on the desktop's resolution
    int windowWidth = 1280;          // screen coordinates, in a window
    int windowHeight = 720;
    bool vsync = true;  // wait for the display's refresh
    int frameCap = 0;   // most frames drawn per second; 0: no cap
    // The 3D scene's size, percent of the window's in each direction (the
    // interface stays full size); kRenderScaleAuto follows the frame times.
    int renderScale = kRenderScaleAuto;
    ControlBindings controls = ControlBindings::defaults();

    bool operator==(const PlayerSettings&) const = default;
};

class SettingsStore {
public:
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;

    // Reads `file` when it exists. `log` receives warnings and must outlive
    // the store.
    SettingsStore(std::filesystem::path file, Log& log);

    [[nodiscard]] const PlayerSettings& get() const { return settings_; }
    // Whether the file existed and was read at construction.
    [[nodiscard]] bool loadedFromFile() const { return loaded_; }
    // Replaces the settings in memory, each value clamped or, when it
    // cannot be used, left as it was (with a warning).
    void set(const PlayerSettings& settings);
    // Writes the settings to the file; false with a warning when it could
    // not be written (the previous file then stays), or when the file was
    // there at start but could not be read: a FIFO, a file over the cap or
    // not readable by the game is left as it is for the whole run. A file
    // that is no settings object is moved aside at start
    // ("settings.json.corrupt-<ms>") and the defaults are used.
    bool save();
    [[nodiscard]] bool savesRefused() const { return savesRefused_; }

    [[nodiscard]] const std::filesystem::path& file() const { return file_; }

    // The settings a file's text holds, over the defaults, by the rules
    // above; warnings go to `log`.
    // `readable`, when given, says whether the text was a settings object
    // at all.
    [[nodiscard]] static PlayerSettings parse(std::string_view text, Log& log, bool* readable = nullptr);
    [[nodiscard]] static std::string encode(const PlayerSettings& settings);

private:
    std::filesystem::path file_;
    Log& log_;
    PlayerSettings settings_;
    bool loaded_ = false;
    bool savesRefused_ = false;
};

}  // namespace ot
