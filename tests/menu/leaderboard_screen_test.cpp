// The leaderboard screen driven through the real menu scene, headless,
// against a real HTTPS leaderboard server that answers as each test says.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "menu/character_select_scene_script.h"
#include "online/leaderboard_records.h"
#include "platform/engine/game_object.h"
#include "platform/ui/ui_navigation.h"
#include "platform/ui/widget.h"
#include "support/game_fixture.h"
#include "support/leaderboard_test_server.h"
#include "support/settled.h"
#include "vocabulary/pref_keys.h"

namespace ot {
namespace {

using test::LeaderboardTestServer;

// Checks the leaderboard screen of the menu from the press that opens it to the way out: what is
// asked of the server, how the answer becomes rows, and what stays when no usable answer comes.
// The fixture builds an engine and a menu for a named player, and its helpers press buttons, run
// frames until a condition holds and read texts back by object name. One server object is shared
// by the tests, so its answers and request list are set afresh before each one. A test sets the
// answer first, then opens the screen, waits and looks. Answers marked as held stay back until
// release(), which lets a test switch tabs, leave or change scene while a request runs.
constexpr const char* kPlayerId = "4f1c2b7e-0d9a-4c41-9a57-2f3e8b6d1c05";

GetLeaderboardDTO entry(std::string id, std::string name, float score) {
    // The third field stays "Spring" in every entry, even in an answer given to the Ocean tab; the
    // tests expect such rows to show all the same.
    return {std::move(id), std::move(name), "Spring", score};
}

// Built on kPlayerId, which startMenu also stores as the game's own id; that match is what earns a
// row its star.
GetLeaderboardDTO me(float score) { return entry(kPlayerId, "Pat", score); }

// Five other players, best first.
std::vector<GetLeaderboardDTO> othersTop(std::size_t n) {
    // Scores fall from 41.25 to 7.5, so the first n entries are already in rank order. The table
    // has seven entries, and n must not exceed that or the end iterator would run past it.
    const std::vector<GetLeaderboardDTO> all = {entry("a1", "Ann", 41.25f), entry("b2", "Bob", 30.5f),
                                                entry("c3", "Cem", 22.0f),  entry("d4", "Dora", 12.75f),
                                                entry("e5", "Eli", 9.05f),  entry("f6", "Fay", 8.0f),
                                                entry("g7", "Gus", 7.5f)};
    return {all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n)};
}

LeaderboardTestServer& server() {
    // Made on the first call and kept until the program ends, so whatever one test sets or holds
    // back is still there for the next unless SetUp and TearDown undo it.
    static LeaderboardTestServer s;
    return s;
}

class LeaderboardScreenTest : public test::GameFixture {
protected:
    void SetUp() override {
        test::GameFixture::SetUp();
        // Set before startMenu makes the engine, whose client has to accept the certificate of the
        // HTTPS test server.
        httpCaFile_ = server().caFile();
        server().answerPost({});
        server().answerLeaderboard({true, {}, {}, 0});
        // Several tests wait for an exact requestCount(), so requests left over from an earlier
        // test must not be counted.
        server().clearRequests();
        startMenu(server().baseUrl());
    }
    // A game whose leaderboard is at `leaderboardUrl`, on the main screen
    // of the menu as a named player.
    void startMenu(const std::string& leaderboardUrl) {
        // The address has to be in place before the engine is made, and the preferences before the
        // scene loads: with no name marked as selected, the menu would open on its name panel
        // instead of the main screen.
        deployment_.leaderboardUrl = leaderboardUrl;
        makeEngine();
        prefs().setString(pref::kRegId, kPlayerId);
        prefs().setInt(pref::kIsPlayerNameSelected, 1);
        prefs().setString(pref::kPlayerName, "Pat");
        prefs().save();
        load("characterSelect");
        frames(2);
    }
    void TearDown() override {
        // A failed ASSERT leaves a test before its own release(), so an answer may still be held
        // here. It is let go before the engine is taken down and before the next test uses the
        // same server.
        server().release();
        test::GameFixture::TearDown();
    }

