/*
 * Turns the stored mode into a running race and carries its outcome to the display, the
 * preferences and the leaderboard. The start method of each mode obtains a level from LevelLoader,
 * startLevelOf runs the countdown coroutine beside LevelManager, and the rules then call back
 * through the On methods. Two fields steer the input in onUpdate: result shuts off pausing once an
 * outcome is set, and hasLevel_ turns pause and back into leaving for the menu. Levels are passed
 * as references into the loader's lists, which must therefore stay unchanged while the race runs.
 */
#include "race/game_manager.h"

#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>

#include "hud/ui_manager.h"
#include "localization/localization_manager.h"
#include "online/leaderboard_service.h"
#include "platform/engine/engine.h"
#include "platform/ui/widget.h"
#include "race/level_loader.h"
#include "race/level_manager.h"
#include "vocabulary/modes.h"
#include "vocabulary/pref_keys.h"
#include "vocabulary/scene_names.h"

namespace ot {

std::string GameManager::localized(const char* key) const {
    return LocalizationManager::getInstance(engine()).getLocalizable(key);
}

void GameManager::onStart() {
    engine().time().setTimeScale(1.0f);
    // A race started straight from the command line has passed no popup
    // that would have applied the stored music switch.
    if (uiManager) uiManager->checkMusicVolume();
    const LevelType mode = levelTypeOfMode(engine().prefs().getString(pref::kLevelMode));
    if (mode == LevelType::CAREER) {
        startGame();
        return;
    }
    // The location index for the two remaining modes; a career race has returned above and takes
    // its level from kCurrentLevel.
    const std::int32_t levelType = engine().prefs().getInt(pref::kLevelType);
    if (mode == LevelType::INFINITE) {
        startInfiniteGame(levelType);
    } else {
        startFreeRide(levelType);
    }
}

namespace {

// The catalogue's level, or none when the stored value is outside it: one
// warning, and the race flow stays leavable.
template <typename Load>
const Level* catalogued(Log& log, Load load, const char* race, const char* key, std::int32_t stored) {
    // Only an index outside the list is turned into null here; any other exception goes on to the
    // caller. The address stays usable because load returns a reference to an element of the
    // loader's own list, not to a temporary.
    try {
        return &load();
    } catch (const std::out_of_range& e) {
        log.warning(std::string("The ") + race + " race cannot start: the stored \"" + key + "\" " +
                    std::to_string(stored) + " names no level (" + e.what() +
                    "); back or pause leaves for the menu");
        return nullptr;
    }
}

}  // namespace

void GameManager::startGame() {
    engine().time().setTimeScale(1.0f);
    // Read only for the warning text; loadLevel reads the same preference itself.
    const std::int32_t stored = engine().prefs().getInt(pref::kCurrentLevel);
    startLevelOf(catalogued(
        engine().log(), [this]() -> const Level& { return levelLoader->loadLevel(); }, "career",
        pref::kCurrentLevel, stored));
}

void GameManager::startInfiniteGame(std::int32_t levelNo) {
    engine().time().setTimeScale(1.0f);
    startLevelOf(catalogued(
        engine().log(), [&]() -> const Level& { return levelLoader->loadInfiniteLevel(levelNo); }, "endless",
        pref::kLevelType, levelNo));
}

void GameManager::startFreeRide(std::int32_t levelNo) {
    engine().time().setTimeScale(1.0f);
    startLevelOf(catalogued(
        engine().log(), [&]() -> const Level& { return levelLoader->loadFreeRideLevel(levelNo); },
        "free ride", pref::kLevelType, levelNo));
}

void GameManager::startLevelOf(const Level* level) {
    // No level: no car, no traffic, no countdown.
    hasLevel_ = level != nullptr;
    if (!level) return;
    // The countdown's first step hands the level to the rules, whose start
    // reads it: it must come first.
    startCountDown(*level);
    levelManager->start();
}

void GameManager::startCountDown(const Level& currentLevel) { startCoroutine(countDown(currentLevel)); }

void GameManager::showCountDown(const std::string& text) {
    if (uiManager) uiManager->updateCountDownText(text);
}

// The level is held by reference across the waits, so it has to outlive the coroutine; the
// loader's list does, as long as no load method refills it. The part before the first wait
// prepares the rules, and startLevel releases the car after three waits of one second in both
// branches.
Coroutine GameManager::countDown(const Level& level) {
    levelManager->beforeStartLevel(level);
    // Any stored value may stand here (an endless race does not check it).
    const std::int64_t currentLevelIndex = std::int64_t{engine().prefs().getInt(pref::kCurrentLevel)} + 1;
    if (level.levelType == LevelType::CAREER) {
        // The stored index counts from 0 and the text from 1: a stored 4 shows as level 5.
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
    // The race already runs while the start text stays up for this second.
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

void GameManager::OnLevelFailed(std::int32_t currentScore, float currentDistance,
                                std::int32_t numberOfCollisions) {
    // Set before the popup opens, since onUpdate stops pausing as soon as the outcome is no longer
    // Running. The seconds left are 0 even when collisions, not time, ended the race.
    result = {RaceResult::Outcome::Failed, currentScore, currentDistance, numberOfCollisions, 0};
    const Level* level = levelManager ? levelManager->currentLevel : nullptr;
    if (level && level->levelType == LevelType::INFINITE) postScore(*level, currentDistance);
    uiManager->showGameOverPopup(currentScore, currentDistance, numberOfCollisions);
}

void GameManager::postScore(const Level& level, float currentDistance) {
    PreferenceStore& prefs = engine().prefs();
    PlayerScoreDTO dto;
    dto.playerId = prefs.getString(pref::kRegId);
    dto.playerName = prefs.getString(pref::kPlayerName);
    if (dto.playerId.empty() || dto.playerName.empty()) {
        std::string missing = dto.playerId.empty() ? "no regId" : "";
        if (dto.playerName.empty()) missing += missing.empty() ? "no PlayerName" : " and no PlayerName";
        engine().log().warning("Score not posted: the profile has " + missing);
        return;
    }
    dto.levelName = level.getLevelName();
    // The distance in km, not the points collected during the race.
    dto.score = currentDistance;
    logSuccessOrFail(LeaderboardService::getInstance(engine()).setPlayerScore(dto), engine().sharedLog());
}

void GameManager::OnLevelCompleted(std::int32_t currentScore, float currentDistance,
                                   std::int32_t numberOfCollisions, std::int32_t remainingSeconds) {
    result = {RaceResult::Outcome::Completed, currentScore, currentDistance, numberOfCollisions,
              remainingSeconds};
    PreferenceStore& prefs = engine().prefs();
    // The stored index counts from 0, so the next index equals the list length on the last level:
    // with 20 career levels, a stored 19 gives 20 and opens the final popup, leaving 19 stored. A
    // stored 4 becomes 5. The sum is taken in 64 bits so that the largest stored value cannot
    // overflow.
    const std::int64_t next = std::int64_t{prefs.getInt(pref::kCurrentLevel)} + 1;
    engine().log().info("level lenght " + std::to_string(levelLoader->getLevelLength()));
    if (levelLoader->getLevelLength() == next) {
        uiManager->showFinalLevelPassedPopup(currentScore, currentDistance, numberOfCollisions,
                                             remainingSeconds);
        return;
    }
    // Saved by the level-passed popup right after; the largest stored value
    // stays as it is rather than wrap.
    if (next <= std::numeric_limits<std::int32_t>::max())
        prefs.setInt(pref::kCurrentLevel, static_cast<std::int32_t>(next));
    uiManager->showLevelPassedPopup(currentScore, currentDistance, numberOfCollisions, remainingSeconds);
}

void GameManager::pauseGame() {
    if (!hasLevel_) {
        goGarage();
        return;
    }
    uiManager->showPausePopup();
}

bool GameManager::isPaused() const {
    // The popup's own active state is the record of a pause, so closing it by whatever path ends
    // the pause here too.
    return uiManager && uiManager->pausePopup && uiManager->pausePopup->activeSelf();
}

void GameManager::onUpdate() {
    if (engine().backPresses().take()) {
        if (!hasLevel_) {
            goGarage();
            return;
        }
        if (!uiManager) return;
        // Back on an open pause popup resumes, as its play button does.
        if (isPaused()) {
            if (uiManager->pausePlayButton) uiManager->pausePlayButton->press();
        } else if (result.outcome == RaceResult::Outcome::Running) {
            // As the pause button: from the countdown on, until a race-end
            // popup covers it.
            pauseGame();
        }
    }
    // The window lost focus or the pad went away: a running race pauses
    // (after any back press of the frame, so the two never cancel out) and
    // stays paused until the player resumes it.
    bool interrupted = false;
    while (engine().interruptions().take()) interrupted = true;
    // The loop above empties the queue even when no pause follows, so interruptions taken during a
    // pause or after the end do not open the popup later. The isPaused test keeps a pause just
    // opened by a back press from being opened twice.
    if (interrupted && hasLevel_ && uiManager && !isPaused() && result.outcome == RaceResult::Outcome::Running) {
        engine().log().info("Race paused: the game lost the player's attention");
        pauseGame();
    }
}

void GameManager::retryGame() {
    uiManager->checkMusicVolume();
    engine().scenes().loadScene(kLoadingScene);
}

void GameManager::loadNextLevel() {
    uiManager->checkMusicVolume();
    // The new scene's onStart reads the stored index that OnLevelCompleted has moved on.
    engine().scenes().loadScene(kRaceScene);
}

void GameManager::goGarage() {
    // retryGame and loadNextLevel leave the time scale to onStart of the next race; for the menu
    // it is restored here.
    engine().time().setTimeScale(1.0f);
    if (uiManager) uiManager->checkMusicVolume();
    engine().scenes().loadScene(kMenuScene);
}

// Plain relays from the rules to the display; unlike showCountDown they need uiManager to be set.
void GameManager::OnUpdateUi(const UIEvent& uIEvent) { uiManager->updateUi(uIEvent); }
void GameManager::OnUpdateInfiniteUi(const UIEvent& uiEvent) { uiManager->updateInfiniteLevelUi(uiEvent); }
void GameManager::OnUpdateFreeRideUi(const UIEvent& uiEvent) { uiManager->updateFreeRideUi(uiEvent); }
void GameManager::OnCarPass(std::int32_t score) { uiManager->OnCarPass(score); }
void GameManager::OnCollision(const std::string& message) { uiManager->OnCollision(message); }
void GameManager::OnCriticalSpeedTresholdPassed() { uiManager->OnCriticalSpeedTresholdPassed(); }
void GameManager::ClearOnWrongWay() { uiManager->ClearOnWrongWay(); }

}  // namespace ot
