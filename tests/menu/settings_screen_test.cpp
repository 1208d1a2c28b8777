// The Settings screen, driven through the real menu scene headless: reached
// from the options popup and back by keys alone, its volumes heard in the
// next frame, its language spoken at once on every text shown, its choices
// stored in the settings file and read at the next start.
#include "menu/settings_screen.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "menu/character_select_scene_script.h"
#include "platform/audio/audio_mixer.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/prefs/settings_store.h"
#include "platform/ui/ui_navigation.h"
#include "platform/ui/widget.h"
#include "support/game_fixture.h"
#include "vocabulary/pref_keys.h"

namespace ot {
namespace {

class SettingsScreenTest : public test::GameFixture {
protected:
    void openMenu() {
        prefs().setInt(pref::kIsPlayerNameSelected, 1);
        prefs().setString(pref::kPlayerName, "Tester");
        prefs().save();
        load("characterSelect");
        frames(2);
    }
    CharacterSelectSceneScript& menu() { return *scene().findObjectOfType<CharacterSelectSceneScript>(); }
    void openSettings() {
        openMenu();
        press("GaragePanel/OptionsButton");
        press("OptionsPopup/Card/SettingsButton");
        ASSERT_EQ(menu().screenName(), "Settings");
    }
    std::string textAt(const std::string& path) {
        GameObject* o = scene().findByPath(path);
        EXPECT_NE(o, nullptr) << path;
        Text* t = o ? o->getComponentInChildren<Text>() : nullptr;
        return t ? t->text() : "(no text)";
    }
    // The settings as the next start of the game reads them from disk.
    PlayerSettings storedOnDisk() {
        Log quiet(false);
        return SettingsStore(engine().settings().file(), quiet).get();
    }
    // The volume the sound backend is handed for the source on `object`.
    float voiceVolume(const std::string& object) {
        std::vector<VoiceSnapshot> voices;
        engine().audio().collectVoices(&scene(), 1.0f, voices);
        const AudioSource* source = scene().findIncludingInactive(object)->getComponent<AudioSource>();
        for (const VoiceSnapshot& v : voices)
            if (v.clip == source->clip) return v.volume;
        ADD_FAILURE() << object << " is not playing";
        return -1.0f;
    }
};

TEST_F(SettingsScreenTest, KeysAloneReachItFromTheOptionsPopupWalkItsRowsAndBackReturnsToThePopup) {
    openMenu();
    UiNavigation* nav = UiNavigation::of(scene());
    ASSERT_NE(nav, nullptr);
    const auto key = [&](NavKey k) {
        nav->handle(k);
        frames(1);
    };
    const auto focused = [&] { return nav->focused() ? nav->focused()->gameObject().path() : "(none)"; };

    press("GaragePanel/OptionsButton");
    key(NavKey::Down);  // shows the focus, on the control nearest the middle
    ASSERT_EQ(focused(), "Canvas/OptionsPopup/Card/SettingsButton");
    key(NavKey::Press);
    EXPECT_EQ(menu().screenName(), "Settings");
    EXPECT_TRUE(menu().overlayNames().empty()) << "the popup gives way to the screen";

    // The first key lands in the rows; up onto the music row's minus, and a
    // press takes the volume down a step.
    key(NavKey::Down);
    EXPECT_EQ(focused(), "Canvas/SettingsPanel/Card/SoundSection/EffectsVolumeRow/Minus");
    key(NavKey::Up);
    ASSERT_EQ(focused(), "Canvas/SettingsPanel/Card/SoundSection/MusicVolumeRow/Minus");
    key(NavKey::Press);
    EXPECT_EQ(engine().settings().get().musicVolume, 100 - SettingsScreen::kVolumeStep);
    key(NavKey::Down);
    EXPECT_EQ(focused(), "Canvas/SettingsPanel/Card/SoundSection/EffectsVolumeRow/Minus");
    key(NavKey::Right);
    EXPECT_EQ(focused(), "Canvas/SettingsPanel/Card/SoundSection/EffectsVolumeRow/Plus");

    // Up past the rows to the tabs, across to Display, into its rows.
    for (int i = 0; i < 3 && focused().find("Tab") == std::string::npos; ++i) key(NavKey::Up);
    EXPECT_NE(focused().find("Tab"), std::string::npos) << focused();
    // (Whichever tab it lands on, Display is found going right, then left.)
    for (NavKey k : {NavKey::Right, NavKey::Left})
        for (int i = 0; i < 3 && focused().find("DisplayTab") == std::string::npos; ++i) key(k);
    key(NavKey::Press);
    EXPECT_EQ(scene().findObjectOfType<SettingsScreen>()->section(), "Display");
    key(NavKey::Down);
    key(NavKey::Down);
    EXPECT_NE(focused().find("DisplaySection"), std::string::npos) << focused();

    engine().backPresses().press();
    frames(1);
    EXPECT_EQ(menu().screenName(), "Main");
    EXPECT_EQ(menu().overlayNames(), std::vector<std::string>{"OptionsPopup"}) << "back where it came from";
}

TEST_F(SettingsScreenTest, EachVolumeReachesItsOwnChannelInTheNextFrameAndTheMusicSwitchStillMutes) {
    openSettings();
    const float music = voiceVolume("Music");
    EXPECT_GT(music, 0.0f);
    EXPECT_EQ(engine().audio().channelVolume(AudioChannel::Music), 1.0f);

    for (int i = 0; i < 3; ++i) press("SettingsPanel/Card/SoundSection/MusicVolumeRow/Minus");
    EXPECT_EQ(textAt("SettingsPanel/Card/SoundSection/MusicVolumeRow/Value"), "70");
    EXPECT_FLOAT_EQ(engine().audio().channelVolume(AudioChannel::Music), 0.7f);
    EXPECT_FLOAT_EQ(voiceVolume("Music"), music * 0.7f);
    EXPECT_EQ(engine().audio().channelVolume(AudioChannel::Effects), 1.0f) << "the other channel is its own";

    Slider& effects = *scene()
                           .findByPath("SettingsPanel/Card/SoundSection/EffectsVolumeRow/Slider")
                           ->getComponent<Slider>();
    effects.setValue(25.0f);
    frames(1);
    EXPECT_FLOAT_EQ(engine().audio().channelVolume(AudioChannel::Effects), 0.25f);
    // A step never leaves 0-100.
    for (int i = 0; i < 12; ++i) press("SettingsPanel/Card/SoundSection/MusicVolumeRow/Plus");
    EXPECT_EQ(engine().settings().get().musicVolume, 100);

    const PlayerSettings disk = storedOnDisk();
    EXPECT_EQ(disk.musicVolume, 100);
    EXPECT_EQ(disk.effectsVolume, 25);

    // The options' music switch mutes whatever the volumes say.
    prefs().setInt(pref::kIsMusicOpen, 0);
    frames(1);
    EXPECT_EQ(voiceVolume("Music"), 0.0f);

    // The next start hears the stored volumes from its first frame.
    makeEngine();
    EXPECT_FLOAT_EQ(engine().audio().channelVolume(AudioChannel::Effects), 0.25f);
}

TEST_F(SettingsScreenTest, ALanguageChosenIsSpokenAtOnceOnEveryTextShownAndAtTheNextStart) {
    openSettings();
    press("SettingsPanel/Card/Tabs/LanguageTab");
    const std::string row = "SettingsPanel/Card/LanguageSection/LanguageRow/";
    EXPECT_EQ(textAt(row + "Value"), "Device (English)");
    press(row + "Next");
    EXPECT_EQ(textAt(row + "Value"), "English");
    press(row + "Next");
    EXPECT_EQ(textAt(row + "Value"), "Français");
    EXPECT_EQ(textAt("SettingsPanel/Card/Title"), "Paramètres");
    EXPECT_EQ(textAt("SettingsPanel/BackButton"), "Retour");
    EXPECT_EQ(textAt("SettingsPanel/Card/Tabs/SoundTab"), "Son");
    EXPECT_EQ(textAt(row + "Label"), "Langue");
    EXPECT_EQ(engine().settings().get().language, "French");
    EXPECT_EQ(storedOnDisk().language, "French");

    // The screens under it speak it too.
    press("SettingsPanel/BackButton");
    EXPECT_EQ(textAt("OptionsPopup/Card/SettingsButton"), "Paramètres");
    EXPECT_EQ(textAt("OptionsPopup/Card/CloseButton"), "OK");
    press("OptionsPopup/Card/CloseButton");
    EXPECT_EQ(textAt("GaragePanel/PlayButton"), "Jouer");
    EXPECT_EQ(textAt("GaragePanel/PlayerNamePanel/MoneyText"), "Bienvenue\nTester");
    EXPECT_EQ(textAt("GaragePanel/LeaderboardButton"), "Classement");

    // Going round: the previous of the device's language is the last one.
    press("GaragePanel/OptionsButton");
    press("OptionsPopup/Card/SettingsButton");
    EXPECT_EQ(scene().findObjectOfType<SettingsScreen>()->section(), "Language") << "the section shown last";
    press(row + "Previous");
    press(row + "Previous");
    press(row + "Previous");
    EXPECT_EQ(textAt(row + "Value"), "Türkçe");
    EXPECT_EQ(textAt("SettingsPanel/Card/Title"), "Tercihler");

    // A start with no language given speaks the stored one; a language
    // given for the run wins, and the stored one stays.
    makeEngine("");
    EXPECT_EQ(engine().application().systemLanguage(), "Turkish");
    makeEngine("German");
    EXPECT_EQ(engine().application().systemLanguage(), "German");
    EXPECT_EQ(storedOnDisk().language, "Turkish");
}

TEST_F(SettingsScreenTest, TheDisplayRowsStoreTheirChoicesGoingRound) {
    openSettings();
    press("SettingsPanel/Card/Tabs/DisplayTab");
    const std::string rows = "SettingsPanel/Card/DisplaySection/";
    EXPECT_EQ(textAt(rows + "DisplayModeRow/Value"), "Window");
    press(rows + "DisplayModeRow/Next");
    EXPECT_EQ(textAt(rows + "DisplayModeRow/Value"), "Fullscreen");
    EXPECT_TRUE(storedOnDisk().fullscreen);

    EXPECT_EQ(textAt(rows + "WindowSizeRow/Value"), "1280 × 720");
    press(rows + "WindowSizeRow/Previous");
    EXPECT_EQ(textAt(rows + "WindowSizeRow/Value"), "2560 × 1440") << "round from the first to the last";
    EXPECT_EQ(storedOnDisk().windowWidth, 2560);

    Toggle& vsync = *scene().findByPath(rows + "VSyncRow/Toggle")->getComponent<Toggle>();
    EXPECT_TRUE(vsync.isOn());
    vsync.setIsOn(false);
    EXPECT_FALSE(storedOnDisk().vsync);

    EXPECT_EQ(textAt(rows + "FrameCapRow/Value"), "Off");
    press(rows + "FrameCapRow/Next");
    press(rows + "FrameCapRow/Next");
    EXPECT_EQ(textAt(rows + "FrameCapRow/Value"), "60");
    EXPECT_EQ(storedOnDisk().frameCap, 60);

    EXPECT_EQ(textAt(rows + "RenderScaleRow/Value"), "Auto");
    press(rows + "RenderScaleRow/Previous");
    EXPECT_EQ(textAt(rows + "RenderScaleRow/Value"), "100%") << "round from auto to full size";
    EXPECT_EQ(storedOnDisk().renderScale, 100);
    press(rows + "RenderScaleRow/Previous");
    EXPECT_EQ(storedOnDisk().renderScale, 90);

    // A size or cap from the file that is not among the offers is offered
    // too, in its place.
    PlayerSettings odd = engine().settings().get();
    odd.windowWidth = 1500;
    odd.windowHeight = 800;
    odd.frameCap = 75;
    odd.renderScale = 85;
    engine().settings().set(odd);
    scene().findObjectOfType<SettingsScreen>()->open();
    EXPECT_EQ(textAt(rows + "WindowSizeRow/Value"), "1500 × 800");
    press(rows + "WindowSizeRow/Next");
    EXPECT_EQ(textAt(rows + "WindowSizeRow/Value"), "1600 × 900");
    EXPECT_EQ(textAt(rows + "FrameCapRow/Value"), "75");
    press(rows + "FrameCapRow/Previous");
    EXPECT_EQ(textAt(rows + "FrameCapRow/Value"), "60");
    EXPECT_EQ(textAt(rows + "RenderScaleRow/Value"), "85%");
    press(rows + "RenderScaleRow/Next");
    EXPECT_EQ(textAt(rows + "RenderScaleRow/Value"), "90%");

    // With a display that tells its modes: its own sizes are offered, and
    // no common size larger than the largest of them.
    engine().application().setDisplaySizes({{800, 600}, {1280, 720}, {1680, 1050}});
    odd.windowWidth = 1280;
    odd.windowHeight = 720;
    engine().settings().set(odd);
    scene().findObjectOfType<SettingsScreen>()->open();
    std::vector<std::string> offered;
    for (int i = 0; i < 8; ++i) {
        offered.push_back(textAt(rows + "WindowSizeRow/Value"));
        press(rows + "WindowSizeRow/Next");
    }
    EXPECT_EQ(offered, (std::vector<std::string>{"1280 × 720", "1366 × 768", "1600 × 900", "1680 × 1050",
                                                 "800 × 600", "1280 × 720", "1366 × 768", "1600 × 900"}));
}

// Controls, by keys alone: a binding waits for its press and takes it, a
// key that works two actions is kept on both and marked, a wait ends on
// its own or when cancelled, and the reset puts every binding back.
TEST_F(SettingsScreenTest, KeysAloneRebindAControlAClashIsShownNotStolenAndResetPutsTheDefaultsBack) {
    using A = DrivingAction;
    openSettings();
    UiNavigation* nav = UiNavigation::of(scene());
    const auto key = [&](NavKey k) {
        nav->handle(k);
        frames(1);
    };
    const auto focused = [&] { return nav->focused() ? nav->focused()->gameObject().path() : "(none)"; };
    const auto until = [&](NavKey k, const std::string& part) {
        for (int i = 0; i < 6 && focused().find(part) == std::string::npos; ++i) key(k);
        ASSERT_NE(focused().find(part), std::string::npos) << focused();
    };
    SettingsScreen& screen = *scene().findObjectOfType<SettingsScreen>();
    BindingCapture& capture = engine().bindingCapture();
    const std::string rows = "SettingsPanel/Card/ControlsSection/";
    const auto marked = [&](const std::string& button) {
        return scene().findByPath(rows + button + "/Clash")->activeInHierarchy();
    };

    key(NavKey::Up);
    until(NavKey::Up, "Tab");
    until(NavKey::Right, "ControlsTab");
    key(NavKey::Press);
    ASSERT_EQ(screen.section(), "Controls");
    EXPECT_EQ(textAt(rows + "KeyboardHeading"), "Keyboard");
    EXPECT_EQ(textAt(rows + "BrakeRow/Keyboard"), "Down / S / Space");
    EXPECT_EQ(textAt(rows + "SteerLeftRow/Pad"), "D-pad \u2190 / LS \u2190");
    until(NavKey::Down, "ThrottleRow");
    until(NavKey::Left, "ThrottleRow/Keyboard");

    // S, the brake's, throttles too: both rows are marked, the brake keeps it.
    key(NavKey::Press);
    EXPECT_EQ(screen.capturing(), "Throttle");
    EXPECT_EQ(capture.waiting(), BindingCapture::Device::Keyboard);
    EXPECT_EQ(textAt(rows + "ThrottleRow/Keyboard"), "Press a key...");
    ASSERT_TRUE(capture.offerKey(Key::S));
    frames(1);
    EXPECT_EQ(screen.capturing(), "");
    const ControlBindings& now = engine().settings().get().controls;
    EXPECT_EQ(now[A::Throttle].keys, (std::array<KeyCode, 3>{Key::S}));
    EXPECT_TRUE(now[A::Brake].hasKey(Key::S));
    EXPECT_EQ(storedOnDisk().controls, now);
    EXPECT_EQ(textAt(rows + "ThrottleRow/Keyboard"), "S");
    EXPECT_TRUE(marked("ThrottleRow/Keyboard"));
    EXPECT_TRUE(marked("BrakeRow/Keyboard"));
    EXPECT_FALSE(marked("SteerLeftRow/Keyboard"));
    EXPECT_FALSE(marked("ThrottleRow/Pad"));
    EXPECT_EQ(textAt(rows + "ResetControlsRow/Notice"), "Marked: bound to two actions");

    // The pad's column waits for the pad.
    key(NavKey::Right);
    ASSERT_NE(focused().find("ThrottleRow/Pad"), std::string::npos) << focused();
    key(NavKey::Press);
    EXPECT_EQ(capture.waiting(), BindingCapture::Device::Pad);
    ASSERT_TRUE(capture.offerPad(PadControl::RightShoulder));
    frames(1);
    EXPECT_EQ(now[A::Throttle].pad, (std::array{PadControl::RightShoulder, PadControl::None}));
    EXPECT_EQ(textAt(rows + "ThrottleRow/Pad"), "RB");

    // A wait nobody answers ends after its time; one cancelled (Esc) at
    // once; neither changes anything, and the screen stays.
    key(NavKey::Press);
    frames(static_cast<int>(SettingsScreen::kCaptureSeconds * 60) + 2);
    EXPECT_FALSE(capture.waiting());
    EXPECT_EQ(screen.capturing(), "");
    EXPECT_EQ(textAt(rows + "ThrottleRow/Pad"), "RB");
    key(NavKey::Press);
    capture.cancel();
    frames(1);
    EXPECT_EQ(screen.capturing(), "");
    EXPECT_EQ(menu().screenName(), "Settings");
    EXPECT_EQ(now[A::Throttle].pad, (std::array{PadControl::RightShoulder, PadControl::None}));

    until(NavKey::Down, "ResetControlsRow/Button");
    EXPECT_EQ(textAt(rows + "ResetControlsRow/Button"), "Reset to Defaults");
    key(NavKey::Press);
    EXPECT_EQ(now, ControlBindings::defaults());
    EXPECT_EQ(storedOnDisk().controls, ControlBindings::defaults());
    EXPECT_FALSE(marked("ThrottleRow/Keyboard"));
    EXPECT_FALSE(marked("BrakeRow/Keyboard"));
    EXPECT_EQ(textAt(rows + "ResetControlsRow/Notice"), "");

    // Leaving the screen while a binding waits ends the wait.
    press(rows + "PauseRow/Keyboard");
    EXPECT_TRUE(capture.waiting());
    engine().backPresses().press();
    frames(2);
    EXPECT_EQ(menu().screenName(), "Main");
    EXPECT_FALSE(capture.waiting());
}

}  // namespace
}  // namespace ot
