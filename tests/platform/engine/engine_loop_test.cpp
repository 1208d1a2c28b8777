// The frame loop: callback order, who gets callbacks, fixed steps of game
// time and errors thrown by components.

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "platform/engine/coroutine.h"

namespace ot::test {
namespace {

// The line is taken by value because the coroutine outlives the call that starts it: the text has
// to live in the coroutine's own frame until the next frame resumes it. The journal is held by
// reference, so it must outlive the scene that runs the coroutine.
Coroutine noteNextFrame(Journal& journal, std::string line) {
    co_await NextFrame{};
    journal.add(std::move(line));
}

// Marks where scene services run within a frame. The expected journal puts its fixed step after
// those of the components, and its late call after their late updates.
class RecordingService : public SceneService {
public:
    explicit RecordingService(Journal& j) : journal_(j) {}
    void fixedStep(float dt) override {
        EXPECT_FLOAT_EQ(dt, Time::kFixedDeltaTime);
        journal_.add("service.fixed");
    }
    void lateFrame() override { journal_.add("service.late"); }

private:
    Journal& journal_;
};

// Marks the engine-wide stages around the scene's own callbacks: input comes before any component
// runs, settle falls between the resumed coroutines and the late updates, and render ends the
// frame.
class RecordingSystem : public EngineSystem {
public:
    explicit RecordingSystem(Journal& j) : journal_(j) {}
    void pollInput() override { journal_.add("system.input"); }
    void settle() override { journal_.add("system.settle"); }
    void render() override { journal_.add("system.render"); }

private:
    Journal& journal_;
};

// Counts fixed steps without writing a journal line per step.
class StepCounter : public Component {
public:
    // Compared directly with the engine's own step count, so it must count from the scene's first
    // step and is never reset; tests that need a difference remember an earlier value.
    long long steps = 0;
    void onFixedUpdate() override { ++steps; }
};

using EngineLoop = EngineTest;

TEST_F(EngineLoop, OneFrameRunsEveryStageInOrder) {
    // Lives on the test's stack while the engine belongs to the fixture and outlives it, so it has
    // to be removed again before the test returns.
    RecordingSystem system(journal_);
    loadNow("A", [&](Scene& s) {
        s.addService(std::make_unique<RecordingService>(journal_));
        auto& a = s.createObject("A").addComponent<Probe>(journal_, "A");
        // Setting the hook after addComponent works here because components added during a build
        // step wake only once the scene starts. On a running scene addComponent wakes the
        // component before it returns, and this hook would come too late.
        a.awake = [](Probe& p) { p.startCoroutine(noteNextFrame(p.journal(), "A.coroutine")); };
        s.createObject("B").addComponent<Probe>(journal_, "B");
    });
    // Taking the lines also empties the journal, so the long comparison below sees the stages of
    // one frame and none of the wake-up.
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"A.awake", "B.awake"}));

    engine_.addSystem(system);
    // The second frame of 1/60 s completes the first 0.02 s step.
    engine_.frame(kFrame);
    engine_.removeSystem(system);

    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"system.input", "A.start", "B.start", "A.fixed",
                                                         "B.fixed", "service.fixed", "A.update", "B.update",
                                                         "A.coroutine", "system.settle", "A.late", "B.late",
                                                         "service.late", "system.render"}));

    // The journal was emptied again above, so these counts cover three further frames: no second
    // start, one update per frame and nothing from the removed system.
    engine_.runFrames(3);
    EXPECT_EQ(journal_.count("A.start"), 0);
    EXPECT_EQ(journal_.count("A.update"), 3);
    EXPECT_EQ(journal_.count("B.late"), 3);
    EXPECT_FALSE(journal_.has("system.input"));
}

