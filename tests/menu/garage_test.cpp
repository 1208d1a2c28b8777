// The garage, driven through the real menu scene headless: browsing in
// price order without wrap-around, the lock and its keys, buying, the money
// and price formats, and what the main screen shows afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "localization/localization_manager.h"
#include "menu/character_select_scene_script.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/resources/resources.h"
#include "platform/ui/pointer.h"
#include "platform/ui/widget.h"
#include "race/car_catalogue.h"
#include "race/car_wrapper.h"
#include "race/rotator.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

// The tests press real buttons and read the outcome from three places: the scene script's public
// fields, the active state of game objects, and the stored preferences. Objects belong to the
// loaded scene, so m() searches for the script on each call instead of keeping a pointer that
// load() or makeEngine() would leave dangling.
class Garage : public test::GameFixture {
protected:
    // The menu of a player who has confirmed a name, with `money` stored.
    void openMenu(float money = 0.0f) {
        // The preferences have to be in place before load(), so that the scene starts up with this
        // name and money.
        prefs().setInt("IsPlayerNameSelected", 1);
        prefs().setString("PlayerName", "Tester");
        prefs().setFloat("PlayerMoney", money);
        prefs().save();
        load("characterSelect");
        frames(2);
        ASSERT_NE(menu(), nullptr);
    }
    CharacterSelectSceneScript* menu() { return scene().findObjectOfType<CharacterSelectSceneScript>(); }
    // Needs the character select scene to be loaded, because the pointer is dereferenced without a
    // check.
    CharacterSelectSceneScript& m() { return *menu(); }

    // Presses as a click would; a hidden or disabled button is a failure.
    void press(Button* b) {
        // The ASSERT macros return from this helper only. The calling test carries on after a
        // failed check, with the button left unpressed.
        ASSERT_NE(b, nullptr);
        ASSERT_TRUE(b->gameObject().activeInHierarchy()) << b->gameObject().path() << " is hidden";
        ASSERT_TRUE(b->interactable) << b->gameObject().path();
        b->press();
        // One frame passes so that the scene can react before the test reads it.
        frames(1);
    }
    // A null pointer counts as not shown, so only a true result proves that the object exists.
    static bool shown(const GameObject* o) { return o && o->activeInHierarchy(); }
    static bool shown(const Component* c) { return c && c->gameObject().activeInHierarchy(); }

    // The script's index is a position in sortedCarList, not in carList. The call to at() throws
    // if the index is outside the list.
    const CarWrapper& carShown() {
        return *m().sortedCarList.at(static_cast<std::size_t>(m().index))->getComponent<CarWrapper>();
    }
    std::string carText() { return m().carNamePanel->findChild("CarText")->getComponent<Text>()->text(); }
    // Collects the active cars over the whole showcase. Comparing the result with a one-name list
    // proves both that the right car is visible and that no second car is visible with it.
    std::vector<std::string> carsShown() {
        std::vector<std::string> names;
        for (GameObject* car : m().carList)
            if (car->activeInHierarchy()) names.push_back(car->name);
        return names;
    }
    // Goes right until the car shown has a price above 0.
    void toFirstPricedCar() {
        while (carShown().getPrice() == 0) press(m().rightButton);
    }
};

// Loads the catalogue a second time, independently of the menu, and compares it position by
// position. So carList has to keep the catalogue's own order, while sortedCarList holds the same
// number of cars by rising price.
TEST_F(Garage, EveryCatalogueCarIsInTheShowcaseCheapestFirstWithItsPrice) {
    openMenu();
    Log quiet(false);
    const CarCatalogue catalogue = CarCatalogue::load(engine().resources(), quiet);
    // This has to be an ASSERT, because the loop below uses catalogue positions to index carList.
    ASSERT_EQ(m().carList.size(), catalogue.cars.size());
    for (std::size_t i = 0; i < catalogue.cars.size(); ++i) {
        const CarDefinition& def = catalogue.cars[i];
        const auto* wrapper = m().carList[i]->getComponent<CarWrapper>();
        ASSERT_NE(wrapper, nullptr) << def.name;
        EXPECT_EQ(wrapper->getName(), def.name);
        EXPECT_EQ(static_cast<float>(wrapper->getPrice()), def.price) << def.name;
    }
    ASSERT_EQ(m().sortedCarList.size(), m().carList.size());
    // Compares each car with its left neighbour, hence the start at 1. Equal prices are allowed.
    for (std::size_t i = 1; i < m().sortedCarList.size(); ++i)
        EXPECT_LE(m().sortedCarList[i - 1]->getComponent<CarWrapper>()->getPrice(),
                  m().sortedCarList[i]->getComponent<CarWrapper>()->getPrice());
    EXPECT_EQ(carsShown(), std::vector<std::string>{carShown().getName()});
}

