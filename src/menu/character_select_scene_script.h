#pragma once
// The menu: one component runs every screen of the "characterSelect" scene -
// the player-name entry, the main screen, the garage, the game-mode and
// location choice and the leaderboard - and its popups (options, warning,
// and the notice of what became of the stored progress). Every panel already exists in the scene; this component only
// shows and hides them, writes their texts and reacts to the buttons the
// scene wires to its public operations. Every choice goes to the preference
// store and is saved at once; the race scene reads it back.
//
// The screen shown is one field, `screen()`; one table in the .cpp says
// which panels and which arrangement each screen shows:
//   PlayerName   playerNamePanel
//   Main         garagePanel, main arrangement (play, garage, options)
//   Garage       garagePanel, garage arrangement (car, ratings, price, lock)
//   GameMode     levelSelectPanel, mode arrangement
//   Location     levelSelectPanel, location arrangement
//   Leaderboard  leaderboardPanel over garagePanel
//   Settings     settingsPanel (run by its SettingsScreen), reached from the
//                options popup and going back to it
// Overlays, each on or off over the screen: optionsPopup, warningPopup,
// loadingPanel (busy while a leaderboard request runs; it goes when the
// leaderboard does) and noticePopup (what became of the stored progress at
// start, when something did: shown once a run, over the first menu).
//
// Everything runs on the main thread; the leaderboard's promises settle on
// it too and may arrive after the player has left the screen.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "menu/number_format.h"
#include "platform/engine/component.h"
#include "vocabulary/locations.h"

namespace ot {

class Animator;
class Button;
class CarWrapper;
class GameObject;
class InputField;
class SettingsScreen;
class Slider;
class Text;
class Toggle;
struct GetLeaderboardResponse;

enum class MenuScreen { PlayerName, Main, Garage, GameMode, Location, Leaderboard, Settings };
enum class MenuOverlay { OptionsPopup, WarningPopup, Busy, NoticePopup };

class CharacterSelectSceneScript : public Component {
public:
    // Set in the scene, never by code.
    std::vector<GameObject*> carList;  // showcase cars, each with a CarWrapper; object name = car name
    Slider* speedSlider = nullptr;
    Slider* maneuverSlider = nullptr;
    Slider* brakeSlider = nullptr;
    Text* priceText = nullptr;
    GameObject* lockObject = nullptr;  // shown while the car shown is locked
    Text* money = nullptr;
    GameObject* warningPopup = nullptr;  // child "WarningText"
    Button* warningPopupButton = nullptr;
    GameObject* speedPanel = nullptr;  // caption text + slider
    GameObject* brakePanel = nullptr;
    GameObject* maneuverPanel = nullptr;
    Button* leftButton = nullptr;
    Button* rightButton = nullptr;
    Button* startButton = nullptr;   // garage: take the car shown
    Button* startButton2 = nullptr;  // main screen: play
    Button* garageButton = nullptr;
    Button* optionsButton = nullptr;
    Button* backButton = nullptr;  // garage: back to the main screen
    Button* purchaseButton = nullptr;
    GameObject* carNamePanel = nullptr;  // child "CarText"
    GameObject* optionsPopup =
        nullptr;  // "SettingsText", "MusicText", "MusicToggle", "ChangePlayerButton"/"Text"
    GameObject* garagePanel = nullptr;  // main and garage arrangements; "PlayerNamePanel"/"MoneyText"
    GameObject* levelSelectPanel = nullptr;
    GameObject* leaderboardPanel = nullptr;
    GameObject* playerNamePanel = nullptr;  // "Title", "OkButton", "PlayerNameInputField", "Warning"
    GameObject* loadingPanel = nullptr;     // busy overlay
    GameObject* noticePopup = nullptr;      // child "NoticeText"
    Button* noticePopupButton = nullptr;    // its OK: hides it
    GameObject* settingsPanel = nullptr;
    SettingsScreen* settingsScreen = nullptr;  // runs settingsPanel
    // Texts only the scene names, with their keys: written at start and
    // whenever the language changes.
    std::vector<std::pair<Text*, std::string>> sceneLabels;
    // More of garagePanel's main arrangement: shown with it, hidden with it
    // (the leaderboard button, the game's name).
    std::vector<GameObject*> mainArrangementExtras;

