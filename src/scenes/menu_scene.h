#pragma once
// The menu scene "characterSelect": the showcase car on its turntable in a
// lit backdrop, a camera placed for each screen, and every panel of the
// menu (player name, main screen and garage, game mode and location,
// leaderboard, settings, the options, warning and notice popups and the busy
// overlay), all wired to the CharacterSelectSceneScript on "Scripts".
//
// Named objects the menu's code and the console rely on:
//   Canvas/GaragePanel          PlayerNamePanel/MoneyText, MoneyPanel/Money,
//                               PlayButton, GarageButton, OptionsButton,
//                               LeaderboardButton, BackButton and the garage
//                               arrangement (see menu_garage.h)
//   Canvas/PlayerNamePanel      Title, PlayerNameInputField, Warning, OkButton
//   Canvas/LevelSelectPanel     Title, CareerPanel/CareerText, EndlessPanel/
//                               EndlessText, FreeRidePanel/FreeRideText,
//                               BackButton; Title2, SpringPanel/SpringText,
//                               OceanPanel/OceanText, SnowPanel/SnowText,
//                               DesertPanel/DesertText, BackButton2
//   Canvas/LeaderboardPanel     see menu_leaderboard.h
//   Canvas/OptionsPopup         Card/SettingsText, MusicText, MusicToggle,
//                               SettingsButton/Text, ChangePlayerButton/Text,
//                               CloseButton
//   Canvas/SettingsPanel        see menu_settings.h and settings_screen.h
//   Canvas/WarningPopup         Card/WarningText, OkButton
//   Canvas/LoadingPanel         the busy overlay
//   Canvas/NoticePopup          Card/NoticeText, OkButton

namespace ot {

class SceneBuild;

void buildMenuScene(SceneBuild& build);

}  // namespace ot
