#include "menu/character_select_scene_script.h"

#include <algorithm>
#include <stdexcept>

#include "localization/localization_manager.h"
#include "online/leaderboard_service.h"
#include "online/player_name_manager.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene_manager.h"
#include "platform/prefs/preference_store.h"
#include "platform/ui/animator.h"
#include "platform/ui/widget.h"
#include "race/car_wrapper.h"
#include "vocabulary/modes.h"
#include "vocabulary/pref_keys.h"
#include "vocabulary/scene_names.h"

namespace ot {

namespace {

void setActive(GameObject* o, bool active) {
    if (o) o->setActive(active);
}

template <typename W>
void setActive(W* widget, bool active) {
    if (widget) widget->gameObject().setActive(active);
}

bool isShown(const GameObject* o) { return o && o->activeSelf(); }

CarWrapper& wrapperOf(const GameObject* car) {
    if (!car) throw std::logic_error("the menu's car list holds no object");
    auto* wrapper = car->getComponent<CarWrapper>();
    if (!wrapper) throw std::logic_error("\"" + car->name + "\" has no CarWrapper");
    return *wrapper;
}

}  // namespace

std::string CharacterSelectSceneScript::localized(const std::string& key) const {
    return LocalizationManager::getInstance(engine()).getLocalizable(key);
}

GameObject& CharacterSelectSceneScript::child(const GameObject* parent, const std::string& name) {
    if (!parent) throw std::logic_error("menu panel missing (looking for \"" + name + "\")");
    GameObject* c = parent->findChild(name);
    if (!c) c = parent->findDescendant(name);
    if (!c) throw std::logic_error("\"" + parent->name + "\" has no child \"" + name + "\"");
    return *c;
}

Text& CharacterSelectSceneScript::firstText(const GameObject* object) {
    if (!object) throw std::logic_error("menu object missing (looking for its text)");
    Text* t = object->getComponentInChildren<Text>();
    if (!t) throw std::logic_error("\"" + object->name + "\" has no text");
    return *t;
}

Text& CharacterSelectSceneScript::firstText(const Component* widget) {
    return firstText(widget ? &widget->gameObject() : nullptr);
}

CarWrapper& CharacterSelectSceneScript::carAt(std::int32_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= sortedCarList.size())
        throw std::out_of_range("no car at position " + std::to_string(position));
    return wrapperOf(sortedCarList[static_cast<std::size_t>(position)]);
}

void CharacterSelectSceneScript::showCar(std::int32_t position) {
    if (index >= 0 && static_cast<std::size_t>(index) < sortedCarList.size())
        setActive(sortedCarList[static_cast<std::size_t>(index)], false);
    setActive(sortedCarList.at(static_cast<std::size_t>(position)), true);
    index = position;
}

void CharacterSelectSceneScript::switchToScene(const std::string& name) { engine().scenes().loadScene(name); }

void CharacterSelectSceneScript::onStart() {
    PreferenceStore& prefs = engine().prefs();
    if (prefs.getString(pref::kRegId, "").empty()) PlayerNameManager::ensureDeviceId(prefs);

    sortedCarList = carList;
    std::stable_sort(sortedCarList.begin(), sortedCarList.end(),
                     [](GameObject* a, GameObject* b) { return wrapperOf(a).CompareTo(&wrapperOf(b)) < 0; });

    prepareScreen();

    firstText(startButton).setText(localized("Play"));
    firstText(startButton2).setText(localized("Play"));
    firstText(garageButton).setText(localized("Garage"));
    firstText(optionsButton).setText(localized("Options"));
    firstText(backButton).setText(localized("Back"));
    firstText(maneuverPanel).setText(localized("Maneuver"));
    firstText(brakePanel).setText(localized("Brake"));
    firstText(speedPanel).setText(localized("Speed"));
    firstText(purchaseButton).setText(localized("Purchase"));
    firstText(warningPopupButton).setText(localized("Ok"));
    firstText(&child(warningPopup, "WarningText")).setText(localized("UnlockFeatureError"));
}