TEST_F(Garage, EveryTwoCarsDifferVisiblyOnSomeBarAndNoBarOverflows) {
    openMenu();
    struct Bar {
        const Slider* slider;
        // A pointer to a member function, so one loop can handle all three ratings.
        float (CarWrapper::*rating)() const;
        [[nodiscard]] float share(const CarWrapper& car) const {
            // The filled part of the bar. On a slider from 0 to 200, a rating of 150 gives 0.75.
            // The slider's maximum must differ from its minimum.
            return ((car.*rating)() - slider->minValue) / (slider->maxValue - slider->minValue);
        }
    };
    const Bar bars[] = {{m().speedSlider, &CarWrapper::getMaxSpeed},
                        {m().maneuverSlider, &CarWrapper::getManeuver},
                        {m().brakeSlider, &CarWrapper::getBrake}};
    const auto& cars = m().carList;
    for (std::size_t a = 0; a < cars.size(); ++a) {
        const CarWrapper& first = *cars[a]->getComponent<CarWrapper>();
        for (const Bar& bar : bars) {
            // The bounds are strict: a bar may be neither empty nor completely full for any car.
            EXPECT_GT(bar.share(first), 0.0f) << first.getName();
            EXPECT_LT(bar.share(first), 1.0f) << first.getName();
        }
        // Starting at a + 1 visits each pair once and never compares a car with itself. Four cars
        // make six pairs.
        for (std::size_t b = a + 1; b < cars.size(); ++b) {
            const CarWrapper& second = *cars[b]->getComponent<CarWrapper>();
            float widest = 0.0f;  // the largest difference, as a share of the bar
            for (const Bar& bar : bars)
                widest = std::max(widest, std::abs(bar.share(first) - bar.share(second)));
            // One clearly different bar is enough. Shares of 0.50 and 0.60 on a single bar pass
            // even if the other two are equal, while a pair whose largest difference is 0.05
            // fails.
            EXPECT_GE(widest, 0.08f) << first.getName() << " and " << second.getName() << " look alike";
        }
    }
}

TEST_F(Garage, TheCarShownTurnsOnTheSpotAndStaysPut) {
    openMenu();
    press(m().garageButton);
    press(m().rightButton);
    GameObject& car = *m().sortedCarList.at(static_cast<std::size_t>(m().index));
    // A car turning about a point other than its own origin would change position, so position and
    // angle are both recorded before the wait.
    const Vector3 where = car.transform().position();
    const float yaw = car.transform().rotation().eulerAngles().y;
    frames(60);  // one second of game time
    const Vector3 now = car.transform().position();
    EXPECT_NEAR((now - where).magnitude(), 0.0f, 1e-3f) << toString(now);
    // Adding 360 and taking the remainder handles a turn through zero: from 350 to 20 degrees
    // gives 20 - 350 + 360 = 30. From 10 to 40 gives 390, which also comes down to 30.
    const float turned = std::fmod(car.transform().rotation().eulerAngles().y - yaw + 360.0f, 360.0f);
    // After one second the angle turned equals the speed in degrees per second. The comparison
    // holds only for speeds from 0 to below 360, the range of the remainder.
    EXPECT_NEAR(turned, component<Rotator>("Turntable").speed, 0.5f);
}

