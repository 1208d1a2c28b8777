// Confirming a name on the player-name panel, driven through the real menu
// scene headless, against a real HTTPS leaderboard server: the first name
// is kept locally only, a rename from the options popup is sent once as the
// stored player, and the rename button goes for good whatever the server
// answers.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "menu/character_select_scene_script.h"
#include "platform/engine/game_object.h"
#include "platform/ui/widget.h"
#include "support/game_fixture.h"
#include "support/leaderboard_test_server.h"
#include "support/settled.h"
#include "vocabulary/pref_keys.h"

namespace ot {
namespace {

using test::LeaderboardTestServer;

constexpr const char* kPlayerId = "0b6e2a44-5d1f-4c3a-8e7b-9a2c4d6f8e10";

LeaderboardTestServer& server() {
    static LeaderboardTestServer s;
    return s;
}

class PlayerRenameTest : public test::GameFixture {
protected:
    void SetUp() override {
        test::GameFixture::SetUp();
        httpCaFile_ = server().caFile();
        makeEngine();
        server().answerPost({});
        server().clearRequests();
    }

    // Each case of a table plays on a game of its own, with a fresh data folder.
    void freshGame() {
        TearDown();
        SetUp();
    }
    // Starts the menu as a player with this naming state.
    void startMenu(bool named, const std::string& baseUrl) {
        deployment_.leaderboardUrl = baseUrl;
        makeEngine();
        prefs().setString(pref::kRegId, kPlayerId);
        if (named) {
            prefs().setInt(pref::kIsPlayerNameSelected, 1);
            prefs().setString(pref::kPlayerName, "Pat");
        }
        prefs().save();
        load("characterSelect");
        frames(2);
    }

    CharacterSelectSceneScript& menu() {
        auto* s = scene().findObjectOfType<CharacterSelectSceneScript>();
        if (!s) throw std::runtime_error("the menu has no CharacterSelectSceneScript");
        return *s;
    }
    static GameObject& inside(GameObject* panel, const std::string& name) {
        GameObject* o = panel ? panel->findDescendant(name) : nullptr;
        if (!o) throw std::runtime_error("no " + name);
        return *o;
    }
    void press(GameObject& o) {
        Button* b = o.getComponent<Button>();
        ASSERT_NE(b, nullptr) << o.name;
        ASSERT_TRUE(o.activeInHierarchy()) << o.name << " is hidden";
        ASSERT_TRUE(b->press()) << o.name;
        frames(1);
    }
    // Types `name` into the name field as a player would and presses OK.
    void confirm(const std::string& name) {
        auto* field = inside(menu().playerNamePanel, "PlayerNameInputField").getComponent<InputField>();
        ASSERT_NE(field, nullptr);
        field->setText(name);
        press(inside(menu().playerNamePanel, "OkButton"));
    }
    void openRename() {
        press(menu().optionsButton->gameObject());
        press(inside(menu().optionsPopup, "ChangePlayerButton"));
        ASSERT_EQ(menu().screenName(), "PlayerName");
    }
    // Waits until no request is in flight, then a few frames more.
    void settle() {
        ASSERT_TRUE(test::runFramesUntil(engine(), [&] { return engine().http().inFlight() == 0; }));
        frames(5);
    }
    bool logged(const std::string& line) {
        for (const auto& e : engine().log().entries())
            if (e.message == line) return true;
        return false;
    }
};

TEST_F(PlayerRenameTest, ARenameIsSentOnceAsTheStoredPlayerAndTheButtonGoesWhateverTheAnswer) {
    struct Case {
        const char* what;
        bool reachable;
        int status;
        const char* outcome;  // the line logged
    };
    const std::vector<Case> cases = {
        {"the server takes it", true, 200, "Success"},
        {"the server refuses it", true, 500, "Fail"},
        {"the server answers with another success status", true, 201, "Fail"},
        {"no connection", false, 0, "Fail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshGame();
        server().answerPost({c.status, "{}"});
        startMenu(true, c.reachable ? server().baseUrl() : test::unreachableLeaderboardUrl());
        openRename();
        // A space and a slash travel inside one path segment.
        confirm("Pat Two/3");
        settle();

        const auto got = server().requests();
        if (c.reachable) {
            ASSERT_EQ(got.size(), 1u);
            EXPECT_EQ(got[0].method, "POST");
            EXPECT_EQ(got[0].segments,
                      (std::vector<std::string>{"api", "leaderboards", kPlayerId, "Pat Two/3"}));
            EXPECT_EQ(got[0].body, "{}");
        } else {
            EXPECT_TRUE(got.empty());
        }
        EXPECT_TRUE(logged(c.outcome));
        EXPECT_EQ(prefs().getString(pref::kPlayerName), "Pat Two/3");
        EXPECT_EQ(prefs().getInt(pref::kChangePlayerName), 1);
        EXPECT_EQ(prefs().getInt(pref::kIsPlayerNameSelected), 1);
        EXPECT_EQ(menu().screenName(), "Main");

        // The options popup offers no second rename, also after a restart.
        press(menu().optionsButton->gameObject());
        EXPECT_FALSE(inside(menu().optionsPopup, "ChangePlayerButton").activeInHierarchy());
        makeEngine();
        load("characterSelect");
        frames(2);
        press(menu().optionsButton->gameObject());
        EXPECT_FALSE(inside(menu().optionsPopup, "ChangePlayerButton").activeInHierarchy());
        settle();
        EXPECT_EQ(server().requestCount(), c.reachable ? 1u : 0u);
    }
}

TEST_F(PlayerRenameTest, NothingIsSentForTheFirstNameOrForANameTheRulesRefuse) {
    struct Case {
        const char* what;
        bool named;
        const char* name;
        const char* storedName;  // afterwards
        int changed;             // "ChangePlayerName" afterwards
    };
    const std::vector<Case> cases = {
        {"the first name", false, "Newcomer", "Newcomer", 0},
        {"a rename too short", true, "Abc", "Pat", 0},
        {"a rename too long", true, "ABCDEFGHIJKLMNO", "Pat", 0},
        {"an empty rename", true, "", "Pat", 0},
        {"a rename with a bidi override", true, "Anna\xE2\x80\xAE", "Pat", 0},
        {"a rename of spaces", true, "      ", "Pat", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        freshGame();
        startMenu(c.named, server().baseUrl());
        if (c.named) openRename();
        confirm(c.name);
        settle();
        EXPECT_EQ(server().requestCount(), 0u);
        EXPECT_EQ(engine().http().inFlight(), 0u);
        EXPECT_EQ(prefs().getString(pref::kPlayerName), c.storedName);
        EXPECT_EQ(prefs().getInt(pref::kChangePlayerName), c.changed);
    }
}

}  // namespace
}  // namespace ot
