#pragma once
// The race's popups on their own canvas above the HUD: pause, game over,
// level passed and final level passed, each a dimmed backdrop with a card.
// The named children are the ones the display fills:
//
//   GameOverPopup        GameOverText, ScoreText, Score, ConnectionError,
//                        WatchVideo/WatchVideo, Details/..., RetryButton,
//                        MenuButton
//   LevelPassedPopup     LevelPassedText, ScoreText, Score,
//   FinalLevelPassedPopup  WatchVideo/WatchVideo, Details/... (with
//                        NumberOfSecondsText, NumberOfSeconds), PlayButton
//                        (level passed only), MenuButton
//   PausePopup           PlayButton, RetryButton, MenuButton
//
// Details holds TotalDistanceText/TotalDistance, NumberOfCollisionsText/
// NumberOfCollisions and TotalText/Total. Every popup starts switched off.
// The HUD's PauseButton sits top left, beside the time read-out.

namespace ot {

class GameManager;
class GameObject;
class Scene;
class UIManager;

void buildRacePopups(Scene& scene, GameObject& hud, UIManager& ui);
// Binds the popups' and the HUD's buttons to the race flow's operations.
void bindRaceButtons(Scene& scene, GameManager& flow);

}  // namespace ot
