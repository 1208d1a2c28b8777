// Switching scenes: at the end of the frame, immediately or after building
// in the background, and what happens to the scene that goes.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "platform/engine/coroutine.h"

namespace ot::test {
namespace {

// Sets a flag when the coroutine frame holding it is destroyed.
struct FrameGuard {
    // Points at a flag owned by the test, which has to outlive the coroutine frame.
    bool* destroyed;
    ~FrameGuard() { *destroyed = true; }
};

Coroutine waitLong(Journal& journal, bool* frameDestroyed) {
    // The guard lives in the coroutine's frame, so the flag is set when the frame is destroyed in
    // mid-wait as well as at a normal end. It is made inside the body, so a coroutine that never
    // started would leave the flag false.
    FrameGuard guard{frameDestroyed};
    co_await WaitForSeconds{0.5};
    journal.add("old coroutine resumed");
}

class SceneSwitch : public EngineTest {
protected:
    void registerProbeScene(const std::string& name, int probes) {
        // The builder runs later, when the scene is loaded, so it copies name and probes instead
        // of referring to the caller's arguments. registerProbeScene("B", 2) makes objects and
        // journal labels B0 and B1.
        engine_.scenes().registerScene(name, [this, name, probes](SceneBuild& b) {
            b.step("objects", [this, name, probes](Scene& s) {
                for (int i = 0; i < probes; ++i)
                    s.createObject(name + std::to_string(i))
                        .addComponent<Probe>(journal_, name + std::to_string(i));
            });
        });
    }
};

TEST_F(SceneSwitch, TheSwitchHappensAtTheEndOfTheFrame) {
    bool coroutineFrameDestroyed = false;
    registerProbeScene("B", 2);
    Scene& a = loadNow("A", [&](Scene& s) {
        auto& p = s.createObject("Racer").addComponent<Probe>(journal_, "A");
        p.start = [&](Probe& self) {
            self.startCoroutine(waitLong(self.journal(), &coroutineFrameDestroyed));
        };
        p.update = [](Probe& self) {
            // The request is made in the middle of a frame, from a component of the scene that is
            // to go. That scene must survive the call, since its update is still running.
            if (self.engine().time().frameCount() == 4) self.engine().scenes().loadScene("B");
        };
        // Switched off while the scene is still being built, before anything wakes, so this probe
        // gets no awake.
        s.createObject("Asleep").addComponent<Probe>(journal_, "Asleep").gameObject().setActive(false);
    });
    engine_.runFrames(2);
    EXPECT_EQ(engine_.scenes().activeScene(), &a);
    // Empties the journal, so the exact list below holds the entries of the switching frame alone.
    journal_.take();

    engine_.frame(kFrame);  // frame 4 asks for the switch
    // The old scene finishes its whole frame, late update included, and is destroyed before the
    // new one wakes. B's start is missing from the list because it waits for the next frame.
    EXPECT_EQ(journal_.take(), (std::vector<std::string>{"A.fixed", "A.update", "A.late", "A.destroy",
                                                         "B0.awake", "B1.awake"}));
    ASSERT_NE(engine_.scenes().activeScene(), nullptr);
    // Scene a no longer exists here, so the new scene is recognised by its name.
    EXPECT_EQ(engine_.scenes().activeScene()->name(), "B");
    EXPECT_TRUE(coroutineFrameDestroyed);
    // A component that never woke does not get onDestroy.
    EXPECT_FALSE(journal_.has("Asleep.destroy"));

    engine_.runFrames(60);
    EXPECT_FALSE(journal_.has("old coroutine resumed"));
    EXPECT_FALSE(journal_.has("A.update"));
    EXPECT_LT(journal_.indexOf("B0.start"), journal_.indexOf("B0.update"));
    // Sixty updates in sixty frames: the new scene runs from the first frame after the switch and
    // misses none.
    EXPECT_EQ(journal_.count("B1.update"), 60);
}

TEST_F(SceneSwitch, AnUnknownSceneIsRefusedAndTheCurrentOneRunsOn) {
    Scene& a = loadNow("A", [&](Scene& s) { s.createObject("A").addComponent<Probe>(journal_, "A"); });
    // The refusal comes from the call itself and not at the end of the frame, so no switch is left
    // pending and the frames below run scene A as before.
    EXPECT_THROW(engine_.scenes().loadScene("Nowhere"), std::invalid_argument);
    EXPECT_THROW((void)engine_.scenes().loadSceneAsync("Nowhere"), std::invalid_argument);
    engine_.runFrames(3);
    EXPECT_EQ(engine_.scenes().activeScene(), &a);
    EXPECT_EQ(journal_.count("A.update"), 3);
}

TEST_F(SceneSwitch, ABackgroundLoadBuildsOneStepPerFrameWhileTheOldSceneRuns) {
    std::vector<std::string> built;
    engine_.scenes().registerScene("B", [&](SceneBuild& b) {
        for (int i = 1; i <= 4; ++i) {
            // The steps run after this loop has ended, so i must be copied; built and the journal
            // are captured by reference and outlive the load.
            b.step("part " + std::to_string(i), [&, i](Scene& s) {
                built.push_back("part " + std::to_string(i));
                s.createObject("B" + std::to_string(i))
                    .addComponent<Probe>(journal_, "B" + std::to_string(i));
            });
        }
    });
    Scene& a = loadNow("A", [&](Scene& s) { s.createObject("A").addComponent<Probe>(journal_, "A"); });

    auto op = engine_.scenes().loadSceneAsync("B");
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->sceneName(), "B");
    EXPECT_EQ(op->progress(), 0.0f);
    // Asking for the load builds nothing yet; the first step waits for the next frame.
    EXPECT_TRUE(built.empty());

