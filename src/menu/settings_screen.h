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
//     Binding "Keyboard", "Pad" (buttons, each with a "Text" and a
//             "Clash" marker shown while its keys work another action too)
//     Command "Button" (its "Text" is the row's label, no "Label"), and
//             "Notice" (a text)
// A section with binding rows also holds "KeyboardHeading" and
// "PadHeading" (texts above the two columns).
//
// Controls: pressing a binding's button waits for the next key (or press
// on a pad) and binds the action to it alone; the button says so
// meanwhile. Esc, kCaptureSeconds without a press, or leaving the screen
// cancels the wait and changes nothing (Esc can never be caught, so it
// always stays a way back). A key or pad control that works two actions is
// kept on both (nothing is taken from the other action): both buttons show
// their clash marker and the reset row's notice says what the markers mean.
// "ResetControls" puts every binding back to the defaults. Tabs, rows and
// buttons are reached by keys and the pad as on every other screen.
// Main thread only.

#include <functional>
#include <optional>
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

enum class SettingKind { Volume, Choice, Switch, Binding, Command };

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
    static constexpr double kCaptureSeconds = 5.0;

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

    // A binding row's button: waits for the key (Keyboard) or pad control
    // (Pad) the row's action is to take.
    void capture(std::string_view row, bool pad);
    // The row waiting for its press, if any.
    [[nodiscard]] std::string_view capturing() const;
    // Every action's keys and pad controls back to the defaults.
    void resetControls();

    // Writes every text of the screen in the language spoken now.
    void relabel();

    void onUpdate() override;
    void onDestroy() override;

private:
    struct Widgets {
        const SettingRow* row = nullptr;
        Text* label = nullptr;
        Text* value = nullptr;
        Slider* slider = nullptr;
        Toggle* toggle = nullptr;
        Text* keyboard = nullptr;  // Binding: the buttons' texts
        Text* pad = nullptr;
        GameObject* keyboardClash = nullptr;
        GameObject* padClash = nullptr;
        Text* notice = nullptr;  // Command
    };
    struct Capture {
        const Widgets* row = nullptr;
        bool pad = false;
        double waited = 0.0;  // real seconds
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
    void endCapture();

    std::vector<Tab> tabs_;
    std::vector<Widgets> rows_;
    Text* title_ = nullptr;
    Text* backLabel_ = nullptr;
    Text* keyboardHeading_ = nullptr;  // null without binding rows
    Text* padHeading_ = nullptr;
    std::optional<Capture> capture_;
    std::string section_;
};

}  // namespace ot
