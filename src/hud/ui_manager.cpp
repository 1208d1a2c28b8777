/*
 * Keeps a running race's read-outs current and closes the race with a popup that pays the player.
 * One of three update methods, by kind of race, takes an event's numbers, chooses the visible
 * panels and writes the texts. The threshold, pass, collision and wrong-way handlers lay warnings
 * and animations over those read-outs. They share state with the setters: the colour of the
 * seconds text and the score kept from the last update. The end popups stop game time, compute and
 * store the money, fill in their texts and then open. The button handlers added in onStart undo
 * the pause.
 */
#include "hud/ui_manager.h"

#include "hud/readouts.h"
#include "localization/localization_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/prefs/preference_store.h"
#include "platform/ui/animator.h"
#include "platform/ui/widget.h"
#include "vocabulary/pref_keys.h"
#include "vocabulary/scene_names.h"

namespace ot {

namespace {

// The distance goes through std::to_string, which prints six decimals: 1.5f is logged as
// "1.500000".
std::string popupLine(const char* name, std::int32_t score, float distance, std::int32_t collisions) {
    return std::string("UIManager.") + name + " score " + std::to_string(score) + " distance " +
           std::to_string(distance) + " collisions " + std::to_string(collisions);
}

// Doubles as a flag: OnCriticalTresholdPassed paints the seconds text with exactly this colour,
// and setNumberOfSeconds compares against it to decide whether the warning sounds. Painting that
// text any other colour silences the warning.
constexpr Color kCriticalRed{1.0f, 0.0f, 0.0f, 1.0f};

// Like the two helpers after it, accepts null, so a scene that lacks a panel, animator or text
// simply goes without it.
void show(GameObject* panel, bool on) {
    if (panel) panel->setActive(on);
}

Animator* animatorOf(GameObject* o) { return o ? o->getComponent<Animator>() : nullptr; }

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

// A race against the clock: seconds and score are both shown, and the distance is written with its
// total, as in "1.25/4.65 KM".
void UIManager::updateUi(const UIEvent& uIEvent) {
    show(timeLeftPanel, true);
    show(scorePanel, true);
    setNumberOfSeconds(uIEvent.numberOfSecondsRemaining);
    setScore(uIEvent.currentScore);
    setSpeed(uIEvent.currentSpeed);
    setDistance(uIEvent.currentDistance, uIEvent.totalDistance, true);
    oldEvent = uIEvent;
}

// An endless race has no clock, so its panel is hidden and setNumberOfSeconds is not called; the
// warning sound therefore cannot start from here.
void UIManager::updateInfiniteLevelUi(const UIEvent& uiEvent) {
    show(timeLeftPanel, false);
    show(scorePanel, true);
    setScore(uiEvent.currentScore);
    setSpeed(uiEvent.currentSpeed);
    setDistance(uiEvent.currentDistance, uiEvent.totalDistance, false);
    oldEvent = uiEvent;
}

// Free ride shows neither clock nor score. As setScore is not called, oldScore and the bonus text
// stay as they were.
void UIManager::updateFreeRideUi(const UIEvent& uiEvent) {
    show(timeLeftPanel, false);
    show(scorePanel, false);
    setSpeed(uiEvent.currentSpeed);
    setDistance(uiEvent.currentDistance, uiEvent.totalDistance, false);
    oldEvent = uiEvent;
}

void UIManager::setNumberOfSeconds(std::int32_t numberOfSeconds) {
    if (numberOfSecondsText && numberOfSecondsText->color == kCriticalRed) {
        // While the read-out is red the warning sounds again whenever it
        // has ended.
        // Found once: a search walks every object of the scene, each step.
        if (!warningSound_) {
            // Only a successful search is remembered. While the sound is not found the pointer
            // stays null, and the search repeats at the next update with a red read-out.
            GameObject* sound = scene().find("CriticalTimeTresholdSound");
            warningSound_ = sound ? sound->getComponent<AudioSource>() : nullptr;
        }
        if (warningSound_ && !warningSound_->isPlaying()) warningSound_->play();
    }
    write(numberOfSecondsText, readout::seconds(numberOfSeconds));
}

// Also refreshes the bonus panel's count, measured from animScore. If the panel opened at 120
// points, a score of 157 gives "X 37", and a score still at 120 gives "X 1", since the count never
// falls below 1.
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
}
void UIManager::OnCriticalSpeedTresholdPassed() {
    // The score of the latest setScore becomes the base of the bonus count, so the count starts
    // afresh each time the threshold is passed.
    animScore = oldScore;
    if (Animator* a = animatorOf(speedTresholdPassedPanel)) {
        // The two flags are kept opposite: whoever sets one must clear the other, here and in
        // OnCriticalSpeedTresholdFailed.
        a->setBool("extraScoreOpen", true);
        a->setBool("extraScoreClosed", false);
    }
}
void UIManager::OnCriticalSpeedTresholdFailed() {
    engine().log().info("UIManager.OnCriticalTresholdFailed");
    if (Animator* a = animatorOf(speedTresholdPassedPanel)) {
        a->setBool("extraScoreClosed", true);
        a->setBool("extraScoreOpen", false);
    }
}
void UIManager::OnCarPass(std::int32_t score) {
    write(carPassAnimationText, readout::carPass(score));
    // The animator sits on the text's own object, so the text is written first and then moves with
    // its new value.
    if (Animator* a = carPassAnimationText ? animatorOf(&carPassAnimationText->gameObject()) : nullptr) a->play("go_up2");
}
void UIManager::OnCollision(const std::string& message) {
    write(collisionAnimationText, message);
    if (Animator* a = collisionAnimationText ? animatorOf(&collisionAnimationText->gameObject()) : nullptr) a->play("go_up");
}
void UIManager::onWrongWay() {
    if (wrongWay) {
        // Looked up each time the sign is raised, because ClearOnWrongWay blanks the text as well
        // as hiding its object.
        wrongWay->setText(localized("WrongWay"));
        wrongWay->gameObject().setActive(true);
    }
}

void UIManager::ClearOnWrongWay() {
    if (wrongWay) {
        wrongWay->setText("");
        wrongWay->gameObject().setActive(false);
    }
}

// Stops game time and mutes all sound. Both last until the play or retry handler from onStart sets
// the time scale to 1 and calls checkMusicVolume.
void UIManager::showPausePopup() {
    engine().log().info("UIManager.showPausePopup");
    engine().time().setTimeScale(0.0f);
    engine().audio().setMasterVolume(0.0f);
    open(pausePopup);
}

void UIManager::onStart() {
    // The popups' own handlers, once: they are the same every time a popup
    // opens, and run after the race flow's operations on the same buttons.
    if (pausePlayButton) {
        // The handlers capture this, so the manager must live as long as the buttons can be
        // clicked. The popup pointer is read at the click, not when the handler is added.
        pausePlayButton->addListener([this] {
            engine().time().setTimeScale(1.0f);
            // The volume is not simply set back to 1: checkMusicVolume keeps the game mute for a
            // player who has switched the music off.
            show(pausePopup, false);
            checkMusicVolume();
        });
    }
    if (pauseRetryButton) {
        // Unlike the play handler, this one leaves the popup open and only restores time and
        // volume.
        pauseRetryButton->addListener([this] {
            engine().time().setTimeScale(1.0f);
            checkMusicVolume();
        });
    }
    if (levelPassedPlayButton) {
        levelPassedPlayButton->addListener([this] {
            show(levelPassedPopup, false);
            checkMusicVolume();
        });
    }
}

// Each call adds the money to the player's balance, so it must run once per lost race.
void UIManager::showGameOverPopup(std::int32_t currentScore, float currentDistance,
                                  std::int32_t numberOfCollisions) {
    engine().log().info(popupLine("showGameOverPopup", currentScore, currentDistance, numberOfCollisions));
    engine().time().setTimeScale(0.0f);
    const float money = GetCalculatedMoneyForGameOver(currentScore, currentDistance);
    // The race's own earnings are stored under a separate key from the balance, which
    // savePlayerMoney raises below.
    engine().prefs().setFloat(pref::kCalculatedMoney, money);
    engine().prefs().save();
    SetGameOverPopup(currentScore, currentDistance, numberOfCollisions, money);
    savePlayerMoney(money);
    open(gameOverPopup);
}

void UIManager::showLevelPassedPopup(std::int32_t currentScore, float currentDistance,
                                     std::int32_t numberOfCollisions, std::int32_t remainingSeconds) {
    engine().log().info(popupLine("showLevelPassedPopup", currentScore, currentDistance, numberOfCollisions) +
                        " seconds " + std::to_string(remainingSeconds));
    showPassedLevel(currentScore, currentDistance, numberOfCollisions, remainingSeconds, false);
}

void UIManager::showFinalLevelPassedPopup(std::int32_t currentScore, float currentDistance,
                                          std::int32_t numberOfCollisions, std::int32_t remainingSeconds) {
    engine().log().info(popupLine("showFinalLevelPassedPopup", currentScore, currentDistance, numberOfCollisions) +
                        " seconds " + std::to_string(remainingSeconds));
    showPassedLevel(currentScore, currentDistance, numberOfCollisions, remainingSeconds, true);
}

// Shared by ordinary and final levels; isFinal picks the popup and its heading, while the payment
// is the same. With a null popup the texts and the opening are skipped, but time still stops and
// the money is still paid. As with game over, each call pays again.
void UIManager::showPassedLevel(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions,
                                std::int32_t remainingSeconds, bool isFinal) {
    engine().time().setTimeScale(0.0f);
    const float money = GetCalculatedMoneyForPassedLevel(currentScore, currentDistance, remainingSeconds);
    engine().prefs().setFloat(pref::kCalculatedMoney, money);
    engine().prefs().save();
    GameObject* popup = isFinal ? finalLevelPassedPopup : levelPassedPopup;
    SetPassedLevelPopup(currentScore, currentDistance, numberOfCollisions, money, remainingSeconds, isFinal, popup);
    savePlayerMoney(money);
    open(popup);
}

float UIManager::GetCalculatedMoneyForGameOver(std::int32_t currentScore, float currentDistance) {
    // 250 points over 1.5 km earn 375. With a score of zero or less the distance alone counts, so
    // the same drive earns 1.5 rather than nothing.
    if (currentScore > 0) return static_cast<float>(currentScore) * currentDistance;
    return currentDistance;
}

float UIManager::GetCalculatedMoneyForPassedLevel(std::int32_t currentScore, float currentDistance,
                                                  std::int32_t remainingSeconds) {
    // The seconds left multiply the reward: 100 points, 4.5 km and 20 seconds give 9000, while no
    // points give 20 * 4.5 = 90. With 0 seconds left both branches give 0.
    if (currentScore >= 1) return (static_cast<float>(currentScore) * currentDistance) * static_cast<float>(remainingSeconds);
    return static_cast<float>(remainingSeconds) * currentDistance;
}

void UIManager::savePlayerMoney(float calculatedMoney) {
    PreferenceStore& prefs = engine().prefs();
    // A balance not stored yet counts as 0, so the first race's earnings become the balance.
    prefs.setFloat(pref::kPlayerMoney, prefs.getFloat(pref::kPlayerMoney, 0.0f) + calculatedMoney);
    prefs.save();
}

void UIManager::LoadCharacterSelect() { engine().scenes().loadScene(kMenuScene); }

void UIManager::open(GameObject* popup) {
    if (!popup) return;
    // Replaced at every opening, and null when the popup has no animator; it refers to the popup
    // opened last.
    popupAnimator = popup->getComponent<Animator>();
    popup->setActive(true);
    if (popupAnimator) {
        popupAnimator->setInteger("state", 2);
        popupAnimator->setInteger("state", 1);
    }
}

namespace {

// A popup's child found by name under it; "Details/Total" is "Total" in
// the "Details" found under it.
GameObject* popupChild(GameObject* popup, std::string_view path) {
    // Without a slash, substr(0, npos) is the whole path and the first object found is the answer.
    // Otherwise only the first slash splits, and the second part is looked up with findChild on
    // the object found.
    if (!popup) return nullptr;
    const auto slash = path.find('/');
    GameObject* first = popup->findDescendant(path.substr(0, slash));
    if (!first || slash == std::string_view::npos) return first;
    return first->findChild(path.substr(slash + 1));
}

Text* childText(GameObject* popup, std::string_view path) {
    GameObject* o = popupChild(popup, path);
    return o ? o->getComponent<Text>() : nullptr;
}

void startSound(Scene& scene, const char* name) {
    // The search includes inactive objects because the sound's object may be switched off in the
    // scene; it is activated before its source is played.
    GameObject* o = scene.findIncludingInactive(name);
    if (!o) return;
    o->setActive(true);
    if (auto* source = o->getComponent<AudioSource>()) source->play();
}

// Fills the rows common to the game over and level passed popups. Names ending in "Text" are the
// translated labels, the others hold the values; "Total" is the money earned in this race, not the
// balance.
void fillDetails(GameObject* popup, LocalizationManager& texts, float currentDistance,
                 std::int32_t numberOfCollisions, float money) {
    const auto localized = [&texts](const char* key) { return texts.getLocalizable(key); };
    write(childText(popup, "Details/TotalDistanceText"), localized("TotalDistance"));
    write(childText(popup, "Details/TotalDistance"), readout::twoDecimals(currentDistance) + " KM");
    write(childText(popup, "Details/NumberOfCollisionsText"), localized("Crashes"));
    write(childText(popup, "Details/NumberOfCollisions"), std::to_string(numberOfCollisions));
    write(childText(popup, "Details/TotalText"), localized("Total"));
    write(childText(popup, "Details/Total"), readout::twoDecimals(money));
}

}  // namespace

std::string UIManager::localized(const char* key) const {
    return LocalizationManager::getInstance(engine()).getLocalizable(key);
}

void UIManager::SetGameOverPopup(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions,
                                 float calculatedMoney) {
    // The race is over, so a wrong-way sign still showing must not stay up with the popup.
    if (wrongWay) wrongWay->gameObject().setActive(false);
    GameObject* popup = gameOverPopup;
    write(childText(popup, "GameOverText"), localized("GameOver"));
    write(childText(popup, "ScoreText"), localized("Score"));
    write(childText(popup, "Score"), std::to_string(currentScore));
    if (GameObject* notice = popupChild(popup, "ConnectionError")) {
        write(notice->getComponent<Text>(), localized("ConnectionError"));
        // Decided once, when the popup is filled: a connection lost or regained while it is open
        // does not change the notice.
        notice->setActive(engine().application().internetReachability() == NetworkReachability::NotReachable);
    }
    write(childText(popup, "WatchVideo/WatchVideo"), "3X Bonus\n" + localized("WatchVideoBonus"));
    startSound(scene(), "GameOverSound");
    fillDetails(popup, LocalizationManager::getInstance(engine()), currentDistance, numberOfCollisions,
                calculatedMoney);
}

// The popup comes as a parameter because both level passed popups are filled by the same child
// names.
void UIManager::SetPassedLevelPopup(std::int32_t currentScore, float currentDistance, std::int32_t numberOfCollisions,
                                    float calculatedMoney, std::int32_t remainingSeconds, bool isFinal,
                                    GameObject* popup) {
    write(childText(popup, "LevelPassedText"),
          localized("LevelPassed") + (isFinal ? "\n" + localized("LevelPassedNewLevels") : std::string()));
    write(childText(popup, "ScoreText"), localized("Score"));
    write(childText(popup, "Score"), std::to_string(currentScore));
    write(childText(popup, "WatchVideo/WatchVideo"), "3X Bonus\n" + localized("WatchVideoBonus"));
    startSound(scene(), "LevelPassedSound");
    fillDetails(popup, LocalizationManager::getInstance(engine()), currentDistance, numberOfCollisions,
                calculatedMoney);
    // The seconds left are written here rather than in fillDetails, which also serves the game
    // over popup, where no remaining time is passed.
    write(childText(popup, "Details/NumberOfSecondsText"), localized("NumberOfSeconds"));
    write(childText(popup, "Details/NumberOfSeconds"), readout::seconds(remainingSeconds));
}

// A preference not stored yet counts as on; a stored value other than 1 mutes. The master volume
// is set, so this governs more than the music.
void UIManager::checkMusicVolume() {
    const bool on = engine().prefs().getInt(pref::kIsMusicOpen, 1) == 1;
    engine().audio().setMasterVolume(on ? 1.0f : 0.0f);
}

}  // namespace ot
