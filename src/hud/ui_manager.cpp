#include "hud/ui_manager.h"

#include "hud/readouts.h"
#include "localization/localization_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/ui/widget.h"
#include "race/pref_keys.h"

namespace ot {

namespace {

std::string popupLine(const char* name, std::int32_t score, float distance, std::int32_t collisions) {
    return std::string("UIManager.") + name + " score " + std::to_string(score) + " distance " +
           std::to_string(distance) + " collisions " + std::to_string(collisions);
}

constexpr Color kCriticalRed{1.0f, 0.0f, 0.0f, 1.0f};

void show(GameObject* panel, bool on) {
    if (panel) panel->setActive(on);
}

void write(Text* text, std::string value) {
    if (text) text->setText(std::move(value));
}

}  // namespace

void UIManager::updateCountDownText(const std::string& countDown) {
    if (countDownText) countDownText->setText(countDown);
}

void UIManager::disableCountDownText() {
    if (countDownText) countDownText->gameObject().setActive(false);
}

void UIManager::updateUi(const UIEvent& uIEvent) {
    show(timeLeftPanel, true);
    show(scorePanel, true);
    setNumberOfSeconds(uIEvent.numberOfSecondsRemaining);
    setScore(uIEvent.currentScore);
    setSpeed(uIEvent.currentSpeed);
    setDistance(uIEvent.currentDistance, uIEvent.totalDistance, true);
    oldEvent = uIEvent;
    ++shown.careerTelemetry;
}

void UIManager::updateInfiniteLevelUi(const UIEvent& uiEvent) {
    show(timeLeftPanel, false);
    show(scorePanel, true);
    setScore(uiEvent.currentScore);
    setSpeed(uiEvent.currentSpeed);
    setDistance(uiEvent.currentDistance, uiEvent.totalDistance, false);
    oldEvent = uiEvent;
    ++shown.endlessTelemetry;
}

void UIManager::updateFreeRideUi(const UIEvent& uiEvent) {
    show(timeLeftPanel, false);
    show(scorePanel, false);
    setSpeed(uiEvent.currentSpeed);
    setDistance(uiEvent.currentDistance, uiEvent.totalDistance, false);
    oldEvent = uiEvent;
    ++shown.freeRideTelemetry;
}

void UIManager::setNumberOfSeconds(std::int32_t numberOfSeconds) {
    if (numberOfSecondsText && numberOfSecondsText->color == kCriticalRed) {
        // While the read-out is red the warning sounds again whenever it
        // has ended.
        GameObject* sound = scene().find("CriticalTimeTresholdSound");
        AudioSource* source = sound ? sound->getComponent<AudioSource>() : nullptr;
        if (source && !source->isPlaying()) source->play();
    }
    write(numberOfSecondsText, readout::seconds(numberOfSeconds));
}

void UIManager::setScore(std::int32_t score) {
    write(scoreText, readout::score(score));
    oldScore = score;
    write(speedTresholdPassedText, readout::bonus(readout::bonusCount(score, animScore)));
}

void UIManager::setSpeed(std::int32_t speed) { write(speedText, readout::speed(speed)); }

void UIManager::setDistance(float currentWaypoint, float totalDistance, bool isTotalDistanceActive) {
    write(distanceText, readout::distance(currentWaypoint, totalDistance, isTotalDistanceActive));
}

void UIManager::OnCriticalTresholdPassed() {
    if (numberOfSecondsText) numberOfSecondsText->color = kCriticalRed;
    ++shown.timeWarnings;
}
void UIManager::OnCriticalSpeedTresholdPassed() {
    animScore = oldScore;
    show(speedTresholdPassedPanel, true);
    ++shown.speedBonusOpened;
}
void UIManager::OnCriticalSpeedTresholdFailed() {
    engine().log().info("UIManager.OnCriticalTresholdFailed");
    show(speedTresholdPassedPanel, false);
    ++shown.speedBonusClosed;
}
void UIManager::OnCarPass(std::int32_t score) {
    write(carPassAnimationText, readout::carPass(score));
    ++shown.carPasses;
    shown.lastCarPass = score;
}
void UIManager::OnCollision(const std::string& message) {
    write(collisionAnimationText, message);
    ++shown.collisions;
    shown.lastCollision = message;
}
void UIManager::onWrongWay() {
    if (wrongWay) {
        wrongWay->setText(LocalizationManager::getInstance().getLocalizable("WrongWay"));
        wrongWay->gameObject().setActive(true);
    }
    ++shown.wrongWay;
}

void UIManager::ClearOnWrongWay() {
    if (wrongWay) {
        wrongWay->setText("");
        wrongWay->gameObject().setActive(false);
    }
    ++shown.wrongWayCleared;
}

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