TEST_F(Garage, FirstVisitShowsFreeCarsOpenAndPricedCarsLocked) {
    openMenu();
    press(m().garageButton);
    const auto count = m().sortedCarList.size();
    for (std::size_t i = 0; i < count; ++i) {
        const CarWrapper& car = carShown();
        SCOPED_TRACE(car.getName());
        EXPECT_EQ(carsShown(), std::vector<std::string>{car.getName()});
        EXPECT_EQ(carText(), car.getName());
        // The comparison is exact: the slider holds the raw rating, not a share of the bar.
        EXPECT_EQ(m().speedSlider->value(), car.getMaxSpeed());
        EXPECT_EQ(m().maneuverSlider->value(), car.getManeuver());
        EXPECT_EQ(m().brakeSlider->value(), car.getBrake());
        // The price alone decides here, because this test stores no lock values before browsing.
        const bool free = car.getPrice() == 0;
        EXPECT_EQ(shown(m().lockObject), !free);
        EXPECT_EQ(shown(m().purchaseButton), !free);
        EXPECT_EQ(shown(m().startButton), free);
        // The casts give the braced list a single element type, which the loop needs.
        for (const Component* c :
             {static_cast<const Component*>(m().leftButton), static_cast<const Component*>(m().rightButton),
              static_cast<const Component*>(m().backButton)})
            EXPECT_TRUE(shown(c));
        // These three belong to the main screen and must stay hidden while the garage is open.
        for (const Component* c : {static_cast<const Component*>(m().startButton2),
                                   static_cast<const Component*>(m().garageButton),
                                   static_cast<const Component*>(m().optionsButton)})
            EXPECT_FALSE(shown(c));
        // Skips the press after the last car, where there is nothing further to the right.
        if (i + 1 < count) press(m().rightButton);
    }
}

TEST_F(Garage, PricesAndMoneyShowGroupedByThreeWithASpace) {
    struct Case {
        float money;
        const char* mainScreen;
    };
    // The amounts are exactly representable as float, so the decimals expected in the text are not
    // disturbed by rounding.
    for (const Case& c :
         {Case{0.0f, "0.00"}, Case{12345.5f, "12 345.50"}, Case{1234567.25f, "1 234 567.25"}}) {
        openMenu(c.money);
        EXPECT_EQ(m().money->text(), c.mainScreen);
    }
    press(m().garageButton);
    toFirstPricedCar();
    const std::string price = m().priceText->text();
    // The next check builds its expected text with the game's own formatter, so this one
    // establishes separately that a grouping space is present.
    EXPECT_NE(price.find(' '), std::string::npos) << price;  // every priced car costs a thousand or more
    EXPECT_EQ(price, NumberFormat{}.format(carShown().getPrice(), "N0"));
}

// The three cases share one set of preferences on disk, so a car bought in one case is still open
// in the next. Each case therefore looks for a car that is still locked.
TEST_F(Garage, PurchaseBuysWithEnoughMoneyAndWarnsWhenShort) {
    struct Case {
        const char* label;
        float extra;  // money above the price
        bool bought;
        const char* moneyShown;  // after a purchase, without decimals
    };
    for (const Case& c : {Case{"exact money", 0.0f, true, "0"}, Case{"1500 left", 1500.0f, true, "1 500"},
                          Case{"0.5 short", -0.5f, false, ""}}) {
        SCOPED_TRACE(c.label);
        // openMenu() is not used here, since the money depends on the price of a car that is found
        // only after browsing.
        prefs().setInt("IsPlayerNameSelected", 1);
        load("characterSelect");
        frames(1);
        press(m().garageButton);
        while (!shown(m().lockObject)) press(m().rightButton);  // earlier cases bought the cheaper ones
        const std::string name = carShown().getName();
        const float price = static_cast<float>(carShown().getPrice());
        // The money is stored while the garage is already open, so the purchase must go by the
        // stored amount at the moment of the press.
        prefs().setFloat("PlayerMoney", price + c.extra);
        prefs().save();
        const std::string moneyBefore = m().money->text();
        press(m().purchaseButton);
        if (c.bought) {
            // With exactly the price in hand the purchase goes through and leaves 0, so the limit
            // itself counts as enough.
            EXPECT_EQ(prefs().getFloat("PlayerMoney"), c.extra);
            // The fallback of 1 means that a missing key cannot pass for an opened car.
            EXPECT_EQ(prefs().getInt(name + "IsLocked", 1), 0);
            EXPECT_EQ(m().money->text(), c.moneyShown);
            EXPECT_FALSE(shown(m().lockObject));
            EXPECT_TRUE(shown(m().startButton));
            EXPECT_TRUE(m().overlayNames().empty());
        } else {
            EXPECT_EQ(prefs().getFloat("PlayerMoney"), price - 0.5f);
            EXPECT_EQ(prefs().getInt(name + "IsLocked", -1), -1);  // never written
            EXPECT_EQ(m().money->text(), moneyBefore);
            EXPECT_TRUE(shown(m().lockObject));
            EXPECT_FALSE(shown(m().startButton));
            // The warning lies over the garage as an overlay. Closing it must leave the garage as
            // the current screen.
            EXPECT_EQ(m().overlayNames(), std::vector<std::string>{"WarningPopup"});
            EXPECT_EQ(m().warningPopup->findDescendant("WarningText")->getComponent<Text>()->text(),
                      LocalizationManager::getInstance(engine()).getLocalizable("UnlockFeatureError"));
            press(m().warningPopupButton);
            EXPECT_TRUE(m().overlayNames().empty());
            EXPECT_EQ(m().screenName(), "Garage");
        }
        // The purchase is on disk: a restarted game finds the car open.
        makeEngine();
        // prefs() now belongs to the new engine, so these values come from what was saved.
        if (c.bought)
            EXPECT_EQ(prefs().getInt(name + "IsLocked", 1), 0);
        else
            EXPECT_EQ(prefs().getFloat("PlayerMoney"), price - 0.5f);
    }
}