    for (int frame = 1; frame <= 4; ++frame) {
        SCOPED_TRACE(frame);
        engine_.frame(kFrame);
        EXPECT_EQ(built.size(), static_cast<std::size_t>(frame));
        // Building accounts for the first 0.9 of the progress, shared evenly by the steps: after
        // two of four it is 0.45. The last 0.1 comes with the switch.
        EXPECT_FLOAT_EQ(op->progress(), 0.9f * frame / 4.0f);
        EXPECT_FALSE(op->isDone());
        EXPECT_EQ(engine_.scenes().activeScene(), &a);
        EXPECT_EQ(journal_.count("A.update"), frame);
    }
    // Nothing in the new scene woke while it was being built.
    EXPECT_FALSE(journal_.has("B1.awake"));

    // No step is left for the fifth frame, which makes the switch. The old scene still gets its
    // update in it, so four steps cost five frames.
    engine_.frame(kFrame);
    EXPECT_EQ(op->progress(), 1.0f);
    EXPECT_TRUE(op->isDone());
    ASSERT_NE(engine_.scenes().activeScene(), nullptr);
    EXPECT_EQ(engine_.scenes().activeScene()->name(), "B");
    EXPECT_EQ(journal_.count("A.update"), 5);
    EXPECT_TRUE(journal_.has("A.destroy"));
    for (const char* b : {"B1.awake", "B2.awake", "B3.awake", "B4.awake"}) EXPECT_TRUE(journal_.has(b)) << b;
}

TEST_F(SceneSwitch, ALoadReplacedBeforeItFinishedIsDoneAndSaysSo) {
    engine_.scenes().registerScene("Slow", [](SceneBuild& b) {
        for (int i = 0; i < 3; ++i) b.step("part", [](Scene&) {});
    });
    loadNow("A", [](Scene&) {});
    auto slow = engine_.scenes().loadSceneAsync("Slow");
    engine_.frame(kFrame);
    ASSERT_FALSE(slow->isDone());
    // One of three steps is built, so this is 0.9 / 3 = 0.3.
    const float reached = slow->progress();
    auto again = engine_.scenes().loadSceneAsync("Slow");
    EXPECT_TRUE(slow->isDone());
    // A replaced load counts as done so that code waiting for it does not wait for ever;
    // replaced() tells it apart from one that reached its scene.
    EXPECT_TRUE(slow->replaced());
    // Three steps and the switch take four frames, so five are enough for the second load.
    for (int i = 0; i < 5; ++i) engine_.frame(kFrame);
    EXPECT_EQ(slow->progress(), reached);
    EXPECT_TRUE(again->isDone());
    EXPECT_FALSE(again->replaced());
    EXPECT_EQ(again->progress(), 1.0f);
    EXPECT_EQ(engine_.scenes().activeScene()->name(), "Slow");
}

TEST_F(SceneSwitch, AFailingBuildStepIsLoggedAndTheRestStillBuilds) {
    struct Case {
        const char* name;
        std::function<void()> fail;
        const char* logged;
    };
    const Case cases[] = {
        {"standard error", [] { throw std::runtime_error("track file missing"); }, "track file missing"},
        {"other error", [] { throw 42; }, "(traffic) failed"},
    };
    for (const Case& c : cases) {
        for (const bool background : {false, true}) {
            SCOPED_TRACE(::testing::Message() << c.name << (background ? ", background" : ", at once"));
            TempDir dir;
            // Each run has its own engine, and so its own log: a warning from an earlier run
            // cannot satisfy the search below.
            Engine engine({dir.path(), "English", 1, {}, false});
            engine.scenes().registerScene("Race", [&](SceneBuild& b) {
                b.step("road", [](Scene& s) { s.createObject("Road"); });
                // The failing step stands between two good ones, so Road shows that earlier work
                // is kept and Cars that later steps still run.
                b.step("traffic", [&](Scene&) { c.fail(); });
                b.step("cars", [](Scene& s) { s.createObject("Cars"); });
            });
            std::shared_ptr<const AsyncOperation> op;
            if (background) {
                op = engine.scenes().loadSceneAsync("Race");
            } else {
                engine.scenes().loadScene("Race");
            }
            ASSERT_NO_THROW(engine.runFrames(5));

            Scene* race = engine.scenes().activeScene();
            ASSERT_NE(race, nullptr);
            EXPECT_NE(race->find("Road"), nullptr);
            EXPECT_NE(race->find("Cars"), nullptr);
            if (op) {
                EXPECT_TRUE(op->isDone());
            }
            bool logged = false;
            for (const auto& e : engine.log().entries())
                logged |= e.level == LogLevel::Warning && e.message.find(c.logged) != std::string::npos;
            EXPECT_TRUE(logged);
        }
    }
}

TEST_F(SceneSwitch, ShuttingTheEngineDownEndsTheActiveScene) {
    bool frameDestroyed = false;
    // This test needs an engine it can destroy halfway, so it makes its own, in a separate folder
    // below the fixture's.
    auto engine = std::make_unique<Engine>(EngineOptions{dir_.path() / "other", "English", 1, {}, false});
    engine->scenes().registerScene("A", [&](SceneBuild& b) {
        b.step("objects", [&](Scene& s) {
            auto& p = s.createObject("A").addComponent<Probe>(journal_, "A");
            p.awake = [&](Probe& self) { self.startCoroutine(waitLong(self.journal(), &frameDestroyed)); };
            // The engine's services are still there for onDestroy at shutdown.
            p.destroyed = [](Probe& self) { self.engine().log().info("A goes"); };
        });
    });
    engine->scenes().loadScene("A");
    engine->runFrames(3);
    EXPECT_FALSE(frameDestroyed);

    // From here on only the journal and the flag are read, as both outlive this engine.
    engine.reset();
    EXPECT_TRUE(journal_.has("A.destroy"));
    EXPECT_TRUE(frameDestroyed);
}

}  // namespace
}  // namespace ot::test
