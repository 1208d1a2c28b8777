#include "scenes/menu_leaderboard.h"

#include <array>
#include <string>
#include <utility>

#include "localization/localization_manager.h"
#include "menu/character_select_scene_script.h"
#include "platform/engine/game_object.h"
#include "scenes/menu_style.h"
#include "scenes/ui_builder.h"
#include "vocabulary/locations.h"

namespace ot {

namespace {

using namespace menu_style;

constexpr Color kRow{1.0f, 1.0f, 1.0f, 0.06f};
constexpr Color kOwnRow{0.2f, 0.4f, 0.85f, 0.35f};
// Gold, silver and bronze behind the first three places.
constexpr std::array<Color, 5> kPlace{{{0.96f, 0.76f, 0.2f, 1.0f},
                                       {0.72f, 0.76f, 0.82f, 1.0f},
                                       {0.80f, 0.52f, 0.30f, 1.0f},
                                       {0.25f, 0.29f, 0.38f, 1.0f},
                                       {0.25f, 0.29f, 0.38f, 1.0f}}};

constexpr float kCardW = 1100, kCardH = 900;
constexpr float kListW = 1000, kRowH = 80, kRowGap = 10;

// A text that shows the localized text of `key` from the moment it is
// first shown, as scene content.
class LocalizedNotice : public Component {
public:
    std::string key;
    void onAwake() override {
        if (auto* t = gameObject().getComponent<Text>())
            t->setText(LocalizationManager::getInstance(engine()).getLocalizable(key));
    }
};

Button& tab(GameObject& parent, const char* name, float x, void (CharacterSelectSceneScript::*operation)(),
            CharacterSelectSceneScript& script) {
    Button& b = tabButton(parent, name, {x, 0, 235, 84});
    b.addListener([&script, operation] { (script.*operation)(); });
    return b;
}

// A row of the top list that carries the star is the player's own, and is
// tinted as the player's own row below it is.
class LeaderboardRowLook : public Component {
public:
    Image* background = nullptr;
    GameObject* star = nullptr;

    void onLateUpdate() override {
        if (background && star) background->color = star->activeSelf() ? kOwnRow : kRow;
    }
};

// One row: the place (a medal for the top five, the rank in the player's
// own row), the name, the star that marks the player, the distance.
GameObject& row(GameObject& list, int number, float y) {
    const bool own = number == 6;
    Image& bg =
        ui::image(list, "TopUser" + std::to_string(number), {0, y, kListW, kRowH}, own ? kOwnRow : kRow);
    bg.cornerRadius = 20;
    GameObject& r = bg.gameObject();
    constexpr float kBadge = kRowH - 24;
    if (own) {
        Image& pill = ui::image(r, "Place", {14, 12, 130, kBadge}, kNeutral);
        pill.cornerRadius = kBadge / 2;
        ui::text(pill.gameObject(), "Degree", {6, 0, 118, kBadge}, 36, kFigure);
    } else {
        Image& medal = ui::image(r, "Place", {51, 12, kBadge, kBadge}, kPlace[number - 1], "circle");
        ui::text(medal.gameObject(), "Number", {0, 0, kBadge, kBadge}, 34,
                 number <= 3 ? Color{0.1f, 0.1f, 0.12f, 1.0f} : kFigure)
            .setText(std::to_string(number));
    }
    ui::text(r, "UserName", {170, 0, 500, kRowH}, 42, kFigure, TextAlign::Left);
    if (!own) {
        Image& star = ui::image(r, "Star", {680, 16, kRowH - 32, kRowH - 32}, kTitle, "star");
        auto& look = r.addComponent<LeaderboardRowLook>();
        look.background = &bg;
        look.star = &star.gameObject();
    }
    ui::text(r, "Score", {740, 0, 236, kRowH}, 44, own ? kFigure : kTitle, TextAlign::Right);
    r.setActive(false);
    return r;
}

}  // namespace

Button& buildLeaderboardPanel(GameObject& canvas, CharacterSelectSceneScript& script) {
    // Over the main screen: the backdrop dims it and takes its clicks.
    GameObject& c = popup(canvas, "LeaderboardPanel", kCardW, kCardH);
    GameObject& root = *c.parent();
    // Darker than a popup's: the main screen's own panels recede behind the list.
    root.getComponent<Image>()->color = {0.0f, 0.0f, 0.0f, 0.84f};
    script.leaderboardPanel = &root;
    ui::text(c, "Title", {40, 28, kCardW - 80, 100}, 66, kTitle);

    Image& tabs =
        ui::image(c, "Tabs", {(kCardW - 4 * 235 - 3 * 20) / 2, 150, 4 * 235 + 3 * 20, 84}, Color::clear());
    GameObject& t = tabs.gameObject();
    // "<location>Button", in the locations' stored order.
    using S = CharacterSelectSceneScript;
    const std::pair<Location, void (S::*)()> opening[] = {
        {Location::Spring, &S::SpringLeaderboardClicked},
        {Location::Ocean, &S::OceanLeaderboardClicked},
        {Location::Snow, &S::SnowLeaderboardClicked},
        {Location::Desert, &S::DesertLeaderboardClicked},
    };
    for (const auto& [location, operation] : opening) {
        const std::string name = std::string(locationEntry(location).name) + "Button";
        tab(t, name.c_str(), 255.0f * static_cast<float>(location), operation, script);
    }

    Image& list = ui::image(c, "TopUsersPanel", {(kCardW - kListW) / 2, 266, kListW, 560}, Color::clear());
    GameObject& l = list.gameObject();
    Text& warning = ui::text(l, "Warning", {40, 200, kListW - 80, 160}, 44, kCaption);
    warning.gameObject().addComponent<LocalizedNotice>().key = "LeaderboardEmpty";
    for (int n = 1; n <= 5; ++n) row(l, n, static_cast<float>(n - 1) * (kRowH + kRowGap));
    // The player's own row sits apart, under a thin rule that goes with it.
    GameObject& own = row(l, 6, 5 * (kRowH + kRowGap) + 24);
    ui::image(own, "Rule", {40, -18, kListW - 80, 3}, {1, 1, 1, 0.12f});

    Button& back = backButton(root, "BackButton");
    back.addListener([&script] { script.BackButton1Clicked(); });
    return back;
}

}  // namespace ot