TEST_F(EngineLoop, DisabledComponentsAndInactiveObjectsGetNoUpdatesUntilSwitchedOn) {
    Probe* disabled = nullptr;
    GameObject* hiddenParent = nullptr;
    loadNow("A", [&](Scene& s) {
        s.createObject("On").addComponent<Probe>(journal_, "On");
        disabled = &s.createObject("Disabled").addComponent<Probe>(journal_, "Disabled");
        // Switching the component off leaves its object active, which is what separates this case
        // from the two below, where the object itself or its parent is inactive and even onAwake
        // is held back.
        disabled->setEnabled(false);
        auto& inactive = s.createObject("Inactive");
        inactive.addComponent<Probe>(journal_, "Inactive");
        inactive.setActive(false);
        hiddenParent = &s.createObject("HiddenParent");
        hiddenParent->createChild("Child").addComponent<Probe>(journal_, "Child");
        hiddenParent->setActive(false);
    });
    engine_.runFrames(5);

    // The journal still holds the lines of the loading frame. That frame wakes components but
    // sends no updates, so five more frames give exactly five.
    EXPECT_EQ(journal_.count("On.start"), 1);
    EXPECT_EQ(journal_.count("On.update"), 5);
    // A disabled component still wakes (its object is active) but runs nothing else.
    EXPECT_TRUE(journal_.has("Disabled.awake"));
    for (const char* label : {"Disabled", "Inactive", "Child"}) {
        for (const char* what : {"start", "fixed", "update", "late"}) {
            EXPECT_FALSE(journal_.has(std::string(label) + "." + what)) << label << "." << what;
        }
    }
    EXPECT_FALSE(journal_.has("Inactive.awake"));
    EXPECT_FALSE(journal_.has("Child.awake"));

    journal_.take();
    // Of the two switches only the second writes a line at once: the disabled component has
    // already woken, and its start waits for the next frame.
    disabled->setEnabled(true);
    hiddenParent->setActive(true);  // the child wakes with its parent
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"Child.awake"}));
    engine_.frame(kFrame);
    for (const char* label : {"Disabled", "Child"}) {
        const long start = journal_.indexOf(std::string(label) + ".start");
        const long update = journal_.indexOf(std::string(label) + ".update");
        // A missing line has index -1, which would pass as "before the update", so the start must
        // be shown to exist first.
        ASSERT_GE(start, 0) << label;
        EXPECT_LT(start, update) << label;
    }
}

// A component added while the scene runs wakes inside the call that adds it
// and starts before its first fixed, frame or late update.
TEST_F(EngineLoop, ComponentsAddedAtRunTimeWakeAtOnceAndStartBeforeTheirFirstUpdate) {
    struct Case {
        const char* addedFrom;
        // A pointer to member lets the table name which of the probe's hooks does the spawning; it
        // is applied to the concrete probe with spawner.*(c.hook).
        Probe::Hook Probe::*hook;
    };
    const Case cases[] = {
        {"onFixedUpdate", &Probe::fixed},
        {"onUpdate", &Probe::update},
        {"onLateUpdate", &Probe::late},
        {"onStart", &Probe::start},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.addedFrom);
        // Declared before the engine so that it is destroyed after it: probes still write their
        // destroy lines while the engine takes its scene down.
        Journal journal;
        TempDir dir;
        Engine engine({dir.path(), "English", 1, {}, false});
        engine.scenes().registerScene("A", [&](SceneBuild& b) {
            b.step("objects", [&](Scene& s) {
                auto& spawner = s.createObject("Spawner").addComponent<Probe>(journal, "Spawner");
                // The hook runs on each callback of its kind, so the flag inside the mutable
                // lambda limits it to one new object. The state persists between calls because the
                // lambda is stored in the probe's hook.
                spawner.*(c.hook) = [&journal, added = false](Probe& p) mutable {
                    if (added) return;
                    added = true;
                    p.scene().createObject("New").addComponent<Probe>(journal, "New");
                    journal.add("added");
                };
            });
        });
        engine.scenes().loadScene("A");
        // The first frame loads the scene and five run it. By the sixth, 0.1 s have passed, so
        // even an object spawned from a fixed step has further steps to receive.
        engine.runFrames(6);

        const long awake = journal.indexOf("New.awake");
        ASSERT_GE(awake, 0);
        // The hook writes "added" after addComponent returns. Finding it directly behind the wake
        // line shows that onAwake ran inside that call and not later in the frame.
        EXPECT_EQ(journal.lines[static_cast<std::size_t>(awake) + 1], "added");
        const long start = journal.indexOf("New.start");
        ASSERT_GT(start, awake);
        for (const char* what : {"New.fixed", "New.update", "New.late"}) {
            const long first = journal.indexOf(what);
            ASSERT_GE(first, 0) << what;
            EXPECT_GT(first, start) << what;
        }
        EXPECT_EQ(journal.count("New.start"), 1);
    }
}