void CharacterSelectSceneScript::onUpdate() {
    engine().audio().setMasterVolume(engine().prefs().getInt(pref::kIsMusicOpen, 1) == 1 ? 1.0f : 0.0f);
}

void CharacterSelectSceneScript::prepareScreen() {
    setActive(loadingPanel, false);
    if (engine().prefs().getInt(pref::kIsPlayerNameSelected, 0) != 0)
        prepareMainScreen();
    else
        preparePlayerNamePanel();
}

void CharacterSelectSceneScript::prepareMainScreen() {
    PreferenceStore& prefs = engine().prefs();
    if (!sortedCarList.empty()) {
        const std::string first = sortedCarList.front()->name;
        const std::string selectedCarName = prefs.getString(pref::kSelectedCar, first);
        auto it = std::find_if(sortedCarList.begin(), sortedCarList.end(),
                               [&](GameObject* car) { return car->name == selectedCarName; });
        if (it == sortedCarList.end()) {
            engine().log().warning("Stored selectedCar \"" + selectedCarName + "\" names no car; showing \"" +
                                   first + "\"");
            it = sortedCarList.begin();
        }
        showCar(static_cast<std::int32_t>(it - sortedCarList.begin()));
    }

    setActive(garagePanel, true);
    for (GameObject* o : {optionsPopup, loadingPanel, levelSelectPanel, leaderboardPanel, playerNamePanel})
        setActive(o, false);

    for (GameObject* o : {speedPanel, brakePanel, maneuverPanel}) setActive(o, false);
    for (Button* b : {leftButton, rightButton, startButton}) setActive(b, false);
    setActive(lockObject, false);
    setActive(carNamePanel, false);
    setActive(backButton, false);
    for (Button* b : {startButton2, garageButton, optionsButton}) setActive(b, true);

    firstText(&child(&child(garagePanel, "PlayerNamePanel"), "MoneyText"))
        .setText(localized("Welcome") + "\n" + prefs.getString(pref::kPlayerName, ""));
    money->setText(numberFormat.format(prefs.getFloat(pref::kPlayerMoney, 0.0f), "N2"));
}

void CharacterSelectSceneScript::preparePlayerNamePanel() {
    setActive(playerNamePanel, true);
    for (GameObject* o : {levelSelectPanel, garagePanel, leaderboardPanel}) setActive(o, false);
    child(playerNamePanel, "Warning").setActive(false);
    firstText(&child(playerNamePanel, "Title")).setText(localized("PlayerName"));
    firstText(&child(playerNamePanel, "OkButton")).setText(localized("Ok"));

    const std::string stored = engine().prefs().getString(pref::kPlayerName, "");
    auto* field = child(playerNamePanel, "PlayerNameInputField").getComponent<InputField>();
    if (!field) throw std::logic_error("\"PlayerNameInputField\" is no input field");
    field->setText(stored.empty() ? PlayerNameManager::GetInstance(engine()).generateUniquePlayerName()
                                  : stored);
}

void CharacterSelectSceneScript::SetPlayerNameWarningMessage(const std::string& message) {
    GameObject& warning = child(playerNamePanel, "Warning");
    firstText(&warning).setText(message);
    warning.setActive(true);
}

void CharacterSelectSceneScript::PlayerNameOkClicked() {
    PreferenceStore& prefs = engine().prefs();
    const std::int32_t namingFlag = prefs.getInt(pref::kIsPlayerNameSelected, 0);
    auto* field = child(playerNamePanel, "PlayerNameInputField").getComponent<InputField>();
    if (!field) throw std::logic_error("\"PlayerNameInputField\" is no input field");
    const std::string name = field->text();

    if (auto warning = PlayerNameManager::nameRuleWarning(name)) {
        SetPlayerNameWarningMessage(localized(*warning));
        return;
    }

    if (namingFlag == 1) {
        prefs.setInt(pref::kChangePlayerName, 1);
        prefs.save();
        logSuccessOrFail(LeaderboardService::getInstance(engine()).updatePlayerName(
                             prefs.getString(pref::kRegId, ""), name),
                         engine().sharedLog());
    }
    prefs.setInt(pref::kIsPlayerNameSelected, 1);
    prefs.save();
    prefs.setString(pref::kPlayerName, name);
    prefs.save();

    setActive(playerNamePanel, false);
    setActive(garagePanel, true);
    prepareMainScreen();
}

