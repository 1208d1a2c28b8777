#include "scenes/race_hud.h"

#include "hud/ui_manager.h"
#include "platform/ui/animator.h"
#include "scenes/ui_builder.h"

namespace ot {

namespace {

// Dark glass behind the read-outs keeps them readable over snow and sand.
constexpr Color kGlass{0.04f, 0.06f, 0.10f, 0.55f};
constexpr Color kReadout{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kScore{1.0f, 0.85f, 0.2f, 1.0f};
constexpr Color kOvertake{0.45f, 1.0f, 0.45f, 1.0f};
constexpr Color kCrash{1.0f, 0.35f, 0.3f, 1.0f};
constexpr Color kBonus{1.0f, 0.6f, 0.1f, 1.0f};

// A rounded glass panel holding one read-out that fills it, held to the
// window's edge or middle by `anchor` on screens of another shape.
Text& readoutPanel(GameObject& hud, const char* panel, const char* text, Rect rect, float fontSize, Color color,
                   Anchor anchor) {
    Image& glass = ui::image(hud, panel, rect, kGlass);
    glass.cornerRadius = 22.0f;
    glass.anchor = anchor;
    return ui::text(glass.gameObject(), text, {16, 0, rect.width - 32, rect.height}, fontSize, color);
}

}  // namespace

void buildRaceHud(GameObject& hud, UIManager& ui) {
    ui.numberOfSecondsText = &readoutPanel(hud, "TimeLeftPanel", "NumberOfSecondsText", {40, 30, 280, 110}, 72, kReadout,
                                              Anchor::topLeft());
    ui.timeLeftPanel = hud.findChild("TimeLeftPanel");
    ui.scoreText = &readoutPanel(hud, "ScorePanel", "ScoreText", {760, 30, 400, 110}, 80, kScore, Anchor::top());
    ui.scorePanel = hud.findChild("ScorePanel");
    ui.distanceText = &readoutPanel(hud, "DistancePanel", "DistanceText", {1420, 30, 460, 110}, 60, kReadout,
                                    Anchor::topRight());
    ui.speedText = &readoutPanel(hud, "SpeedPanel", "SpeedText", {760, 940, 400, 110}, 72, kReadout, Anchor::bottom());

    ui.speedTresholdPassedText =
        &readoutPanel(hud, "SpeedTresholdPassedPanel", "SpeedTresholdPassedText", {835, 155, 250, 90}, 60, kBonus,
                      Anchor::top());
    ui.speedTresholdPassedPanel = hud.findChild("SpeedTresholdPassedPanel");
    // The bonus panel pops in while the car is fast and out when it slows.
    ui.speedTresholdPassedPanel->getComponent<Widget>()->presentation.alpha = 0.0f;
    ui.speedTresholdPassedPanel->addComponent<Animator>()
        .addState("open", Clip::scaleIn(0.3f, 0.6f))
        .addState("close", Clip::scaleOut(0.3f, 0.6f))
        .onBool("extraScoreOpen", true, "open")
        .onBool("extraScoreClosed", true, "close");

    // Floating texts rise and fade each time they are played.
    ui.carPassAnimationText = &ui::text(hud, "CarPassAnimationText", {760, 260, 400, 90}, 72, kOvertake);
    ui.carPassAnimationText->presentation.alpha = 0.0f;
    ui.carPassAnimationText->anchor = Anchor::top();
    ui.carPassAnimationText->gameObject().addComponent<Animator>().addState("go_up2", Clip::riseAndFade(90.0f, 1.0f));
    ui.collisionAnimationText = &ui::text(hud, "CollisionAnimationText", {760, 350, 400, 90}, 72, kCrash);
    ui.collisionAnimationText->presentation.alpha = 0.0f;
    ui.collisionAnimationText->anchor = Anchor::top();
    ui.collisionAnimationText->gameObject().addComponent<Animator>().addState("go_up", Clip::riseAndFade(90.0f, 1.0f));

    ui.wrongWay = &ui::text(hud, "WrongWay", {360, 560, 1200, 160}, 110, kCrash);
    ui.wrongWay->gameObject().setActive(false);

    ui.countDownText = &ui::text(hud, "CountDownText", {360, 330, 1200, 220}, 150, {1, 0.85f, 0.2f, 1});
}

}  // namespace ot