TEST_F(EngineLoop, AnErrorInACallbackIsLoggedAndEveryoneElseRunsOn) {
    struct Case {
        const char* callback;  // as it appears in the log
        const char* line;      // as the journal records it
        Probe::Hook Probe::*hook;
    };
    const Case cases[] = {
        {"onStart", "start", &Probe::start},
        {"onFixedUpdate", "fixed", &Probe::fixed},
        {"onUpdate", "update", &Probe::update},
        {"onLateUpdate", "late", &Probe::late},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.callback);
        Journal journal;
        TempDir dir;
        Engine engine({dir.path(), "English", 1, {}, false});
        const std::string message = std::string("wheel fell off in ") + c.callback;
        engine.scenes().registerScene("A", [&](SceneBuild& b) {
            b.step("objects", [&](Scene& s) {
                auto& bad = s.createObject("Bad").addComponent<Probe>(journal, "Bad");
                // The probe journals a callback before running its hook, so a throwing callback
                // still leaves its line and the counts below can include it.
                bad.*(c.hook) = [message](Probe&) { throw std::runtime_error(message); };
                s.createObject("Good").addComponent<Probe>(journal, "Good");
            });
        });
        engine.scenes().loadScene("A");
        // One loading frame and three running ones, hence three updates. Game time reaches 2/60,
        // 3/60 and 4/60 s in the running frames, each passing another multiple of 0.02 s.
        engine.runFrames(4);  // frames 2-4 hold fixed steps

        bool logged = false;
        for (const auto& e : engine.log().entries())
            logged |= e.level == LogLevel::Warning && e.message.find(message) != std::string::npos &&
                      e.message.find(c.callback) != std::string::npos;
        EXPECT_TRUE(logged);
        EXPECT_EQ(journal.count("Good.start"), 1);
        EXPECT_EQ(journal.count("Good.update"), 3);
        EXPECT_EQ(journal.count("Good.late"), 3);
        EXPECT_GE(journal.count("Good.fixed"), 2);
        // The failing component is not dropped: it keeps getting its callbacks.
        EXPECT_EQ(journal.count("Bad.update"), 3);
        EXPECT_EQ(journal.count("Bad.start"), 1);
        // The failing callback must come as often as the same callback on the healthy neighbour,
        // which also covers fixed steps without fixing their exact number.
        EXPECT_EQ(journal.count(std::string("Bad.") + c.line), journal.count(std::string("Good.") + c.line));
    }
}

// Fixed steps hold exactly 0.02 s of game time each, at any frame rate, and
// do not drift over a long session.
TEST_F(EngineLoop, FixedStepsKeepFiftyPerSecondOfGameTimeOverAnHour) {
    StepCounter* counter = nullptr;
    loadNow("A", [&](Scene& s) { counter = &s.createObject("Counter").addComponent<StepCounter>(); });
    for (const int fps : {60, 50, 144, 30}) {
        SCOPED_TRACE(fps);
        // Both baselines are taken per rate because the clock runs on from one rate to the next.
        // The loading frame left 1/60 s towards the next step, so whole seconds end about 0.83 of
        // a step past a boundary, where rounding cannot tip the count.
        const long long before = engine_.time().fixedStepCount();
        const double t0 = engine_.time().time();
        const int seconds = fps == 60 ? 3600 : 120;
        for (int second = 1; second <= seconds; ++second) {
            engine_.runFrames(fps, 1.0 / fps);
            // Checked after each second so that drift shows up where it begins, and as an
            // assertion so that one slip does not repeat for the rest of the hour.
            ASSERT_EQ(engine_.time().fixedStepCount() - before, 50LL * second) << "after " << second << " s";
        }
        EXPECT_NEAR(engine_.time().time() - t0, seconds, 1e-6);
    }
    // The component must have seen each step the clock counted, across all four rates.
    EXPECT_EQ(counter->steps, engine_.time().fixedStepCount());
}

