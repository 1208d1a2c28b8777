// The object tree: finding objects, destroying them, objects made while a
// scene starts or ends, and the UI widgets that hang off the tree.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "platform/ui/widget.h"

namespace ot::test {
namespace {

using ObjectTree = EngineTest;

// Track                       (active root)
//   Details                   inactive
//     TotalDistance
//   Lane
//     Car                     first "Car" in depth-first order
//   Car
// Garage                      inactive root
//   Spare
TEST_F(ObjectTree, FindingObjectsByNameAndPath) {
    // Built by hand and never loaded, so no frame runs: the lookups have to work on the tree as it
    // stands.
    Scene s("Tree", engine_);
    auto& track = s.createObject("Track");
    auto& details = track.createChild("Details");
    details.createChild("TotalDistance");
    // TotalDistance stays active itself; it is hidden from find only through this parent, which is
    // what the "inactive parent" case relies on.
    details.setActive(false);
    auto& lane = track.createChild("Lane");
    lane.createChild("Car");
    track.createChild("Car");
    auto& garage = s.createObject("Garage");
    garage.createChild("Spare");
    // This Panel comes before the one under Board but has no Warning. A search for "Panel/Warning"
    // must therefore move on to the next Panel when the first one fails.
    garage.createChild("Panel").createChild("Money");
    garage.setActive(false);
    // Names repeat: two objects "Panel", two sibling rows "Row".
    auto& board = s.createObject("Board");
    board.createChild("Panel").createChild("Warning");
    // The first Row is left empty on purpose: "Board/Row/Score" resolves only if the search tries
    // the second Row after the first leads nowhere.
    board.createChild("Row");
    board.createChild("Row").createChild("Score");

    struct Case {
        const char* how;
        std::function<GameObject*()> query;
        const char* expected;  // path, or nullptr for not found
    };
    // The cases pin down three rules. Plain find sees active objects only, while path and child
    // lookups also reach inactive ones. A path may start at an object of any depth, but each
    // further name must be a direct child, so "Lane/Car" works and "Track/TotalDistance" does not.
    // Among equal names the first in depth-first order wins, so "Car" is the one under Lane and
    // not Track's own.
    const Case cases[] = {
        {"find active", [&] { return s.find("Lane"); }, "Track/Lane"},
        {"find first of a name", [&] { return s.find("Car"); }, "Track/Lane/Car"},
        {"find skips inactive object", [&] { return s.find("Details"); }, nullptr},
        {"find skips object under inactive parent", [&] { return s.find("TotalDistance"); }, nullptr},
        {"find skips inactive root", [&] { return s.find("Spare"); }, nullptr},
        {"find unknown", [&] { return s.find("Nothing"); }, nullptr},
        {"including inactive", [&] { return s.findIncludingInactive("TotalDistance"); },
         "Track/Details/TotalDistance"},
        {"including inactive root", [&] { return s.findIncludingInactive("Spare"); }, "Garage/Spare"},
        {"path from a root", [&] { return s.findByPath("Track/Details/TotalDistance"); },
         "Track/Details/TotalDistance"},
        {"path to a direct child", [&] { return s.findByPath("Track/Car"); }, "Track/Car"},
        {"path from a nested start", [&] { return s.findByPath("Lane/Car"); }, "Track/Lane/Car"},
        {"bare name path", [&] { return s.findByPath("Spare"); }, "Garage/Spare"},
        {"path with a wrong step", [&] { return s.findByPath("Track/Lane/Truck"); }, nullptr},
        {"path skipping a level", [&] { return s.findByPath("Track/TotalDistance"); }, nullptr},
        {"path from the first start that has it", [&] { return s.findByPath("Panel/Warning"); },
         "Board/Panel/Warning"},
        {"path from an earlier start", [&] { return s.findByPath("Panel/Money"); }, "Garage/Panel/Money"},
        {"path through the sibling that has it", [&] { return s.findByPath("Board/Row/Score"); },
         "Board/Row/Score"},
        {"path no start has", [&] { return s.findByPath("Panel/Score"); }, nullptr},
        {"child by path", [&] { return track.findChild("Details/TotalDistance"); },
         "Track/Details/TotalDistance"},
        {"inactive child", [&] { return track.findChild("Details"); }, "Track/Details"},
        {"child is not a grandchild", [&] { return track.findChild("TotalDistance"); }, nullptr},
        {"empty child path", [&] { return track.findChild(""); }, nullptr},
        {"descendant", [&] { return track.findDescendant("TotalDistance"); }, "Track/Details/TotalDistance"},
        {"descendant depth first", [&] { return track.findDescendant("Car"); }, "Track/Lane/Car"},
    };
    for (const Case& c : cases) {
        GameObject* found = c.query();
        if (c.expected) {
            // Asserted, not just expected, because the next line dereferences the result.
            ASSERT_NE(found, nullptr) << c.how;
            EXPECT_EQ(found->path(), c.expected) << c.how;
        } else {
            // The message may call path() on the pointer because gtest builds it only when the
            // check fails, and then the pointer is not null.
            EXPECT_EQ(found, nullptr) << c.how << ": found " << found->path();
        }
    }
}

TEST_F(ObjectTree, DestroyWaitsForTheEndOfTheFrame) {
    GameObject* wreck = nullptr;
    Scene& s = loadNow("A", [&](Scene& scene) {
        wreck = &scene.createObject("Wreck");
        wreck->addComponent<Probe>(journal_, "Wreck");
        wreck->createChild("Smoke").addComponent<Probe>(journal_, "Smoke");
        auto& crane = scene.createObject("Crane").addComponent<Probe>(journal_, "Crane");
        crane.update = [](Probe& self) {
            // The loading frame counts as frame 1 and the next one as frame 2, so the destruction
            // is asked for in the frame whose journal is examined below.
            if (self.engine().time().frameCount() != 3) return;
            GameObject* w = self.scene().find("Wreck");
            ASSERT_NE(w, nullptr);
            self.scene().destroy(*w);
            self.scene().destroy(*w);  // twice in one frame is fine
            self.journal().add("destroy asked");
            // Until the frame ends the doomed object stays in the tree and can still be found by
            // name.
            EXPECT_EQ(self.scene().find("Wreck"), w);
        };
    });
    engine_.frame(kFrame);
    // Drops the lines of the first two frames so that the next take holds frame 3 alone.
    journal_.take();

    engine_.frame(kFrame);
    const auto frame3 = journal_.take();
    const auto at = [&](const char* line) {
        // A missing line yields the length of the journal, which counts as later than anything
        // found. The exact count below is what proves that Wreck.destroy was written.
        return std::find(frame3.begin(), frame3.end(), line) - frame3.begin();
    };
    // The doomed object still runs the rest of its frame, then goes.
    EXPECT_LT(at("destroy asked"), at("Wreck.late"));
    EXPECT_LT(at("Wreck.late"), at("Wreck.destroy"));
    EXPECT_LT(at("Smoke.late"), at("Smoke.destroy"));
    EXPECT_EQ(std::count(frame3.begin(), frame3.end(), "Wreck.destroy"), 1);
    // Looked up by name, because the pointer kept from the build no longer refers to a live
    // object.
    EXPECT_EQ(s.findIncludingInactive("Wreck"), nullptr);
    EXPECT_EQ(s.findIncludingInactive("Smoke"), nullptr);

    engine_.runFrames(3);
    EXPECT_FALSE(journal_.has("Wreck.update"));
    EXPECT_EQ(journal_.count("Crane.update"), 3);
}

// Destroying a parent and its child in one frame, in either order, or
// destroying from inside onDestroy, ends every component exactly once.
TEST_F(ObjectTree, DestroyingAParentAndItsChildTogetherIsSafe) {
    // The first two orders ask for both objects from outside. In the other two only the parent is
    // asked for, and an onDestroy hook makes the second request while the destruction is already
    // under way.
    enum class Order { ChildFirst, ParentFirst, ParentDestroysChildOnDestroy, ChildDestroysParentOnDestroy };
    for (const Order order : {Order::ChildFirst, Order::ParentFirst, Order::ParentDestroysChildOnDestroy,
                              Order::ChildDestroysParentOnDestroy}) {
        SCOPED_TRACE(static_cast<int>(order));
        Journal journal;
        TempDir dir;
        Engine engine({dir.path(), "English", 1, {}, false});
        GameObject* parent = nullptr;
        GameObject* child = nullptr;
        engine.scenes().registerScene("A", [&](SceneBuild& b) {
            b.step("objects", [&](Scene& s) {
                parent = &s.createObject("Parent");
                auto& pp = parent->addComponent<Probe>(journal, "Parent");
                child = &parent->createChild("Child");
                auto& cp = child->addComponent<Probe>(journal, "Child");
                child->createChild("Grandchild").addComponent<Probe>(journal, "Grandchild");
                if (order == Order::ParentDestroysChildOnDestroy)
                    pp.destroyed = [&](Probe& self) { self.scene().destroy(*child); };
                if (order == Order::ChildDestroysParentOnDestroy)
                    cp.destroyed = [&](Probe& self) { self.scene().destroy(*parent); };
                s.createObject("Bystander").addComponent<Probe>(journal, "Bystander");
            });
        });
        engine.scenes().loadScene("A");
        engine.runFrames(2);
        // Fetched after the frames because the scene becomes active only once the first of them
        // has loaded it.
        Scene& s = *engine.scenes().activeScene();
        switch (order) {
            case Order::ChildFirst:
                s.destroy(*child);
                s.destroy(*parent);
                break;
            case Order::ParentFirst:
                s.destroy(*parent);
                // The child can still be passed here because destroying its parent only schedules
                // the work; nothing is freed before the next frame.
                s.destroy(*child);
                break;
            default:
                s.destroy(*parent);
                break;
        }
        // The first of these frames carries out the destruction; the other two would reveal a
        // second onDestroy or a leftover object.
        engine.runFrames(3);

        for (const char* line : {"Parent.destroy", "Child.destroy", "Grandchild.destroy"})
            EXPECT_EQ(journal.count(line), 1) << line;
        EXPECT_EQ(s.findIncludingInactive("Parent"), nullptr);
        // One update from the earlier pair of frames, whose first only loads the scene, plus three
        // from the frames above.
        EXPECT_EQ(journal.count("Bystander.update"), 4);
        EXPECT_FALSE(journal.has("Bystander.destroy"));
    }
}

// Components may create objects while the scene wakes up or while it ends;
// the loops over the tree must not trip over them.
TEST_F(ObjectTree, ObjectsCreatedWhileTheSceneWakesOrEndsAreHandled) {
    engine_.scenes().registerScene("B", [](SceneBuild&) {});
    Scene& s = loadNow("A", [&](Scene& scene) {
        auto& spawner = scene.createObject("Spawner").addComponent<Probe>(journal_, "Spawner");
        // Adds root objects while the scene is still walking its tree to wake it. The list of
        // roots may grow and move in memory, so the walk cannot hold iterators into it.
        spawner.awake = [](Probe& self) {
            for (int i = 0; i < 20; ++i)
                self.scene()
                    .createObject("Car" + std::to_string(i))
                    .addComponent<Probe>(self.journal(), "Car");
        };
        // Runs while its own object is being destroyed and adds three kinds of things: new root
        // objects, a child of the dying object and another component on it. The roots are
        // independent of the dying object, the other two share its fate.
        spawner.destroyed = [](Probe& self) {
            for (int i = 0; i < 20; ++i)
                self.scene()
                    .createObject("Debris" + std::to_string(i))
                    .addComponent<Probe>(self.journal(), "Debris");
            self.gameObject().createChild("Spark").addComponent<Probe>(self.journal(), "Spark");
            self.gameObject().addComponent<Probe>(self.journal(), "Ember");
        };
        auto& doomed = scene.createObject("Doomed").addComponent<Probe>(journal_, "Doomed");
        // Copying the hook is fine because it captures nothing and works through the probe it is
        // given.
        doomed.destroyed = spawner.destroyed;
    });
    EXPECT_EQ(journal_.count("Car.awake"), 20);
    engine_.frame(kFrame);
    EXPECT_EQ(journal_.count("Car.start"), 20);

    // Destroyed mid-run: what its onDestroy adds to the dying object dies with it.
    s.destroy(*s.find("Doomed"));
    engine_.frame(kFrame);
    // Comparing the two counts leaves open whether a late addition wakes at all. What it rules out
    // is waking without being destroyed, or the reverse.
    EXPECT_EQ(journal_.count("Ember.destroy"), journal_.count("Ember.awake"));
    EXPECT_EQ(journal_.count("Spark.destroy"), journal_.count("Spark.awake"));
    EXPECT_EQ(s.findIncludingInactive("Spark"), nullptr);
    engine_.runFrames(2);
    EXPECT_FALSE(journal_.has("Spark.update"));
    EXPECT_FALSE(journal_.has("Ember.update"));
    // The debris was created as separate roots, so it outlives Doomed and starts in a later frame.
    // The spawner is still alive here, so all 20 come from Doomed.
    EXPECT_EQ(journal_.count("Debris.start"), 20);

    // The scene ends while the spawner's onDestroy adds more objects.
    engine_.scenes().loadScene("B");
    engine_.frame(kFrame);
    EXPECT_EQ(engine_.scenes().activeScene()->name(), "B");
    // The cars were made during wake-up, and ending the scene has to reach them just like the
    // objects from the build step.
    EXPECT_EQ(journal_.count("Car.destroy"), 20);
    for (const char* label : {"Debris", "Spark", "Ember"}) {
        EXPECT_EQ(journal_.count(std::string(label) + ".awake"),
                  journal_.count(std::string(label) + ".destroy"))
            << label;
    }
    journal_.take();
    engine_.runFrames(2);
    EXPECT_TRUE(journal_.lines.empty());  // nothing of A is left running
}

TEST(Widget, CanvasRectAddsTheOffsetsOfParentWidgets) {
    TempDir dir;
    Engine engine({dir.path(), "English", 1, {}, false});
    Scene s("UI", engine);
    auto& canvasObject = s.createObject("Canvas");
    canvasObject.addComponent<Canvas>();
    auto& panel = canvasObject.createChild("Panel");
    panel.addComponent<Image>().rect = {100, 50, 800, 600};
    auto& group = panel.createChild("Group");  // no widget: adds nothing
    auto& row = group.createChild("Row");
    row.addComponent<Image>().rect = {20, 30, 700, 80};
    auto& label = row.createChild("Label").addComponent<Text>();
    // Offsets add up along the parents while the size stays the widget's own: x is 100 + 20 + 5 =
    // 125 and y is 50 + 30 + 7 = 87.
    label.rect = {5, 7, 200, 40};

    const Rect r = label.canvasRect();
    EXPECT_FLOAT_EQ(r.x, 125.0f);
    EXPECT_FLOAT_EQ(r.y, 87.0f);
    EXPECT_FLOAT_EQ(r.width, 200.0f);
    EXPECT_FLOAT_EQ(r.height, 40.0f);
    const Rect canvas = canvasObject.getComponent<Canvas>()->canvasRect();
    EXPECT_FLOAT_EQ(canvas.width, Widget::kCanvasWidth);
    EXPECT_FLOAT_EQ(canvas.height, Widget::kCanvasHeight);
}

TEST(Widget, ButtonPressRunsListenersInOrderWhenItCan) {
    TempDir dir;
    Engine engine({dir.path(), "English", 1, {}, false});
    Scene s("UI", engine);
    auto& menu = s.createObject("Menu");
    auto& button = menu.createChild("Play").addComponent<Button>();
    std::vector<int> calls;
    button.addListener([&] { calls.push_back(1); });
    // Placed between two working listeners to show that a throw neither stops the later ones nor
    // makes press() report failure; it ends up as a warning in the log.
    button.addListener([&] { throw std::runtime_error("no save slot"); });
    button.addListener([&] { calls.push_back(3); });

    EXPECT_TRUE(button.press());
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
    bool logged = false;
    for (const auto& e : engine.log().entries())
        logged |= e.level == LogLevel::Warning && e.message.find("no save slot") != std::string::npos;
    EXPECT_TRUE(logged);

    // Cleared once for both refused presses, so the empty check below covers the disabled button
    // and the inactive menu together.
    calls.clear();
    button.interactable = false;
    EXPECT_FALSE(button.press());
    button.interactable = true;
    // The button's own object stays active; being under an inactive parent is enough to refuse the
    // press.
    menu.setActive(false);
    EXPECT_FALSE(button.press());
    EXPECT_TRUE(calls.empty());
    menu.setActive(true);
    EXPECT_TRUE(button.press());
    EXPECT_EQ(calls, (std::vector<int>{1, 3}));
}

}  // namespace
}  // namespace ot::test