    CharacterSelectSceneScript& script() {
        // Looked up anew on each call, because startMenu can replace the scene between calls. It
        // throws once another scene is active, so a test that leaves the menu must not call it
        // afterwards.
        auto* s = scene().findObjectOfType<CharacterSelectSceneScript>();
        if (!s) throw std::runtime_error("the menu has no CharacterSelectSceneScript");
        return *s;
    }
    // An object of the leaderboard panel: "TopUser3", or "TopUsersPanel/Warning"
    // for a child of a named object.
    GameObject& board(const std::string& path) {
        GameObject* panel = script().leaderboardPanel;
        // Without a slash, find gives npos and substr(0, npos) is the whole path. With
        // "TopUsersPanel/Warning" the first part is searched at any depth below the panel, the
        // second among the direct children of what was found.
        const std::size_t slash = path.find('/');
        GameObject* o = panel ? panel->findDescendant(path.substr(0, slash)) : nullptr;
        if (o && slash != std::string::npos) o = o->findChild(path.substr(slash + 1));
        if (!o) throw std::runtime_error("the leaderboard has no " + path);
        return *o;
    }
    bool logged(const std::string& line) {
        for (const auto& e : engine().log().entries())
            if (e.message == line) return true;
        return false;
    }
    // False also when the object is active itself but a parent is hidden.
    bool shown(const std::string& name) { return board(name).activeInHierarchy(); }
    // The first text in `o` or below it: a label.
    static std::string labelOf(const GameObject& o) {
        const Text* t = o.getComponentInChildren<Text>();
        // A missing label gives "(none)", so a comparison fails with a readable value instead of a
        // null access.
        return t ? t->text() : "(none)";
    }
    std::string textOf(GameObject& row, const std::string& name) {
        GameObject* o = row.findDescendant(name);
        Text* t = o ? o->getComponentInChildren<Text>() : nullptr;
        return t ? t->text() : "(none)";
    }
    // Runs frames until no request of the engine's client is in flight.
    bool settled() {
        // Differs from waiting for the overlay: a request whose answer no longer matters can still
        // be in flight after the overlay has gone.
        return test::runFramesUntil(engine(), [&] { return engine().http().inFlight() == 0; });
    }
    bool busy() { return script().loadingPanel->activeInHierarchy(); }
    // Presses a button as a click would; fails the test when it is hidden
    // or not clickable.
    void press(GameObject& o) {
        Button* b = o.getComponent<Button>();
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // carries on.
        ASSERT_NE(b, nullptr) << o.name;
        ASSERT_TRUE(o.activeInHierarchy()) << o.name;
        ASSERT_TRUE(b->interactable) << o.name;
        b->press();
    }
    void openLeaderboard() {
        GameObject* button = scene().find("LeaderboardButton");
        ASSERT_NE(button, nullptr);
        press(*button);
    }
    // Runs frames until the busy overlay goes, with `requests` requests
    // received by then.
    void waitForAnswer(std::size_t requests = 1) {
        // The overlay alone could belong to an earlier state, so the count is checked too. The
        // count is a total since the last clearRequests(): with one request held and a second
        // sent, the caller passes 2.
        ASSERT_TRUE(test::runFramesUntil(engine(), [&] {
            return !busy() && server().requestCount() >= requests;
        })) << "the busy overlay stayed";
        frames(2);
    }
};

// What a shown row of the top list should hold.
struct RowView {
    std::string name;
    std::string score;
    bool star = false;
};
// The separate sixth row, with the rank kept as the text on screen, such as "37".
struct OwnRow {
    std::string name, score, degree;
};

TEST_F(LeaderboardScreenTest, AnAnswerIsLaidOutAsTopRowsWithStarsAndThePlayersOwnRow) {
    struct Case {
        const char* what;
        GetLeaderboardResponse answer;
        std::vector<RowView> rows;  // rows 1.. shown, in order; the rest hidden
        std::optional<OwnRow> own;
    };
    // Gives Ann, Bob, Pat, Cem, Dora. Pat and Cem both have 22.00, so the case also shows that a
    // tie keeps the order of the answer.
    std::vector<GetLeaderboardDTO> third = othersTop(2);
    third.push_back(me(22.0f));
    const auto three = othersTop(4);
    third.insert(third.end(), three.begin() + 2, three.end());
    // Six entries with the player last at 8.5: one more than the five top rows, so the player must
    // move to the separate row with rank 6.
    std::vector<GetLeaderboardDTO> seven = othersTop(5);
    seven.push_back(me(8.5f));
    const std::vector<Case> cases = {
        {"the player third of five",
         {true, third, {me(22.0f)}, 3},
         {{"Ann", "41.25 KM"},
          {"Bob", "30.50 KM"},
          {"Pat", "22.00 KM", true},
          {"Cem", "22.00 KM"},
          {"Dora", "12.75 KM"}},
         std::nullopt},
        {"the player outside the top five, with a rank",
         {true, othersTop(5), {me(1.25f)}, 37},
         {{"Ann", "41.25 KM"},
          {"Bob", "30.50 KM"},
          {"Cem", "22.00 KM"},
          {"Dora", "12.75 KM"},
          {"Eli", "9.05 KM"}},
         OwnRow{"Pat", "1.25 KM", "37"}},
        {"the player without a result here",
         {true, othersTop(5), {}, 0},
         {{"Ann", "41.25 KM"},
          {"Bob", "30.50 KM"},
          {"Cem", "22.00 KM"},
          {"Dora", "12.75 KM"},
          {"Eli", "9.05 KM"}},
         std::nullopt},
        {"two results only, the player's second",
         {true, {entry("a1", "Ann", 12.5f), me(2.0f)}, {me(2.0f)}, 2},
         {{"Ann", "12.50 KM"}, {"Pat", "2.00 KM", true}},
         std::nullopt},
        {"an id that holds the player's id counts as the player's",
         {true, {entry(std::string("x-") + kPlayerId, "Pat", 3.0f)}, {me(3.0f)}, 1},
         {{"Pat", "3.00 KM", true}},
         std::nullopt},
        {"more rows than the screen holds: the first five",
         {true, seven, {me(8.5f)}, 6},
         {{"Ann", "41.25 KM"},
          {"Bob", "30.50 KM"},
          {"Cem", "22.00 KM"},
          {"Dora", "12.75 KM"},
          {"Eli", "9.05 KM"}},
         OwnRow{"Pat", "8.50 KM", "6"}},
    };
    // All cases run in the same menu, one after another. The case with two results follows one
    // with five, so it also proves that rows 3 to 5 of the earlier answer are cleared away.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server().answerLeaderboard(c.answer);
        openLeaderboard();
        waitForAnswer();
        EXPECT_FALSE(shown("TopUsersPanel/Warning"));
        for (std::size_t i = 0; i < 5; ++i) {
            GameObject& row = board("TopUser" + std::to_string(i + 1));
            SCOPED_TRACE(row.name);
            // With two expected rows, indexes 2 to 4 land here and TopUser3 to TopUser5 must be
            // hidden.
            if (i >= c.rows.size()) {
                EXPECT_FALSE(row.activeInHierarchy());
                continue;
            }
            EXPECT_TRUE(row.activeInHierarchy());
            EXPECT_EQ(textOf(row, "UserName"), c.rows[i].name);
            EXPECT_EQ(textOf(row, "Score"), c.rows[i].score);
            // The star object must be found even while it is inactive, since most rows expect it
            // hidden.
            EXPECT_EQ(row.findDescendant("Star")->activeInHierarchy(), c.rows[i].star);
        }
        GameObject& own = board("TopUser6");
        // The player's own entry in the answer is not enough: it comes with rank 3 in the first
        // case too, yet the row stays hidden there because the player is already among the five.
        EXPECT_EQ(own.activeInHierarchy(), c.own.has_value());
        if (c.own) {
            EXPECT_EQ(textOf(own, "UserName"), c.own->name);
            EXPECT_EQ(textOf(own, "Score"), c.own->score);
            EXPECT_EQ(textOf(own, "Degree"), c.own->degree);
        }
        // Back to the main screen, where the next round finds LeaderboardButton shown again.
        press(board("BackButton"));
    }
}

