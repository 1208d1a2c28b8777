#pragma once
// The menu: one component runs every screen of the "characterSelect" scene -
// the player-name entry, the main screen, the garage, the game-mode and
// location choice and the leaderboard - and its two popups (options,
// warning). Every panel already exists in the scene; this component only
// shows and hides them, writes their texts and reacts to the buttons the
// scene wires to its public operations. Every choice goes to the preference
// store and is saved at once; the race scene reads it back.
//
// Screens (which panel is shown):
//   PlayerName   playerNamePanel
//   Main         garagePanel, main arrangement (play, garage, options)
//   Garage       garagePanel, garage arrangement (car, ratings, price, lock)
//   GameMode     levelSelectPanel, mode arrangement
//   Location     levelSelectPanel, location arrangement
//   Leaderboard  leaderboardPanel over garagePanel
// Overlays: optionsPopup, warningPopup and loadingPanel (busy while a
// leaderboard request runs).
//
// Everything runs on the main thread; the leaderboard's promises settle on
// it too and may arrive after the player has left the screen.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "menu/number_format.h"
#include "platform/engine/component.h"

namespace ot {

class Animator;
class Button;
class CarWrapper;
class GameObject;
class Slider;
class Text;
struct GetLeaderboardResponse;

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

    // Set by code.
    std::vector<GameObject*> sortedCarList;  // carList in catalogue (price) order, built at scene start
    Animator* popupAnimator = nullptr;       // the controller of the popup shown last
    std::int32_t index = 0;                  // position in sortedCarList of the car shown
    NumberFormat numberFormat;               // groups of three with a space, decimal point "."

    // Scene start: the player id (made and saved when none is stored), the
    // car order, prepareScreen, then the fixed labels.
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
    void showOptionsPopup();
    void dismissOptionsPopup();
    void openPlayerNamePanel();
    void ShowLocations();

    // For the console and tests: the screen shown ("PlayerName", "Main",
    // "Garage", "GameMode", "Location", "Leaderboard"), the overlays shown
    // in that order among "OptionsPopup", "WarningPopup", "Busy", and the
    // name of the car shown (empty without cars).
    [[nodiscard]] std::string screenName() const;
    [[nodiscard]] std::vector<std::string> overlayNames() const;
    [[nodiscard]] std::string shownCarName() const;

private:
    // The text of `key` in this engine's localization store.
    [[nodiscard]] std::string localized(const std::string& key) const;
    void prepareScreen();
    void prepareMainScreen();
    void preparePlayerNamePanel();
    void SetPlayerNameWarningMessage(const std::string& message);
    void showWarningPopup();
    void prepareGarageScreen();
    void prepareGameModeScreen();
    void prepareLeaderboardScreen();
    void ChangeLeaderboardPanelsVisibility();
    void GetLeaderboardData(const std::string& levelName, std::int32_t limit);
    void prepareLeaderboard(const GetLeaderboardResponse& res, const std::string& playerId);
    // A tab press: rows cleared, `tabName` the open tab, the busy overlay
    // shown, `levelName` asked for.
    void openLeaderboardTab(const char* tabName, const char* levelName);
    void setSelectedRide();

    // The CarWrapper of the car at `position` of sortedCarList.
    [[nodiscard]] CarWrapper& carAt(std::int32_t position) const;
    // Hides the car at `index`, shows the car at `position`, moves `index`.
    void showCar(std::int32_t position);
    // A child of `parent` found by name anywhere below it (inactive ones
    // too); a missing one is a broken scene and throws, naming both.
    [[nodiscard]] static GameObject& child(const GameObject* parent, const std::string& name);
    // The first Text in `object` or below it: a button's or panel's label.
    // A missing object or text is a broken scene and throws.
    [[nodiscard]] static Text& firstText(const GameObject* object);
    [[nodiscard]] static Text& firstText(const Component* widget);
    void switchToScene(const std::string& name);

    // The options popup's toggle and the warning popup's OK button are
    // bound the first time each popup opens, once.
    bool musicToggleBound_ = false;
    bool warningButtonBound_ = false;
    // The number of the latest leaderboard request. Answers hold it weakly:
    // only the latest one is laid out, and none once this component is gone.
    std::shared_ptr<std::int64_t> leaderboardRequests_ = std::make_shared<std::int64_t>(0);
};

}  // namespace ot
