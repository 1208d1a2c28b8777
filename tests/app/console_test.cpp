/*
 * Runs text commands through Console against a live game engine and checks the JSON they print,
 * the errors they throw and the state they leave. A Console gets the engine and two string
 * streams, so a test reads the output as text while the effects land in the engine that the
 * fixture holds. Several consoles may therefore work on one game: a command given to one shows in
 * a dump made by another. Tests that need a race or the menu load that scene and run frames before
 * they give commands.
 */
#include "app/console.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "race/game_manager.h"
#include "race/level_manager.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

using nlohmann::json;

class ConsoleTest : public test::GameFixture {
protected:
    // Runs one console line that must print exactly one line of JSON, and
    // returns it parsed.
    json dump(const std::string& line) {
        // The console and its streams last for one call, so whatever carries over from one dump to
        // the next, such as which log lines were already handed out, is kept outside them.
        std::ostringstream out, err;
        Console console(engine(), out, err);
        try {
            console.execute(line);
        } catch (const std::exception& e) {
            ADD_FAILURE() << line << ": " << e.what();
            // ADD_FAILURE records the failure but does not leave the test, so a null value goes
            // back to the caller. Callers that index a const result first assert that it contains
            // the key.
            return nullptr;
        }
        const std::string printed = out.str();
        // The first newline must also be the last character, which rules out a second line. With
        // no output the ends_with check is already false, so size() - 1 is not evaluated.
        EXPECT_TRUE(printed.ends_with("\n") && printed.find('\n') == printed.size() - 1) << printed;
        try {
            return json::parse(printed);
        } catch (const json::exception& e) {
            ADD_FAILURE() << line << " printed no valid JSON (" << e.what() << "): " << printed;
            return nullptr;
        }
    }

    // Starts a career race at the stored level index 0.
    void startCareerRace() {
        // Both preferences are stored before the load, so the scene finds them when it starts.
        prefs().setString("levelMode", "Career");
        prefs().setInt("currentLevel", 0);
        load("GameLevel");
        frames(1);
    }
};

TEST_F(ConsoleTest, DumpLogShowsTheBytesOfAnUnreadableStoreEscaped) {
    {
        // The inner block closes the stream, which flushes the bytes to disk before the engine is
        // made.
        std::ofstream file(dataDir_ / "prefs.json", std::ios::binary);
        // In UTF-8 the byte e9 opens a three-byte sequence, but a quote follows it here, so the
        // text is malformed.
        file << "{\"name\":\"caf\xe9\"}";
    }
    makeEngine();

    const json first = dump("dump log");
    ASSERT_TRUE(first.contains("log")) << first;
    bool found = false;
    for (const auto& line : first["log"]) {
        const auto text = line.get<std::string>();
        if (text.find("could not be read") != std::string::npos) {
            // The doubled backslash looks for the four characters \xe9 as text, not for the raw
            // byte.
            EXPECT_NE(text.find("caf\\xe9"), std::string::npos) << text;
            found = true;
        }
    }
    EXPECT_TRUE(found) << first;
    // The lines were handed out by the dump that printed them.
    EXPECT_EQ(dump("dump log"), json({{"log", json::array()}}));
}

TEST_F(ConsoleTest, EveryDumpShowsBytesThatAreNotUtf8Escaped) {
    startCareerRace();
    // Neither ff nor fe can occur anywhere in UTF-8. The broken bytes below differ in kind: c3
    // opens a two-byte sequence that never ends, and 80 continues one that never began.
    prefs().setString("k\xff", "v\xfe");
    text("CountDownText").setText("Go\xc3");
    component<GameManager>("Scripts").OnLevelCompleted(100, 1.0f, 0, 10);
    frames(1);
    GameObject* score = scene().findByPath("PopupCanvas/LevelPassedPopup/Card/Score");
    ASSERT_NE(score, nullptr);
    // The literal is split because a hex escape takes in every hex digit after it: written in one
    // piece, the digits of 100 would join the escape.
    score->getComponent<Text>()->setText(
        "\x80"
        "100");

    EXPECT_EQ(dump("dump prefs")["prefs"]["k\\xff"], "v\\xfe");
    // The key is looked up by its raw byte; only the printed form is escaped.
    const json pref = dump("pref get k\xff");
    EXPECT_EQ(pref["pref"], "k\\xff");
    EXPECT_EQ(pref["value"], "v\\xfe");
    EXPECT_EQ(dump("dump text CountDownText")["value"], "Go\\xc3");
    EXPECT_EQ(dump("dump popup")["texts"]["Score"]["value"],
              "\\x80"
              "100");
    // Valid UTF-8 (here Russian) is printed as it is.
    text("CountDownText").setText("Старт");
    EXPECT_EQ(dump("dump text CountDownText")["value"], "Старт");
}

