/*
 * Runs the menu of a racing game: it shows and hides panels the scene already holds, writes their
 * texts and stores the player's choices. bindToScene has to succeed first, because the screens
 * write through the children it collects; onStart then sorts the cars and opens the name entry or
 * the main screen. Button handlers change what is seen through setScreen and setOverlay, which
 * read the tables below and keep screen_, garageScreen_ and overlays_ in step with the panels. A
 * career or location choice is saved before the loading scene is asked for.
 */
#include "menu/character_select_scene_script.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "localization/localization_manager.h"
#include "menu/settings_screen.h"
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
#include "vocabulary/locations.h"
#include "vocabulary/modes.h"
#include "vocabulary/pref_keys.h"
#include "vocabulary/scene_names.h"

namespace ot {

namespace {

using S = CharacterSelectSceneScript;

// A null object is skipped, so callers can pass optional objects and list entries without testing
// them first.
void setActive(GameObject* o, bool active) {
    if (o) o->setActive(active);
}

// The same for buttons and other widgets, which are switched through the object they sit on. A
// plain GameObject pointer still picks the overload above, as a non-template wins an equal match.
template <typename W>
void setActive(W* widget, bool active) {
    if (widget) widget->gameObject().setActive(active);
}

// Turns a broken car list into an error that names the car, so the sort in onStart and carAt never
// go on with a null wrapper.
CarWrapper& wrapperOf(const GameObject* car) {
    if (!car) throw std::logic_error("the menu's car list holds no object");
    auto* wrapper = car->getComponent<CarWrapper>();
    if (!wrapper) throw std::logic_error("\"" + car->name + "\" has no CarWrapper");
    return *wrapper;
}

// The top panels of the menu, and the arrangement of its panel a screen
// lays out (Keep: the one it was left in).
enum Panel : unsigned { kPlayerName = 1, kGarage = 2, kLevelSelect = 4, kLeaderboard = 8, kSettings = 16 };
// Main and Garage share garagePanel, and Modes and Locations share levelSelectPanel, so the panel
// bits alone cannot tell those screens apart.
enum class Arrangement { Keep, Main, Garage, Modes, Locations };

struct ScreenLook {
    MenuScreen screen;
    const char* name;
    unsigned panels;  // shown; the other top panels are hidden
    Arrangement arrangement;
};

// Every MenuScreen value needs a row here, because lookOf uses the row it finds without checking
// that there was one. A new screen is added to the enum and to this table together.
constexpr ScreenLook kScreens[] = {
    {MenuScreen::PlayerName, "PlayerName", kPlayerName, Arrangement::Keep},
    {MenuScreen::Main, "Main", kGarage, Arrangement::Main},
    {MenuScreen::Garage, "Garage", kGarage, Arrangement::Garage},
    {MenuScreen::GameMode, "GameMode", kLevelSelect, Arrangement::Modes},
    {MenuScreen::Location, "Location", kLevelSelect, Arrangement::Locations},
    {MenuScreen::Leaderboard, "Leaderboard", kGarage | kLeaderboard, Arrangement::Keep},
    {MenuScreen::Settings, "Settings", kSettings, Arrangement::Keep},
};

// Pairs each panel bit with the member that holds the panel. setScreen walks this list, so a panel
// left out of it would be neither shown nor hidden on a change of screen.
constexpr std::pair<Panel, GameObject * S::*> kPanels[] = {
    {kPlayerName, &S::playerNamePanel},
    {kGarage, &S::garagePanel},
    {kLevelSelect, &S::levelSelectPanel},
    {kLeaderboard, &S::leaderboardPanel},
    {kSettings, &S::settingsPanel},
};

struct OverlayLook {
    MenuOverlay overlay;
    const char* name;
    GameObject* S::*panel;
};

// The rows must stand in the order of MenuOverlay, since setOverlay uses the enum value as the
// index: Busy is 2 and has to find loadingPanel in the third row. overlayNames reports in this
// order too.
constexpr OverlayLook kOverlays[] = {
    {MenuOverlay::OptionsPopup, "OptionsPopup", &S::optionsPopup},
    {MenuOverlay::WarningPopup, "WarningPopup", &S::warningPopup},
    {MenuOverlay::Busy, "Busy", &S::loadingPanel},
    {MenuOverlay::NoticePopup, "NoticePopup", &S::noticePopup},
};

// In the engine once the player has been told what became of the stored
// progress: they are told once a run, on the first menu.
struct ProgressNoticeShown {};

// The text that tells the player what became of the stored progress at
// start; none when all went well.
const char* progressNoticeKey(const PreferenceStore& prefs) {
    // The order of the tests decides which text wins when several apply: a refused store is told
    // before a failure to save, and that before a restore or a reset. Only one notice is given.
    if (prefs.loaded() == StoreLoad::Refused) return "ProgressRefused";
    if (prefs.savesRefused()) return "ProgressNotSaved";
    if (prefs.loaded() == StoreLoad::Restored) return "ProgressRestored";
    if (prefs.loaded() == StoreLoad::Reset) return "ProgressReset";
    return nullptr;
}

// Dereferences the search result directly, which holds as long as kScreens has a row for the
// screen asked for.
const ScreenLook& lookOf(MenuScreen screen) {
    return *std::find_if(std::begin(kScreens), std::end(kScreens),
                         [screen](const ScreenLook& l) { return l.screen == screen; });
}

// The children of one panel, found by name anywhere below it (inactive
// ones too), each of the kind the menu uses.
class Finder {
public:
    explicit Finder(const GameObject& parent) : parent_(&parent) {}
    // A direct child wins over a deeper one of the same name, so a panel's own "Title" is taken
    // before one nested further down. A missing name throws with the parent's name in the message.
    [[nodiscard]] GameObject& object(const std::string& name) const {
        GameObject* c = parent_->findChild(name);
        if (!c) c = parent_->findDescendant(name);
        if (!c) throw std::logic_error("\"" + parent_->name + "\" has no child \"" + name + "\"");
        return *c;
    }
    // The component must sit on the named object itself; unlike label, this does not look below
    // it. The kind is used only to word the error.
    template <typename T>
    [[nodiscard]] T& get(const std::string& name, const char* kind) const {
        T* t = object(name).getComponent<T>();
        if (!t) throw std::logic_error("\"" + parent_->name + "\"'s \"" + name + "\" is no " + kind);
        return *t;
    }
    [[nodiscard]] Text& text(const std::string& name) const { return get<Text>(name, "text"); }
    // The first text in the child or below it: a button's label.
    [[nodiscard]] Text& label(const std::string& name) const {
        Text* t = object(name).getComponentInChildren<Text>();
        if (!t) throw std::logic_error("\"" + parent_->name + "\"'s \"" + name + "\" has no text");
        return *t;
    }
    // Narrows the search to one child, for names such as "Text" or "Score" that occur under
    // several siblings. The result keeps a pointer to that child, which must outlive it.
    [[nodiscard]] Finder below(const std::string& name) const { return Finder(object(name)); }

private:
    const GameObject* parent_;
};

}  // namespace

// The text is looked up on each call and not kept, so writing the labels again is enough to follow
// a change of language.
std::string CharacterSelectSceneScript::localized(const std::string& key) const {
    return LocalizationManager::getInstance(engine()).getLocalizable(key);
}

void CharacterSelectSceneScript::bindToScene() {
    // Each pointer is paired with its member name so that the error can say which one is unset.
    // const void* lets pointers of different types share the array. The car list, sceneLabels and
    // mainArrangementExtras are not checked and may be empty.
    const std::pair<const char*, const void*> fields[] = {
        {"speedSlider", speedSlider},
        {"maneuverSlider", maneuverSlider},
        {"brakeSlider", brakeSlider},
        {"priceText", priceText},
        {"lockObject", lockObject},
        {"money", money},
        {"warningPopup", warningPopup},
        {"warningPopupButton", warningPopupButton},
        {"speedPanel", speedPanel},
        {"brakePanel", brakePanel},
        {"maneuverPanel", maneuverPanel},
        {"leftButton", leftButton},
        {"rightButton", rightButton},
        {"startButton", startButton},
        {"startButton2", startButton2},
        {"garageButton", garageButton},
        {"optionsButton", optionsButton},
        {"backButton", backButton},
        {"purchaseButton", purchaseButton},
        {"carNamePanel", carNamePanel},
        {"optionsPopup", optionsPopup},
        {"garagePanel", garagePanel},
        {"levelSelectPanel", levelSelectPanel},
        {"leaderboardPanel", leaderboardPanel},
        {"playerNamePanel", playerNamePanel},
        {"loadingPanel", loadingPanel},
        {"noticePopup", noticePopup},
        {"noticePopupButton", noticePopupButton},
        {"settingsPanel", settingsPanel},
        {"settingsScreen", settingsScreen},
    };
    for (const auto& [field, value] : fields)
        if (!value) throw std::logic_error(std::string("the menu's ") + field + " is not set");

    // The children are gathered in a local and moved into named_ at the very end. If a lookup
    // throws halfway, named_ is left as it was and no half-filled set can be used.
    NamedChildren n;
    n.warningText = &Finder(*warningPopup).label("WarningText");
    n.noticeText = &Finder(*noticePopup).label("NoticeText");
    n.welcome = &Finder(*garagePanel).below("PlayerNamePanel").label("MoneyText");
    n.carText = &Finder(*carNamePanel).text("CarText");

    const Finder name(*playerNamePanel);
    n.nameTitle = &name.label("Title");
    n.nameOkLabel = &name.label("OkButton");
    n.nameOk = &name.get<Button>("OkButton", "button");
    n.nameCancel = &name.get<Button>("CancelButton", "button");
    n.nameCancelLabel = &name.label("CancelButton");
    n.nameField = &name.get<InputField>("PlayerNameInputField", "input field");
    n.nameWarning = &name.object("Warning");
    n.nameWarningText = &name.label("Warning");

    const Finder options(*optionsPopup);
    n.settingsText = &options.label("SettingsText");
    n.musicText = &options.label("MusicText");
    n.musicToggle = &options.get<Toggle>("MusicToggle", "toggle");
    n.changePlayerButton = &options.object("ChangePlayerButton");
    // Both popup buttons have a child called "Text", so the search has to start below the right
    // button.
    n.changePlayerText = &options.below("ChangePlayerButton").label("Text");
    n.settingsButtonText = &options.below("SettingsButton").label("Text");

    const Finder levels(*levelSelectPanel);
    // These objects are switched as a group by arrangeLevelSelectPanel. An object that belongs to
    // one arrangement but is missing from its list would stay visible in the other.
    for (const char* o : {"CareerPanel", "EndlessPanel", "FreeRidePanel", "CareerText", "EndlessText",
                          "FreeRideText", "Title", "BackButton"})
        n.modeArrangement.push_back(&levels.object(o));
    // Each location adds two objects named after it, so Spring gives "SpringPanel" and
    // "SpringText". A new entry in kLocations therefore needs both objects in the scene, or the
    // build throws.
    for (const LocationEntry& place : kLocations)
        for (const char* suffix : {"Panel", "Text"})
            n.locationArrangement.push_back(&levels.object(place.name + std::string(suffix)));
    for (const char* o : {"Title2", "BackButton2"}) n.locationArrangement.push_back(&levels.object(o));
    n.modeTitle = &levels.label("Title");
    n.locationTitle = &levels.label("Title2");
    n.careerText = &levels.label("CareerText");
    n.endlessText = &levels.label("EndlessText");
    n.modeBackLabel = &levels.label("BackButton");
    n.locationBackLabel = &levels.label("BackButton2");
    // The slot is the location's stored number, not its position in kLocations. The array is
    // indexed without a check, so those numbers must stay below kLocationCount.
    for (const LocationEntry& place : kLocations)
        n.locationTexts[at(place.location)] = &levels.label(place.name + std::string("Text"));

    const Finder board(*leaderboardPanel);
    n.boardTitle = &board.label("Title");
    n.boardBackLabel = &board.label("BackButton");
    // The leaderboard tabs follow the same naming, "SpringButton" for Spring, and the same
    // numbering as locationTexts.
    for (const LocationEntry& place : kLocations) {
        const std::string tab = place.name + std::string("Button");
        n.tabs[at(place.location)] = &board.get<Button>(tab, "button");
        n.tabLabels[at(place.location)] = &board.label(tab);
    }
    const Finder rows = board.below("TopUsersPanel");
    n.boardNotice = &rows.object("Warning");
    // Rows are named from 1 while the array counts from 0: i = 0 finds "TopUser1" and i = 5 finds
    // "TopUser6".
    for (std::size_t i = 0; i < n.rows.size(); ++i) {
        const std::string rowName = "TopUser" + std::to_string(i + 1);
        const Finder row = rows.below(rowName);
        LeaderboardRow& r = n.rows[i];
        r.row = &rows.object(rowName);
        r.userName = &row.label("UserName");
        r.score = &row.label("Score");
        // With six rows, i from 0 to 4 satisfies the test and gets a star; i = 5 gives 6 < 6,
        // which is false, so the last row gets a degree text. The other pointer stays null in each
        // row, and code that fills the rows has to respect that.
        if (i + 1 < n.rows.size())
            r.star = &row.object("Star");
        else
            r.degree = &row.label("Degree");
    }
    // From here on named() succeeds.
    named_ = std::move(n);
}

// The reference stays good until bindToScene runs again and replaces the set.
const CharacterSelectSceneScript::NamedChildren& CharacterSelectSceneScript::named() const {
    if (!named_) throw std::logic_error("the menu's named children were never found (see the scene's build)");
    return *named_;
}

Text& CharacterSelectSceneScript::firstText(const GameObject* object) {
    if (!object) throw std::logic_error("menu object missing (looking for its text)");
    Text* t = object->getComponentInChildren<Text>();
    if (!t) throw std::logic_error("\"" + object->name + "\" has no text");
    return *t;
}

// A null widget is passed on as a null object, so both overloads report a missing one with the
// same exception.
Text& CharacterSelectSceneScript::firstText(const Component* widget) {
    return firstText(widget ? &widget->gameObject() : nullptr);
}

// The sign is tested before the cast, because a negative position would turn into a huge unsigned
// number. An empty list makes every position out of range.
CarWrapper& CharacterSelectSceneScript::carAt(std::int32_t position) const {
    if (position < 0 || static_cast<std::size_t>(position) >= sortedCarList.size())
        throw std::out_of_range("no car at position " + std::to_string(position));
    return wrapperOf(sortedCarList[static_cast<std::size_t>(position)]);
}

// The old car is hidden before the new one is shown, so showing the car already at index leaves it
// visible; the other order would hide it. index moves last and is unchanged if at() throws on a
// bad position.
void CharacterSelectSceneScript::showCar(std::int32_t position) {
    if (index >= 0 && static_cast<std::size_t>(index) < sortedCarList.size())
        setActive(sortedCarList[static_cast<std::size_t>(index)], false);
    setActive(sortedCarList.at(static_cast<std::size_t>(position)), true);
    index = position;
}

void CharacterSelectSceneScript::switchToScene(const std::string& name) { engine().scenes().loadScene(name); }

void CharacterSelectSceneScript::setScreen(MenuScreen screen) {
    const ScreenLook& look = lookOf(screen);
    // Every top panel is set on each change, so nothing of the previous screen is left. For
    // Leaderboard the mask is 2 + 8 = 10: garagePanel (2) and leaderboardPanel (8) are shown,
    // while levelSelectPanel gives 10 & 4 = 0 and is hidden.
    for (const auto& [panel, field] : kPanels) setActive(this->*field, (look.panels & panel) != 0);
    switch (look.arrangement) {
        // The panel's inner objects are left alone, which lets the leaderboard lie over
        // garagePanel in whichever arrangement the player opened it from.
        case Arrangement::Keep:
            break;
        case Arrangement::Main:
        case Arrangement::Garage:
            arrangeGaragePanel(look.arrangement == Arrangement::Garage);
            // Remembered only for these two screens, so BackButton1Clicked can return to the one
            // the player came from.
            garageScreen_ = screen;
            break;
        case Arrangement::Modes:
        case Arrangement::Locations:
            arrangeLevelSelectPanel(look.arrangement == Arrangement::Locations);
            break;
    }
    screen_ = screen;
    // Leaving the leaderboard while a request still runs would otherwise leave the busy panel
    // lying over the next screen. The other overlays are not touched by a change of screen, and
    // the handlers below rely on that.
    if (screen != MenuScreen::Leaderboard) setOverlay(MenuOverlay::Busy, false);
}

// The flag and the panel change together here, and shows() reads only the flag. Switching an
// overlay's panel directly would make the two disagree.
void CharacterSelectSceneScript::setOverlay(MenuOverlay overlay, bool shown) {
    const auto at = static_cast<std::size_t>(overlay);
    overlays_[at] = shown;
    setActive(this->*kOverlays[at].panel, shown);
}

bool CharacterSelectSceneScript::shows(MenuOverlay overlay) const {
    return overlays_[static_cast<std::size_t>(overlay)];
}

// The garage arrangement's play button and lock follow the car's lock
// (prepareGarageScreen); the main arrangement hides both.
void CharacterSelectSceneScript::arrangeGaragePanel(bool garage) {
    for (GameObject* o : {speedPanel, brakePanel, maneuverPanel, carNamePanel}) setActive(o, garage);
    for (Button* b : {leftButton, rightButton, backButton}) setActive(b, garage);
    for (Button* b : {startButton2, garageButton, optionsButton}) setActive(b, !garage);
    for (GameObject* o : mainArrangementExtras) setActive(o, !garage);
    // The garage arrangement stops here and leaves the play button and the lock as they were, so a
    // return from the mode screen finds them unchanged.
    if (garage) return;
    setActive(startButton, false);
    setActive(lockObject, false);
}

void CharacterSelectSceneScript::arrangeLevelSelectPanel(bool locations) {
    // The two groups are set to opposite states, so exactly one arrangement is visible. The groups
    // must not share an object, because the second loop would then decide its state.
    for (GameObject* o : named().modeArrangement) o->setActive(!locations);
    for (GameObject* o : named().locationArrangement) o->setActive(locations);
}

void CharacterSelectSceneScript::onStart() {
    PreferenceStore& prefs = engine().prefs();
    // Done before any screen opens, as a rename sends this id to the leaderboard service.
    if (prefs.getString(pref::kRegId, "").empty()) PlayerNameManager::ensureDeviceId(prefs);

    // The scene's own list keeps its order; index and the screens work on the sorted copy. The
    // sort must come before prepareScreen, which looks for the stored car in it. Cars that compare
    // equal stay in the scene's order.
    sortedCarList = carList;
    std::stable_sort(sortedCarList.begin(), sortedCarList.end(),
                     [](GameObject* a, GameObject* b) { return wrapperOf(a).CompareTo(&wrapperOf(b)) < 0; });

    prepareScreen();
    writeFixedLabels();
    // Comes last so that the notice lies over a menu already laid out.
    showProgressNotice();
}

// Holds the labels that do not depend on the screen or on stored values. It runs at start and
// again from relabel, so a new fixed label belongs here to follow the language.
void CharacterSelectSceneScript::writeFixedLabels() {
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
    named().warningText->setText(localized("UnlockFeatureError"));
    for (auto& [text, key] : sceneLabels) text->setText(localized(key));
}

void CharacterSelectSceneScript::onUpdate() {
    // Read every frame, so the music toggle has only to store its value and the volume follows.
    // With nothing stored the default 1 gives full volume; any value other than 1 mutes
    // everything, not just the music.
    engine().audio().setMasterVolume(engine().prefs().getInt(pref::kIsMusicOpen, 1) == 1 ? 1.0f : 0.0f);
}

void CharacterSelectSceneScript::prepareScreen() {
    setOverlay(MenuOverlay::Busy, false);
    // The flag is set once a name has been accepted, so a new player meets the name entry first
    // and later starts go straight to the main screen.
    if (engine().prefs().getInt(pref::kIsPlayerNameSelected, 0) != 0)
        prepareMainScreen();
    else
        preparePlayerNamePanel();
}

void CharacterSelectSceneScript::prepareMainScreen() {
    PreferenceStore& prefs = engine().prefs();
    // With no cars the search is skipped and index keeps its value; the rest of the screen is
    // still written.
    if (!sortedCarList.empty()) {
        const std::string first = sortedCarList.front()->name;
        // With nothing stored, the first car of the sorted list is taken as the default and no
        // warning is logged. The warning below is for a stored name that matches no car.
        const std::string selectedCarName = prefs.getString(pref::kSelectedCar, first);
        auto it = std::find_if(sortedCarList.begin(), sortedCarList.end(),
                               [&](GameObject* car) { return car->name == selectedCarName; });
        // The fallback changes only what is shown; the stored name stays until StartGame writes
        // another.
        if (it == sortedCarList.end()) {
            engine().log().warning("Stored selectedCar \"" + selectedCarName + "\" names no car; showing \"" +
                                   first + "\"");
            it = sortedCarList.begin();
        }
        showCar(static_cast<std::int32_t>(it - sortedCarList.begin()));
    }

    setScreen(MenuScreen::Main);
    // Every way through this method closes the options popup. Paths that must keep it open call
    // setScreen instead.
    setOverlay(MenuOverlay::OptionsPopup, false);

    writeWelcome();
    // Money is read from the store each time the main screen opens, so an amount changed elsewhere
    // appears here without any notification.
    money->setText(numberFormat.format(prefs.getFloat(pref::kPlayerMoney, 0.0f), "N2"));
}

void CharacterSelectSceneScript::writeWelcome() {
    named().welcome->setText(localized("Welcome") + "\n" + engine().prefs().getString(pref::kPlayerName, ""));
}

void CharacterSelectSceneScript::preparePlayerNamePanel() {
    const NamedChildren& n = named();
    setScreen(MenuScreen::PlayerName);
    n.nameWarning->setActive(false);
    n.nameTitle->setText(localized("PlayerName"));
    n.nameOkLabel->setText(localized("Ok"));
    // A rename can be left; OK then stands beside the way back.
    const bool renaming = engine().prefs().getInt(pref::kIsPlayerNameSelected, 0) == 1;
    n.nameCancel->gameObject().setActive(renaming);
    n.nameCancelLabel->setText(localized("Back"));
    n.nameOk->rect = renaming ? Rect{520, 460, 380, 120} : Rect{280, 460, 400, 120};

    const std::string stored = engine().prefs().getString(pref::kPlayerName, "");
    // The generated name is only a proposal in the field. PlayerNameOkClicked stores whatever the
    // field holds when OK is pressed.
    n.nameField->setText(stored.empty() ? PlayerNameManager::GetInstance(engine()).generateUniquePlayerName()
                                        : stored);
}

void CharacterSelectSceneScript::SetPlayerNameWarningMessage(const std::string& message) {
    named().nameWarningText->setText(message);
    named().nameWarning->setActive(true);
}

void CharacterSelectSceneScript::PlayerNameOkClicked() {
    PreferenceStore& prefs = engine().prefs();
    // 1 means a name was chosen before and this is a rename; 0 is the first naming. It is read
    // before the flag is set further down, which would make the two cases look alike.
    const std::int32_t namingFlag = prefs.getInt(pref::kIsPlayerNameSelected, 0);
    const std::string name = named().nameField->text();

    // The check runs before anything is stored, so a refused name leaves the preferences unchanged
    // and the panel open with the reason. The value returned is a text key, not the text itself.
    if (auto warning = PlayerNameManager::nameRuleWarning(name)) {
        SetPlayerNameWarningMessage(localized(*warning));
        return;
    }

    if (namingFlag == 1 && name == prefs.getString(pref::kPlayerName, "")) {
        // The same name again changes nothing and spends no rename.
        prepareMainScreen();
        return;
    }
    // Only a rename goes in here: it uses up the one change allowed, which makes showOptionsPopup
    // hide the button, and tells the leaderboard service the new name under the stored player id.
    // The service's result is not read here, so the local name below does not depend on it.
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

    prepareMainScreen();
}

void CharacterSelectSceneScript::QuitButtonClicked() {
    engine().prefs().save();
    engine().requestQuit();
}

void CharacterSelectSceneScript::PlayerNameCancelClicked() {
    // During the first naming there is no earlier name to return to, so the call does nothing.
    if (engine().prefs().getInt(pref::kIsPlayerNameSelected, 0) != 1) return;
    // The options popup stayed open under the name panel.
    setScreen(MenuScreen::Main);
}

Button* CharacterSelectSceneScript::playerNameCancel() const { return named().nameCancel; }

void CharacterSelectSceneScript::showOptionsPopup() {
    PreferenceStore& prefs = engine().prefs();
    const NamedChildren& n = named();
    popupAnimator = optionsPopup->getComponent<Animator>();
    writeOptionsTexts();

    // Set without notifying, so that showing the stored value does not run the listener and write
    // the same value back.
    n.musicToggle->setIsOnWithoutNotify(prefs.getInt(pref::kIsMusicOpen, 1) == 1);
    if (prefs.getInt(pref::kChangePlayerName, 0) == 1) n.changePlayerButton->setActive(false);
    // The popup can open many times while the toggle lives on; without the flag each opening would
    // add another listener, and one press would save several times.
    if (!musicToggleBound_) {
        musicToggleBound_ = true;
        PreferenceStore* store = &prefs;
        n.musicToggle->addListener([store](bool on) {
            store->setInt(pref::kIsMusicOpen, on ? 1 : 0);
            store->save();
        });
    }

    setOverlay(MenuOverlay::OptionsPopup, true);
    // The animator is optional: without one the popup simply appears. With one, the state always
    // ends at 1, whatever it held before.
    if (popupAnimator) {
        popupAnimator->setInteger("state", 2);
        popupAnimator->setInteger("state", 1);
    }
}

void CharacterSelectSceneScript::writeOptionsTexts() {
    const NamedChildren& n = named();
    n.settingsText->setText(localized("Options"));
    n.musicText->setText(localized("Music") + " / " + localized("Sound"));
    n.changePlayerText->setText(localized("ChangePlayerName"));
    n.settingsButtonText->setText(localized("Settings"));
}

void CharacterSelectSceneScript::openSettings() {
    // The popup must be closed by hand, since setScreen leaves it open over the new screen.
    setOverlay(MenuOverlay::OptionsPopup, false);
    setScreen(MenuScreen::Settings);
    settingsScreen->open();
}

void CharacterSelectSceneScript::closeSettings() {
    setScreen(MenuScreen::Main);
    // Opening the popup again also reads its texts and the toggle's state afresh, so changes made
    // on the settings screen show at once.
    showOptionsPopup();
}

void CharacterSelectSceneScript::relabel() {
    writeFixedLabels();
    writeWelcome();
    writeOptionsTexts();
    // The other screens write their texts when they open; the settings screen can be the one on
    // view while the language changes, so it is told directly.
    if (screen_ == MenuScreen::Settings) settingsScreen->relabel();
}

void CharacterSelectSceneScript::dismissOptionsPopup() { setOverlay(MenuOverlay::OptionsPopup, false); }

void CharacterSelectSceneScript::openPlayerNamePanel() { preparePlayerNamePanel(); }

void CharacterSelectSceneScript::showWarningPopup() {
    popupAnimator = warningPopup->getComponent<Animator>();
    setOverlay(MenuOverlay::WarningPopup, true);
    if (popupAnimator) {
        popupAnimator->setInteger("state", 2);
        popupAnimator->setInteger("state", 1);
    }
    // Bound once for the same reason as the music toggle, though here a second listener would only
    // hide the popup again.
    if (!warningButtonBound_) {
        warningButtonBound_ = true;
        warningPopupButton->addListener([this] { setOverlay(MenuOverlay::WarningPopup, false); });
    }
}

void CharacterSelectSceneScript::showProgressNotice() {
    ServiceSlots& services = engine().services();
    // The marker lives in the engine's service slots, not in this component, so coming back to the
    // menu with a new component does not repeat the notice.
    if (services.find<ProgressNoticeShown>()) return;
    // Placed before the key is looked up, so a first menu with nothing to tell also counts. A
    // problem that arises later in the run is not announced here.
    services.put(std::make_unique<ProgressNoticeShown>());
    const char* key = progressNoticeKey(engine().prefs());
    if (!key) return;
    named().noticeText->setText(localized(key));
    firstText(noticePopupButton).setText(localized("Ok"));
    popupAnimator = noticePopup->getComponent<Animator>();
    setOverlay(MenuOverlay::NoticePopup, true);
    if (popupAnimator) {
        popupAnimator->setInteger("state", 2);
        popupAnimator->setInteger("state", 1);
    }
    engine().log().info(std::string("The player is told: ") + key);
}

void CharacterSelectSceneScript::dismissNoticePopup() { setOverlay(MenuOverlay::NoticePopup, false); }

// Shows the stored car again, so browsing in the garage is dropped unless a choice was saved.
void CharacterSelectSceneScript::BackButtonClicked() { prepareMainScreen(); }

void CharacterSelectSceneScript::BackButton1Clicked() { setScreen(garageScreen_); }

void CharacterSelectSceneScript::StartGame() {
    PreferenceStore& prefs = engine().prefs();
    // Stores the car on view, which prepareMainScreen later looks up by object name; the two names
    // have to match. Without cars carAt throws and nothing is stored.
    prefs.setString(pref::kSelectedCar, carAt(index).getName());
    prefs.save();
    prepareGameModeScreen();
}

void CharacterSelectSceneScript::prepareGameModeScreen() {
    const NamedChildren& n = named();
    setScreen(MenuScreen::GameMode);
    n.modeTitle->setText(localized("GameMode"));
    // The location texts are written here as well, because ShowLocations only swaps the
    // arrangement and writes nothing.
    n.locationTitle->setText(localized("Location"));
    n.careerText->setText(
        localized("Career") + "\n\n" + localized("Level") + " " +
        std::to_string(static_cast<std::int64_t>(engine().prefs().getInt(pref::kCurrentLevel, 0)) + 1));
    n.endlessText->setText(localized("Endless"));
    for (const LocationEntry& place : kLocations)
        n.locationTexts[at(place.location)]->setText(localized(place.name));
    n.modeBackLabel->setText(localized("Back"));
    n.locationBackLabel->setText(localized("Back"));
}

void CharacterSelectSceneScript::CareerButtonClicked() {
    PreferenceStore& prefs = engine().prefs();
    // Career needs no location, so the mode is stored directly and the loading scene follows. The
    // other two modes store a ride first and settle the mode in chooseLocation.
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

void CharacterSelectSceneScript::ShowLocations() { setScreen(MenuScreen::Location); }

// Turns the ride picked on the mode screen into the mode to play. Anything but the infinite ride,
// a missing value included, counts as free ride.
void CharacterSelectSceneScript::setSelectedRide() {
    PreferenceStore& prefs = engine().prefs();
    const bool endless = prefs.getString(pref::kSelectedRide, pref::kModeFreeRide) == pref::kModeInfinite;
    prefs.setString(pref::kLevelMode, endless ? pref::kModeInfinite : pref::kModeFreeRide);
    prefs.save();
}

// Mode and location are both saved before the scene is switched, so the next scene finds a
// complete choice. The location is stored as its enum number, so reordering the enum would change
// the meaning of saved values.
void CharacterSelectSceneScript::chooseLocation(Location location) {
    setSelectedRide();
    PreferenceStore& prefs = engine().prefs();
    prefs.setInt(pref::kLevelType, static_cast<std::int32_t>(location));
    prefs.save();
    switchToScene(kLoadingScene);
}

void CharacterSelectSceneScript::SpringButtonClicked() { chooseLocation(Location::Spring); }
void CharacterSelectSceneScript::OceanButtonClicked() { chooseLocation(Location::Ocean); }
void CharacterSelectSceneScript::SnowButtonClicked() { chooseLocation(Location::Snow); }
void CharacterSelectSceneScript::DesertButtonClicked() { chooseLocation(Location::Desert); }

// Goes through the full preparation, not just setScreen, so the texts and the career level are
// written again.
void CharacterSelectSceneScript::BackButton2Clicked() { prepareGameModeScreen(); }

std::string CharacterSelectSceneScript::screenName() const { return lookOf(screen_).name; }

std::vector<std::string> CharacterSelectSceneScript::overlayNames() const {
    std::vector<std::string> out;
    for (const OverlayLook& o : kOverlays)
        if (shows(o.overlay)) out.emplace_back(o.name);
    return out;
}

std::string CharacterSelectSceneScript::shownCarName() const {
    // Returns an empty name where carAt would throw, so a menu without cars can still be asked for
    // its state.
    if (index < 0 || static_cast<std::size_t>(index) >= sortedCarList.size()) return "";
    return sortedCarList[static_cast<std::size_t>(index)]->name;
}

}  // namespace ot