    // Set by code.
    std::vector<GameObject*> sortedCarList;  // carList in catalogue (price) order, built at scene start
    Animator* popupAnimator = nullptr;       // the controller of the popup shown last
    std::int32_t index = 0;                  // position in sortedCarList of the car shown
    NumberFormat numberFormat;               // groups of three with a space, decimal point "."

    // Called by the scene builder once every panel exists: checks that the
    // scene set every field above and finds each child the menu reaches by
    // name, of the kind it uses. A missing one is a broken scene: it
    // throws, naming it (and its parent), and the scene's build fails with
    // that message.
    void bindToScene();

    // Scene start: the player id (made and saved when none is stored), the
    // car order, prepareScreen, then the fixed labels and sceneLabels; on
    // the first menu of a run, the notice popup when the stored progress was
    // restored, reset or refused, or cannot be saved.
    void onStart() override;
    // Every frame: master volume 1 when "IsMusicOpen" is 1, else 0.
    void onUpdate() override;

    void GarageButtonClicked();
    void BackButtonClicked();
    void LeaderboardButtonClicked();
    void RightButtonClicked();
    void LeftButtonClicked();
    void PurchaseCar();
    void StartGame();
    void CareerButtonClicked();
    void EndlessButtonClicked();
    void FreeRideButtonClicked();
    void SpringButtonClicked();
    void OceanButtonClicked();
    void SnowButtonClicked();
    void DesertButtonClicked();
    void BackButton2Clicked();
    void BackButton1Clicked();
    void DesertLeaderboardClicked();
    void SpringLeaderboardClicked();
    void SnowLeaderboardClicked();
    void OceanLeaderboardClicked();
    void PlayerNameOkClicked();
    // Saves and asks the game to end.
    void QuitButtonClicked();
    // Leaves a rename unspent, back on the options popup.
    void PlayerNameCancelClicked();
    // The name panel's cancel button (shown during a rename only).
    [[nodiscard]] Button* playerNameCancel() const;
    void showOptionsPopup();
    void dismissOptionsPopup();
    void dismissNoticePopup();
    void openPlayerNamePanel();
    // The options popup's Settings button: the popup goes, the Settings
    // screen comes. Its way back: the main screen with the popup open.
    void openSettings();
    void closeSettings();
    // Every text the menu shows now, read again in the language spoken now
    // (the screens not shown write theirs when they open).
    void relabel();
    void ShowLocations();

    // The screen shown, and whether an overlay lies over it: the menu's
    // state, which the panels follow.
    [[nodiscard]] MenuScreen screen() const { return screen_; }
    [[nodiscard]] bool shows(MenuOverlay overlay) const;

    // For the console and tests: the screen shown ("PlayerName", "Main",
    // "Garage", "GameMode", "Location", "Leaderboard", "Settings"), the
    // overlays shown in that order among "OptionsPopup", "WarningPopup",
    // "Busy", "NoticePopup", and the
    // name of the car shown (empty without cars).
    [[nodiscard]] std::string screenName() const;
    [[nodiscard]] std::vector<std::string> overlayNames() const;
    [[nodiscard]] std::string shownCarName() const;

private:
    // The text of `key` in this engine's localization store.
    [[nodiscard]] std::string localized(const std::string& key) const;
    void prepareScreen();
    void writeFixedLabels();
    void writeWelcome();
    void writeOptionsTexts();
    void prepareMainScreen();
    void preparePlayerNamePanel();
    void SetPlayerNameWarningMessage(const std::string& message);
    void showWarningPopup();
    void showProgressNotice();
    void prepareGarageScreen();
    void prepareGameModeScreen();
    void prepareLeaderboardScreen();
    void ChangeLeaderboardPanelsVisibility();
    void GetLeaderboardData(const std::string& levelName, std::int32_t limit);
    void prepareLeaderboard(const GetLeaderboardResponse& res, const std::string& playerId);
    void setSelectedRide();

    // A location tile pressed: the ride chosen before, the location stored,
    // off to the loading scene. A location's objects in the scene are named
    // after it: its tile "SpringPanel" and "SpringText", its tab
    // "SpringButton".
    void chooseLocation(Location location);
    // A leaderboard tab pressed (or the screen opened on it): rows cleared,
    // its tab the open one, the busy overlay shown, its leaderboard asked.
    void openLeaderboardTab(Location location);
    // A location's place in the arrays below: its stored number.
    [[nodiscard]] static std::size_t at(Location location) { return static_cast<std::size_t>(location); }

