#pragma once
// The race scene's display: the countdown line, the read-outs, the floating
// texts, the warnings, and the pause and race-end popups. The race rules and
// the race flow call it. It does not judge the race, but it pays for it: a
// race-end popup works out the money the race earned, stores it as the
// race's money and credits it to the player's stored money as it opens.
// Every popup stops the game clock while it is up.

#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "vocabulary/ui_event.h"

namespace ot {

class Animator;
class AudioSource;
class Button;
class GameObject;
class Text;

class UIManager : public Component {
public:
    // Set in the scene.
    Text* countDownText = nullptr;
    Text* numberOfSecondsText = nullptr;  // time left; red at the critical time
    Text* scoreText = nullptr;
    Text* speedText = nullptr;
    Text* distanceText = nullptr;
    Text* wrongWay = nullptr;
    Text* collisionAnimationText = nullptr;
    Text* carPassAnimationText = nullptr;
    GameObject* timeLeftPanel = nullptr;
    GameObject* scorePanel = nullptr;
    GameObject* speedTresholdPassedPanel = nullptr;
    Text* speedTresholdPassedText = nullptr;

    // The popups (panels switched on to open) and their buttons.
    GameObject* pausePopup = nullptr;
    Animator* popupAnimator = nullptr;  // of the popup opened last
    Button* pauseRetryButton = nullptr;
    Button* pausePlayButton = nullptr;
    GameObject* gameOverPopup = nullptr;
    GameObject* levelPassedPopup = nullptr;
    GameObject* finalLevelPassedPopup = nullptr;
    Button* levelPassedPlayButton = nullptr;

    std::int32_t oldScore = 0;   // the score shown last
    std::int32_t animScore = 0;  // the score when the bonus panel last opened

    UIEvent oldEvent;  // the last telemetry record received

    void updateCountDownText(const std::string& countDown);
    void disableCountDownText();

    void updateUi(const UIEvent& uIEvent);
    void updateInfiniteLevelUi(const UIEvent& uiEvent);
    void updateFreeRideUi(const UIEvent& uiEvent);

    void setNumberOfSeconds(std::int32_t numberOfSeconds);
    void setScore(std::int32_t score);
    void setSpeed(std::int32_t speed);
    // `currentWaypoint` carries the distance driven, in kilometres.
    void setDistance(float currentWaypoint, float totalDistance, bool isTotalDistanceActive);

    void OnCriticalTresholdPassed();
    void OnCriticalSpeedTresholdPassed();
    void OnCriticalSpeedTresholdFailed();
    void OnCarPass(std::int32_t score);
    void OnCollision(const std::string& message);
    void onWrongWay();
    void ClearOnWrongWay();

    // Hooks the popups' resume, retry and continue handlers.
    void onStart() override;

    void showPausePopup();
    // The race-end popups: each stops the clock, works out the race's money
    // (single precision, in this order: game over pays score x distance, or
    // the distance alone without points; a passed level pays score x
    // distance x seconds left, or seconds x distance without points), stores
    // it under "CalculatedMoney", adds it to "PlayerMoney", saves the store
    // and opens its popup with the figures filled in.
    void showGameOverPopup(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions);
    void showLevelPassedPopup(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions,
                              std::int32_t remainingSeconds);
    void showFinalLevelPassedPopup(std::int32_t currentScore, float currentDistance,
                                   std::int32_t numberOfCollisions, std::int32_t remainingSeconds);

    // Switches to the menu scene.
    void LoadCharacterSelect();

    // Master volume from the stored sound switch: 1.0 when "IsMusicOpen"
    // (default 1) is exactly 1, else 0.0.
    void checkMusicVolume();
private:
    static float GetCalculatedMoneyForGameOver(std::int32_t currentScore, float currentDistance);
    static float GetCalculatedMoneyForPassedLevel(std::int32_t currentScore, float currentDistance,
                                                  std::int32_t remainingSeconds);
    // Adds the money to the stored "PlayerMoney" and saves the store.
    void savePlayerMoney(float calculatedMoney);
    // The text of `key` in this engine's localization store.
    [[nodiscard]] std::string localized(const char* key) const;
    void open(GameObject* popup);
    void SetGameOverPopup(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions,
                          float calculatedMoney);
    void SetPassedLevelPopup(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions,
                             float calculatedMoney, std::int32_t remainingSeconds, bool isFinal, GameObject* popup);
    void showPassedLevel(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions,
                         std::int32_t remainingSeconds, bool isFinal);
    AudioSource* warningSound_ = nullptr;  // lives as long as the scene
};

}  // namespace ot
