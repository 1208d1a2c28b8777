// The leaderboard screen of the menu: one location's top Endless results
// per tab, with the player's own row and rank.

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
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
#include "vocabulary/locations.h"
#include "vocabulary/pref_keys.h"

namespace ot {

namespace {

// The screen has room for five top rows and the player's own; an answer
// with more top rows shows its first five.
constexpr std::size_t kTopRows = 5;
constexpr std::int32_t kLimit = 5;
constexpr Location kFirstTab = Location::Spring;

// A distance in kilometres as the rows show it: two decimals with a point,
// whatever the C locale says, then " KM".
std::string kilometres(float score) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(score),
                                            std::chars_format::fixed, 2);
    if (error != std::errc{}) return "- KM";
    return std::string(buffer, end) + " KM";
}

}  // namespace

void CharacterSelectSceneScript::LeaderboardButtonClicked() { prepareLeaderboardScreen(); }

void CharacterSelectSceneScript::prepareLeaderboardScreen() {
    const NamedChildren& n = named();
    setScreen(MenuScreen::Leaderboard);
    // It opens as the popups do, when the scene gives it their animation.
    if (auto* animator = leaderboardPanel->getComponent<Animator>()) {
        animator->setInteger("state", 2);
        animator->setInteger("state", 1);
    }
    LocalizationManager& texts = LocalizationManager::getInstance(engine());
    n.boardTitle->setText(texts.getLocalizable("EndlessModeLeaderboard"));
    n.boardBackLabel->setText(texts.getLocalizable("Back"));
    for (const LocationEntry& place : kLocations)
        n.tabLabels[at(place.location)]->setText(texts.getLocalizable(place.name));
    openLeaderboardTab(kFirstTab);
}

void CharacterSelectSceneScript::ChangeLeaderboardPanelsVisibility() {
    const NamedChildren& n = named();
    n.boardNotice->setActive(true);
    for (const LeaderboardRow& row : n.rows) row.row->setActive(false);
}

void CharacterSelectSceneScript::openLeaderboardTab(Location location) {
    ChangeLeaderboardPanelsVisibility();
    for (const LocationEntry& place : kLocations)
        named().tabs[at(place.location)]->interactable = place.location != location;
    setOverlay(MenuOverlay::Busy, true);
    GetLeaderboardData(locationEntry(location).name, kLimit);
}

void CharacterSelectSceneScript::SpringLeaderboardClicked() { openLeaderboardTab(Location::Spring); }
void CharacterSelectSceneScript::OceanLeaderboardClicked() { openLeaderboardTab(Location::Ocean); }
void CharacterSelectSceneScript::SnowLeaderboardClicked() { openLeaderboardTab(Location::Snow); }
void CharacterSelectSceneScript::DesertLeaderboardClicked() { openLeaderboardTab(Location::Desert); }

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
                    setOverlay(MenuOverlay::Busy, false);
                    if (res.isSuccess && !res.leaderboardData.empty()) prepareLeaderboard(res, playerId);
                });
            },
            [this, current, guarded](const std::optional<NetError>& error) {
                if (!current()) return;
                guarded([&] {
                    if (error) engine().log().warning("The leaderboard could not be read: " + error->message);
                    engine().log().info("Fail");
                    setOverlay(MenuOverlay::Busy, false);
                });
            });
}

void CharacterSelectSceneScript::prepareLeaderboard(const GetLeaderboardResponse& res,
                                                    const std::string& playerId) {
    const NamedChildren& n = named();
    n.boardNotice->setActive(false);
    bool starred = false;
    const std::size_t shown = std::min(res.leaderboardData.size(), kTopRows);
    for (std::size_t i = 0; i < shown; ++i) {
        const GetLeaderboardDTO& entry = res.leaderboardData[i];
        const LeaderboardRow& row = n.rows[i];
        row.row->setActive(true);
        row.userName->setText(entry.playerName);
        row.score->setText(kilometres(entry.score));
        // An empty id would be found in every row.
        const bool own = !playerId.empty() && entry.playerId.find(playerId) != std::string::npos;
        row.star->setActive(own);
        starred = starred || own;
    }
    const LeaderboardRow& ownRow = n.rows[kTopRows];
    if (starred || res.playerData.empty()) {
        ownRow.row->setActive(false);
        return;
    }
    const GetLeaderboardDTO& player = res.playerData.front();
    ownRow.row->setActive(true);
    ownRow.userName->setText(player.playerName);
    ownRow.score->setText(kilometres(player.score));
    ownRow.degree->setText(std::to_string(res.playerRank));
}

}  // namespace ot