    // Shows `screen` as the table says; a screen other than the
    // leaderboard takes the busy overlay away.
    void setScreen(MenuScreen screen);
    void setOverlay(MenuOverlay overlay, bool shown);
    void arrangeGaragePanel(bool garage);
    void arrangeLevelSelectPanel(bool locations);

    // The CarWrapper of the car at `position` of sortedCarList.
    [[nodiscard]] CarWrapper& carAt(std::int32_t position) const;
    // Hides the car at `index`, shows the car at `position`, moves `index`.
    void showCar(std::int32_t position);
    // The first Text in `object` or below it: a button's or panel's label.
    // A missing object or text is a broken scene and throws.
    [[nodiscard]] static Text& firstText(const GameObject* object);
    [[nodiscard]] static Text& firstText(const Component* widget);
    void switchToScene(const std::string& name);

    static constexpr std::size_t kLocationCount = std::size(kLocations);
    // What bindToScene found.
    struct LeaderboardRow {
        GameObject* row = nullptr;   // "TopUser1" ... "TopUser6"
        Text* userName = nullptr;    // "UserName"
        Text* score = nullptr;       // "Score"
        GameObject* star = nullptr;  // "Star", in the five top rows
        Text* degree = nullptr;      // "Degree", in the player's own row 6
    };
    struct NamedChildren {
        Text* warningText = nullptr;  // of warningPopup
        Text* noticeText = nullptr;   // of noticePopup
        Text* welcome = nullptr;      // garagePanel's "PlayerNamePanel"/"MoneyText"
        Text* carText = nullptr;      // of carNamePanel
        // playerNamePanel
        Text* nameTitle = nullptr;
        Text* nameOkLabel = nullptr;
        Button* nameOk = nullptr;
        Button* nameCancel = nullptr;
        Text* nameCancelLabel = nullptr;
        InputField* nameField = nullptr;
        GameObject* nameWarning = nullptr;
        Text* nameWarningText = nullptr;
        // optionsPopup
        Text* settingsText = nullptr;
        Text* musicText = nullptr;
        Toggle* musicToggle = nullptr;
        GameObject* changePlayerButton = nullptr;
        Text* changePlayerText = nullptr;
        Text* settingsButtonText = nullptr;
        // levelSelectPanel: the objects of each arrangement, and its texts
        std::vector<GameObject*> modeArrangement;
        std::vector<GameObject*> locationArrangement;
        Text* modeTitle = nullptr;
        Text* locationTitle = nullptr;
        Text* careerText = nullptr;
        Text* endlessText = nullptr;
        Text* modeBackLabel = nullptr;
        Text* locationBackLabel = nullptr;
        std::array<Text*, kLocationCount> locationTexts{};  // by stored number
        // leaderboardPanel
        Text* boardTitle = nullptr;
        Text* boardBackLabel = nullptr;
        std::array<Button*, kLocationCount> tabs{};  // by stored number
        std::array<Text*, kLocationCount> tabLabels{};
        GameObject* boardNotice = nullptr;  // "TopUsersPanel"/"Warning"
        std::array<LeaderboardRow, 6> rows{};
    };
    // The children found; a scene whose build failed to find them has none,
    // and every operation that needs them throws.
    [[nodiscard]] const NamedChildren& named() const;
    std::optional<NamedChildren> named_;

    MenuScreen screen_ = MenuScreen::Main;
    // The arrangement garagePanel was left in (Main or Garage): the way
    // back from the mode screen and the leaderboard returns to it.
    MenuScreen garageScreen_ = MenuScreen::Main;
    std::array<bool, 4> overlays_{};  // by MenuOverlay

    // The options popup's toggle and the warning popup's OK button are
    // bound the first time each popup opens, once.
    bool musicToggleBound_ = false;
    bool warningButtonBound_ = false;
    // The number of the latest leaderboard request. Answers hold it weakly:
    // only the latest one is laid out, and none once this component is gone.
    std::shared_ptr<std::int64_t> leaderboardRequests_ = std::make_shared<std::int64_t>(0);
};

}  // namespace ot