TEST_F(ConsoleTest, TheLevelPassedPopupsStateListsOnlyTheRaceMap) {
    startCareerRace();
    const LevelManager& rules = component<LevelManager>("Scripts");
    ASSERT_NE(rules.currentLevel, nullptr);
    // A copy of the name, so the checks below do not depend on currentLevel after the level is
    // completed.
    const std::string map = rules.currentLevel->levelMap;

    component<GameManager>("Scripts").OnLevelCompleted(100, 1.0f, 0, 10);
    frames(1);
    // The popup's jingle is a root object whose name starts like a map's.
    ASSERT_TRUE(active("LevelPassedSound"));

    EXPECT_EQ(dump("dump state")["active_maps"], json::array({map}));
    std::ostringstream out, err;
    Console console(engine(), out, err);
    EXPECT_NO_THROW(console.execute("expect maps " + map));
    EXPECT_THROW(console.execute("expect maps none"), std::runtime_error);
}

// Times beyond what the engine can count are refused rather than wrapped
// round (a wait of 1e10 s once ran no frame at all) or left to run away (a
// time scale beyond a float made game time infinite).
// `help` prints the registry a line per command; a command or sub-command
// there is none of is refused by name, listing what there is where the
// group says so.
TEST_F(ConsoleTest, HelpListsTheCommandsAndWhatIsNoneOfThemIsRefusedByName) {
    // Returns the printed lines, each parsed, and leaves the message of a runtime_error in error.
    // It is cleared on each call, so an empty error means the command ran.
    auto run = [&](const std::string& line, std::string& error) {
        std::ostringstream out, err;
        Console console(engine(), out, err);
        error.clear();
        try {
            console.execute(line);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        std::vector<json> printed;
        std::istringstream lines(out.str());
        for (std::string l; std::getline(lines, l);) printed.push_back(json::parse(l));
        return printed;
    };
    std::string error;
    const std::vector<json> all = run("help", error);
    ASSERT_EQ(all.size(), consoleCommands().size()) << error;
    EXPECT_EQ(all.front(), json({{"command", "pref set-int KEY N"},
                                 {"help", "store the whole number N under KEY and save the preferences"}}));
    std::vector<std::string> ads;
    for (const json& line : run("help ad", error)) ads.push_back(line["command"]);
    // Comparing vectors checks the order as well as the names.
    EXPECT_EQ(ads, (std::vector<std::string>{"ad fill", "ad fail", "ad watch", "ad close"}));
    EXPECT_EQ(run("help dump race", error).size(), 1u) << error;

    struct Case {
        const char* line;
        const char* error;
    };
    // The cases cover an unknown first word, an unknown word within a group, and missing
    // arguments, which are answered with the usage line.
    for (const Case c :
         {Case{"help nothing", "unknown command 'nothing'"},
          Case{"frobnicate 1", "unknown command 'frobnicate'"},
          Case{"ad skip", "ad takes fill, fail, watch or close"},
          Case{"push close", "push takes answer, dialogs, notify, open or settle"},
          Case{"dump nothing", "unknown dump 'nothing'"},
          Case{"expect colour X red", "unknown expectation 'colour'"},
          Case{"dump", "usage: dump prefs|log|state|race|traffic|popup|ad|menu|memory|text PATH|active PATH"},
          Case{"dump text", "usage: dump text PATH"}, Case{"pref set-int key", "usage: pref set-int KEY N"},
          Case{"wait", "usage: wait SECONDS"}}) {
        SCOPED_TRACE(c.line);
        // A refused command must print nothing before it throws.
        EXPECT_TRUE(run(c.line, error).empty());
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(ConsoleTest, TimesBeyondWhatFramesCanCountAreRefused) {
    struct Case {
        const char* line;
        const char* error;
    };
    // 35791395 is one second past the limit, so it tests the edge itself. 1e39 fits a double but
    // exceeds the largest float, about 3.4e38.
    for (const Case c : {Case{"wait 1e10", "wait needs at most 35791394 s"},
                         Case{"wait 35791395", "wait needs at most 35791394 s"},
                         Case{"until scene GameLevel 1e300", "until needs at most 35791394 s"},
                         Case{"timescale 1e39", "'1e39' is too large for a time scale"}}) {
        SCOPED_TRACE(c.line);
        std::ostringstream out, err;
        Console console(engine(), out, err);
        const double gameTime = engine().time().time();
        try {
            console.execute(c.line);
            ADD_FAILURE() << "ran";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
        // Unchanged game time shows that the refusal came before any frame had run.
        EXPECT_EQ(engine().time().time(), gameTime);
        EXPECT_EQ(engine().time().timeScale(), 1.0f);
    }
}

}  // namespace
}  // namespace ot

namespace ot {
namespace {

TEST_F(ConsoleTest, TheMenuIsTypedIntoPressedByPanelAndDumpedAsOneLine) {
    load("characterSelect");
    frames(2);
    {
        std::ostringstream printed, errors;
        Console(engine(), printed, errors).execute("dump menu");
        // Compared as raw text because parsed objects are equal whatever the order of their keys.
        EXPECT_EQ(printed.str(),
                  "{\"menu\":{\"screen\":\"PlayerName\",\"overlays\":[],\"index\":0,\"car\":\"Buggy\"}}\n")
            << "the fields in their documented order";
    }
    const json first = dump("dump menu");
    ASSERT_TRUE(first.contains("menu")) << first;
    EXPECT_EQ(first["menu"]["screen"], "PlayerName");
    EXPECT_EQ(first["menu"]["overlays"], json::array());
    EXPECT_EQ(first["menu"]["index"], 0);
    EXPECT_EQ(first["menu"]["car"], "Buggy");

    std::ostringstream out, err;
    Console console(engine(), out, err);
    // The text after the path is typed as it stands, spaces and all.
    console.execute("type PlayerNamePanel/Card/PlayerNameInputField Road Runner");
    console.execute("press PlayerNamePanel/Card/OkButton");
    EXPECT_EQ(prefs().getString("PlayerName"), "Road Runner");
    console.execute("press GaragePanel/OptionsButton");
    // dump makes its own console, yet it sees the popup opened through this one, since both drive
    // the same engine.
    EXPECT_EQ(dump("dump menu")["menu"]["overlays"], json::array({"OptionsPopup"}));
    console.execute("press OptionsPopup/Card/CloseButton");
    console.execute("press PlayButton");
    EXPECT_EQ(dump("dump menu")["menu"]["screen"], "GameMode");

    struct Refused {
        const char* line;
        const char* error;
    };
    // These cases rely on the presses above: the name field took text earlier, but is inactive now
    // that the menu has moved on to GameMode.
    for (const Refused r : {Refused{"type GaragePanel/PlayButton x", "is not an input field and holds none"},
                            Refused{"type PlayerNameInputField x", "is not active"},
                            Refused{"press SpringPanel", "is not active"},
                            Refused{"press Title", "is not a button and holds none"}}) {
        SCOPED_TRACE(r.line);
        try {
            console.execute(r.line);
            ADD_FAILURE() << "ran";
        } catch (const std::runtime_error& e) {
            // Only part of the message is matched, so the wording around it may vary.
            EXPECT_NE(std::string(e.what()).find(r.error), std::string::npos) << e.what();
        }
    }

    // A panel is pressed where its button is: the career tile starts a race.
    console.execute("press CareerPanel");
    // The scene change shows once a frame has run.
    frames(1);
    EXPECT_EQ(scene().name(), "LoadingScene");
    EXPECT_EQ(prefs().getString("levelMode"), "Career");
    try {
        console.execute("dump menu");
        ADD_FAILURE() << "dumped a menu outside the menu";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("the menu is not running"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace ot

namespace ot {
namespace {

TEST_F(ConsoleTest, DumpMemoryCountsTheHeapHeldByTheProcess) {
    const json before = dump("dump memory");
    ASSERT_TRUE(before.contains("memory")) << before;
    EXPECT_GT(before["memory"]["rss_kib"].get<long long>(), 0);
    const long long heap = before["memory"]["heap_bytes"].get<long long>();
    EXPECT_GT(heap, 0);

    // 8u << 20 is 8388608 bytes, large enough to stand out from the small allocations of the test
    // itself.
    constexpr std::size_t kHeld = 8u << 20;
    std::vector<char> held(kHeld, 'x');
    const json after = dump("dump memory");
    // The buffer is still held during the second dump, so the count must have grown by at least
    // its size.
    EXPECT_GE(after["memory"]["heap_bytes"].get<long long>(), heap + static_cast<long long>(kHeld)) << after;
    // Reading the buffer after the dump keeps it in use, so the compiler has no ground to drop the
    // allocation.
    EXPECT_EQ(held.back(), 'x');
}

}  // namespace
}  // namespace ot
