/*
 * Shows the player settings in tabbed sections and stores what the player changes there. Two
 * static tables drive it: one lists the rows, the other tells how a row reads and alters a
 * PlayerSettings. bindToScene has to run first, with the panel set; it finds the widgets and
 * attaches listeners that look their row up by name. A new value, whichever control it came from,
 * goes as a changed copy of the settings through change(), which saves it and redraws the rows
 * from the store. Rebinding a control spans frames: capture() starts a wait in the engine's
 * BindingCapture, and onUpdate takes the result or ends the wait.
 */
#include "menu/settings_screen.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <vector>

#include "localization/localization_manager.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/prefs/settings_store.h"
#include "platform/ui/widget.h"

namespace ot {

namespace {

using P = PlayerSettings;

// The name is also the stem of the scene objects: "Sound" needs a "SoundTab" button and a
// "SoundSection" object under the panel, or bindToScene throws.
constexpr SettingSection kSections[] = {
    {"Sound", "Sound"},
    {"Language", "Language"},
    {"Display", "Display"},
    {"Controls", "Controls"},
};

// A row named "VSync" needs a "VSyncRow" object under the panel, with the children its kind asks
// for in bindToScene, and an entry of the same name in kBehaviours. The name finds both; the label
// key after it only picks the text, so the two may differ, as for "SteerLeft".
constexpr SettingRow kRows[] = {
    {"Sound", "MusicVolume", "MusicVolume", SettingKind::Volume},
    {"Sound", "EffectsVolume", "EffectsVolume", SettingKind::Volume},
    {"Language", "Language", "Language", SettingKind::Choice},
    {"Display", "DisplayMode", "DisplayMode", SettingKind::Choice},
    {"Display", "WindowSize", "WindowSize", SettingKind::Choice},
    {"Display", "VSync", "VSync", SettingKind::Switch},
    {"Display", "FrameCap", "FrameCap", SettingKind::Choice},
    {"Display", "RenderScale", "RenderScale", SettingKind::Choice},
    {"Controls", "SteerLeft", "ControlSteerLeft", SettingKind::Binding},
    {"Controls", "SteerRight", "ControlSteerRight", SettingKind::Binding},
    {"Controls", "Throttle", "ControlThrottle", SettingKind::Binding},
    {"Controls", "Brake", "ControlBrake", SettingKind::Binding},
    {"Controls", "Pause", "ControlPause", SettingKind::Binding},
    {"Controls", "ResetControls", "ResetControls", SettingKind::Command},
};

// The game's languages, each named in itself.
constexpr std::pair<const char*, const char*> kLanguages[] = {
    {"English", "English"},      {"French", "Français"}, {"German", "Deutsch"},  {"Italian", "Italiano"},
    {"Portuguese", "Português"}, {"Russian", "Русский"}, {"Spanish", "Español"}, {"Turkish", "Türkçe"},
};

constexpr std::pair<int, int> kWindowSizes[] = {
    {1280, 720}, {1366, 768}, {1600, 900}, {1920, 1080}, {2560, 1440}};
// Keep these lists ascending: numberOptions sorts only when it has to add a value. A cap of 0 is
// shown as the localized "FrameCapOff".
constexpr int kFrameCaps[] = {0, 30, 60, 120, 144, 240};
constexpr int kRenderScales[] = {P::kRenderScaleAuto, 50, 60, 70, 80, 90, 100};

// One option of a choice row: its text and the settings with it chosen.
struct Option {
    // What the row shows while this option is chosen, already localized where it needs to be.
    std::string text;
    // A full copy of the settings, differing from the current ones in this row's field or fields
    // at most. Choosing the option can therefore replace the settings whole without losing the
    // other rows' values.
    P settings;
};

// What the option builders need from outside. `now` is a reference, so the settings it was built
// from must outlive the context.
struct Context {
    const P& now;
    // Compared with the first names in kLanguages, such as "German", not with the languages' own
    // names.
    std::string deviceLanguage;
    std::function<std::string(const std::string&)> localized;
    // The display's own sizes; empty when it told none (headless).
    std::vector<std::pair<int, int>> displaySizes{};
};

// How a row reads and changes the settings, by its kind.
struct Behaviour {
    // The key behaviourOf searches by; it must equal the row's name in kRows. The members below it
    // are read according to the row's kind, without a null check, so an entry has to fill in those
    // that belong to its kind.
    std::string_view row;
    int P::*volume = nullptr;  // Volume
    bool P::*flag = nullptr;   // Switch
    // Choice: the options, and whether two settings hold the same option.
    std::vector<Option> (*options)(const Context&) = nullptr;
    // Compares just the fields this row governs, so differences in other settings don't hide the
    // chosen option.
    bool (*same)(const P&, const P&) = nullptr;
    DrivingAction action = DrivingAction::SteerLeft;  // Binding
};

// The first option has an empty language, which stands for following the device; the named
// languages come after it. With a device language of "German" the first text is the localized
// "DeviceLanguage" followed by " (Deutsch)"; a device language not in the list adds nothing.
std::vector<Option> languageOptions(const Context& c) {
    std::string device = c.localized("DeviceLanguage");
    for (const auto& [name, own] : kLanguages)
        if (c.deviceLanguage == name) device += " (" + std::string(own) + ")";
    P s = c.now;
    s.language.clear();
    std::vector<Option> out{{device, s}};
    for (const auto& [name, own] : kLanguages) {
        s.language = name;
        out.push_back({own, s});
    }
    return out;
}

std::vector<Option> modeOptions(const Context& c) {
    P window = c.now, full = c.now;
    window.fullscreen = false;
    full.fullscreen = true;
    return {{c.localized("Windowed"), window}, {c.localized("Fullscreen"), full}};
}

// The common sizes that fit the display, the display's own sizes and the
// size the window has now, each once, smallest first.
std::vector<Option> sizeOptions(const Context& c) {
    // For example, with a display telling only 1920 × 1080 and a window of 1000 × 700, the list
    // becomes 1000 × 700, 1280 × 720, 1366 × 768, 1600 × 900 and 1920 × 1080; 2560 × 1440 doesn't
    // fit and the second 1920 × 1080 is dropped.
    std::vector<std::pair<int, int>> sizes;
    for (const std::pair<int, int>& common : kWindowSizes) {
        // One display size must cover both the width and the height. With no sizes known, the
        // common ones are all offered.
        const bool fits = c.displaySizes.empty() ||
                          std::any_of(c.displaySizes.begin(), c.displaySizes.end(), [&common](const auto& d) {
                              return d.first >= common.first && d.second >= common.second;
                          });
        if (fits) sizes.push_back(common);
    }
    sizes.insert(sizes.end(), c.displaySizes.begin(), c.displaySizes.end());
    // Adding the current size keeps the list from being empty and lets chosen() find a match even
    // for a size that is in neither list.
    sizes.emplace_back(c.now.windowWidth, c.now.windowHeight);
    // Pairs sort by width, then height. The sort has to come before unique, which removes only
    // neighbouring duplicates.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    std::vector<Option> out;
    for (const auto& [w, h] : sizes) {
        P s = c.now;
        s.windowWidth = w;
        s.windowHeight = h;
        out.push_back({std::to_string(w) + " × " + std::to_string(h), s});
    }
    return out;
}

// One option per value of `values`, and the value `field` holds now
// among them if it is none of them, in ascending order; `label` names each.
template <std::size_t N, typename Label>
std::vector<Option> numberOptions(const Context& c, const int (&values)[N], int P::*field, Label label) {
    std::vector<int> all(std::begin(values), std::end(values));
    // A stored value outside the list stays selectable: a frame cap of 75 gives 0, 30, 60, 75,
    // 120, 144, 240. Without it chosen() would fall back to the first option and the row would
    // show a value that isn't set.
    if (std::find(all.begin(), all.end(), c.now.*field) == all.end()) {
        all.push_back(c.now.*field);
        std::sort(all.begin(), all.end());
    }
    std::vector<Option> out;
    for (int value : all) {
        P s = c.now;
        s.*field = value;
        out.push_back({label(value), s});
    }
    return out;
}

std::vector<Option> frameCapOptions(const Context& c) {
    return numberOptions(c, kFrameCaps, &P::frameCap,
                         [&c](int cap) { return cap == 0 ? c.localized("FrameCapOff") : std::to_string(cap); });
}

// Auto, then the percentages, the one held now among them.
std::vector<Option> renderScaleOptions(const Context& c) {
    return numberOptions(c, kRenderScales, &P::renderScale, [&c](int scale) {
        return scale == P::kRenderScaleAuto ? c.localized("RenderScaleAuto") : std::to_string(scale) + "%";
    });
}

// Looked up by name, so the order here is free. A Command row such as "ResetControls" needs no
// member filled in; its entry exists because behaviourOf throws for a row without one.
const Behaviour kBehaviours[] = {
    {.row = "MusicVolume", .volume = &P::musicVolume},
    {.row = "EffectsVolume", .volume = &P::effectsVolume},
    {.row = "Language",
     .options = languageOptions,
     .same = [](const P& a, const P& b) { return a.language == b.language; }},
    {.row = "DisplayMode",
     .options = modeOptions,
     .same = [](const P& a, const P& b) { return a.fullscreen == b.fullscreen; }},
    {.row = "WindowSize",
     .options = sizeOptions,
     .same = [](const P& a,
                const P& b) { return a.windowWidth == b.windowWidth && a.windowHeight == b.windowHeight; }},
    {.row = "VSync", .flag = &P::vsync},
    {.row = "FrameCap",
     .options = frameCapOptions,
     .same = [](const P& a, const P& b) { return a.frameCap == b.frameCap; }},
    {.row = "RenderScale",
     .options = renderScaleOptions,
     .same = [](const P& a, const P& b) { return a.renderScale == b.renderScale; }},
    {.row = "SteerLeft", .action = DrivingAction::SteerLeft},
    {.row = "SteerRight", .action = DrivingAction::SteerRight},
    {.row = "Throttle", .action = DrivingAction::Throttle},
    {.row = "Brake", .action = DrivingAction::Brake},
    {.row = "Pause", .action = DrivingAction::Pause},
    {.row = "ResetControls"},
};

// What a binding's button shows: its keys' or pad controls' names.
std::string keysText(const ActionBinding& b) {
    // Key code 0 marks an empty slot and is skipped, so the separator appears only between real
    // names; a binding with no key at all shows a dash.
    std::string out;
    for (KeyCode k : b.keys)
        if (k != 0) out += (out.empty() ? "" : " / ") + keyName(k);
    return out.empty() ? "\u2014" : out;
}

std::string padText(const ActionBinding& b) {
    std::string out;
    for (PadControl p : b.pad)
        if (p != PadControl::None) out += (out.empty() ? "" : " / ") + std::string(padControlLabel(p));
    return out.empty() ? "\u2014" : out;
}

// A missing entry is a mistake in the tables, hence logic_error. bindToScene calls this for each
// row and drops the result, so such a mistake shows when the scene is bound and not at the first
// press.
const Behaviour& behaviourOf(std::string_view row) {
    for (const Behaviour& b : kBehaviours)
        if (b.row == row) return b;
    throw std::logic_error("the settings row \"" + std::string(row) + "\" has no handling");
}

GameObject& child(const GameObject& parent, std::string_view name) {
    GameObject* c = parent.findDescendant(std::string(name));
    if (!c) throw std::logic_error("\"" + parent.name + "\" has no child \"" + std::string(name) + "\"");
    return *c;
}

// Throws both when the child is missing and when it lacks a T, so callers can use the reference
// without a check.
template <typename T>
T& widget(const GameObject& parent, std::string_view name) {
    T* t = child(parent, name).getComponent<T>();
    if (!t)
        throw std::logic_error("\"" + parent.name + "\"'s \"" + std::string(name) + "\" is of another kind");
    return *t;
}

// The index in `options` of what `now` holds; 0 when none does.
std::size_t chosen(const std::vector<Option>& options, const P& now, const Behaviour& b) {
    // The fallback to 0 matters for a stored language that isn't in kLanguages, which then shows
    // as the device's language; the other builders always include the current value.
    for (std::size_t i = 0; i < options.size(); ++i)
        if (b.same(options[i].settings, now)) return i;
    return 0;
}

}  // namespace

std::span<const SettingSection> settingSections() { return kSections; }
std::span<const SettingRow> settingRows() { return kRows; }

std::string SettingsScreen::localized(const std::string& key) const {
    return LocalizationManager::getInstance(engine()).getLocalizable(key);
}

// Finds the widgets anew and refills tabs_ and rows_. The listeners capture a copy of the row's or
// section's name instead of a pointer into those vectors, so refilling them doesn't leave a
// listener with a stale element.
void SettingsScreen::bindToScene() {
    if (!panel) throw std::logic_error("the settings screen's panel is not set");
    title_ = &widget<Text>(*panel, "Title");
    backLabel_ = child(*panel, "BackButton").getComponentInChildren<Text>();
    if (!backLabel_) throw std::logic_error("\"SettingsPanel\"'s \"BackButton\" has no text");
    tabs_.clear();
    keyboardHeading_ = padHeading_ = nullptr;
    endCapture();  // it points into the rows about to be found again
    for (const SettingSection& s : kSections) {
        Tab tab{&s, &widget<Button>(*panel, std::string(s.name) + "Tab"), nullptr,
                &child(*panel, std::string(s.name) + "Section")};
        tab.label = &widget<Text>(tab.button->gameObject(), "Text");
        const std::string name(s.name);
        tab.button->addListener([this, name] { showSection(name); });
        tabs_.push_back(tab);
    }
    rows_.clear();
    for (const SettingRow& r : kRows) {
        const GameObject& row = child(*panel, std::string(r.name) + "Row");
        (void)behaviourOf(r.name);
        // A Command row has no label beside its button; the button's own text serves as the label
        // that relabel() sets.
        Widgets w{&r, r.kind == SettingKind::Command ? &widget<Text>(child(row, "Button"), "Text")
                                                     : &widget<Text>(row, "Label")};
        const std::string name(r.name);
        // Makes the listener for a pair of buttons, -1 for back and 1 for forward. The inner
        // lambda holds its own copies, since stepBy itself is gone once this row is bound.
        const auto stepBy = [this, name](int direction) {
            return [this, name, direction] { step(name, direction); };
        };
        switch (r.kind) {
            case SettingKind::Volume:
                w.value = &widget<Text>(row, "Value");
                w.slider = &widget<Slider>(row, "Slider");
                widget<Button>(row, "Minus").addListener(stepBy(-1));
                widget<Button>(row, "Plus").addListener(stepBy(1));
                w.slider->addListener([this, name](float v) {
                    P next = engine().settings().get();
                    // Adding 0.5 before the cut rounds to the nearest whole volume: 6.4 gives 6
                    // and 6.5 gives 7. The redraw in change() then puts the slider on that whole
                    // number.
                    next.*behaviourOf(name).volume = static_cast<int>(v + 0.5f);
                    change(next, false);
                });
                break;
            case SettingKind::Choice:
                w.value = &widget<Text>(row, "Value");
                widget<Button>(row, "Previous").addListener(stepBy(-1));
                widget<Button>(row, "Next").addListener(stepBy(1));
                break;
            case SettingKind::Switch:
                w.toggle = &widget<Toggle>(row, "Toggle");
                w.toggle->addListener([this, name](bool on) {
                    P next = engine().settings().get();
                    next.*behaviourOf(name).flag = on;
                    change(next, false);
                });
                break;
            case SettingKind::Binding: {
                Button& keys = widget<Button>(row, "Keyboard");
                Button& pad = widget<Button>(row, "Pad");
                w.keyboard = &widget<Text>(keys.gameObject(), "Text");
                w.pad = &widget<Text>(pad.gameObject(), "Text");
                w.keyboardClash = &child(keys.gameObject(), "Clash");
                w.padClash = &child(pad.gameObject(), "Clash");
                keys.addListener([this, name] { capture(name, false); });
                pad.addListener([this, name] { capture(name, true); });
                // The two headings are shared by the binding rows, so they are looked up at the
                // first one. relabel() skips them if there was none.
                if (!keyboardHeading_) {
                    keyboardHeading_ = &widget<Text>(*panel, "KeyboardHeading");
                    padHeading_ = &widget<Text>(*panel, "PadHeading");
                }
                break;
            }
            case SettingKind::Command:
                w.notice = &widget<Text>(row, "Notice");
                widget<Button>(row, "Button").addListener([this] { resetControls(); });
                break;
        }
        rows_.push_back(w);
    }
    // A section chosen before is kept when the scene is bound again; only the first time does it
    // start on the first section.
    if (section_.empty()) section_ = std::string(kSections[0].name);
}

// The reference points into rows_ and holds until bindToScene refills it.
SettingsScreen::Widgets& SettingsScreen::widgetsOf(std::string_view row) {
    for (Widgets& w : rows_)
        if (w.row->name == row) return w;
    throw std::logic_error("no settings row \"" + std::string(row) + "\"");
}

// Returns to the section last shown. relabel() comes along because it also redraws the values, so
// the screen reflects settings changed while it was closed.
void SettingsScreen::open() {
    endCapture();
    showSection(section_);
    relabel();
}

// An unknown name throws before anything has changed. A running capture is ended, as its row may
// be in the section about to be hidden.
void SettingsScreen::showSection(std::string_view name) {
    const auto it =
        std::find_if(tabs_.begin(), tabs_.end(), [&](const Tab& t) { return t.section->name == name; });
    if (it == tabs_.end()) throw std::invalid_argument("no settings section \"" + std::string(name) + "\"");
    section_ = std::string(name);
    endCapture();
    // The open section's tab is the one that cannot be pressed, as on the
    // leaderboard.
    for (Tab& t : tabs_) {
        const bool shown = t.section->name == name;
        t.rows->setActive(shown);
        t.button->interactable = !shown;
    }
}

// A volume stops at its ends while a choice wraps round. Binding and Command rows return before
// change(), so nothing is saved for them.
void SettingsScreen::step(std::string_view row, int direction) {
    const Behaviour& b = behaviourOf(row);
    P next = engine().settings().get();
    switch (widgetsOf(row).row->kind) {
        case SettingKind::Volume:
            next.*b.volume = std::clamp(next.*b.volume + direction * kVolumeStep, 0, P::kMaxVolume);
            break;
        case SettingKind::Switch:
            next.*b.flag = !(next.*b.flag);
            break;
        case SettingKind::Binding:
        case SettingKind::Command:
            return;
        case SettingKind::Choice: {
            const auto options = b.options({next, engine().application().deviceLanguage(),
                                            [this](const std::string& k) { return localized(k); },
                                            engine().application().displaySizes()});
            const auto count = static_cast<long>(options.size());
            // Adding count keeps the sum from going negative, where % would give a negative index.
            // With the 9 language options, stepping back from 0 gives (0 - 1 + 9) % 9 = 8, the
            // last; stepping on from 8 gives (8 + 1 + 9) % 9 = 0.
            const long at = (static_cast<long>(chosen(options, next, b)) + direction % count + count) % count;
            next = options[static_cast<std::size_t>(at)].settings;
            break;
        }
    }
    change(next, row == "Language");
}

// Stores and saves first, because the redraw reads from the store and not from `next`. `language`
// is true when the texts themselves have to be loaded again.
void SettingsScreen::change(const PlayerSettings& next, bool language) {
    SettingsStore& store = engine().settings();
    store.set(next);
    store.save();
    if (language) {
        // The application's language is set before the texts are reloaded, and the labels are set
        // after that. languageChanged runs last, once this screen already shows the new language,
        // and may be unset.
        engine().application().setLanguage(store.get().language);
        LocalizationManager::getInstance(engine()).reloadLanguage();
        relabel();
        if (languageChanged) languageChanged();
        return;
    }
    showValues();
}

void SettingsScreen::relabel() {
    title_->setText(localized("Settings"));
    backLabel_->setText(localized("Back"));
    for (Tab& t : tabs_) t.label->setText(localized(std::string(t.section->labelKey)));
    for (Widgets& w : rows_) w.label->setText(localized(std::string(w.row->labelKey)));
    if (keyboardHeading_) {
        keyboardHeading_->setText(localized("ControlsKeyboard"));
        padHeading_->setText(localized("ControlsPad"));
    }
    // Values hold localized text too, such as "Windowed", so they are redrawn after a language
    // change; change() relies on this and returns without its own call.
    showValues();
}

// Redraws all rows, not just the one changed, because one change can reach others: a new key can
// set or clear the clash mark on another row and the notice on the command row.
void SettingsScreen::showValues() {
    const P& now = engine().settings().get();
    const BindingClashes clashes = findClashes(now.controls);
    const Context context{now, engine().application().deviceLanguage(),
                          [this](const std::string& k) { return localized(k); },
                          engine().application().displaySizes()};
    for (Widgets& w : rows_) {
        const Behaviour& b = behaviourOf(w.row->name);
        switch (w.row->kind) {
            case SettingKind::Volume:
                // Set without notifying: the listener would call change(), which saves and comes
                // back here. The toggle below is set the same way.
                w.slider->setValueWithoutNotify(static_cast<float>(now.*b.volume));
                w.value->setText(std::to_string(now.*b.volume));
                break;
            case SettingKind::Switch:
                w.toggle->setIsOnWithoutNotify(now.*b.flag);
                break;
            case SettingKind::Choice: {
                const auto options = b.options(context);
                w.value->setText(options[chosen(options, now, b)].text);
                break;
            }
            case SettingKind::Binding: {
                const auto at = static_cast<std::size_t>(b.action);
                // Compares addresses, so rows_ must not be refilled during a wait; bindToScene
                // ends the capture before it does that.
                const bool waiting = capture_ && capture_->row == &w;
                // Only the button of the device waited for shows the prompt; the other one keeps
                // showing its binding.
                w.keyboard->setText(waiting && !capture_->pad ? localized("PressAKey")
                                                              : keysText(now.controls[b.action]));
                w.pad->setText(waiting && capture_->pad ? localized("PressAPadControl")
                                                        : padText(now.controls[b.action]));
                w.keyboardClash->setActive(clashes.keyboard[at]);
                w.padClash->setActive(clashes.pad[at]);
                break;
            }
            case SettingKind::Command:
                w.notice->setText(clashes.any() ? localized("ControlsClash") : "");
                break;
        }
    }
}

// Rejects a row of another kind before touching capture_. Called during a wait, it replaces that
// wait with the new one, and the redraw puts the earlier row's binding back in place of its
// prompt.
void SettingsScreen::capture(std::string_view row, bool pad) {
    Widgets& w = widgetsOf(row);
    if (w.row->kind != SettingKind::Binding)
        throw std::invalid_argument("the settings row \"" + std::string(row) + "\" binds nothing");
    capture_ = Capture{&w, pad};
    engine().bindingCapture().begin(pad ? BindingCapture::Device::Pad : BindingCapture::Device::Keyboard);
    showValues();
}

std::string_view SettingsScreen::capturing() const {
    return capture_ ? capture_->row->row->name : std::string_view{};
}

// Does nothing when no wait is running, so callers needn't check. capture_ is cleared before the
// redraw, which would otherwise show the prompt again.
void SettingsScreen::endCapture() {
    if (!capture_) return;
    capture_.reset();
    // After cancelling, a key or control that was already caught is taken and dropped, so the next
    // wait doesn't receive it.
    engine().bindingCapture().cancel();
    (void)engine().bindingCapture().takeKey();
    (void)engine().bindingCapture().takePad();
    showValues();
}

void SettingsScreen::resetControls() {
    // Ends a wait first, so that a key caught for it isn't written over the defaults in a later
    // frame.
    endCapture();
    P next = engine().settings().get();
    next.controls = ControlBindings::defaults();
    change(next, false);
}

void SettingsScreen::onUpdate() {
    if (!capture_) return;
    BindingCapture& waiting = engine().bindingCapture();
    // Copied now because capture_ is cleared below before the action is used.
    const DrivingAction action = behaviourOf(capture_->row->row->name).action;
    // A result is taken before the check for an ended wait further down, so a key caught as the
    // wait ends or the time runs out still counts.
    if (const auto key = waiting.takeKey()) {
        capture_.reset();
        P next = engine().settings().get();
        // The caught key replaces all the keys the action had; its pad controls stay as they are.
        // The pad branch does the reverse.
        next.controls[action].keys = {*key};
        change(next, false);
        return;
    }
    if (const auto control = waiting.takePad()) {
        capture_.reset();
        P next = engine().settings().get();
        next.controls[action].pad = {*control};
        change(next, false);
        return;
    }
    capture_->waited += engine().time().unscaledDeltaTime();
    // Esc ended the wait, or the player left it or the screen.
    if (!waiting.waiting() || capture_->waited >= kCaptureSeconds || !panel->activeInHierarchy())
        endCapture();
}

void SettingsScreen::onDestroy() {
    // Doesn't go through endCapture(), which would also redraw the widgets; here just the engine's
    // wait has to be stopped.
    if (capture_) engine().bindingCapture().cancel();
}

}  // namespace ot
