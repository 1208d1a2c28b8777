// The menu shell, driven through the real menu scene headless: the first
// start, the player-name rules, the main screen, the options popup and its
// music switch, the mode and location roads with the keys they store, and
// the shared back operations.
#include "menu/character_select_scene_script.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/prefs/preference_store.h"
#include "platform/ui/pointer.h"
#include "platform/ui/ui_navigation.h"
#include "platform/ui/widget.h"
#include "race/car_wrapper.h"
#include "support/files.h"
#include "support/game_fixture.h"
#include "vocabulary/pref_keys.h"

namespace ot {
namespace {

// Drives the real menu scene through presses and reads results from the script, the widgets and
// the store. Tests set preferences first and then call openMenu, because the menu reads them when
// it opens. Tests with a table of cases call TearDown and SetUp for each row to begin from a fresh
// engine and store.
class MenuShell : public test::GameFixture {
protected:
    // The menu of a player who has confirmed `name` (none: a first start).
    void openMenu(const std::string& name = "Tester") {
        // With an empty name nothing is written, so the store decides which screen opens. After a
        // restart, openMenu("") therefore shows whether the earlier name was kept.
        if (!name.empty()) {
            prefs().setInt(pref::kIsPlayerNameSelected, 1);
            prefs().setString(pref::kPlayerName, name);
            prefs().save();
        }
        load("characterSelect");
        frames(2);
        // ASSERT macros return from the enclosing function and need it to be void, so this helper
        // gives nothing back and tests reach the script through m().
        ASSERT_NE(scene().findObjectOfType<CharacterSelectSceneScript>(), nullptr);
    }
    // Looked up again at each call, so it follows a reloaded scene or a new engine. A reference
    // kept across load or makeEngine would point into a scene that is gone.
    CharacterSelectSceneScript& m() { return *scene().findObjectOfType<CharacterSelectSceneScript>(); }

