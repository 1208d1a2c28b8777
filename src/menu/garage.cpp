// The garage arrangement of the menu: browsing the cars in price order,
// their name, price, ratings and lock, and buying one.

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
    setScreen(MenuScreen::Garage);

    named().carText->setText(car.getName());
    priceText->setText(numberFormat.format(car.getPrice(), "N0"));

    const bool locked = isLocked(engine().prefs(), car);
    lockObject->setActive(locked);
    startButton->gameObject().setActive(!locked);

    speedSlider->setValue(car.getMaxSpeed());
    maneuverSlider->setValue(car.getManeuver());
    brakeSlider->setValue(car.getBrake());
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
        lockObject->setActive(false);
        money->setText(numberFormat.format(prefs.getFloat(pref::kPlayerMoney, 0.0f), "N0"));
        startButton->gameObject().setActive(true);
    } else {
        showWarningPopup();
    }
}

}  // namespace ot
