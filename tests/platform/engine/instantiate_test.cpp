// Scene::instantiate: deep copies of objects, as cars are spawned from
// templates.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine_test_support.h"

namespace ot::test {
namespace {

// A copyable setting; on waking it notes what of its tree it can see.
class Part : public Component {
public:
    Part(Journal& journal, int v) : value(v), journal_(journal) {}
    int value;

    void onAwake() override {
        // The path is relative to the waking object, so the car reports its wheel and the wheel
        // itself reports none. The line thus records whether the children were already attached at
        // that moment.
        const GameObject* wheel = gameObject().findChild("Axle/Wheel");
        const Part* wheelPart = wheel ? wheel->getComponent<Part>() : nullptr;
        journal_.add(gameObject().name + ".awake sees wheel " + (wheelPart ? std::to_string(wheelPart->value) : "none"));
    }
    // Passes on only what the constructor takes. The enabled flag is not copied here, so
    // instantiate has to carry it over itself, as the test checks.
    [[nodiscard]] std::unique_ptr<Component> clone() const override {
        return std::make_unique<Part>(journal_, value);
    }

private:
    Journal& journal_;
};

// Runtime state only: left out of copies.
class Scratchpad : public Component {};

using Instantiate = EngineTest;

TEST_F(Instantiate, CopiesTheWholeTreeAsANewRootAndWakesItOnlyWhenComplete) {
    GameObject* original = nullptr;
    Scene& scene = loadNow("Garage", [&](Scene& s) {
        GameObject& holder = s.createObject("Holder");
        GameObject& car = holder.createChild("Car");
        car.tag = "Opponent";
        car.transform().setLocalPosition({1, 2, 3});
        car.transform().setLocalRotation(Quaternion::euler(0, 90, 0));
        car.addComponent<Part>(journal_, 1).setEnabled(false);
        car.addComponent<Scratchpad>();
        GameObject& axle = car.createChild("Axle");
        axle.createChild("Wheel").addComponent<Part>(journal_, 2);
        GameObject& spare = car.createChild("Spare");
        spare.setActive(false);
        spare.addComponent<Part>(journal_, 3);
        // Switched off before the scene starts, so the template never wakes and the copy is made
        // from a sleeping tree.
        car.setActive(false);
        original = &car;
    });
    journal_.take();

    GameObject& copy = scene.instantiate(*original);
    EXPECT_TRUE(journal_.lines.empty());  // a copy of an inactive template sleeps
    EXPECT_EQ(copy.parent(), nullptr);
    // The template sits under Holder, but its copy is added as the last root of the scene.
    EXPECT_EQ(scene.roots().back().get(), &copy);
    EXPECT_EQ(copy.name, "Car");
    EXPECT_EQ(copy.tag, "Opponent");
    EXPECT_FALSE(copy.activeSelf());
    EXPECT_EQ(copy.transform().localPosition(), Vector3(1, 2, 3));
    EXPECT_EQ(copy.transform().localRotation(), original->transform().localRotation());
    ASSERT_NE(copy.getComponent<Part>(), nullptr);
    EXPECT_NE(copy.getComponent<Part>(), original->getComponent<Part>());
    EXPECT_EQ(copy.getComponent<Part>()->value, 1);
    EXPECT_FALSE(copy.getComponent<Part>()->enabled());
    // Scratchpad does not override clone(), and such a component is skipped, not treated as an
    // error.
    EXPECT_EQ(copy.getComponent<Scratchpad>(), nullptr);
    ASSERT_NE(copy.findChild("Spare"), nullptr);
    EXPECT_FALSE(copy.findChild("Spare")->activeSelf());

    // Wakes parent before child. The car's part reports although it is disabled, since waking
    // depends on the object being active, while Spare is inactive itself and stays silent.
    copy.setActive(true);
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"Car.awake sees wheel 2", "Wheel.awake sees wheel none"}));

    // An active original's copy wakes at once, already whole.
    GameObject& again = scene.instantiate(copy);
    EXPECT_TRUE(again.activeSelf());
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"Car.awake sees wheel 2", "Wheel.awake sees wheel none"}));
    EXPECT_NE(again.findChild("Axle/Wheel"), copy.findChild("Axle/Wheel"));
    EXPECT_FALSE(original->activeSelf());
}

}  // namespace
}  // namespace ot::test