    InputField& nameField() {
        return *scene().findByPath("PlayerNamePanel/Card/PlayerNameInputField")->getComponent<InputField>();
    }
    // Takes the first Text found from the object at `path`, so the path of a button gives its
    // label. A missing object is recorded as a failure and answered with "(no text)", which lets
    // the rest of the test run on.
    std::string textAt(const std::string& path) {
        GameObject* o = scene().findByPath(path);
        EXPECT_NE(o, nullptr) << path;
        Text* t = o ? o->getComponentInChildren<Text>() : nullptr;
        return t ? t->text() : "(no text)";
    }
    // True when the object and its parents are active. A path that finds nothing is a failure of
    // its own, so a mistyped path cannot make EXPECT_FALSE(shownAt(...)) pass.
    bool shownAt(const std::string& path) {
        GameObject* o = scene().findByPath(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->activeInHierarchy();
    }
    // What a player types into the name field before pressing OK.
    void typeName(const std::string& name) {
        // The field already holds a generated or stored name, so it is emptied first; otherwise
        // the new text would be added to the old.
        InputField& f = nameField();
        f.focus();
        while (!f.text().empty()) f.backspace();
        f.type(name);
        f.endEdit();
    }
    // The store as the next start of the game reads it from disk.
    PreferenceStore storedOnDisk() {
        Log quiet(false);
        // A second store built from the same file sees what was saved and nothing that is merely
        // set in memory. Comparing it with prefs() shows whether the menu saved at the right
        // moment.
        return PreferenceStore(prefs().file(), quiet);
    }
};

TEST_F(MenuShell, FirstStartMakesAnIdOffersAGeneratedNameAndOpensOnTheMainScreenAfterOk) {
    openMenu("");
    const std::string regId = prefs().getString(pref::kRegId);
    // The pattern is a version 4 UUID in lower case: the third group begins with 4 and the fourth
    // with 8, 9, a or b.
    EXPECT_TRUE(std::regex_match(
        regId, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << regId;
    EXPECT_EQ(storedOnDisk().getString(pref::kRegId), regId) << "saved at once";

    EXPECT_EQ(m().screenName(), "PlayerName");
    EXPECT_TRUE(m().overlayNames().empty());
    // The digits differ from run to run, so the name is kept here and compared with the label and
    // the store after OK.
    const std::string offered = nameField().text();
    EXPECT_TRUE(std::regex_match(offered, std::regex("Player[0-9]{8}"))) << offered;
    EXPECT_FALSE(shownAt("PlayerNamePanel/Card/Warning"));
    EXPECT_EQ(textAt("PlayerNamePanel/Card/Title"), "Player Name");
    EXPECT_EQ(textAt("PlayerNamePanel/Card/OkButton"), "OK");
    EXPECT_FALSE(shownAt("PlayerNamePanel/Card/CancelButton")) << "the first name has no way back";
    EXPECT_EQ(prefs().getString(pref::kPlayerName), "") << "a generated name is not stored before OK";

    press("PlayerNamePanel/Card/OkButton");
    EXPECT_EQ(m().screenName(), "Main");
    // Index 0 is the front of the sorted list, not of carList as the scene gives it.
    EXPECT_EQ(m().shownCarName(), m().sortedCarList.front()->name);
    EXPECT_EQ(m().index, 0);
    EXPECT_EQ(textAt("GaragePanel/PlayerNamePanel/MoneyText"), "Welcome\n" + offered);
    EXPECT_EQ(m().money->text(), "0.00");
    // One reading of the file taken after OK serves the three checks below; later changes would
    // not show in it.
    const PreferenceStore disk = storedOnDisk();
    EXPECT_EQ(disk.getInt(pref::kIsPlayerNameSelected), 1);
    EXPECT_EQ(disk.getString(pref::kPlayerName), offered);
    EXPECT_EQ(disk.getInt(pref::kChangePlayerName), 0) << "the first name is no rename";
    EXPECT_EQ(engine().http().inFlight(), 0u) << "nothing is sent for the first name";

    // The next start keeps the id and goes straight to the main screen.
    makeEngine();
    // No name is passed, so the helper leaves the store alone and the main screen can come only
    // from what the first run saved.
    openMenu("");
    EXPECT_EQ(prefs().getString(pref::kRegId), regId);
    EXPECT_EQ(m().screenName(), "Main");
}

TEST_F(MenuShell, NamesAreCheckedInUtf16UnitsFirstRuleFirstAndARefusedNameStoresNothing) {
    struct Case {
        const char* name;
        const char* warning;  // shown text, or nullptr when accepted
    };
    // The rows sit on the edges of the rules. Three accented letters are six bytes but three
    // units, so too short; two car signs are eight bytes but four units, so accepted. Fourteen
    // letters pass and fifteen do not, and the Cyrillic name has 4+1+8+1+2 = 16 units. Four spaces
    // are long enough and so reach the check for invisible characters, while the empty name gets
    // its own message although it is also too short.
    const Case cases[] = {
        {"", "Please enter a player name."},
        {"abc", "Your name must be at least 4 characters long."},
        {"éèê", "Your name must be at least 4 characters long."},
        {"abcd", nullptr},
        {"    ", "Your name contains invisible or control characters."},
        {"ab\xE2\x80\x8D"
         "cd",
         "Your name contains invisible or control characters."},  // a zero-width joiner
        {"abcdefghijklmn", nullptr},
        {"abcdefghijklmno", "Your name can be at most 14 characters long."},
        {"\xF0\x9F\x9A\x97\xF0\x9F\x9A\x97", nullptr},  // two cars, two UTF-16 units each
        {"Иван Петрович Си", "Your name can be at most 14 characters long."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called by hand to give the row a fresh store, as an accepted name would make the next
        // row open on the main screen. GoogleTest's own SetUp and TearDown around the test keep
        // the pairs balanced.
        TearDown();
        SetUp();
        openMenu("");
        typeName(c.name);
        press("PlayerNamePanel/Card/OkButton");
        if (c.warning) {
            EXPECT_EQ(m().screenName(), "PlayerName");
            EXPECT_TRUE(shownAt("PlayerNamePanel/Card/Warning"));
            EXPECT_EQ(textAt("PlayerNamePanel/Card/Warning"), c.warning);
            // Both the flag and the name must be untouched, or the next start would skip the name
            // screen after a refusal.
            EXPECT_EQ(prefs().getInt(pref::kIsPlayerNameSelected), 0);
            EXPECT_EQ(prefs().getString(pref::kPlayerName), "");
        } else {
            EXPECT_EQ(m().screenName(), "Main");
            EXPECT_EQ(prefs().getString(pref::kPlayerName), c.name);
            EXPECT_EQ(textAt("GaragePanel/PlayerNamePanel/MoneyText"), std::string("Welcome\n") + c.name);
        }
    }
}

TEST_F(MenuShell, TheMainScreenShowsTheMoneyWithTwoDecimalsGroupedByThree) {
    // 999.999 shows the order of the steps: it is rounded to 1000.00 first and grouped afterwards,
    // so it gains a separator. The other amounts have fractions a float holds exactly, which keeps
    // rounding out of their rows.
    const std::pair<float, const char*> cases[] = {
        {0.0f, "0.00"}, {12345.5f, "12 345.50"}, {999.999f, "1 000.00"}, {1234567.25f, "1 234 567.25"}};
    for (const auto& [money, shown] : cases) {
        SCOPED_TRACE(shown);
        TearDown();
        SetUp();
        // Set before openMenu, since the label is checked right after opening and nothing
        // refreshes it in between.
        prefs().setFloat(pref::kPlayerMoney, money);
        openMenu();
        EXPECT_EQ(m().money->text(), shown);
    }
}

TEST_F(MenuShell, TheMainScreenShowsItsButtonsAndHidesTheGarages) {
    openMenu();
    EXPECT_EQ(m().screenName(), "Main");
    for (const Component* shown :
         std::vector<const Component*>{m().startButton2, m().garageButton, m().optionsButton})
        EXPECT_TRUE(shown->gameObject().activeInHierarchy()) << shown->gameObject().name;
    // The arrows, the garage's start button and its way back belong to the garage view, which
    // shares GaragePanel with the main screen. They have to be switched off one by one, as the
    // panel itself stays shown.
    for (const Component* hidden :
         std::vector<const Component*>{m().leftButton, m().rightButton, m().startButton, m().backButton})
        EXPECT_FALSE(hidden->gameObject().activeInHierarchy()) << hidden->gameObject().path();
    for (const GameObject* hidden :
         {m().speedPanel, m().brakePanel, m().maneuverPanel, m().lockObject, m().carNamePanel,
          m().levelSelectPanel, m().leaderboardPanel, m().playerNamePanel, m().optionsPopup, m().warningPopup,
          m().loadingPanel})
        EXPECT_FALSE(hidden->activeInHierarchy()) << hidden->path();
    EXPECT_TRUE(shownAt("GaragePanel/LeaderboardButton"));
    EXPECT_EQ(textAt("GaragePanel/PlayButton"), "Play");
    EXPECT_EQ(textAt("GaragePanel/GarageButton"), "Garage");
    EXPECT_EQ(textAt("GaragePanel/OptionsButton"), "Options");
    EXPECT_EQ(textAt("GaragePanel/LeaderboardButton"), "Leaderboard");
    // The popup was just found hidden, so its text has to be in place from the opening of the menu
    // and not from the moment it is shown.
    EXPECT_EQ(textAt("WarningPopup/Card/WarningText"), "Not enough money to unlock this car.");
}

TEST_F(MenuShell, EveryModeAndLocationRoadStoresItsKeysAndLeavesForTheLoadingScene) {
    struct Case {
        const char* road;
        std::vector<const char*> presses;
        const char* levelMode;
        const char* selectedRide;  // "" when never written
        std::int32_t levelType;    // 7: the earlier value, left alone
    };
    // The four places store 0 for Spring, 1 for Ocean, 2 for Snow and 3 for Desert. Career leaves
    // at once without asking for a place and writes neither the ride nor the type. The row that
    // goes back from endless shows that the mode chosen last is the one stored.
    const Case cases[] = {
        {"career", {"CareerPanel"}, "Career", "", 7},
        {"endless on ocean", {"EndlessPanel", "OceanPanel"}, "Infinite", "Infinite", 1},
        {"free ride in the desert", {"FreeRidePanel", "DesertPanel"}, "FreeRide", "FreeRide", 3},
        {"endless then back, free ride on spring",
         {"EndlessPanel", "BackButton2", "FreeRidePanel", "SpringPanel"},
         "FreeRide",
         "FreeRide",
         0},
        {"endless in the snow", {"EndlessPanel", "SnowPanel"}, "Infinite", "Infinite", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.road);
        TearDown();
        SetUp();
        // None of the four places stores 7, so finding 7 afterwards proves that the key was not
        // written. Zero would not do, because it is Spring's value.
        prefs().setInt(pref::kLevelType, 7);
        openMenu();
        // Taken before the press, to be compared with the car that Play writes to disk.
        const std::string car = m().shownCarName();
        press("GaragePanel/PlayButton");
        EXPECT_EQ(m().screenName(), "GameMode");
        EXPECT_EQ(storedOnDisk().getString(pref::kSelectedCar), car) << "play stores the car shown";
        // Before each press the menu must still be the current scene: only the last press of a
        // road may leave it.
        for (std::size_t i = 0; i < c.presses.size(); ++i) {
            EXPECT_EQ(scene().name(), "characterSelect") << "before " << c.presses[i];
            press(c.presses[i]);
            // After the last press the menu scene has been left and m() would find no script, so
            // the screen is checked only between presses.
            if (i + 1 < c.presses.size()) {
                EXPECT_EQ(m().screenName(),
                          std::string(c.presses[i]) == "BackButton2" ? "GameMode" : "Location");
            }
        }
        EXPECT_EQ(scene().name(), "LoadingScene");
        const PreferenceStore disk = storedOnDisk();
        EXPECT_EQ(disk.getString(pref::kLevelMode), c.levelMode);
        EXPECT_EQ(disk.getString(pref::kSelectedRide), c.selectedRide);
        EXPECT_EQ(disk.getInt(pref::kLevelType), c.levelType);
    }
}

TEST_F(MenuShell, TheModeScreenNamesTheNextCareerLevelAndTheLocationScreenItsPlaces) {
    // The stored level counts from zero and the label from one: 4 is shown as "Level 5". A stored
    // value of -1 here means the key is left unwritten, which must read like level 0 and show
    // "Level 1".
    const std::pair<int, const char*> cases[] = {
        {-1, "Career\n\nLevel 1"}, {4, "Career\n\nLevel 5"}, {19, "Career\n\nLevel 20"}};
    for (const auto& [stored, shown] : cases) {
        SCOPED_TRACE(shown);
        TearDown();
        SetUp();
        if (stored >= 0) prefs().setInt(pref::kCurrentLevel, stored);
        openMenu();
        press("GaragePanel/PlayButton");
        EXPECT_EQ(textAt("CareerText"), shown);
    }
    // Goes on with the menu of the last row, which still stands on the mode screen.
    EXPECT_EQ(textAt("LevelSelectPanel/Title"), "Game Mode");
    EXPECT_EQ(textAt("EndlessText"), "Endless");
    EXPECT_EQ(textAt("FreeRideText"), "Free Ride");
    for (const char* hidden :
         {"SpringPanel", "OceanPanel", "SnowPanel", "DesertPanel", "Title2", "BackButton2"})
        EXPECT_FALSE(shownAt(std::string("LevelSelectPanel/") + hidden)) << hidden;

    // Modes and places share LevelSelectPanel, so this press must swap the two groups of children:
    // what was hidden above is now shown, and the other way round.
    press("LevelSelectPanel/EndlessPanel");
    EXPECT_EQ(m().screenName(), "Location");
    EXPECT_EQ(textAt("LevelSelectPanel/Title2"), "Location");
    // The panel, the label object and the English text are all derived from this one word, so a
    // renamed object fails here under its place.
    for (const char* place : {"Spring", "Ocean", "Snow", "Desert"}) {
        EXPECT_TRUE(shownAt(std::string("LevelSelectPanel/") + place + "Panel")) << place;
        EXPECT_EQ(textAt(std::string(place) + "Text"), place);
    }
    for (const char* hidden : {"CareerPanel", "EndlessPanel", "FreeRidePanel", "Title", "BackButton"})
        EXPECT_FALSE(shownAt(std::string("LevelSelectPanel/") + hidden)) << hidden;
}

TEST_F(MenuShell, BackFromTheModeScreenOrTheLeaderboardShowsTheMainScreenAsItWasLeft) {
    openMenu();
    press("GaragePanel/PlayButton");
    press("LevelSelectPanel/BackButton");
    EXPECT_EQ(m().screenName(), "Main");
    // activeSelf looks at the panel's own switch, so the panel must itself be turned off and not
    // just be hidden by a parent.
    EXPECT_FALSE(m().levelSelectPanel->activeSelf());

    press("GaragePanel/LeaderboardButton");
    EXPECT_EQ(m().screenName(), "Leaderboard");
    press("LeaderboardPanel/BackButton");
    EXPECT_EQ(m().screenName(), "Main");
    EXPECT_FALSE(m().leaderboardPanel->activeSelf());
}

TEST_F(MenuShell, TheMusicSwitchIsStoredAndSetsTheVolumeFromTheNextFrameAcrossRestarts) {
    openMenu();
    // Nothing has been stored for the music yet, so this fixes the default: sound is on for a new
    // player.
    EXPECT_EQ(engine().audio().masterVolume(), 1.0f);
    press("GaragePanel/OptionsButton");
    EXPECT_EQ(m().overlayNames(), std::vector<std::string>{"OptionsPopup"});
    EXPECT_EQ(textAt("OptionsPopup/Card/SettingsText"), "Options");
    EXPECT_EQ(textAt("OptionsPopup/Card/MusicText"), "Music / Sound");
    EXPECT_EQ(textAt("OptionsPopup/Card/ChangePlayerButton/Text"), "Change Name");
    // This reference may be kept while the popup closes and opens, because the scene stays the
    // same. After makeEngine the toggle has to be found again.
    Toggle& toggle = *scene().findByPath("OptionsPopup/Card/MusicToggle")->getComponent<Toggle>();
    EXPECT_TRUE(toggle.isOn());

    toggle.setIsOn(false);
    // The fallback is 1, so a key that was never written would read as 1 and fail. The switch must
    // really have saved a 0.
    EXPECT_EQ(storedOnDisk().getInt(pref::kIsMusicOpen, 1), 0);
    // The stored value changes at once but the volume follows in a frame, so one must run before
    // it is read.
    frames(1);
    EXPECT_EQ(engine().audio().masterVolume(), 0.0f);

    // Closed and opened again: the toggle is bound once, and shows the store.
    press("OptionsPopup/Card/CloseButton");
    EXPECT_TRUE(m().overlayNames().empty());
    press("GaragePanel/OptionsButton");
    EXPECT_FALSE(toggle.isOn());

    // Starts a new engine on the same stored preferences, so the volume below comes from the file
    // and not from the old toggle.
    makeEngine();
    openMenu();
    frames(1);
    EXPECT_EQ(engine().audio().masterVolume(), 0.0f) << "off after a restart";
    press("GaragePanel/OptionsButton");
    Toggle& again = *scene().findByPath("OptionsPopup/Card/MusicToggle")->getComponent<Toggle>();
    EXPECT_FALSE(again.isOn());
    again.setIsOn(true);
    frames(1);
    EXPECT_EQ(storedOnDisk().getInt(pref::kIsMusicOpen), 1);
    EXPECT_EQ(engine().audio().masterVolume(), 1.0f);

    // Only exactly 1 is on.
    prefs().setInt(pref::kIsMusicOpen, 2);
    frames(1);
    EXPECT_EQ(engine().audio().masterVolume(), 0.0f);
}

TEST_F(MenuShell, TheOptionsPopupOffersTheRenameUntilThePlayerHasRenamedOnceAndARenameCanBeLeft) {
    // The pass with 0 walks through the whole rename; the pass with 1 checks that the button is
    // missing and stops there.
    for (const int renamed : {0, 1}) {
        SCOPED_TRACE(renamed);
        TearDown();
        SetUp();
        prefs().setInt(pref::kChangePlayerName, renamed);
        openMenu("Stored");
        press("GaragePanel/OptionsButton");
        EXPECT_EQ(shownAt("OptionsPopup/Card/ChangePlayerButton"), renamed == 0);
        if (renamed) continue;
        press("OptionsPopup/Card/ChangePlayerButton");
        EXPECT_EQ(m().screenName(), "PlayerName");
        EXPECT_EQ(nameField().text(), "Stored") << "the stored name is offered";
        // Asks for the topmost widget at the centre of the field. The options popup is still open
        // at this point, so a wrong draw order would return one of its widgets.
        const Rect field = nameField().displayedRect();
        EXPECT_EQ(UiPointer::hitTest(scene(), field.x + field.width / 2, field.y + field.height / 2),
                  &nameField())
            << "the name panel is above the popup that opened it";
        EXPECT_EQ(m().overlayNames(), std::vector<std::string>{"OptionsPopup"}) << "waiting underneath";
        // Back, the cancel button, and OK on the name as it stands leave the
        // rename unspent.
        engine().backPresses().press();
        // A back press is taken up when a frame runs, so the screen cannot be checked before one
        // has.
        frames(1);
        EXPECT_EQ(m().screenName(), "Main") << "back leaves the rename";
        EXPECT_EQ(m().overlayNames(), std::vector<std::string>{"OptionsPopup"});
        press("OptionsPopup/Card/ChangePlayerButton");
        EXPECT_EQ(textAt("PlayerNamePanel/Card/CancelButton/Text"), "Back");
        press("PlayerNamePanel/Card/CancelButton");
        EXPECT_EQ(m().overlayNames(), std::vector<std::string>{"OptionsPopup"});
        press("OptionsPopup/Card/ChangePlayerButton");
        press("PlayerNamePanel/Card/OkButton");
        EXPECT_EQ(m().screenName(), "Main");
        EXPECT_EQ(prefs().getString(pref::kPlayerName), "Stored");
        EXPECT_EQ(storedOnDisk().getInt(pref::kChangePlayerName), 0) << "the same name spends no rename";
        // OK has led to the main screen, where the popup is closed, unlike back and cancel, which
        // return to it. It must be opened again to reach the rename.
        press("GaragePanel/OptionsButton");
        // Confirms that the three exits above left the offer in place; without the button the rest
        // of the walk has nothing to press.
        ASSERT_TRUE(shownAt("OptionsPopup/Card/ChangePlayerButton"));
        press("OptionsPopup/Card/ChangePlayerButton");
        typeName("Renamed");
        press("PlayerNamePanel/Card/OkButton");
        EXPECT_EQ(m().screenName(), "Main");
        EXPECT_TRUE(m().overlayNames().empty()) << "the main screen hides the popup";
        // This is the value the second pass of the loop starts from, so both halves together cover
        // the change from offered to spent.
        EXPECT_EQ(storedOnDisk().getInt(pref::kChangePlayerName), 1);
        press("GaragePanel/OptionsButton");
        EXPECT_FALSE(shownAt("OptionsPopup/Card/ChangePlayerButton"));
    }
}

TEST_F(MenuShell, QuitOnTheMainScreenSavesAndEndsTheGame) {
    openMenu("Stored");
    EXPECT_EQ(textAt("GaragePanel/QuitButton"), "Quit");
    // The quit button is checked on the way into the garage and back, so that hiding it there does
    // not lose it on the main screen.
    press("GaragePanel/GarageButton");
    EXPECT_FALSE(shownAt("GaragePanel/QuitButton")) << "the garage has its own way back";
    press("GaragePanel/BackButton");
    ASSERT_TRUE(shownAt("GaragePanel/QuitButton"));
    // Set without a save, so the amount exists only in memory. Finding it on disk after the press
    // proves that quitting saved it.
    prefs().setFloat(pref::kPlayerMoney, 321.0f);
    EXPECT_FALSE(engine().quitRequested());
    press("GaragePanel/QuitButton");
    EXPECT_TRUE(engine().quitRequested());
    EXPECT_EQ(storedOnDisk().getFloat(pref::kPlayerMoney), 321.0f);
}

TEST_F(MenuShell, KeysAloneNameThePlayerAndWalkTheScreensAndBackGoesBack) {
    openMenu("");
    // Screens and popups change within one scene here, so this pointer serves the whole test. A
    // scene load would make it stale.
    UiNavigation* nav = UiNavigation::of(scene());
    ASSERT_NE(nav, nullptr);
    // Text goes through the scene to the field that has the focus, not to the field directly, so
    // the test also covers how the key presses are routed.
    UiPointer keyboard;
    // Runs a frame after the key, so that what it set off is finished before the next check.
    auto key = [&](NavKey k) {
        nav->handle(k);
        frames(1);
    };
    // Gives a readable "(none)" when nothing has the focus, so a failed comparison prints a word
    // instead of following a null pointer.
    auto focused = [&] { return nav->focused() ? nav->focused()->gameObject().name : "(none)"; };
    auto back = [&] {
        engine().backPresses().press();
        frames(1);
    };

    key(NavKey::Down);  // shows the focus
    EXPECT_EQ(focused(), "PlayerNameInputField");
    key(NavKey::Press);
    EXPECT_TRUE(nameField().isFocused()) << "Enter starts typing";
    while (!nameField().text().empty()) keyboard.backspace(scene());
    keyboard.typeText(scene(), "Keyboard");
    // This back press must change nothing: a first name has to be given, and the text just typed
    // must survive for Enter below.
    back();
    EXPECT_EQ(m().screenName(), "PlayerName") << "the name panel has no way back";
    keyboard.enter(scene());
    frames(1);
    EXPECT_EQ(m().screenName(), "Main") << "Enter in the field confirms the name";
    EXPECT_EQ(prefs().getString(pref::kPlayerName), "Keyboard");

    key(NavKey::Down);
    EXPECT_EQ(focused(), "PlayButton");
    // Garage lies to the left of Play and Options to the right. The steps that follow rely on this
    // order of the buttons.
    key(NavKey::Left);
    EXPECT_EQ(focused(), "GarageButton");
    key(NavKey::Press);
    EXPECT_EQ(m().screenName(), "Garage");
    back();
    EXPECT_EQ(m().screenName(), "Main");

    // Must end on Play, because the press after it has to open the mode screen.
    key(NavKey::Right);
    key(NavKey::Press);
    EXPECT_EQ(m().screenName(), "GameMode");
    back();
    EXPECT_EQ(m().screenName(), "Main");
    // Play still has the focus after the way back, so a press alone opens the modes again. The
    // Right and press that follow must land on a mode that asks for a place; Career would leave
    // the scene.
    key(NavKey::Press);
    key(NavKey::Right);
    key(NavKey::Press);
    ASSERT_EQ(m().screenName(), "Location");
    back();
    EXPECT_EQ(m().screenName(), "GameMode") << "back from the locations goes to the modes";

    back();
    // The focus was last on a control of the mode screen, which is hidden now. This key therefore
    // shows the focus at its starting point instead of moving it, and the next Right makes the
    // first real step to Options.
    key(NavKey::Right);
    EXPECT_EQ(focused(), "PlayButton") << "a focus left behind on another screen starts again";
    key(NavKey::Right);
    EXPECT_EQ(focused(), "OptionsButton");
    key(NavKey::Press);
    EXPECT_EQ(m().overlayNames(), std::vector<std::string>{"OptionsPopup"});
    key(NavKey::Down);
    // Looks for the focused name inside the popup's card; a button of the main screen behind it
    // would not be found there.
    EXPECT_NE(scene().findByPath("OptionsPopup/Card/" + focused()), nullptr)
        << focused() << ": the focus stays in the popup";
    back();
    EXPECT_TRUE(m().overlayNames().empty());
    EXPECT_EQ(m().screenName(), "Main");
}

// Every control a screen shows can be clicked or tapped: at its centre the
// topmost widget is the control itself (or its label), on every screen and
// popup of the menu.
TEST_F(MenuShell, EveryControlShownIsWithinReachOfAPointer) {
    struct Case {
        const char* screen;
        std::vector<const char*> presses;  // from the main screen
        const char* panel;                 // whose shown controls must be reachable
    };
    // The rows for the locked car and the warning count on the second car being locked and on a
    // new player without money, since the purchase must fail for the popup to appear.
    const Case cases[] = {
        {"main", {}, "GaragePanel"},
        {"garage, a free car", {"GaragePanel/GarageButton"}, "GaragePanel"},
        {"garage, a locked car", {"GaragePanel/GarageButton", "GaragePanel/RightButton"}, "GaragePanel"},
        {"warning popup",
         {"GaragePanel/GarageButton", "GaragePanel/RightButton", "PurchaseButton"},
         "WarningPopup"},
        {"game mode", {"GaragePanel/PlayButton"}, "LevelSelectPanel"},
        {"location", {"GaragePanel/PlayButton", "EndlessPanel"}, "LevelSelectPanel"},
        {"leaderboard", {"GaragePanel/LeaderboardButton"}, "LeaderboardPanel"},
        {"options popup", {"GaragePanel/OptionsButton"}, "OptionsPopup"},
        {"settings, sound", {"GaragePanel/OptionsButton", "OptionsPopup/Card/SettingsButton"}, "SettingsPanel"},
        {"settings, language",
         {"GaragePanel/OptionsButton", "OptionsPopup/Card/SettingsButton", "SettingsPanel/Card/Tabs/LanguageTab"},
         "SettingsPanel"},
        {"settings, display",
         {"GaragePanel/OptionsButton", "OptionsPopup/Card/SettingsButton", "SettingsPanel/Card/Tabs/DisplayTab"},
         "SettingsPanel"},
        {"rename",
         {"GaragePanel/OptionsButton", "OptionsPopup/Card/ChangePlayerButton"},
         "PlayerNamePanel/Card"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        TearDown();
        SetUp();
        openMenu();
        for (const char* p : c.presses) press(p);
        GameObject* panel = scene().findByPath(c.panel);
        ASSERT_NE(panel, nullptr);
        // The panel must really be shown before its controls are judged, so a road that opens the
        // wrong screen is caught here.
        ASSERT_TRUE(panel->activeInHierarchy());
        std::vector<Widget*> controls;
        for (Widget* w : widgetsInDrawOrder(scene())) {
            bool inside = false;
            // Climbs from the widget through its parents until it meets the panel or runs out of
            // parents, so controls at any depth below the panel count.
            for (const GameObject* o = &w->gameObject(); o && !inside; o = o->parent()) inside = o == panel;
            // The open leaderboard tab is shown but not clickable.
            const auto* b = dynamic_cast<Button*>(w);
            // An interactable button, a toggle or an input field counts as a control. Labels and
            // images are passed over, as they have nothing to press.
            const bool control =
                (b && b->interactable) || dynamic_cast<Toggle*>(w) || dynamic_cast<InputField*>(w);
            if (inside && control) controls.push_back(w);
        }
        // Without this an empty list would let the loop below pass without checking a thing.
        EXPECT_FALSE(controls.empty());
        for (Widget* w : controls) {
            // The question is put to UiNavigation, so a covered control would be reported as out
            // of reach of the keys as well.
            EXPECT_TRUE(UiNavigation::focusable(scene(), *w)) << w->gameObject().path() << " is covered";
        }
    }
}

// The scene gives the menu every field it needs and, under each panel, the
// children the menu finds by name, each of the kind it uses.
TEST_F(MenuShell, TheSceneHoldsEveryFieldAndEveryNamedChildOfItsKind) {
    openMenu();
    CharacterSelectSceneScript& s = m();
    // carList is a container and not a pointer, so it is checked by itself and not through the
    // table.
    EXPECT_FALSE(s.carList.empty());
    // Storing the pointers as const void* lets fields of different types share one table, with the
    // name beside each for the message. The table is kept by hand: a new field of the script needs
    // a row here to be covered.
    const std::vector<std::pair<const char*, const void*>> fields = {
        {"speedSlider", s.speedSlider},
        {"maneuverSlider", s.maneuverSlider},
        {"brakeSlider", s.brakeSlider},
        {"priceText", s.priceText},
        {"lockObject", s.lockObject},
        {"money", s.money},
        {"warningPopup", s.warningPopup},
        {"warningPopupButton", s.warningPopupButton},
        {"speedPanel", s.speedPanel},
        {"brakePanel", s.brakePanel},
        {"maneuverPanel", s.maneuverPanel},
        {"leftButton", s.leftButton},
        {"rightButton", s.rightButton},
        {"startButton", s.startButton},
        {"startButton2", s.startButton2},
        {"garageButton", s.garageButton},
        {"optionsButton", s.optionsButton},
        {"backButton", s.backButton},
        {"purchaseButton", s.purchaseButton},
        {"carNamePanel", s.carNamePanel},
        {"optionsPopup", s.optionsPopup},
        {"garagePanel", s.garagePanel},
        {"levelSelectPanel", s.levelSelectPanel},
        {"leaderboardPanel", s.leaderboardPanel},
        {"playerNamePanel", s.playerNamePanel},
        {"loadingPanel", s.loadingPanel},
        {"settingsPanel", s.settingsPanel},
        {"settingsScreen", s.settingsScreen},
    };
    for (const auto& [name, field] : fields) EXPECT_NE(field, nullptr) << name;

    // The component a child must carry. Object asks for no component, just for the child to exist.
    enum class Kind { Object, Text, Button, Field, Toggle };
    struct Child {
        const GameObject* parent;
        const char* path;  // below the parent, at any depth for a single name
        Kind kind;
    };
    // Parents come from the fields checked above. Adding a lookup by name to the menu means adding
    // a row here, with the kind of component it uses.
    const std::vector<Child> children = {
        {s.warningPopup, "WarningText", Kind::Text},
        {s.garagePanel, "PlayerNamePanel", Kind::Object},
        {s.garagePanel, "MoneyText", Kind::Text},
        {s.carNamePanel, "CarText", Kind::Text},
        {s.playerNamePanel, "Title", Kind::Text},
        {s.playerNamePanel, "OkButton", Kind::Button},
        {s.playerNamePanel, "PlayerNameInputField", Kind::Field},
        {s.playerNamePanel, "Warning", Kind::Text},
        {s.optionsPopup, "SettingsText", Kind::Text},
        {s.optionsPopup, "MusicText", Kind::Text},
        {s.optionsPopup, "MusicToggle", Kind::Toggle},
        {s.optionsPopup, "ChangePlayerButton", Kind::Button},
        {s.optionsPopup, "SettingsButton", Kind::Button},
        {s.levelSelectPanel, "Title", Kind::Text},
        {s.levelSelectPanel, "Title2", Kind::Text},
        {s.levelSelectPanel, "BackButton", Kind::Button},
        {s.levelSelectPanel, "BackButton2", Kind::Button},
    };
    // A child that was not found answers false for all kinds, so a missing child and one of the
    // wrong kind fail in the same place, named by parent and path.
    auto check = [](const GameObject* found, Kind kind) {
        switch (kind) {
            case Kind::Object:
                return found != nullptr;
            case Kind::Text:
                return found && found->getComponent<Text>();
            case Kind::Button:
                return found && found->getComponent<Button>();
            case Kind::Field:
                return found && found->getComponent<InputField>();
            case Kind::Toggle:
                return found && found->getComponent<Toggle>();
        }
        // The switch covers all enumerators and returns from each; this line gives the lambda a
        // result on the path after it.
        return false;
    };
    for (const Child& c : children)
        EXPECT_TRUE(check(c.parent->findDescendant(c.path), c.kind)) << c.parent->name << " / " << c.path;
    GameObject* changePlayer = s.optionsPopup->findDescendant("ChangePlayerButton");
    // The label is called plainly "Text", so it is looked up under its own button and not from the
    // popup.
    EXPECT_NE(changePlayer->findChild("Text")->getComponent<Text>(), nullptr);
    // Three modes and four places follow one naming pattern: for "Ocean" there must be an
    // OceanPanel with a button in it and an OceanText with a Text.
    for (const char* place : {"Career", "Endless", "FreeRide", "Spring", "Ocean", "Snow", "Desert"}) {
        GameObject* panel = s.levelSelectPanel->findChild(std::string(place) + "Panel");
        ASSERT_NE(panel, nullptr) << place;
        EXPECT_NE(panel->getComponentInChildren<Button>(), nullptr)
            << place << ": a panel is pressed by its button";
        EXPECT_TRUE(check(s.levelSelectPanel->findDescendant(std::string(place) + "Text"), Kind::Text))
            << place;
    }
}

// The menu finds its named children once, when the scene is built: a
// child missing there, or a field the scene left unset, is named in the
// error that fails the build, not met at a press later.
TEST_F(MenuShell, AMissingChildOrFieldIsNamedWhenTheSceneIsBound) {
    // Begins with a whole scene that has already been bound, then breaks one thing at a time and
    // binds again.
    openMenu();
    CharacterSelectSceneScript& s = m();
    // Expects bindToScene to throw a std::logic_error whose message contains `naming`. If it
    // returns normally, the failure is recorded; an exception of another type leaves the lambda
    // and fails the test.
    const auto expectRefused = [&](const std::string& naming) {
        try {
            s.bindToScene();
            ADD_FAILURE() << "the broken scene was accepted";
        } catch (const std::logic_error& e) {
            EXPECT_NE(std::string(e.what()).find(naming), std::string::npos) << e.what();
        }
    };
    struct Case {
        GameObject* parent;
        const char* child;
    };
    const Case cases[] = {
        {s.warningPopup, "WarningText"},     {s.garagePanel, "MoneyText"},
        {s.playerNamePanel, "Warning"},      {s.optionsPopup, "MusicToggle"},
        {s.levelSelectPanel, "Title2"},      {s.levelSelectPanel, "DesertText"},
        {s.leaderboardPanel, "OceanButton"}, {s.leaderboardPanel, "TopUsersPanel"},
        {s.leaderboardPanel, "TopUser4"},    {s.leaderboardPanel, "Degree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        // Found while the name is still right; the pointer is needed later to give the name back.
        GameObject* child = c.parent->findDescendant(c.child);
        ASSERT_NE(child, nullptr);
        // Renaming makes the lookup by name miss while the object and its components stay alive,
        // so the break can be undone.
        child->name = "Renamed";
        // The quotes are part of what is searched for. Without them "Warning" would also match a
        // message about "WarningText", and the wrong child could pass.
        expectRefused(std::string("\"") + c.child + "\"");
        // Restored before the next row; otherwise the next binding could stop at this child
        // instead of the one under test.
        child->name = c.child;
    }
    Slider* slider = s.speedSlider;
    // The same for a field: the pointer is set aside, cleared and put back, as the slider itself
    // still exists.
    s.speedSlider = nullptr;
    expectRefused("speedSlider");
    s.speedSlider = slider;
    // Shows that a scene may be bound more than once and that the repairs were complete, so each
    // refusal above came from the one thing broken at that time.
    EXPECT_NO_THROW(s.bindToScene()) << "whole again";
}

// What became of the stored progress at start is told once a run, in a
// popup over the first menu whose OK keys and the back key reach.
TEST_F(MenuShell, TheFirstMenuOfARunTellsWhatBecameOfTheStoredProgress) {
    // The least a store needs for a confirmed player: the flag and the name. Loaded properly it
    // leads straight to the main screen, so the screen alone tells whether these values were read.
    const std::string named = R"({"format":"overtake-preferences","version":1,"values":{)"
                              R"("IsPlayerNameSelected":{"type":"int","value":1},)"
                              R"("PlayerName":{"type":"text","value":"Kept"}}})";
    struct Case {
        const char* label;
        // Puts the file, or what stands in its place, at the path of the preferences before the
        // engine starts.
        std::function<void(const std::filesystem::path&)> make;  // given prefs.json
        const char* notice;                                     // empty: none
        const char* screen;
    };
    // Rows without usable values end on the name screen, since the player is unknown again.
    // Opening a FIFO for reading normally waits for a writer, so the last row also shows that the
    // start is not held up by one.
    const Case cases[] = {
        {"a good store", [&](const auto& f) { test::writeBytes(f, named); }, "", "Main"},
        {"a typo, and a previous copy",
         [&](const auto& f) {
             // A second opening brace in front makes the text invalid JSON while the rest stays as
             // it was.
             test::writeBytes(f, "{" + named);
             test::writeBytes(f.string() + ".previous", named);
         },
         "Your last progress could not be read; the previous save was restored.", "Main"},
        {"a typo, and no previous copy", [&](const auto& f) { test::writeBytes(f, "{" + named); },
         "Your progress could not be read and was reset.", "PlayerName"},
        {"a FIFO", [](const auto& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); },
         "Your progress could not be opened; nothing will be saved this time.", "PlayerName"},
    };
    // Counts the rows that show a notice, since the row without one leaves the loop body earlier.
    // The first and third notices are closed with keys, the second with the back key.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TearDown();
        SetUp();
        // SetUp may have left a preferences file. It has to go before the row makes its own, as
        // mkfifo fails on a path that exists.
        std::filesystem::remove(prefs().file());
        c.make(prefs().file());
        // The store is read when an engine starts, so a new one is needed to meet what the row has
        // prepared.
        makeEngine();
        // Passes no name: the helper would otherwise write a confirmed player into the store and
        // hide what became of the old values.
        openMenu("");
        EXPECT_EQ(m().screenName(), c.screen);
        if (!*c.notice) {
            EXPECT_TRUE(m().overlayNames().empty());
            continue;
        }
        // Stops the test if the popup is missing, because the steps below press its button.
        ASSERT_EQ(m().overlayNames(), std::vector<std::string>{"NoticePopup"});
        EXPECT_EQ(textAt("NoticePopup/Card/NoticeText"), c.notice);
        EXPECT_EQ(textAt("NoticePopup/Card/OkButton"), "OK");
        if (n++ % 2 == 0) {
            // The only control within reach is its OK.
            UiNavigation* nav = UiNavigation::of(scene());
            ASSERT_NE(nav, nullptr);
            // The first key just shows the focus, and it must land on the popup's OK although the
            // menu lies underneath.
            nav->handle(NavKey::Down);
            ASSERT_NE(nav->focused(), nullptr);
            EXPECT_EQ(nav->focused()->gameObject().path(), "Canvas/NoticePopup/Card/OkButton");
            nav->handle(NavKey::Press);
        } else {
            engine().backPresses().press();
        }
        frames(1);
        EXPECT_TRUE(m().overlayNames().empty());
        EXPECT_EQ(m().screenName(), c.screen);
        // Loads the menu again in the same engine. The popup must stay away, so what has been told
        // is remembered beyond the scene.
        load("characterSelect");
        frames(2);
        EXPECT_TRUE(m().overlayNames().empty()) << "told once a run";
    }
}

TEST_F(MenuShell, ADataFolderTheGameCannotWriteIsToldAtStart) {
    // The fixture's folder is root's: as nobody the game may only read it.
    // The child makes the only engine: one made before the fork would leave
    // its threads behind.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as nobody";
    // Ends the engine that SetUp made, so that its threads are gone before the helper makes the
    // other process.
    TearDown();
    dataDir_ = test::freshTempDir("game");
    // Mode 0755 lets other users list and enter the folder but not write to it, which is the
    // situation under test.
    ASSERT_EQ(::chmod(dataDir_.c_str(), 0755), 0);
    const std::string text = "The game cannot write to its data folder; progress will not be saved.";
    // The body runs in another process, where a failed EXPECT would not reach this one. The
    // outcome therefore travels in the exit code: 1 for the refused save, 2 for the popup, 3 for
    // both. A result of 1 would mean that the store knew but the player was not told.
    const int result = test::exitCodeUnprivileged([&] {
        makeEngine();
        load("characterSelect");
        frames(2);
        // Checks that loading itself counted as read, so the refusal comes from writing alone and
        // not from a store that could not be opened.
        const bool refused = prefs().savesRefused() && prefs().loaded() == StoreLoad::Read;
        const bool told = m().overlayNames() == std::vector<std::string>{"NoticePopup"} &&
                          textAt("NoticePopup/Card/NoticeText") == text;
        return (refused ? 1 : 0) | (told ? 2 : 0);
    });
    // A negative value means the helper could not run the body at all, which says nothing about
    // the game, so the test is skipped instead of failed.
    if (result < 0) GTEST_SKIP() << "cannot run a process as nobody here";
    EXPECT_EQ(result, 3);
    EXPECT_TRUE(std::filesystem::is_empty(dataDir_)) << "nothing was written";
}

}  // namespace
}  // namespace ot
