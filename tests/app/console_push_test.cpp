// The console's push commands: they drive the local push service as the
// player and the push network would, refuse what makes no sense by name,
// and dump the service as one line of JSON.

#include <gtest/gtest.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "platform/push/desktop_push.h"
#include "support/game_fixture.h"
#include "vocabulary/scene_names.h"

namespace ot {
namespace {

using nlohmann::json;

// Each run() makes a new Console, but all of them write to the same out_ and drive the same
// engine, so a test can build up state over several commands and read the last dump.
class ConsolePush : public test::GameFixture {
protected:
    // The notifications stay off the desktop of whoever runs the tests.
    void SetUp() override {
        // An unset variable leaves savedBus_ empty, which tells TearDown there is nothing to
        // restore.
        if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS")) savedBus_ = bus;
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // The variable is removed first, so that whatever the fixture sets up already finds no
        // session bus.
        GameFixture::SetUp();
    }
    void TearDown() override {
        GameFixture::TearDown();
        // Restored only after the fixture is torn down, for the same reason in reverse.
        if (!savedBus_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus_.c_str(), 1);
    }
    // Runs `line`; the error it failed with, or "" when it ran.
    std::string run(const std::string& line) {
        std::ostringstream err;
        Console console(engine(), out_, err);
        try {
            console.execute(line);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    // out_ is never cleared, so the newest dump is the last line that isn't empty. With no output
    // at all, parsing the empty text throws and the test fails.
    json lastLine() {
        std::istringstream lines(out_.str());
        std::string line, last;
        while (std::getline(lines, line))
            if (!line.empty()) last = line;
        return json::parse(last);
    }
    std::ostringstream out_;
    std::string savedBus_;
};

TEST_F(ConsolePush, NonsenseIsRefusedByName) {
    struct Case {
        const char* line;
        const char* error;
    };
    // The "push open" row relies on no earlier row delivering a notification: "push notify"
    // without a title is refused too.
    const std::vector<Case> cases{
        {"push", "push answer yes|no | dialogs on|off | notify TITLE [/ BODY] | open [ID] | settle"},
        {"push answer", "push answer yes|no"},
        {"push answer maybe", "push answer takes yes or no"},
        {"push dialogs sometimes", "push dialogs takes on or off"},
        {"push notify", "push notify TITLE [/ BODY]"},
        {"push open", "no notification has arrived"},
        {"push send x", "push takes answer, dialogs, notify, open or settle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // A substring match, so the message may carry more text around the expected part. A
        // command that is accepted returns "" and fails here.
        EXPECT_NE(run(c.line).find(c.error), std::string::npos) << run(c.line);
    }
}

TEST_F(ConsolePush, TheMenusQuestionIsAnsweredAndTheServiceDumped) {
    ASSERT_EQ(run("scene load " + std::string(kMenuScene)), "");
    // Loading alone is not enough: the menu's start-up step, which ends with the permission
    // question, gets a frame to run in.
    ASSERT_EQ(run("frames 1"), "");
    ASSERT_EQ(run("push settle"), "");
    ASSERT_EQ(run("dump push"), "");
    json p = lastLine()["push"];
    EXPECT_EQ(p["asking"], true);
    EXPECT_EQ(p["permission"], "unknown");
    EXPECT_EQ(p["in_focus"], "notification");
    EXPECT_EQ(p["push_id"].get<std::string>().size(), 36u);
    // The prompt comes last in the start-up step, after the log levels, initialization and
    // in-focus display.
    EXPECT_EQ(p["calls"].back(), "promptForPushNotificationsWithUserResponse");

    ASSERT_EQ(run("push answer yes"), "");
    // The answer is only queued when given; the menu's component logs it in its next frame update.
    ASSERT_EQ(run("frames 1"), "");
    EXPECT_TRUE(engine().log().contains("OneSignal_promptForPushNotificationsResponse: True"));
    ASSERT_EQ(run("push notify Snow is open / Race the new location"), "");
    // Without an ID this needs a notification to have arrived, which the line above provides.
    ASSERT_EQ(run("push open"), "");
    ASSERT_EQ(run("dump push"), "");
    p = lastLine()["push"];
    EXPECT_EQ(p["asking"], false);
    EXPECT_EQ(p["permission"], "allowed");
    EXPECT_TRUE(logHasLineContaining(" opened"));
}

}  // namespace
}  // namespace ot