void CharacterSelectSceneScript::showOptionsPopup() {
    PreferenceStore& prefs = engine().prefs();
    popupAnimator = optionsPopup->getComponent<Animator>();
    firstText(&child(optionsPopup, "SettingsText")).setText(localized("Options"));
    firstText(&child(optionsPopup, "MusicText")).setText(localized("Music") + " / " + localized("Sound"));
    GameObject& changePlayer = child(optionsPopup, "ChangePlayerButton");
    firstText(&child(&changePlayer, "Text")).setText(localized("ChangePlayerName"));

    auto* toggle = child(optionsPopup, "MusicToggle").getComponent<Toggle>();
    if (!toggle) throw std::logic_error("\"MusicToggle\" is no toggle");
    toggle->setIsOnWithoutNotify(prefs.getInt(pref::kIsMusicOpen, 1) == 1);
    if (prefs.getInt(pref::kChangePlayerName, 0) == 1) changePlayer.setActive(false);
    if (!musicToggleBound_) {
        musicToggleBound_ = true;
        PreferenceStore* store = &prefs;
        toggle->addListener([store](bool on) {
            store->setInt(pref::kIsMusicOpen, on ? 1 : 0);
            store->save();
        });
    }

    optionsPopup->setActive(true);
    if (popupAnimator) {
        popupAnimator->setInteger("state", 2);
        popupAnimator->setInteger("state", 1);
    }
}

void CharacterSelectSceneScript::dismissOptionsPopup() { setActive(optionsPopup, false); }

void CharacterSelectSceneScript::openPlayerNamePanel() { preparePlayerNamePanel(); }

void CharacterSelectSceneScript::showWarningPopup() {
    popupAnimator = warningPopup->getComponent<Animator>();
    warningPopup->setActive(true);
    if (popupAnimator) {
        popupAnimator->setInteger("state", 2);
        popupAnimator->setInteger("state", 1);
    }
    if (!warningButtonBound_) {
        warningButtonBound_ = true;
        GameObject* popup = warningPopup;
        warningPopupButton->addListener([popup] { popup->setActive(false); });
    }
}

void CharacterSelectSceneScript::BackButtonClicked() { prepareMainScreen(); }

void CharacterSelectSceneScript::BackButton1Clicked() {
    setActive(garagePanel, true);
    setActive(levelSelectPanel, false);
    setActive(leaderboardPanel, false);
}

void CharacterSelectSceneScript::StartGame() {
    PreferenceStore& prefs = engine().prefs();
    prefs.setString(pref::kSelectedCar, carAt(index).getName());
    prefs.save();
    setActive(garagePanel, false);
    setActive(levelSelectPanel, true);
    prepareGameModeScreen();
}

void CharacterSelectSceneScript::prepareGameModeScreen() {
    GameObject* p = levelSelectPanel;
    for (const char* name : {"SpringPanel", "DesertPanel", "OceanPanel", "SnowPanel", "SpringText",
                             "DesertText", "OceanText", "SnowText", "Title2", "BackButton2"})
        child(p, name).setActive(false);
    for (const char* name : {"CareerPanel", "EndlessPanel", "Title", "CareerText", "EndlessText",
                             "BackButton", "FreeRidePanel", "FreeRideText"})
        child(p, name).setActive(true);

    firstText(&child(p, "Title")).setText(localized("GameMode"));
    firstText(&child(p, "Title2")).setText(localized("Location"));
    firstText(&child(p, "CareerText"))
        .setText(
            localized("Career") + "\n\n" + localized("Level") + " " +
            std::to_string(static_cast<std::int64_t>(engine().prefs().getInt(pref::kCurrentLevel, 0)) + 1));
    firstText(&child(p, "EndlessText")).setText(localized("Endless"));
    firstText(&child(p, "SpringText")).setText(localized("Spring"));
    firstText(&child(p, "SnowText")).setText(localized("Snow"));
    firstText(&child(p, "DesertText")).setText(localized("Desert"));
    firstText(&child(p, "OceanText")).setText(localized("Ocean"));
    firstText(&child(p, "BackButton")).setText(localized("Back"));
    firstText(&child(p, "BackButton2")).setText(localized("Back"));
}

