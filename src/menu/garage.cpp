// The garage arrangement of the menu: browsing the cars in price order,
// their name, price, ratings and lock, and buying one.

#include <stdexcept>

#include "menu/character_select_scene_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/ui/widget.h"
#include "race/car_wrapper.h"
#include "vocabulary/pref_keys.h"

namespace ot {

namespace {

// The scene sets every field the garage uses; a missing one is a broken
// scene, named in the error the engine logs.
GameObject& objectOf(GameObject* object, const char* field) {
    if (!object) throw std::logic_error(std::string("the menu's ") + field + " is not set");
    return *object;
}
GameObject& objectOf(const Component* widget, const char* field) {
    if (!widget) throw std::logic_error(std::string("the menu's ") + field + " is not set");
    return widget->gameObject();
}

template <typename T>
T& required(T* p, const char* field) {
    if (!p) throw std::logic_error(std::string("the menu's ") + field + " is not set");
    return *p;
}

std::string lockKey(const CarWrapper& car) { return car.getName() + pref::kIsLockedSuffix; }

// 1 (locked) by default for a priced car, 0 for a free one; only exactly 1
// counts as locked.
bool isLocked(const PreferenceStore& prefs, const CarWrapper& car) {
    return prefs.getInt(lockKey(car), car.getPrice() > 0 ? 1 : 0) == 1;
}

}  // namespace

void CharacterSelectSceneScript::GarageButtonClicked() { prepareGarageScreen(); }

void CharacterSelectSceneScript::prepareGarageScreen() {
    const CarWrapper& car = carAt(index);

    for (GameObject* panel : {speedPanel, brakePanel, maneuverPanel})
        objectOf(panel, "rating panel").setActive(true);
    objectOf(leftButton, "leftButton").setActive(true);
    objectOf(rightButton, "rightButton").setActive(true);
    objectOf(startButton, "startButton").setActive(true);
    objectOf(startButton2, "startButton2").setActive(false);
    objectOf(garageButton, "garageButton").setActive(false);
    objectOf(optionsButton, "optionsButton").setActive(false);
    objectOf(backButton, "backButton").setActive(true);
    objectOf(carNamePanel, "carNamePanel").setActive(true);

    required(child(carNamePanel, "CarText").getComponent<Text>(), "CarText").setText(car.getName());
    required(priceText, "priceText").setText(numberFormat.format(car.getPrice(), "N0"));

    const bool locked = isLocked(engine().prefs(), car);
    objectOf(lockObject, "lockObject").setActive(locked);
    objectOf(startButton, "startButton").setActive(!locked);

    required(speedSlider, "speedSlider").setValue(car.getMaxSpeed());
    required(maneuverSlider, "maneuverSlider").setValue(car.getManeuver());
    required(brakeSlider, "brakeSlider").setValue(car.getBrake());
}

void CharacterSelectSceneScript::RightButtonClicked() {
    if (index >= static_cast<std::int32_t>(sortedCarList.size()) - 1) return;
    showCar(index + 1);
    prepareGarageScreen();
}

void CharacterSelectSceneScript::LeftButtonClicked() {
    if (index < 1) return;
    showCar(index - 1);
    prepareGarageScreen();
}

void CharacterSelectSceneScript::PurchaseCar() {
    PreferenceStore& prefs = engine().prefs();
    const float moneyRead = prefs.getFloat(pref::kPlayerMoney, 0.0f);
    const CarWrapper& car = carAt(index);
    // The purchase control sits on the lock, so it is offered for locked
    // cars only; a car already owned is never paid for twice.
    if (!isLocked(prefs, car)) {
        engine().log().warning("Purchase of " + car.getName() + " ignored: the car is not locked");
        return;
    }
    const float price = static_cast<float>(car.getPrice());
    if (moneyRead >= price) {
        prefs.setFloat(pref::kPlayerMoney, moneyRead - price);
        prefs.setInt(lockKey(car), 0);
        prefs.save();
        objectOf(lockObject, "lockObject").setActive(false);
        required(money, "money").setText(numberFormat.format(prefs.getFloat(pref::kPlayerMoney, 0.0f), "N0"));
        objectOf(startButton, "startButton").setActive(true);
    } else {
        showWarningPopup();
    }
}

}  // namespace ot