TEST_F(LeaderboardScreenTest, NoUsableAnswerLeavesTheNoticeAndHidesTheOverlay) {
    struct Case {
        const char* what;
        std::string url;  // empty: the test server
        LeaderboardTestServer::Answer answer;
        bool fail;  // "Fail" logged
    };
    // 204 lies in the 2xx range but still has to count as a failure. The last two answers carry
    // data that must not appear: three rows under a false flag, and an own entry with rank 9
    // beside an empty top list.
    const std::vector<Case> cases = {
        {"no connection", test::unreachableLeaderboardUrl(), {}, true},
        {"an error status", "", {503, R"({"error":"down"})"}, true},
        {"an unreadable answer", "", {200, "not json"}, true},
        {"a status that is no success", "", {204, ""}, true},
        {"the server's flag says no",
         "",
         {200, toJson(GetLeaderboardResponse{false, othersTop(3), {me(1)}, 9})},
         false},
        {"no rows", "", {200, toJson(GetLeaderboardResponse{true, {}, {me(1)}, 9})}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new engine per case gives a new log. The last two cases expect no "Fail", which could
        // not hold if the lines of the four before them were still there.
        startMenu(c.url.empty() ? server().baseUrl() : c.url);
        server().answerGet(c.answer);
        openLeaderboard();
        // No frame has run since the press, so the overlay must go up within the press itself.
        EXPECT_TRUE(busy());
        // waitForAnswer would not do here: with the unreachable address the test server receives
        // nothing, and its count would never reach one.
        ASSERT_TRUE(test::runFramesUntil(engine(), [&] { return !busy(); }));
        EXPECT_TRUE(shown("TopUsersPanel/Warning"));
        EXPECT_EQ(labelOf(board("TopUsersPanel/Warning")), "No results to show right now.");
        for (int n = 1; n <= 6; ++n) EXPECT_FALSE(shown("TopUser" + std::to_string(n))) << n;
        EXPECT_EQ(logged("Fail"), c.fail);
        EXPECT_EQ(script().screenName(), "Leaderboard");
        press(board("BackButton"));
    }
}

TEST_F(LeaderboardScreenTest, EachTabAsksForItsLocationAndIsTheOneNotClickable) {
    struct Case {
        const char* tab;  // empty: the screen as it opens
        const char* levelName;
    };
    const std::vector<Case> cases = {
        {"", "Spring"},
        {"OceanButton", "Ocean"},
        {"SnowButton", "Snow"},
        {"DesertButton", "Desert"},
        {"SpringButton", "Spring"},
    };
    // Two rows, so that TopUser2 being shown at the end of each round proves the whole answer was
    // laid out.
    server().answerLeaderboard({true, othersTop(2), {}, 0});
    openLeaderboard();
    EXPECT_EQ(labelOf(board("Title")), "Endless Leaderboard");
    EXPECT_EQ(labelOf(board("BackButton")), "Back");
    const std::vector<std::pair<const char*, const char*>> labels = {{"SpringButton", "Spring"},
                                                                     {"OceanButton", "Ocean"},
                                                                     {"SnowButton", "Snow"},
                                                                     {"DesertButton", "Desert"}};
    for (const auto& [tab, label] : labels) EXPECT_EQ(labelOf(board(tab)), label);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.levelName);
        if (*c.tab) {
            // Leaves just the request of this press to be counted. The first case has no press and
            // checks the request sent by opening the screen.
            server().clearRequests();
            press(board(c.tab));
            // Each press starts afresh: rows cleared, notice and overlay shown.
            EXPECT_TRUE(busy());
            EXPECT_TRUE(shown("TopUsersPanel/Warning"));
            EXPECT_FALSE(shown("TopUser1"));
        }
        waitForAnswer();
        const auto got = server().requests();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].method, "GET");
        // The path names the location, then the number of rows wanted, 5 as in TopUser1 to
        // TopUser5, then the player's id.
        EXPECT_EQ(got[0].segments,
                  (std::vector<std::string>{"api", "leaderboards", c.levelName, "5", kPlayerId}));
        // The labels double as location names here. One side is made a std::string so that the
        // letters are compared and not two pointers.
        for (const auto& [tab, label] : labels)
            EXPECT_EQ(board(tab).getComponent<Button>()->interactable, std::string(label) != c.levelName)
                << tab;
        EXPECT_TRUE(shown("TopUser2"));
    }
    press(board("BackButton"));
    EXPECT_FALSE(script().leaderboardPanel->activeSelf());
}