TEST_F(Garage, OnlyALockValueOfExactlyOneLocks) {
    openMenu();
    press(m().garageButton);
    toFirstPricedCar();
    const std::string name = carShown().getName();
    struct Case {
        int stored;
        bool locked;
    };
    for (const Case& c : {Case{1, true}, Case{2, false}, Case{0, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.stored);
        // Changing the stored value does not by itself redraw the car on show. Stepping left and
        // back shows it again with the new value, which needs a neighbour on its left.
        prefs().setInt(name + "IsLocked", c.stored);
        press(m().leftButton);
        press(m().rightButton);
        EXPECT_EQ(shown(m().lockObject), c.locked);
        EXPECT_EQ(shown(m().startButton), !c.locked);
    }
}

TEST_F(Garage, BrowsingStopsAtBothEndsWithoutWrappingAround) {
    openMenu();
    press(m().garageButton);
    ASSERT_EQ(m().index, 0);
    // Signed, to match the index it is compared with.
    const auto last = static_cast<std::int32_t>(m().sortedCarList.size()) - 1;
    struct Case {
        const char* label;
        bool right;
        std::int32_t from, to;
    };
    // The cases run in this order on one open menu. The loop below can only move right, so each
    // starting index must not be lower than where the previous case ended: 0, 1, 0, then on to the
    // last car.
    for (const Case& c : {Case{"left on the first car", false, 0, 0}, Case{"right", true, 0, 1},
                          Case{"left", false, 1, 0}, Case{"right on the last car", true, last, last}}) {
        SCOPED_TRACE(c.label);
        while (m().index < c.from) press(m().rightButton);
        ASSERT_EQ(m().index, c.from);
        const std::string shownBefore = carText(), priceBefore = m().priceText->text();
        press(c.right ? m().rightButton : m().leftButton);
        EXPECT_EQ(m().index, c.to);
        EXPECT_EQ(carsShown(), std::vector<std::string>{carShown().getName()});
        // An equal start and end marks a press against an end of the list, where name and price
        // must also stay unchanged.
        if (c.from == c.to) {
            EXPECT_EQ(carText(), shownBefore);
            EXPECT_EQ(m().priceText->text(), priceBefore);
        }
    }
}

TEST_F(Garage, BackShowsTheStoredCarNotTheOneBrowsedOrBought) {
    openMenu(1e7f);
    // Read on the main screen, before any browsing, when the index still points at the stored car.
    const std::string stored = carShown().getName();
    press(m().garageButton);
    toFirstPricedCar();
    const std::string bought = carShown().getName();
    press(m().purchaseButton);
    // Moves on after the purchase, so that going back must undo the browsing too.
    press(m().rightButton);
    press(m().backButton);
    EXPECT_EQ(m().screenName(), "Main");
    EXPECT_EQ(m().shownCarName(), stored);
    EXPECT_EQ(carsShown(), std::vector<std::string>{stored});
    // Passes if the key is unset or still names the same car. It fails only if browsing or buying
    // stored another one.
    EXPECT_EQ(prefs().getString("selectedCar", stored), stored);
    // The bought car stays open on the next visit.
    press(m().garageButton);
    while (carShown().getName() != bought) press(m().rightButton);
    EXPECT_FALSE(shown(m().lockObject));
    EXPECT_TRUE(shown(m().startButton));
}

TEST_F(Garage, TakingAnOwnedCarStoresItAndBackReturnsToTheGarageWithIt) {
    openMenu();
    // The list rises by price, so its last entry is the dearest. Its lock value is written before
    // the garage opens.
    prefs().setInt(m().sortedCarList.back()->name + "IsLocked", 0);  // the dearest car is owned
    press(m().garageButton);
    while (m().index < static_cast<std::int32_t>(m().sortedCarList.size()) - 1) press(m().rightButton);
    const std::string taken = carShown().getName();
    press(m().startButton);
    EXPECT_EQ(m().screenName(), "GameMode");
    EXPECT_EQ(prefs().getString("selectedCar"), taken);
    // The button is found by its path in the scene, so renaming either object breaks this step.
    press(scene().findByPath("LevelSelectPanel/BackButton")->getComponent<Button>());
    EXPECT_EQ(m().screenName(), "Garage");
    EXPECT_EQ(carsShown(), std::vector<std::string>{taken});
    EXPECT_TRUE(shown(m().startButton));
    // Leaving the garage now shows the car taken: it is the stored one.
    press(m().backButton);
    EXPECT_EQ(m().shownCarName(), taken);
    // And a restarted menu opens on it.
    makeEngine();
    // The new engine knows the choice only from the preferences, so the car must have been saved
    // when it was taken.
    load("characterSelect");
    frames(1);
    EXPECT_EQ(m().shownCarName(), taken);
}

// Every button shown takes a click at its centre: nothing drawn over it
// catches the pointer, and no part of the garage lingers on the main screen.
TEST_F(Garage, EveryButtonShownTakesAClickAtItsCentre) {
    openMenu();
    struct Case {
        const char* label;
        int carsRight;  // -1: stay on the main screen
    };
    for (const Case& c :
         {Case{"main screen", -1}, Case{"garage, free car", 0}, Case{"garage, locked car", 1}}) {
        SCOPED_TRACE(c.label);
        // Reloading puts each case back on the main screen with the first car, so carsRight counts
        // from there.
        load("characterSelect");
        frames(1);
        if (c.carsRight >= 0) press(m().garageButton);
        for (int i = 0; i < c.carsRight; ++i) press(m().rightButton);
        std::vector<Button*> buttons;
        for (const auto& root : scene().roots()) root->getComponentsInChildren<Button>(buttons);
        int checked = 0;
        for (Button* b : buttons) {
            if (!b->gameObject().activeInHierarchy()) continue;
            const Rect r = b->displayedRect();
            // Aims at the middle of the displayed rectangle: with x at 100 and a width of 40, the
            // click lands at 120.
            const Widget* hit = UiPointer::hitTest(scene(), r.x + r.width / 2, r.y + r.height / 2);
            // The widget hit may be a child of the button, such as its label, so the loop climbs
            // the parents until it meets the button. Ending at null means that something else
            // caught the click.
            const GameObject* o = hit ? &hit->gameObject() : nullptr;
            while (o && o != &b->gameObject()) o = o->parent();
            EXPECT_NE(o, nullptr) << b->gameObject().path() << " is covered by "
                                  << (hit ? hit->gameObject().path() : std::string("nothing"));
            ++checked;
        }
        // Keeps the test from passing merely because few or no buttons were visible.
        EXPECT_GE(checked, 4);
        if (c.carsRight < 0) {
            for (GameObject* garageOnly :
                 {m().carNamePanel, m().speedPanel, m().maneuverPanel, m().brakePanel, m().lockObject}) {
                EXPECT_FALSE(shown(garageOnly)) << garageOnly->path();
            }
        }
    }
}

TEST_F(Garage, AStoredCarThatIsNoLongerSoldFallsBackToTheFirstCar) {
    // Stored before the menu opens, and openMenu() leaves this key alone, so the scene starts with
    // a name that matches no car.
    prefs().setString("selectedCar", "Removed");
    openMenu();
    EXPECT_EQ(m().index, 0);
    EXPECT_EQ(m().shownCarName(), m().sortedCarList[0]->name);
    EXPECT_TRUE(logHasLineContaining("\"Removed\""));
    // Taking a car from here stores a car that exists.
    press(m().startButton2);
    EXPECT_EQ(prefs().getString("selectedCar"), m().sortedCarList[0]->name);
}

// The menu on a catalogue of its own: a copy of the game's assets with
// another cars.json.
class GarageCatalogue : public Garage {
protected:
    // Swaps the engine for one that reads the given text as its catalogue. Call it before
    // openMenu(), since the scene has to be loaded by the new engine.
    void useCatalogue(const std::string& carsJson) {
        assets_ = test::freshTempDir("assets");
        // Copies the whole folder, so everything but the catalogue stays as in the game and the
        // real assets are not touched.
        std::filesystem::copy(Resources::defaultAssetsDir(), assets_,
                              std::filesystem::copy_options::recursive);
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the engine is built.
        std::ofstream(assets_ / "cars.json") << carsJson;
        // Destroys the old engine first. Assignment alone would build the new one while the old
        // still existed, with both on the same data folder.
        engine_.reset();
        engine_ = std::make_unique<Engine>(EngineOptions{dataDir_, "English", 7, assets_, false});
        // A new engine starts without the test's scenes, so they are registered again.
        registerScenes(engine_->scenes());
    }
    void TearDown() override {
        Garage::TearDown();
        if (!assets_.empty()) std::filesystem::remove_all(assets_);
    }
    // Stays empty until useCatalogue() runs, which tells TearDown() whether there is a folder to
    // delete.
    std::filesystem::path assets_;
};

TEST_F(GarageCatalogue, CarsAreOrderedByPriceWhateverTheFileOrder) {
    useCatalogue(R"({"cars": [
        {"name": "Dear", "price": 900, "mass": 1000, "engineTorque": 2000, "brakeTorque": 2000, "maxSpeed": 200},
        {"name": "Buggy", "price": 0, "mass": 1000, "engineTorque": 1000, "brakeTorque": 1000, "maxSpeed": 150},
        {"name": "Mid", "price": 500, "mass": 1000, "engineTorque": 1500, "brakeTorque": 1500, "maxSpeed": 180},
        {"name": "Free", "price": 0, "mass": 800, "engineTorque": 1000, "brakeTorque": 1000, "maxSpeed": 150}],
      "traffic": [{"name": "T", "mass": 1300, "engineTorque": 1500, "brakeTorque": 1800, "maxSpeed": 120}]})");
    openMenu();
    std::vector<std::string> order;
    for (GameObject* car : m().sortedCarList) order.push_back(car->name);
    ASSERT_EQ(order.size(), 4u);
    // Only the priced cars are checked by name. Both free cars cost 0, so their order between
    // themselves is left open.
    EXPECT_EQ(std::vector<std::string>(order.begin() + 2, order.end()),
              (std::vector<std::string>{"Mid", "Dear"}));
    EXPECT_EQ(m().shownCarName(), order[0]);
    press(m().garageButton);
    press(m().rightButton);
    EXPECT_TRUE(shown(m().startButton));  // both free cars are open
    // Index 2 is Mid, the cheapest priced car. Its price of 500 is below a thousand and so is
    // shown without a space.
    press(m().rightButton);
    EXPECT_TRUE(shown(m().lockObject));
    EXPECT_EQ(m().priceText->text(), "500");
}

TEST_F(GarageCatalogue, ABrokenCatalogueLeavesTheBuiltInBuggyToDrive) {
    // The text is not valid JSON, so no car can come from the file.
    useCatalogue("{not json");
    openMenu();
    ASSERT_EQ(m().carList.size(), 1u);
    EXPECT_EQ(m().shownCarName(), "Buggy");
    EXPECT_TRUE(logHasLineContaining("could not be read"));
    press(m().garageButton);
    // With one car, index 0 is both the first and the last, so neither button may move it.
    press(m().rightButton);
    press(m().leftButton);
    EXPECT_EQ(m().index, 0);
    EXPECT_TRUE(shown(m().startButton));
    EXPECT_FALSE(shown(m().lockObject));
    press(m().startButton);
    EXPECT_EQ(prefs().getString("selectedCar"), "Buggy");
}

}  // namespace
}  // namespace ot