TEST_F(EngineLoop, TimeScaleScalesGameTimeAndFixedSteps) {
    struct Case {
        float scale;
        float effective;  // negative scales count as 0
        long long steps;  // in one second of real time
    };
    for (const Case c : {Case{0.0f, 0.0f, 0}, Case{-1.0f, 0.0f, 0}, Case{0.5f, 0.5f, 25},
                         Case{1.0f, 1.0f, 50}, Case{2.0f, 2.0f, 100}}) {
        SCOPED_TRACE(c.scale);
        TempDir dir;
        Engine engine({dir.path(), "English", 1, {}, false});
        StepCounter* counter = nullptr;
        engine.scenes().registerScene("A", [&](SceneBuild& b) {
            b.step("objects", [&](Scene& s) { counter = &s.createObject("C").addComponent<StepCounter>(); });
        });
        engine.scenes().loadScene("A");
        // Loads the scene at normal speed and leaves 1/60 s of game time unspent. At scale 0.5 the
        // next second brings the total to about 0.517 s, which holds 25 whole steps; at scale 2 it
        // is about 2.017 s, which holds 100.
        engine.frame(kFrame);
        const double t0 = engine.time().time();
        const double real0 = engine.time().realtimeSinceStartup();

        engine.time().setTimeScale(c.scale);
        EXPECT_EQ(engine.time().timeScale(), c.effective);
        engine.runFrames(60);

        EXPECT_EQ(counter->steps, c.steps);
        EXPECT_EQ(engine.time().fixedStepCount(), c.steps);
        EXPECT_NEAR(engine.time().time() - t0, c.effective, 1e-9);
        // Real time must advance by the full second whatever the scale, even when game time stands
        // still.
        EXPECT_NEAR(engine.time().realtimeSinceStartup() - real0, 1.0, 1e-9);
        EXPECT_FLOAT_EQ(engine.time().deltaTime(), c.effective / 60.0f);
        EXPECT_FLOAT_EQ(engine.time().unscaledDeltaTime(), 1.0f / 60.0f);
    }
}

TEST_F(EngineLoop, ALongStallRunsAFewStepsAndDropsTheBacklog) {
    StepCounter* counter = nullptr;
    loadNow("A", [&](Scene& s) { counter = &s.createObject("C").addComponent<StepCounter>(); });
    engine_.runFrames(5);
    const long long before = counter->steps;

    engine_.frame(3.0);  // a three-second hitch
    // Three seconds hold 150 steps of 0.02 s, far more than one frame may run, so the count must
    // stop exactly at the cap.
    EXPECT_EQ(counter->steps - before, Time::kMaxFixedStepsPerFrame);

    // No catching up on the 142 missed steps afterwards.
    const long long afterStall = counter->steps;
    engine_.runFrames(60);
    // Sixty frames are one second, so 50 steps are due. One either way is allowed because the
    // fraction of a step left after the stall decides on which side of the window a step falls.
    EXPECT_LE(counter->steps - afterStall, 51);
    EXPECT_GE(counter->steps - afterStall, 49);
}

TEST_F(EngineLoop, AHugeTimeScaleRunsAFewStepsPerFrame) {
    StepCounter* counter = nullptr;
    loadNow("A", [&](Scene& s) { counter = &s.createObject("C").addComponent<StepCounter>(); });
    // Even the smallest scale asks for about 8e11 steps in a frame, more than a 32-bit count
    // holds, and the larger two exceed 64 bits as well. The cap has to apply before such a number
    // is looped over or converted to an integer.
    for (const float scale : {1e12f, 1e30f, std::numeric_limits<float>::max()}) {
        SCOPED_TRACE(scale);
        engine_.time().setTimeScale(scale);
        const long long before = counter->steps;
        engine_.runFrames(2);
        EXPECT_EQ(counter->steps - before, 2 * Time::kMaxFixedStepsPerFrame);
    }
}

}  // namespace
}  // namespace ot::test