TEST_F(LeaderboardScreenTest, OnlyTheLatestRequestsAnswerFillsTheRows) {
    // Spring's answer is held while the player moves on to Ocean.
    server().answerGet(
        {200, toJson(GetLeaderboardResponse{true, {entry("s", "Spring Sam", 5)}, {}, 0}), true});
    openLeaderboard();
    // Spring's request must have reached the server before the answer is changed below, or it
    // could be given Ocean's rows.
    ASSERT_TRUE(test::runFramesUntil(engine(), [] { return server().requestCount() == 1; }));
    server().answerLeaderboard({true, {entry("o", "Ocean Olga", 6)}, {}, 0});
    press(board("OceanButton"));
    // Both requests are counted. The overlay has to go with Ocean's answer although Spring's is
    // still held.
    waitForAnswer(2);
    EXPECT_EQ(textOf(board("TopUser1"), "UserName"), "Ocean Olga");
    server().release();
    // The late answer of Spring arrives and changes nothing.
    ASSERT_TRUE(settled());
    EXPECT_EQ(textOf(board("TopUser1"), "UserName"), "Ocean Olga");
    EXPECT_FALSE(busy());
}

TEST_F(LeaderboardScreenTest, LeavingWhileARequestRunsTakesTheBusyOverlayAlong) {
    struct Way {
        const char* what;
        bool key;  // the back key, else a press on the back button
    };
    // Requests are not cleared between the two rounds, so the expected total grows: 1 in the
    // first, 2 in the second.
    std::size_t asked = 0;
    for (const Way& way : {Way{"the back button", false}, Way{"the back key", true}}) {
        SCOPED_TRACE(way.what);
        // The release() at the end of the first round lets its answer go, so the second round sets
        // a held one again.
        server().answerGet({200, toJson(GetLeaderboardResponse{true, othersTop(3), {}, 0}), true});
        openLeaderboard();
        ++asked;
        // Leaving before the request has arrived would test a different case; from here on the
        // answer is known to be held at the server.
        ASSERT_TRUE(test::runFramesUntil(engine(), [&] { return server().requestCount() == asked; }));
        ASSERT_TRUE(busy());
        if (way.key)
            engine().backPresses().press();
        else
            press(board("BackButton"));
        frames(1);
        EXPECT_EQ(script().screenName(), "Main");
        EXPECT_TRUE(script().overlayNames().empty());
        EXPECT_FALSE(busy());
        // The answer still comes, and brings the overlay back nowhere.
        server().release();
        // Waits for the late answer to be taken in; without this the checks below could pass
        // merely because it had not come yet.
        ASSERT_TRUE(settled());
        frames(1);
        EXPECT_TRUE(script().overlayNames().empty());
        EXPECT_FALSE(busy());
    }
}

