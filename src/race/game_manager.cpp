#include "race/game_manager.h"

#include "hud/ui_manager.h"
#include "localization/localization_manager.h"
#include "platform/engine/engine.h"
#include "platform/ui/widget.h"
#include "race/level_loader.h"
#include "race/level_manager.h"
#include "race/pref_keys.h"

namespace ot {

namespace {

std::string localized(const char* key) { return LocalizationManager::getInstance().getLocalizable(key); }

}  // namespace

void GameManager::onStart() {
    engine().time().setTimeScale(1.0f);
    const std::string levelMode = engine().prefs().getString(pref::kLevelMode);
    if (levelMode == pref::kModeCareer) {
        startGame();
        return;
    }
    const std::int32_t levelType = engine().prefs().getInt(pref::kLevelType);
    if (levelMode == pref::kModeInfinite) {
        startInfiniteGame(levelType);
    } else {
        startFreeRide(levelType);
    }
}

void GameManager::startGame() {
    engine().time().setTimeScale(1.0f);
    startLevelOf(levelLoader->loadLevel());
}

void GameManager::startInfiniteGame(std::int32_t levelNo) {
    engine().time().setTimeScale(1.0f);
    startLevelOf(levelLoader->loadInfiniteLevel(levelNo));
}

void GameManager::startFreeRide(std::int32_t levelNo) {
    engine().time().setTimeScale(1.0f);
    startLevelOf(levelLoader->loadFreeRideLevel(levelNo));
}

void GameManager::startLevelOf(const Level& level) {
    // The countdown's first step hands the level to the rules, whose start
    // reads it: it must come first.
    startCountDown(level);
    levelManager->start();
}

void GameManager::startCountDown(const Level& currentLevel) { startCoroutine(countDown(currentLevel)); }

void GameManager::showCountDown(const std::string& text) {
    if (uiManager) uiManager->updateCountDownText(text);
}

Coroutine GameManager::countDown(const Level& level) {
    levelManager->beforeStartLevel(level);
    const std::int32_t currentLevelIndex = engine().prefs().getInt(pref::kCurrentLevel) + 1;
    if (level.levelType == LevelType::CAREER) {
        const std::string levelText = localized("Level") + " " + std::to_string(currentLevelIndex);
        showCountDown(levelText);
        co_await WaitForSeconds{1.0};
        showCountDown(levelText);
        co_await WaitForSeconds{1.0};
        showCountDown(localized("Ready"));
        co_await WaitForSeconds{1.0};
    } else {
        for (const char* step : {"3", "2", "1"}) {
            showCountDown(step);
            co_await WaitForSeconds{1.0};
        }
    }
    levelManager->startLevel(level);
    showCountDown(localized("Start"));
    co_await WaitForSeconds{1.0};
    if (uiManager) uiManager->disableCountDownText();
}

void GameManager::OnWrongWay() {
    engine().log().info("On wrong way");
    uiManager->onWrongWay();
}

void GameManager::OnCriticalTresholdPassed() {
    engine().log().info("Less than 10 secs remained");
    uiManager->OnCriticalTresholdPassed();
}

void GameManager::OnCriticalSpeedTresholdFailed() {
    engine().log().info("GameManager.OnCriticalSpeedTresholdFailed");
    uiManager->OnCriticalSpeedTresholdFailed();
}

void GameManager::OnLevelFailed(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions) {
    result = {RaceResult::Outcome::Failed, currentScore, currentDistance, numberOfCollisions, 0};
    uiManager->showGameOverPopup(currentScore, currentDistance, numberOfCollisions);
}

void GameManager::OnLevelCompleted(std::int32_t currentScore, float currentDistance,
                                   std::int32_t numberOfCollisions, std::int32_t remainingSeconds) {
    result = {RaceResult::Outcome::Completed, currentScore, currentDistance, numberOfCollisions, remainingSeconds};
    PreferenceStore& prefs = engine().prefs();
    const std::int32_t c = prefs.getInt(pref::kCurrentLevel);
    engine().log().info("level lenght " + std::to_string(levelLoader->getLevelLength()));
    if (levelLoader->getLevelLength() == c + 1) {
        uiManager->showFinalLevelPassedPopup(currentScore, currentDistance, numberOfCollisions, remainingSeconds);
        return;
    }
    // Saved by the level-passed popup right after.
    prefs.setInt(pref::kCurrentLevel, prefs.getInt(pref::kCurrentLevel) + 1);
    uiManager->showLevelPassedPopup(currentScore, currentDistance, numberOfCollisions, remainingSeconds);
}

void GameManager::pauseGame() { uiManager->showPausePopup(); }

bool GameManager::isPaused() const {
    return uiManager && uiManager->pausePopup && uiManager->pausePopup->activeSelf();
}

void GameManager::onUpdate() {
    if (!engine().backPresses().take() || !uiManager) return;
    // Back on an open pause popup resumes, as its play button does.
    if (isPaused()) {
        if (uiManager->pausePlayButton) uiManager->pausePlayButton->press();
        return;
    }
    const bool running = levelManager && levelManager->isStarted && result.outcome == RaceResult::Outcome::Running;
    if (running) pauseGame();
}

void GameManager::retryGame() {
    uiManager->checkMusicVolume();
    engine().scenes().loadScene("LoadingScene");
}

void GameManager::loadNextLevel() {
    uiManager->checkMusicVolume();
    engine().scenes().loadScene("GameLevel");
}

void GameManager::goGarage() {
    engine().time().setTimeScale(1.0f);
    uiManager->checkMusicVolume();
    engine().scenes().loadScene("characterSelect");
}

void GameManager::OnUpdateUi(const UIEvent& uIEvent) { uiManager->updateUi(uIEvent); }
void GameManager::OnUpdateInfiniteUi(const UIEvent& uiEvent) { uiManager->updateInfiniteLevelUi(uiEvent); }
void GameManager::OnUpdateFreeRideUi(const UIEvent& uiEvent) { uiManager->updateFreeRideUi(uiEvent); }
void GameManager::OnCarPass(std::int32_t score) { uiManager->OnCarPass(score); }
void GameManager::OnCollision(const std::string& message) { uiManager->OnCollision(message); }
void GameManager::OnCriticalSpeedTresholdPassed() { uiManager->OnCriticalSpeedTresholdPassed(); }
void GameManager::ClearOnWrongWay() { uiManager->ClearOnWrongWay(); }

}  // namespace ot
