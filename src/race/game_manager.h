#pragma once
// The race flow: runs one race from the moment the race scene starts to the
// moment it is left. It reads the stored mode, asks the level catalogue for
// the level, runs the start countdown in game time, relays the rules' events
// to the display and decides what follows a failed or completed race.
// Every race loads the race scene afresh, so it never resets itself.

#include <cstdint>
#include <string>

#include "platform/engine/component.h"
#include "race/level.h"
#include "vocabulary/ui_event.h"

namespace ot {

class LevelLoader;
class LevelManager;
class UIManager;

// How the race ended, as the rules reported it; for bots and tests.
struct RaceResult {
    enum class Outcome { Running, Failed, Completed };
    Outcome outcome = Outcome::Running;
    std::int32_t score = 0;
    float distance = 0.0f;  // km
    std::int32_t collisions = 0;
    std::int32_t secondsLeft = 0;
};

class GameManager : public Component {
public:
    UIManager* uiManager = nullptr;        // set in the scene
    LevelManager* levelManager = nullptr;  // set in the scene
    LevelLoader* levelLoader = nullptr;    // set in the scene

    // Scene start: the stored music switch sets the master volume, then
    // the mode dispatch. A stored level or location outside the catalogue
    // (an edited or older file) builds no level: the scene stays empty, one
    // warning is logged, and back or the pause button leave for the menu.
    void onStart() override;
    // A back press (Esc, a gamepad's Start or Back) pauses the race until
    // it has ended, the countdown included; while paused, the next one
    // resumes it. Without a level it leaves for the menu.
    void onUpdate() override;

    void startInfiniteGame(std::int32_t levelNo);
    void startFreeRide(std::int32_t levelNo);

    void OnWrongWay();
    void OnCriticalTresholdPassed();
    void OnCriticalSpeedTresholdFailed();
    void OnLevelFailed(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions);
    void OnLevelCompleted(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions,
                          std::int32_t remainingSeconds);

    // Opens the pause popup; without a level there is nothing to pause and
    // it leaves for the menu, as the popups' menu button does.
    void pauseGame();
    void retryGame();
    void loadNextLevel();
    void goGarage();

    void OnUpdateUi(const UIEvent& uIEvent);
    void OnUpdateInfiniteUi(const UIEvent& uiEvent);
    void OnUpdateFreeRideUi(const UIEvent& uiEvent);
    void OnCarPass(std::int32_t score);
    void OnCollision(const std::string& message);
    void OnCriticalSpeedTresholdPassed();
    void ClearOnWrongWay();

    // Filled when the rules report the end of the race.
    RaceResult result;
    // The pause popup is open.
    [[nodiscard]] bool isPaused() const;
    // False once the stored choice named no level of the catalogue.
    [[nodiscard]] bool hasLevel() const { return hasLevel_; }

private:
    bool hasLevel_ = true;

    // The text of `key` in this engine's localization store.
    [[nodiscard]] std::string localized(const char* key) const;
    void startGame();
    void startLevelOf(const Level* level);
    void startCountDown(const Level& currentLevel);
    Coroutine countDown(const Level& level);
    void showCountDown(const std::string& text);
    // Posts the run's distance to the leaderboard without waiting; the
    // outcome is only logged: "Success", or the error (when there is one)
    // and then "Fail". A profile without a stored "regId" or "PlayerName"
    // (a fresh data folder raced from the command line) posts nothing and
    // logs a warning naming what is missing, never the id.
    void postScore(const Level& level, float currentDistance);
};

}  // namespace ot