TEST_F(LeaderboardScreenTest, AnAnswerAfterTheMenuHasEndedTouchesNothing) {
    server().answerGet({200, toJson(GetLeaderboardResponse{true, othersTop(3), {}, 0}), true});
    openLeaderboard();
    ASSERT_TRUE(test::runFramesUntil(engine(), [] { return server().requestCount() == 1; }));
    // Replaces the menu scene while its request is still open, so the answer arrives when the
    // script that asked is gone. From here on only the engine and its log are used, not script().
    load("LoadingScene");
    frames(2);
    server().release();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(logged("Fail"));
}

TEST_F(LeaderboardScreenTest, KeysAloneSwitchTheTabsAndBackLeaves) {
    server().answerLeaderboard({true, othersTop(2), {}, 0});
    openLeaderboard();
    waitForAnswer();
    UiNavigation* nav = UiNavigation::of(scene());
    ASSERT_NE(nav, nullptr);
    const auto focused = [&] { return nav->focused() ? nav->focused()->gameObject().name : "(none)"; };
    // Moves the focus `key` way until it is on `target`; false when it never gets there.
    const auto walkTo = [&](NavKey key, const std::string& target) {
        // At most six moves, each followed by a frame. The check after the loop covers a target
        // reached on the sixth move.
        for (int i = 0; i < 6 && focused() != target; ++i) {
            nav->handle(key);
            frames(1);
        }
        return focused() == target;
    };
    struct Step {
        NavKey way;
        const char* tab;
        const char* levelName;
    };
    // Each tab pressed with the keys asks for its location and becomes the open one.
    for (const Step& step :
         {Step{NavKey::Right, "DesertButton", "Desert"}, Step{NavKey::Left, "OceanButton", "Ocean"},
          Step{NavKey::Left, "SpringButton", "Spring"}}) {
        SCOPED_TRACE(step.tab);
        ASSERT_TRUE(walkTo(step.way, step.tab)) << "the focus is on " << focused();
        server().clearRequests();
        nav->handle(NavKey::Press);
        waitForAnswer();
        ASSERT_EQ(server().requests().size(), 1u);
        // Segment 2 is the location in api/leaderboards/location/5/id.
        EXPECT_EQ(server().requests()[0].segments[2], step.levelName);
        EXPECT_FALSE(board(step.tab).getComponent<Button>()->interactable);
    }
    // The focus is on a tab at this point, and the back key must still leave the screen.
    engine().backPresses().press();
    frames(1);
    EXPECT_EQ(script().screenName(), "Main");
    EXPECT_FALSE(script().leaderboardPanel->activeSelf());
}

}  // namespace
}  // namespace ot
