/*
 * Lays out the settings panel from two tables: each entry of settingSections() gets a tab and a
 * section, and each entry of settingRows() becomes a row in the section whose name it carries. The
 * row's kind picks the helper that fills its right-hand side, from kControl onwards. Objects get
 * their names from the tables, so a renamed entry renames its tab, section or row too. The screen
 * and the script are linked to the panel first, and the screen binds to the objects once all of
 * them exist.
 */
#include "scenes/menu_settings.h"

#include <algorithm>
#include <string>

#include "menu/character_select_scene_script.h"
#include "menu/settings_screen.h"
#include "platform/prefs/settings_store.h"
#include "scenes/menu_style.h"

namespace ot {

namespace {

using namespace menu_style;

constexpr float kCardW = 1500, kCardH = 960;
constexpr float kTabW = 300, kTabH = 84, kTabGap = 20;
constexpr float kRowsTop = 280, kRowH = 120, kRowPitch = 150;
constexpr float kRowsBottom = 36, kHeadingH = 44;  // below the last row; the bindings' column names
// A row is centred on the card, leaving (1500 - 1380) / 2 = 60 at either side. Its label runs from
// 40 to 600, which keeps it clear of the controls at 620.
constexpr float kRowW = 1380, kLabelW = 560;
constexpr float kControl = 620;  // where a row's controls begin
constexpr float kKey = 100;      // the side of a row's square buttons

// A square button showing a minus, or a plus, drawn as bars.
void key(GameObject& row, const std::string& name, float x, bool plus) {
    GameObject& b = button(row, name, {x, 10, kKey, kKey}).gameObject();
    constexpr float kBar = 44, kThick = 8;
    ui::image(b, "Bar", {(kKey - kBar) / 2, (kKey - kThick) / 2, kBar, kThick}, Color::white()).cornerRadius =
        3;
    if (plus)
        ui::image(b, "Upright", {(kKey - kThick) / 2, (kKey - kBar) / 2, kThick, kBar}, Color::white())
            .cornerRadius = 3;
}

// Left to right in row coordinates: minus 620 to 720, slider 750 to 1130, plus 1160 to 1260, then
// the figure up to 1370. The square buttons reach down to 110 whatever the row's height, so they
// need a row at least that high; without bindings, a section of five rows still gives 116.8.
void volumeRow(GameObject& row) {
    constexpr auto kMax = static_cast<float>(PlayerSettings::kMaxVolume);
    constexpr float kSliderW = 380, kGap = 30;
    key(row, "Minus", kControl, false);
    ui::slider(row, "Slider", {kControl + kKey + kGap, 45, kSliderW, 30}, 0, kMax, kMax, true);
    const float plus = kControl + kKey + 2 * kGap + kSliderW;
    key(row, "Plus", plus, true);
    ui::text(row, "Value", {plus + kKey, 0, kRowW - plus - kKey - 10, kRowH}, 44, kFigure, TextAlign::Right);
}

void choiceRow(GameObject& row) {
    iconButton(row, "Previous", {kControl, 10, kKey, kKey}, "arrowLeft");
    ui::text(row, "Value", {kControl + kKey + 10, 0, kRowW - kControl - 2 * kKey - 20, kRowH}, 46, kFigure);
    iconButton(row, "Next", {kRowW - kKey, 10, kKey, kKey}, "arrowRight");
}

// A binding's button, its keys' names a "Text" and a warning bar "Clash"
// along its foot, shown while they work another action too.
void bindingButton(GameObject& row, const std::string& name, Rect rect) {
    // The clash bar is inset by kCorner at both ends to stay clear of the button's rounded
    // corners.
    GameObject& b = button(row, name, rect, 38, kQuiet).gameObject();
    constexpr float kThick = 10;
    Image& clash = ui::image(b, "Clash",
                             {kCorner, rect.height - kThick - 6, rect.width - 2 * kCorner, kThick}, kWarning);
    clash.cornerRadius = kThick / 2;
    clash.gameObject().setActive(false);
}

void bindingRow(GameObject& row, float height) {
    constexpr float kGap = 20;
    // Each column is (1380 - 620 - 20) / 2 = 370 wide. The headings in buildSettingsPanel repeat
    // this sum with their own kGap, so change both together.
    const float w = (kRowW - kControl - kGap) / 2;
    bindingButton(row, "Keyboard", {kControl, 8, w, height - 16});
    bindingButton(row, "Pad", {kControl + w + kGap, 8, w, height - 16});
}

// The reset row: the notice on the left, the button across both columns.
void commandRow(GameObject& row, float height) {
    ui::text(row, "Notice", {40, 0, kControl - 60, height}, 34, kWarning, TextAlign::Left);
    button(row, "Button", {kControl, 8, kRowW - kControl, height - 16}, 40);
}

}  // namespace

// The script and the screen are kept by pointer and captured by reference, so both must outlive
// the panel's callbacks.
Button& buildSettingsPanel(GameObject& canvas, CharacterSelectSceneScript& script, SettingsScreen& screen) {
    GameObject& c = popup(canvas, "SettingsPanel", kCardW, kCardH);
    GameObject& root = *c.parent();
    root.getComponent<Image>()->color = {0.0f, 0.0f, 0.0f, 0.84f};
    script.settingsPanel = &root;
    script.settingsScreen = &screen;
    screen.panel = &root;
    screen.languageChanged = [&script] { script.relabel(); };
    ui::text(c, "Title", {40, 28, kCardW - 80, 100}, 66, kTitle);

    const auto sections = settingSections();
    const auto count = static_cast<float>(sections.size());
    // One gap fewer than there are tabs: four tabs take 4 * 300 + 3 * 20 = 1260 and start at 120
    // on the card.
    const float tabsW = count * kTabW + (count - 1) * kTabGap;
    Image& tabs = ui::image(c, "Tabs", {(kCardW - tabsW) / 2, 150, tabsW, kTabH}, Color::clear());
    float x = 0;
    for (const SettingSection& s : sections) {
        tabButton(tabs.gameObject(), std::string(s.name) + "Tab", {x, 0, kTabW, kTabH});
        x += kTabW + kTabGap;
        GameObject& section = c.createChild(std::string(s.name) + "Section");
        // Every section covers the whole card, one on top of another, and none is switched off
        // here.
        section.addComponent<Widget>().rect = {0, 0, kCardW, kCardH};
        // A section of many rows closes them up to fit the card; bindings
        // have their two columns named above them.
        int rows = 0;
        bool bindings = false;
        for (const SettingRow& r : settingRows()) {
            if (r.section != s.name) continue;
            ++rows;
            bindings = bindings || r.kind == SettingKind::Binding;
        }
        float y = kRowsTop + (bindings ? kHeadingH : 0);
        // Eight bindings start at 324 and share 960 - 324 - 36 = 600, so the pitch is 75 and a row
        // 63 high. Four plain rows could have 161 each and stay at 150.
        const float pitch = std::min(kRowPitch, (kCardH - y - kRowsBottom) / static_cast<float>(rows));
        const float rowH = std::min(kRowH, pitch - 12);
        if (bindings) {
            constexpr float kGap = 20;
            const float w = (kRowW - kControl - kGap) / 2;
            // In card coordinates, hence the row's own left edge is added; it hides the outer x,
            // which places the tabs.
            const float x = (kCardW - kRowW) / 2 + kControl;
            ui::text(section, "KeyboardHeading", {x, kRowsTop - 8, w, kHeadingH}, 32, kCaption);
            ui::text(section, "PadHeading", {x + w + kGap, kRowsTop - 8, w, kHeadingH}, 32, kCaption);
        }
        for (const SettingRow& r : settingRows()) {
            if (r.section != s.name) continue;
            Image& row = card(section, std::string(r.name) + "Row", {(kCardW - kRowW) / 2, y, kRowW, rowH},
                              {1, 1, 1, 0.06f});
            row.cornerRadius = 24;
            GameObject& o = row.gameObject();
            // A command row's notice takes the label's place on the left.
            if (r.kind != SettingKind::Command)
                ui::text(o, "Label", {40, 0, kLabelW, rowH}, 46, kFigure, TextAlign::Left);
            switch (r.kind) {
                case SettingKind::Volume:
                    volumeRow(o);
                    break;
                case SettingKind::Choice:
                    choiceRow(o);
                    break;
                case SettingKind::Switch:
                    ui::toggle(o, "Toggle", {kControl, 20, 160, 80}, false);
                    break;
                case SettingKind::Binding:
                    bindingRow(o, rowH);
                    break;
                case SettingKind::Command:
                    commandRow(o, rowH);
                    break;
            }
            y += pitch;
        }
    }

    // Placed on the backdrop, not the card, so it sits in the window's corner.
    Button& back = backButton(root, "BackButton");
    back.addListener([&script] { script.closeSettings(); });
    screen.bindToScene();
    return back;
}

}  // namespace ot
