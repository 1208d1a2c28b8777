#include "scenes/race_popups.h"

#include "hud/ui_manager.h"
#include "platform/ui/animator.h"
#include "platform/ui/ui_navigation.h"
#include "race/game_manager.h"
#include "scenes/menu_style.h"
#include "scenes/ui_builder.h"

namespace ot {

namespace {

// The menu's colours, and an orange of its own for the rewarded video.
using menu_style::kCaption;
using menu_style::kFigure;
using menu_style::kGo;
using menu_style::kNeutral;
using menu_style::kTitle;
using menu_style::kWarning;
constexpr Color kVideo{0.85f, 0.45f, 0.1f, 1.0f};

constexpr float kCardW = 900, kCardH = 900;

// The menu's popup, which the arrows or the d-pad move through while it is
// open (Enter or A presses the focused button): the race's own controls
// take those keys while no popup is open.
GameObject& popupCard(GameObject& canvas, const char* name, float cardHeight = kCardH) {
    GameObject& card = menu_style::popup(canvas, name, kCardW, cardHeight);
    card.parent()->addComponent<UiNavigation>();
    return card;
}

Button& iconButton(GameObject& parent, const char* name, Rect rect, const char* sprite, Color color) {
    Button& b = ui::button(parent, name, rect, "", 48, color);
    b.cornerRadius = 28;
    const float size = std::min(rect.height * 0.62f, rect.width * 0.42f);
    ui::image(b.gameObject(), "Icon", {(rect.width - size) / 2, (rect.height - size) / 2, size, size}, Color::white(),
              sprite);
    return b;
}

void detailsRow(GameObject& details, const char* caption, const char* figure, float y) {
    ui::text(details, caption, {30, y, 420, 70}, 44, kCaption, TextAlign::Left);
    ui::text(details, figure, {450, y, 320, 70}, 48, kFigure, TextAlign::Right);
}

// The parts the three race-end popups share. A longer title (the final
// level's, with its message) takes `drop` more height and moves the rest
// down by as much.
void raceEndCard(GameObject& card, const char* title, bool withSeconds, float drop = 0.0f) {
    ui::text(card, title, {40, 30, kCardW - 80, 150 + drop}, drop > 0.0f ? 64.0f : 84.0f, kTitle);
    ui::text(card, "ScoreText", {40, 185 + drop, kCardW - 80, 56}, 44, kCaption);
    ui::text(card, "Score", {40, 240 + drop, kCardW - 80, 90}, 80, kFigure);
    Image& details =
        ui::image(card, "Details", {65, 345 + drop, 770, withSeconds ? 320.0f : 245.0f}, {1, 1, 1, 0.06f});
    details.cornerRadius = 20;
    GameObject& d = details.gameObject();
    detailsRow(d, "TotalDistanceText", "TotalDistance", 10);
    detailsRow(d, "NumberOfCollisionsText", "NumberOfCollisions", 85);
    if (withSeconds) {
        detailsRow(d, "NumberOfSecondsText", "NumberOfSeconds", 160);
        detailsRow(d, "TotalText", "Total", 235);
    } else {
        detailsRow(d, "TotalText", "Total", 160);
    }
    Button& video = ui::button(card, "WatchVideo", {150, 680 + drop, 600, 100}, "", 38, kVideo);
    video.cornerRadius = 28;
    // The caption is a child of the button's own name.
    video.gameObject().findChild("Text")->name = "WatchVideo";
}

// The pause button sits beside the time read-out, or takes its corner in
// races without a clock.
class PauseButtonPlace : public Component {
public:
    static constexpr float kBesideTime = 340.0f;
    static constexpr float kCorner = 40.0f;
    GameObject* timePanel = nullptr;
    Widget* button = nullptr;

    void onLateUpdate() override {
        if (timePanel && button) button->rect.x = timePanel->activeSelf() ? kBesideTime : kCorner;
    }
};

}  // namespace

void buildRacePopups(Scene& scene, GameObject& hud, UIManager& ui) {
    GameObject& canvas = ui::canvas(scene, "PopupCanvas");
    // Above the on-screen driving controls: an open popup dims them too.
    canvas.getComponent<Canvas>()->sortOrder = 200;

    Button& pause = iconButton(hud, "PauseButton", {PauseButtonPlace::kBesideTime, 30, 110, 110}, "pause", {0.04f, 0.06f, 0.10f, 0.55f});
    pause.anchor = Anchor::topLeft();
    auto& place = pause.gameObject().addComponent<PauseButtonPlace>();
    place.timePanel = ui.timeLeftPanel;
    place.button = &pause;

    GameObject& pauseCard = popupCard(canvas, "PausePopup", 360);
    ui.pausePopup = pauseCard.parent();
    ui.pausePlayButton = &iconButton(pauseCard, "PlayButton", {90, 100, 200, 160}, "arrowRight", kGo);
    ui.pauseRetryButton = &iconButton(pauseCard, "RetryButton", {350, 100, 200, 160}, "retry", kNeutral);
    iconButton(pauseCard, "MenuButton", {610, 100, 200, 160}, "home", kNeutral);

    GameObject& over = popupCard(canvas, "GameOverPopup");
    ui.gameOverPopup = over.parent();
    raceEndCard(over, "GameOverText", false);
    ui::text(over, "ConnectionError", {65, 600, 770, 70}, 36, kWarning).gameObject().setActive(false);
    iconButton(over, "RetryButton", {150, 800, 280, 80}, "retry", kNeutral);
    iconButton(over, "MenuButton", {470, 800, 280, 80}, "home", kNeutral);

    GameObject& passed = popupCard(canvas, "LevelPassedPopup");
    ui.levelPassedPopup = passed.parent();
    raceEndCard(passed, "LevelPassedText", true);
    ui.levelPassedPlayButton = &iconButton(passed, "PlayButton", {470, 800, 280, 80}, "arrowRight", kGo);
    iconButton(passed, "MenuButton", {150, 800, 280, 80}, "home", kNeutral);

    // The last level's title carries a message about new levels to come.
    constexpr float kFinalDrop = 110;
    GameObject& final = popupCard(canvas, "FinalLevelPassedPopup", kCardH + kFinalDrop);
    ui.finalLevelPassedPopup = final.parent();
    raceEndCard(final, "LevelPassedText", true, kFinalDrop);
    iconButton(final, "MenuButton", {310, 800 + kFinalDrop, 280, 80}, "home", kNeutral);
}

void bindRaceButtons(Scene& scene, GameManager& flow) {
    auto bind = [&scene](const char* path, auto operation) {
        GameObject* o = scene.findByPath(path);
        if (auto* b = o ? o->getComponent<Button>() : nullptr) b->addListener(operation);
    };
    bind("Canvas/HUD/PauseButton", [&flow] { flow.pauseGame(); });
    bind("PopupCanvas/PausePopup/Card/RetryButton", [&flow] { flow.retryGame(); });
    bind("PopupCanvas/PausePopup/Card/MenuButton", [&flow] { flow.goGarage(); });
    bind("PopupCanvas/GameOverPopup/Card/RetryButton", [&flow] { flow.retryGame(); });
    bind("PopupCanvas/GameOverPopup/Card/MenuButton", [&flow] { flow.goGarage(); });
    bind("PopupCanvas/LevelPassedPopup/Card/PlayButton", [&flow] { flow.loadNextLevel(); });
    bind("PopupCanvas/LevelPassedPopup/Card/MenuButton", [&flow] { flow.goGarage(); });
    bind("PopupCanvas/FinalLevelPassedPopup/Card/MenuButton", [&flow] { flow.goGarage(); });
}

}  // namespace ot
