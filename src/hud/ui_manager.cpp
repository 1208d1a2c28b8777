#include "hud/ui_manager.h"

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/ui/widget.h"
#include "race/pref_keys.h"

namespace ot {

namespace {

std::string popupLine(const char* name, std::int32_t score, float distance, std::int32_t collisions) {
    return std::string("UIManager.") + name + " score " + std::to_string(score) + " distance " +
           std::to_string(distance) + " collisions " + std::to_string(collisions);
}

}  // namespace

void UIManager::updateCountDownText(const std::string& countDown) {
    if (countDownText) countDownText->setText(countDown);
}

void UIManager::disableCountDownText() {
    if (countDownText) countDownText->gameObject().setActive(false);
}

void UIManager::updateUi(const UIEvent& uIEvent) {
    oldEvent = uIEvent;
    ++shown.careerTelemetry;
}
void UIManager::updateInfiniteLevelUi(const UIEvent& uiEvent) {
    oldEvent = uiEvent;
    ++shown.endlessTelemetry;
}
void UIManager::updateFreeRideUi(const UIEvent& uiEvent) {
    oldEvent = uiEvent;
    ++shown.freeRideTelemetry;
}

void UIManager::OnCriticalTresholdPassed() { ++shown.timeWarnings; }
void UIManager::OnCriticalSpeedTresholdPassed() { ++shown.speedBonusOpened; }
void UIManager::OnCriticalSpeedTresholdFailed() {
    engine().log().info("UIManager.OnCriticalTresholdFailed");
    ++shown.speedBonusClosed;
}
void UIManager::OnCarPass(std::int32_t score) {
    ++shown.carPasses;
    shown.lastCarPass = score;
}
void UIManager::OnCollision(const std::string& message) {
    ++shown.collisions;
    shown.lastCollision = message;
}
void UIManager::onWrongWay() { ++shown.wrongWay; }
void UIManager::ClearOnWrongWay() { ++shown.wrongWayCleared; }

void UIManager::showPausePopup() {
    engine().log().info("UIManager.showPausePopup");
    // The game stands still and silent while the pause popup is up.
    engine().time().setTimeScale(0.0f);
    engine().audio().setMasterVolume(0.0f);
}

void UIManager::showGameOverPopup(std::int32_t currentScore, float currentDistance,
                                  std::int32_t numberOfCollisions) {
    engine().log().info(popupLine("showGameOverPopup", currentScore, currentDistance, numberOfCollisions));
}

void UIManager::showLevelPassedPopup(std::int32_t currentScore, float currentDistance,
                                     std::int32_t numberOfCollisions, std::int32_t remainingSeconds) {
    engine().log().info(popupLine("showLevelPassedPopup", currentScore, currentDistance, numberOfCollisions) +
                        " seconds " + std::to_string(remainingSeconds));
    // The level-passed popup makes the career progress persistent.
    engine().prefs().save();
}

void UIManager::showFinalLevelPassedPopup(std::int32_t currentScore, float currentDistance,
                                          std::int32_t numberOfCollisions, std::int32_t remainingSeconds) {
    engine().log().info(popupLine("showFinalLevelPassedPopup", currentScore, currentDistance, numberOfCollisions) +
                        " seconds " + std::to_string(remainingSeconds));
}

void UIManager::checkMusicVolume() {
    const bool on = engine().prefs().getInt(pref::kIsMusicOpen, 1) == 1;
    engine().audio().setMasterVolume(on ? 1.0f : 0.0f);
}

}  // namespace ot
