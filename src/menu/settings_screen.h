#pragma once
// The menu's Settings screen, reached from the options popup: sections
// chosen by tabs, each a list of rows, every row showing one of the
// player's settings (platform/prefs/settings_store.h) and changing it at
// once: stored and saved, and applied (the volumes are heard in the next
// frame, a language re-reads every text on screen, the window follows the
// display rows; headless runs store them only).
//
// The sections and rows are one table (settingSections, settingRows): the
// scene builds a tab per section and a row per entry from it, and this
// component finds and wires what it built. A new section is a new entry
// in each table and, for a new kind of row, its widgets and its handling.
//
// Objects, under the panel "SettingsPanel":
//   Title, BackButton, "<section>Tab" (a button with a "Text") per section,
//   Card/"<section>Section" per section holding "<row>Row" per row, each
//   with "Label" and, by kind:
//     Volume  "Minus", "Plus" (buttons, a step of 10), "Slider" (0-100),
//             "Value" (the number)
//     Choice  "Previous", "Next" (buttons, going round), "Value" (the
//             option chosen)
//     Switch  "Toggle"
// Main thread only.

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"

namespace ot {

class Button;
class GameObject;
class Slider;
class Text;
class Toggle;
struct PlayerSettings;

enum class SettingKind { Volume, Choice, Switch };

struct SettingSection {
    std::string_view name;      // "Sound": objects "SoundTab", "SoundSection"
    std::string_view labelKey;  // the tab's text
};

struct SettingRow {
    std::string_view section;
    std::string_view name;  // object "<name>Row"
    std::string_view labelKey;
    SettingKind kind;
};

// In the order shown: tabs left to right, rows top to bottom.
[[nodiscard]] std::span<const SettingSection> settingSections();
[[nodiscard]] std::span<const SettingRow> settingRows();

class SettingsScreen : public Component {
public:
    static constexpr int kVolumeStep = 10;

    // Set in the scene.
    GameObject* panel = nullptr;  // "SettingsPanel"
    // Runs after the language changed and this screen re-read its texts:
    // the rest of the scene's texts are to be re-read.
    std::function<void()> languageChanged;

    // Called by the scene builder once the panel exists: finds every
    // object above and wires the rows and tabs. A missing one is a broken
    // scene: it throws, naming it.
    void bindToScene();

    // The screen's texts and values, fresh from the settings, on the
    // section shown last (the first one at first).
    void open();
    void showSection(std::string_view name);
    [[nodiscard]] std::string_view section() const { return section_; }

    // A row's step: a volume by `direction` x kVolumeStep, a choice to the
    // next (1) or previous (-1) option, going round; a switch flips.
    void step(std::string_view row, int direction);

    // Writes every text of the screen in the language spoken now.
    void relabel();

private:
    struct Widgets {
        const SettingRow* row = nullptr;
        Text* label = nullptr;
        Text* value = nullptr;
        Slider* slider = nullptr;
        Toggle* toggle = nullptr;
    };
    struct Tab {
        const SettingSection* section = nullptr;
        Button* button = nullptr;
        Text* label = nullptr;
        GameObject* rows = nullptr;
    };

    [[nodiscard]] std::string localized(const std::string& key) const;
    [[nodiscard]] Widgets& widgetsOf(std::string_view row);
    // Stores, saves and applies `next`; `languageRow`: the language changed.
    void change(const PlayerSettings& next, bool languageChanged);
    void showValues();

    std::vector<Tab> tabs_;
    std::vector<Widgets> rows_;
    Text* title_ = nullptr;
    Text* backLabel_ = nullptr;
    std::string section_;
};

}  // namespace ot
