// The leaderboard screen of the menu: one location's top Endless results
// per tab, with the player's own row and rank.

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "localization/localization_manager.h"
#include "menu/character_select_scene_script.h"
#include "online/leaderboard_records.h"
#include "online/leaderboard_service.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/ui/animator.h"
#include "platform/ui/widget.h"
#include "vocabulary/pref_keys.h"

namespace ot {

namespace {

// The screen has room for five top rows and the player's own; an answer
// with more top rows shows its first five.
constexpr std::size_t kTopRows = 5;
constexpr std::int32_t kLimit = 5;

// A distance in kilometres as the rows show it: two decimals with a point,
// whatever the C locale says, then " KM".
std::string kilometres(float score) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(score),
                                            std::chars_format::fixed, 2);
    if (error != std::errc{}) return "- KM";
    return std::string(buffer, end) + " KM";
}

// A location tab of the leaderboard panel; a missing one is a broken scene.
Button& tabButton(GameObject& tab) {
    auto* button = tab.getComponent<Button>();
    if (!button) throw std::logic_error("the leaderboard tab \"" + tab.name + "\" is no button");
    return *button;
}

}  // namespace

void CharacterSelectSceneScript::LeaderboardButtonClicked() { prepareLeaderboardScreen(); }

void CharacterSelectSceneScript::prepareLeaderboardScreen() {
    leaderboardPanel->setActive(true);
    // It opens as the popups do, when the scene gives it their animation.
    if (auto* animator = leaderboardPanel->getComponent<Animator>()) {
        animator->setInteger("state", 2);
        animator->setInteger("state", 1);
    }
    LocalizationManager& texts = LocalizationManager::getInstance(engine());
    firstText(&child(leaderboardPanel, "Title")).setText(texts.getLocalizable("EndlessModeLeaderboard"));
    firstText(&child(leaderboardPanel, "BackButton")).setText(texts.getLocalizable("Back"));
    const auto tab = [&](const char* name, const char* key, bool clickable) {
        GameObject& button = child(leaderboardPanel, name);
        firstText(&button).setText(texts.getLocalizable(key));
        tabButton(button).interactable = clickable;
    };
    tab("DesertButton", "Desert", true);
    tab("SpringButton", "Spring", false);
    tab("SnowButton", "Snow", true);
    tab("OceanButton", "Ocean", true);
    loadingPanel->setActive(true);
    ChangeLeaderboardPanelsVisibility();
    GetLeaderboardData("Spring", kLimit);
}

void CharacterSelectSceneScript::ChangeLeaderboardPanelsVisibility() {
    GameObject& rows = child(leaderboardPanel, "TopUsersPanel");
    child(&rows, "Warning").setActive(true);
    for (int n = 1; n <= 6; ++n) child(&rows, "TopUser" + std::to_string(n)).setActive(false);
}

void CharacterSelectSceneScript::openLeaderboardTab(const char* tabName, const char* levelName) {
    ChangeLeaderboardPanelsVisibility();
    for (const char* name : {"SpringButton", "OceanButton", "SnowButton", "DesertButton"})
        tabButton(child(leaderboardPanel, name)).interactable = std::string_view(name) != tabName;
    loadingPanel->setActive(true);
    GetLeaderboardData(levelName, kLimit);
}

void CharacterSelectSceneScript::SpringLeaderboardClicked() { openLeaderboardTab("SpringButton", "Spring"); }
void CharacterSelectSceneScript::OceanLeaderboardClicked() { openLeaderboardTab("OceanButton", "Ocean"); }
void CharacterSelectSceneScript::SnowLeaderboardClicked() { openLeaderboardTab("SnowButton", "Snow"); }
void CharacterSelectSceneScript::DesertLeaderboardClicked() { openLeaderboardTab("DesertButton", "Desert"); }

void CharacterSelectSceneScript::GetLeaderboardData(const std::string& levelName, std::int32_t limit) {
    const std::string playerId = engine().prefs().getString(pref::kRegId);
    // Only the answer to the latest request is laid out: an earlier tab's
    // answer that arrives late would otherwise fill the rows under the
    // wrong tab. An answer that arrives after the menu scene has ended finds
    // the token gone and touches nothing.
    const std::int64_t request = ++*leaderboardRequests_;
    const std::weak_ptr<std::int64_t> latest = leaderboardRequests_;
    const auto current = [latest, request] {
        const auto l = latest.lock();
        return l && *l == request;
    };
    // Handlers run in the frame's settle step, outside any component
    // callback: a broken screen is logged here instead of ending the frame.
    const auto guarded = [this](auto&& step) {
        try {
            step();
        } catch (const std::exception& e) {
            engine().log().warning(std::string("The leaderboard screen cannot show the answer: ") + e.what());
        }
    };
    LeaderboardService::getInstance(engine())
        .getLeaderboard(playerId, levelName, limit)
        .then(
            [this, current, guarded, playerId](const GetLeaderboardResponse& res) {
                if (!current()) return;
                guarded([&] {
                    loadingPanel->setActive(false);
                    if (res.isSuccess && !res.leaderboardData.empty()) prepareLeaderboard(res, playerId);
                });
            },
            [this, current, guarded](const std::optional<NetError>& error) {
                if (!current()) return;
                guarded([&] {
                    if (error) engine().log().warning("The leaderboard could not be read: " + error->message);
                    engine().log().info("Fail");
                    loadingPanel->setActive(false);
                });
            });
}

void CharacterSelectSceneScript::prepareLeaderboard(const GetLeaderboardResponse& res,
                                                    const std::string& playerId) {
    GameObject& rows = child(leaderboardPanel, "TopUsersPanel");
    child(&rows, "Warning").setActive(false);
    bool starred = false;
    const std::size_t shown = std::min(res.leaderboardData.size(), kTopRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const GetLeaderboardDTO& entry = res.leaderboardData[i];
        GameObject& row = child(&rows, "TopUser" + std::to_string(i + 1));
        row.setActive(true);
        firstText(&child(&row, "UserName")).setText(entry.playerName);
        firstText(&child(&row, "Score")).setText(kilometres(entry.score));
        // An empty id would be found in every row.
        const bool own = !playerId.empty() && entry.playerId.find(playerId) != std::string::npos;
        child(&row, "Star").setActive(own);
        starred = starred || own;
    }
    GameObject& ownRow = child(&rows, "TopUser6");
    if (starred || res.playerData.empty()) {
        ownRow.setActive(false);
        return;
    }
    const GetLeaderboardDTO& player = res.playerData.front();
    ownRow.setActive(true);
    firstText(&child(&ownRow, "UserName")).setText(player.playerName);
    firstText(&child(&ownRow, "Score")).setText(kilometres(player.score));
    firstText(&child(&ownRow, "Degree")).setText(std::to_string(res.playerRank));
}

}  // namespace ot