void CharacterSelectSceneScript::CareerButtonClicked() {
    PreferenceStore& prefs = engine().prefs();
    prefs.setString(pref::kLevelMode, pref::kModeCareer);
    prefs.save();
    switchToScene(kLoadingScene);
}

void CharacterSelectSceneScript::EndlessButtonClicked() {
    PreferenceStore& prefs = engine().prefs();
    prefs.setString(pref::kSelectedRide, pref::kModeInfinite);
    prefs.save();
    ShowLocations();
}

void CharacterSelectSceneScript::FreeRideButtonClicked() {
    PreferenceStore& prefs = engine().prefs();
    prefs.setString(pref::kSelectedRide, pref::kModeFreeRide);
    prefs.save();
    ShowLocations();
}

void CharacterSelectSceneScript::ShowLocations() {
    GameObject* p = levelSelectPanel;
    for (const char* name : {"CareerPanel", "EndlessPanel", "CareerText", "EndlessText", "Title",
                             "BackButton", "FreeRidePanel", "FreeRideText"})
        child(p, name).setActive(false);
    for (const char* name : {"SpringPanel", "SnowPanel", "SpringText", "SnowText", "DesertPanel",
                             "DesertText", "OceanText", "OceanPanel", "Title2", "BackButton2"})
        child(p, name).setActive(true);
}

void CharacterSelectSceneScript::setSelectedRide() {
    PreferenceStore& prefs = engine().prefs();
    const bool endless = prefs.getString(pref::kSelectedRide, pref::kModeFreeRide) == pref::kModeInfinite;
    prefs.setString(pref::kLevelMode, endless ? pref::kModeInfinite : pref::kModeFreeRide);
    prefs.save();
}

namespace {

void chooseLocation(CharacterSelectSceneScript& script, PreferenceStore& prefs, std::int32_t levelType) {
    prefs.setInt(pref::kLevelType, levelType);
    prefs.save();
    script.engine().scenes().loadScene(kLoadingScene);
}

}  // namespace

void CharacterSelectSceneScript::SpringButtonClicked() {
    setSelectedRide();
    chooseLocation(*this, engine().prefs(), 0);
}

void CharacterSelectSceneScript::OceanButtonClicked() {
    setSelectedRide();
    chooseLocation(*this, engine().prefs(), 1);
}

void CharacterSelectSceneScript::SnowButtonClicked() {
    setSelectedRide();
    chooseLocation(*this, engine().prefs(), 2);
}

void CharacterSelectSceneScript::DesertButtonClicked() {
    setSelectedRide();
    chooseLocation(*this, engine().prefs(), 3);
}

void CharacterSelectSceneScript::BackButton2Clicked() { prepareGameModeScreen(); }

std::string CharacterSelectSceneScript::screenName() const {
    if (isShown(playerNamePanel)) return "PlayerName";
    if (isShown(leaderboardPanel)) return "Leaderboard";
    if (isShown(levelSelectPanel)) {
        GameObject* title2 = levelSelectPanel->findDescendant("Title2");
        return isShown(title2) ? "Location" : "GameMode";
    }
    if (isShown(garagePanel)) return backButton && backButton->gameObject().activeSelf() ? "Garage" : "Main";
    return "";
}

std::vector<std::string> CharacterSelectSceneScript::overlayNames() const {
    std::vector<std::string> out;
    if (isShown(optionsPopup)) out.emplace_back("OptionsPopup");
    if (isShown(warningPopup)) out.emplace_back("WarningPopup");
    if (isShown(loadingPanel)) out.emplace_back("Busy");
    return out;
}

std::string CharacterSelectSceneScript::shownCarName() const {
    if (index < 0 || static_cast<std::size_t>(index) >= sortedCarList.size()) return "";
    return sortedCarList[static_cast<std::size_t>(index)]->name;
}

}  // namespace ot
