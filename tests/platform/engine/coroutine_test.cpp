// Coroutines owned by components: when their bodies run and resume, how
// they stop and what an error inside one does.

#include "platform/engine/coroutine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine_test_support.h"

namespace ot::test {
namespace {

// The text is taken by value, so it lives in the coroutine across the wait. The journal is only
// referenced and must outlive the coroutine.
Coroutine waitThenNote(Journal& journal, double seconds, std::string line) {
    journal.add(line + " begins");
    co_await WaitForSeconds{seconds};
    journal.add(std::move(line));
}

// Waits before it records, so the first number is that of the frame after the start, and the body
// ends in the same frame as its last entry.
Coroutine tickEveryFrame(Engine& engine, std::vector<long long>& frames, int count) {
    for (int i = 0; i < count; ++i) {
        co_await NextFrame{};
        frames.push_back(engine.time().frameCount());
    }
}

class Coroutines : public EngineTest {
protected:
    // A scene with one object "Host" carrying a Probe; returns the probe,
    // awake but not started.
    Probe& host() {
        // The scene owns the probe; the pointer only carries it out of the build function.
        Probe* probe = nullptr;
        loadNow("A",
                [&](Scene& s) { probe = &s.createObject("Host").addComponent<Probe>(journal_, "Host"); });
        return *probe;
    }
};

TEST_F(Coroutines, TheBodyRunsAtOnceUpToItsFirstWait) {
    Probe& p = host();
    Coroutine c = waitThenNote(journal_, 1.0, "done");
    EXPECT_TRUE(journal_.has("done begins"));
    EXPECT_FALSE(c.done());
    // Calling the function already ran the first part of the body. This hands the suspended rest
    // to the component, which resumes it from then on.
    p.startCoroutine(std::move(c));
    EXPECT_EQ(p.runningCoroutines(), 1);
    // The journal matches whole lines, so "done begins" does not count as "done".
    EXPECT_FALSE(journal_.has("done"));

    // A body without a wait has finished before it is even started.
    Coroutine instant = [](Journal& j) -> Coroutine {
        j.add("instant");
        co_return;
    }(journal_);
    EXPECT_TRUE(journal_.has("instant"));
    p.startCoroutine(std::move(instant));
    // Still only the waiting one: a coroutine that has already finished is not kept.
    EXPECT_EQ(p.runningCoroutines(), 1);
}

// A wait of w seconds resumes in the first frame whose game time has reached
// the start time plus w, never a frame early.
TEST_F(Coroutines, WaitForSecondsResumesInTheFrameTheWaitIsOver) {
    struct Case {
        double seconds;
        int fps;
        int frames;  // frames after the one that started the wait
    };
    // The frame count is seconds times fps, so 0.25 s at 144 fps takes 36 frames. Lengths such as
    // 1/60 are not exact in binary, so the summed time may land a hair off the target, and the
    // wait must still end in the expected frame.
    const Case cases[] = {{1.0, 60, 60}, {0.5, 60, 30},   {0.1, 60, 6},
                          {1.0, 30, 30}, {0.25, 144, 36}, {2.0, 50, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.seconds << " s at " << c.fps << " fps");
        // Declared before the engine and therefore destroyed after it, since the coroutine inside
        // refers to this journal. A new engine for each case also starts its clock afresh.
        Journal journal;
        TempDir dir;
        Engine engine({dir.path(), "English", 1, {}, false});
        engine.scenes().registerScene("A", [&](SceneBuild& b) {
            b.step("objects", [&](Scene& s) {
                auto& p = s.createObject("Host").addComponent<Probe>(journal, "Host");
                p.start = [&, c](Probe& self) {
                    self.startCoroutine(waitThenNote(journal, c.seconds, "resumed"));
                };
            });
        });
        engine.scenes().loadScene("A");
        const double dt = 1.0 / c.fps;
        engine.frame(dt);
        engine.frame(dt);  // onStart starts the wait
        ASSERT_TRUE(journal.has("resumed begins"));
        const double started = engine.time().time();

        // Checks each frame but the last: for 0.1 s at 60 fps, five frames must pass quietly and
        // the sixth resumes the body.
        for (int i = 1; i < c.frames; ++i) {
            engine.frame(dt);
            ASSERT_FALSE(journal.has("resumed")) << "resumed early, " << i << " frames after the start";
        }
        engine.frame(dt);
        EXPECT_TRUE(journal.has("resumed"));
        EXPECT_NEAR(engine.time().time() - started, c.seconds, 1e-9);
    }
}

TEST_F(Coroutines, AWaitStandsStillWhileTheTimeScaleIsZero) {
    Probe& p = host();
    p.startCoroutine(waitThenNote(journal_, 1.0, "resumed"));
    engine_.runFrames(30);
    engine_.time().setTimeScale(0.0f);
    // 600 frames would cover the wait many times over in real time, but they add nothing to game
    // time. The 30 frames before the pause and the 30 after it make up the full second.
    engine_.runFrames(600);
    EXPECT_FALSE(journal_.has("resumed"));

    engine_.time().setTimeScale(1.0f);
    engine_.runFrames(29);
    EXPECT_FALSE(journal_.has("resumed"));
    engine_.frame(kFrame);
    EXPECT_TRUE(journal_.has("resumed"));
}

TEST_F(Coroutines, NextFrameResumesOnEveryFollowingFrameEvenWhenPaused) {
    Probe& p = host();
    std::vector<long long> frames;
    // The coroutine starts during the current frame, so its first resumption falls in the next
    // one.
    const long long first = engine_.time().frameCount() + 1;
    p.startCoroutine(tickEveryFrame(engine_, frames, 4));
    engine_.runFrames(2);
    engine_.time().setTimeScale(0.0f);
    // Two of the four ticks are still due when the pause begins. The last two paused frames find
    // the coroutine finished.
    engine_.runFrames(4);
    EXPECT_EQ(frames, (std::vector<long long>{first, first + 1, first + 2, first + 3}));
    EXPECT_EQ(p.runningCoroutines(), 0);
}

TEST_F(Coroutines, StopAllFromInsideABodyEndsItAndItsSiblings) {
    Probe& p = host();
    // The probe is passed as a parameter, not captured. Parameters are kept in the coroutine,
    // while captures stay in the lambda object, which is gone at the end of this statement, before
    // the body resumes.
    p.startCoroutine([](Probe& self) -> Coroutine {
        co_await NextFrame{};
        self.journal().add("stopper runs");
        // The body is still running when it stops itself, so it carries on to its next wait and
        // must stay valid until then. The count is already 0 at that point, and the wait that
        // follows is never resumed.
        self.stopAllCoroutines();
        EXPECT_EQ(self.runningCoroutines(), 0);
        co_await NextFrame{};
        self.journal().add("stopper resumed after stop");
    }(p));
    p.startCoroutine(waitThenNote(journal_, 0.5, "sibling resumed"));
    // Four times as long as the sibling's wait of half a second, so it would have shown up had it
    // survived.
    engine_.runFrames(120);

    EXPECT_TRUE(journal_.has("stopper runs"));
    EXPECT_FALSE(journal_.has("stopper resumed after stop"));
    EXPECT_FALSE(journal_.has("sibling resumed"));
    EXPECT_EQ(p.runningCoroutines(), 0);

    // The component can start new ones afterwards.
    p.startCoroutine(waitThenNote(journal_, 0.1, "fresh"));
    engine_.runFrames(7);
    EXPECT_TRUE(journal_.has("fresh"));
}

TEST_F(Coroutines, ABodyCanStartMoreCoroutinesOnItsOwnComponent) {
    Probe& p = host();
    p.startCoroutine([](Probe& self) -> Coroutine {
        co_await NextFrame{};
        // Enough to make the component's list of coroutines grow.
        for (int i = 0; i < 16; ++i) self.startCoroutine(waitThenNote(self.journal(), 0.1, "child"));
        co_await NextFrame{};
        self.journal().add("parent done");
    }(p));
    engine_.frame(kFrame);
    EXPECT_EQ(journal_.count("child begins"), 16);
    // Sixteen children and the parent, which is now at its second wait. The parent was being
    // resumed while the list grew, so resuming must not rely on an element staying at its old
    // address.
    EXPECT_EQ(p.runningCoroutines(), 17);
    engine_.runFrames(10);
    EXPECT_TRUE(journal_.has("parent done"));
    EXPECT_EQ(journal_.count("child"), 16);
    EXPECT_EQ(p.runningCoroutines(), 0);
}

TEST_F(Coroutines, AnErrorInABodyIsLoggedAndEndsOnlyThatCoroutine) {
    Probe& p = host();
    p.startCoroutine([]() -> Coroutine {
        throw std::runtime_error("countdown lost before its first wait");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // an ordinary call and end the test instead of being held by the coroutine.
        co_return;
    }());
    p.startCoroutine([]() -> Coroutine {
        co_await WaitForSeconds{0.1};
        throw std::runtime_error("countdown lost after a wait");
    }());
    p.startCoroutine(waitThenNote(journal_, 0.5, "survivor"));
    EXPECT_TRUE(warned("countdown lost before its first wait"));
    // The first coroutine failed before it was handed over and is not counted; the other two are
    // waiting.
    EXPECT_EQ(p.runningCoroutines(), 2);

    engine_.runFrames(10);
    EXPECT_TRUE(warned("countdown lost after a wait"));
    EXPECT_TRUE(warned("coroutine"));
    EXPECT_EQ(p.runningCoroutines(), 1);

    engine_.runFrames(30);
    EXPECT_TRUE(journal_.has("survivor"));
    // 10 + 30 frames with one update each: the errors did not cost the component a single update.
    EXPECT_EQ(journal_.count("Host.update"), 40);
}

}  // namespace
}  // namespace ot::test
