// Animators through the engine loop: states play from their start, rules
// on parameters enter states, each clip kind's pose at its start, middle
// and end, real time versus game time, and the quiet ways an animation
// fails or ends.

#include "platform/ui/animator.h"

#include <gtest/gtest.h>

#include "platform/engine/engine_test_support.h"
#include "scenes/ui_builder.h"

namespace ot {
namespace {

using test::EngineTest;

// Checks animators by stepping a real engine loop for a set number of seconds and reading back the
// pose left on a widget. The fixture loads a scene holding one canvas; tests add panels to it,
// register clips as named states, start them with play() or through a parameter rule, then call
// run(). Poses go through expectPose or direct comparisons, while failures that must stay quiet or
// warn are judged by counting entries in the engine's log. The last test needs no engine and
// checks the easing curves alone.
void expectPose(const Presentation& actual, const Presentation& expected) {
    // Offsets run to hundreds of canvas pixels, so they get a looser tolerance than scale and
    // alpha, which stay near 0 to 1.
    EXPECT_NEAR(actual.offsetX, expected.offsetX, 1e-2f);
    EXPECT_NEAR(actual.offsetY, expected.offsetY, 1e-2f);
    EXPECT_NEAR(actual.scale, expected.scale, 1e-4f);
    EXPECT_NEAR(actual.alpha, expected.alpha, 1e-4f);
}

class Animators : public EngineTest {
protected:
    void SetUp() override {
        scene_ = &loadNow("UI", [](Scene& s) { ui::canvas(s); });
    }
    // Dereferences without a null check, so it works only after SetUp has built the scene.
    GameObject& canvas() { return *scene_->find("Canvas"); }
    // A popup panel with a label, an animator on the panel.
    Animator& popup(Image** panelOut = nullptr, const std::string& name = "Popup") {
        Image& panel = ui::panel(canvas(), name, {1500, 100, 300, 200}, Color::white());
        ui::text(panel.gameObject(), "Label", {0, 0, 300, 200}, 40).setText("Hi");
        if (panelOut) *panelOut = &panel;
        return panel.gameObject().addComponent<Animator>();
    }
    // Splits the time evenly over the frames: run(0.2) is ten steps of 0.02 s. With frames at 0
    // nothing advances, which also avoids dividing by zero.
    void run(double seconds, int frames = 10) {
        if (frames > 0) engine_.runFrames(frames, seconds / frames);
    }
    // Counts warnings from the whole log, not just the animator's, so a test expecting 0 also
    // fails on a warning from elsewhere in the engine.
    int warnings() {
        int n = 0;
        for (const auto& e : engine_.log().entries()) n += e.level == LogLevel::Warning;
        return n;
    }
    Scene* scene_ = nullptr;
};

TEST_F(Animators, PlayStartsAStateFromItsStartAndAgainWhilePlaying) {
    Image* panel = nullptr;
    Animator& anim = popup(&panel);
    anim.addState("open", Clip::scaleIn());
    EXPECT_FALSE(anim.isPlaying());
    expectPose(panel->presentation, {});

    anim.play("open");
    EXPECT_EQ(anim.currentState(), "open");
    expectPose(panel->presentation, {0, 0, 0.85f, 0.0f});  // written at once, before any frame
    // 0.2 s of a 0.25 s clip: far enough in for alpha to be clearly up, but still playing, so the
    // next play() has to restart it.
    run(0.2);
    EXPECT_GT(panel->presentation.alpha, 0.5f);

    anim.play("open");
    EXPECT_FLOAT_EQ(anim.stateTime(), 0.0f);
    expectPose(panel->presentation, {0, 0, 0.85f, 0.0f});
    run(0.3);
    expectPose(panel->presentation, {});
    EXPECT_FALSE(anim.isPlaying()) << "a finished state stops and leaves its last pose";
    // A value the finished clip would not write, since its end pose has alpha 1. If the animator
    // still wrote, the 0.3 would be lost.
    panel->presentation.alpha = 0.3f;
    run(0.1);
    EXPECT_FLOAT_EQ(panel->presentation.alpha, 0.3f) << "an idle animator writes nothing";
}

TEST_F(Animators, ParametersEnterTheirStatesWhenTheyTakeTheValue) {
    Animator& anim = popup();
    anim.addState("open", Clip::scaleIn())
        .addState("close", Clip::scaleOut())
        .addState("slideIn", Clip::slideInFrom(Side::Right))
        .addState("slideOut", Clip::slideOutTo(Side::Right));
    anim.onInteger("state", 1, "open")
        .onInteger("state", 2, "close")
        .onBool("extraScoreOpen", true, "slideIn")
        .onBool("extraScoreClosed", true, "slideOut");

    struct Case {
        const char* parameter;
        bool isBool;
        int value;
        const char* entered;  // "" : no state starts
    };
    // The rows share one animator and run in order, so a row depends on the values left by earlier
    // ones. Setting extraScoreOpen to false is what lets the later true count as a change and
    // enter slideIn again.
    const Case cases[] = {
        {"state", false, 1, "open"},
        {"state", false, 1, ""},  // already 1: nothing restarts
        {"state", false, 2, "close"},
        {"state", false, 3, ""},  // no rule for 3
        {"extraScoreOpen", true, 1, "slideIn"},
        {"extraScoreClosed", true, 1, "slideOut"},
        {"extraScoreOpen", true, 0, ""},  // false has no rule
        {"extraScoreOpen", true, 1, "slideIn"},
        {"other", true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.parameter << " = " << c.value);
        // Clears the current state, so an empty name afterwards proves that this row entered
        // nothing. Parameter values survive the stop, which is why a second 1 for "state" is still
        // no change.
        anim.stop();
        if (c.isBool) {
            anim.setBool(c.parameter, c.value != 0);
            EXPECT_EQ(anim.getBool(c.parameter), c.value != 0);
        } else {
            anim.setInteger(c.parameter, c.value);
            EXPECT_EQ(anim.getInteger(c.parameter), c.value);
        }
        EXPECT_EQ(anim.currentState(), c.entered);
    }
    // Reading a parameter that was never set gives false or 0, and the count below shows it logs
    // no warning.
    EXPECT_FALSE(anim.getBool("neverSet"));
    EXPECT_EQ(anim.getInteger("neverSet"), 0);
    EXPECT_EQ(warnings(), 0);
}

TEST_F(Animators, EachClipKindPosesAtItsStartMiddleAndEnd) {
    // The popup sits at canvas (1500, 100), 300 x 200.
    struct Case {
        const char* name;
        Clip clip;
        float at;  // seconds
        Presentation expected;
    };
    // Poses read offsetX, offsetY, scale, alpha. The middles pin the easing: half way, the rise
    // has covered 0.875 of its 80 pixels, so -70, and scale in gives 0.85 + 0.15 * 0.875 =
    // 0.98125. Slides travel until the panel is just off the canvas: left is 1500 + 300 = 1800,
    // top 100 + 200 = 300, bottom 1080 - 100 = 980.
    const Case cases[] = {
        {"rise start", Clip::riseAndFade(), 0.0f, {0, 0, 1, 1}},
        {"rise middle", Clip::riseAndFade(), 0.5f, {0, -70, 1, 0.75f}},  // eased out, fading late
        {"rise end", Clip::riseAndFade(), 1.0f, {0, -80, 1, 0}},
        {"rise after", Clip::riseAndFade(), 1.5f, {0, -80, 1, 0}},
        {"scale in start", Clip::scaleIn(), 0.0f, {0, 0, 0.85f, 0}},
        {"scale in middle", Clip::scaleIn(), 0.125f, {0, 0, 0.98125f, 0.875f}},
        {"scale in end", Clip::scaleIn(), 0.25f, {0, 0, 1, 1}},
        {"scale out start", Clip::scaleOut(), 0.0f, {0, 0, 1, 1}},
        {"scale out middle", Clip::scaleOut(), 0.125f, {0, 0, 0.98125f, 0.875f}},
        {"scale out end", Clip::scaleOut(), 0.25f, {0, 0, 0.85f, 0}},
        {"slide in start", Clip::slideInFrom(Side::Right), 0.0f, {420, 0, 1, 1}},  // 1920 - 1500
        {"slide in middle", Clip::slideInFrom(Side::Right), 0.175f, {52.5f, 0, 1, 1}},
        {"slide in end", Clip::slideInFrom(Side::Right), 0.35f, {0, 0, 1, 1}},
        {"slide in from top", Clip::slideInFrom(Side::Top), 0.0f, {0, -300, 1, 1}},
        {"slide out start", Clip::slideOutTo(Side::Left), 0.0f, {0, 0, 1, 1}},
        {"slide out middle", Clip::slideOutTo(Side::Left), 0.175f, {-225, 0, 1, 1}},
        {"slide out end", Clip::slideOutTo(Side::Left), 0.35f, {-1800, 0, 1, 1}},
        {"slide out bottom", Clip::slideOutTo(Side::Bottom), 0.35f, {0, 980, 1, 1}},
        {"pulse start", Clip::pulse(), 0.0f, {0, 0, 1, 1}},
        {"pulse quarter", Clip::pulse(), 0.1f, {0, 0, 1.075f, 1}},
        {"pulse middle", Clip::pulse(), 0.2f, {0, 0, 1.15f, 1}},
        {"pulse end", Clip::pulse(), 0.4f, {0, 0, 1, 1}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image* panel = nullptr;
        // The number makes the name unique, so the lookup by name at the end of the loop finds
        // this row's panel and not an earlier one.
        Animator& anim = popup(&panel, "Popup" + std::to_string(n++));
        anim.addState("s", c.clip);
        anim.play("s");
        // Start rows run no frames, so they check the pose that play() itself writes.
        run(c.at, c.at > 0.0f ? 10 : 0);
        expectPose(panel->presentation, c.expected);
        canvas().findChild(panel->gameObject().name)->setActive(false);
    }
}

TEST_F(Animators, ALoopingPulseRepeats) {
    Image* panel = nullptr;
    Animator& anim = popup(&panel);
    Clip warning = Clip::pulse();
    // Set before addState, so the state is registered with a clip that already loops.
    warning.loop = true;
    anim.addState("warn", warning);
    anim.play("warn");
    // Three full cycles of 0.4 s plus half of a fourth, in 28 steps of 0.05 s, which lands on the
    // peak scale of 1.15.
    run(0.4 * 3 + 0.2, 28);
    EXPECT_TRUE(anim.isPlaying());
    EXPECT_NEAR(panel->presentation.scale, 1.15f, 1e-3f);
}

TEST_F(Animators, RealTimeRunsAtTimeScaleZeroWhileGameTimeStandsStill) {
    Image *real = nullptr, *game = nullptr;
    Animator& realAnim = popup(&real, "Real");
    Animator& gameAnim = popup(&game, "Game");
    // Only this animator is switched; the other shows that real time is the default.
    gameAnim.useGameTime(true);
    for (Animator* a : {&realAnim, &gameAnim}) a->addState("go_up", Clip::riseAndFade());
    engine_.time().setTimeScale(0.0f);
    realAnim.play("go_up");
    gameAnim.play("go_up");
    run(0.5);
    EXPECT_NEAR(real->presentation.offsetY, -70.0f, 1e-2f);
    EXPECT_FLOAT_EQ(game->presentation.offsetY, 0.0f);
    EXPECT_TRUE(gameAnim.isPlaying());

    engine_.time().setTimeScale(2.0f);
    // Game time moves 0.25 * 2 = 0.5 s, reaching -70. Real time goes from 0.5 to 0.75 s, where the
    // rise is at 80 * (1 - 0.25^3) = 78.75.
    run(0.25);
    EXPECT_NEAR(game->presentation.offsetY, -70.0f, 1e-2f) << "half a second of game time";
    EXPECT_NEAR(real->presentation.offsetY, -78.75f, 1e-2f) << "three quarters of a second of real time";
}

TEST_F(Animators, AnUnknownStateWarnsOnceAndChangesNothing) {
    Image* panel = nullptr;
    Animator& anim = popup(&panel);
    // The rule names a state that doesn't exist. Adding it is accepted; the warning is expected
    // once the parameter takes the value.
    anim.addState("open", Clip::scaleIn()).onInteger("state", 1, "opne");
    anim.play("open");
    run(0.1);
    // Taken mid-fade with no frames run afterwards, so a failed play() that restarted or ended the
    // clip would show up as a different alpha.
    const float alpha = panel->presentation.alpha;
    anim.play("Open");
    anim.play("Open");
    anim.setInteger("state", 1);
    EXPECT_EQ(anim.currentState(), "open");
    EXPECT_FLOAT_EQ(panel->presentation.alpha, alpha);
    // One for "Open", though it was asked for twice, and one for "opne". State names are case
    // sensitive.
    EXPECT_EQ(warnings(), 2);
    EXPECT_TRUE(warned("has no state \"Open\""));
    EXPECT_TRUE(warned("has no state \"opne\""));
}

TEST_F(Animators, ADestroyedObjectEndsItsAnimationQuietly) {
    Animator& child = popup(nullptr, "Child");
    child.addState("open", Clip::scaleIn());
    child.play("open");
    GameObject& parent = canvas().createChild("Parent");
    parent.addComponent<Widget>().rect = {0, 0, 100, 100};
    Animator& self = parent.addComponent<Animator>();
    self.addState("pulse", Clip::pulse());
    self.play("pulse");
    // Leaves both clips unfinished (0.05 s of 0.25 s and of 0.4 s), so the objects are destroyed
    // while animating.
    run(0.05, 3);
    scene_->destroy(*canvas().findChild("Child"));
    scene_->destroy(parent);
    // Longer than either clip had left, so an animation that outlived its object would have had
    // frames in which to warn.
    run(0.5);
    EXPECT_EQ(canvas().findChild("Child"), nullptr);
    EXPECT_EQ(warnings(), 0);
}

TEST_F(Animators, AnObjectWithoutAWidgetWarnsOnce) {
    GameObject& bare = canvas().createChild("Bare");
    Animator& anim = bare.addComponent<Animator>();
    anim.addState("open", Clip::scaleIn());
    anim.play("open");
    // Ten frames pass with nothing to animate, yet the count below must stay at one rather than
    // grow by the frame.
    run(0.1);
    EXPECT_EQ(warnings(), 1);
    EXPECT_TRUE(warned("Canvas/Bare has no widget to animate"));
}

TEST(Easing, EveryCurveRunsFromZeroToOneAndClampsOutside) {
    for (Ease e : {Ease::Linear, Ease::InQuad, Ease::OutQuad, Ease::InOutQuad, Ease::InCubic, Ease::OutCubic,
                   Ease::InOutCubic}) {
        SCOPED_TRACE(static_cast<int>(e));
        EXPECT_FLOAT_EQ(applyEase(e, 0.0f), 0.0f);
        EXPECT_FLOAT_EQ(applyEase(e, 1.0f), 1.0f);
        EXPECT_FLOAT_EQ(applyEase(e, -2.0f), 0.0f);
        EXPECT_FLOAT_EQ(applyEase(e, 3.0f), 1.0f);
        // NaN fails ordinary comparisons, so a plain clamp could let it through; it has to come
        // out as 0.
        EXPECT_FLOAT_EQ(applyEase(e, NAN), 0.0f);
        // Steps through the curve in twentieths and requires that it never falls, since matching
        // ends alone would not rule out a dip between them.
        float last = 0.0f;
        for (int i = 1; i <= 20; ++i) {
            const float v = applyEase(e, static_cast<float>(i) / 20.0f);
            EXPECT_GE(v, last);
            last = v;
        }
    }
}

}  // namespace
}  // namespace ot
