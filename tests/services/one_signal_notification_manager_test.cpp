// Push registration of the menu scene, through a real engine and the
// desktop push service: the start-up steps in order, the permission answer
// logged and nothing else, an opened notification changing nothing, the
// answer remembered across starts, and events that outlive their scene.

#include "services/one_signal_notification_manager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/push/desktop_push.h"
#include "support/game_fixture.h"
#include "vocabulary/scene_names.h"

namespace ot {
namespace {

constexpr const char* kHost = "PushHost";
constexpr const char* kElsewhere = "PushElsewhere";
constexpr const char* kTrue = "OneSignal_promptForPushNotificationsResponse: True";
constexpr const char* kFalse = "OneSignal_promptForPushNotificationsResponse: False";

// A file that cannot be opened gives an empty string, so the tests save the preferences first to
// have real bytes to compare.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class PushRegistration : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        registerHosts();
    }
    // The data folder is kept, and with it the stored answer and preferences. Scenes are
    // registered per engine, so the two host scenes have to be registered again.
    void restart() {
        makeEngine();
        registerHosts();
    }
    // A scene that carries the component, and one that does not.
    void registerHosts() {
        engine().scenes().registerScene(kHost, [](SceneBuild& b) {
            b.step("push",
                   [](Scene& s) { s.createObject("Scripts").addComponent<OneSignalNotificationManager>(); });
        });
        engine().scenes().registerScene(
            kElsewhere, [](SceneBuild& b) { b.step("empty", [](Scene& s) { s.createObject("Nothing"); }); });
    }
    DesktopPush& push() { return engine().pushService(); }
    // Lets the push service finish what it was asked and the scene take it.
    void settle() {
        // The first frame starts the components of a scene just loaded, which gives the service
        // its work. waitIdle waits for that work, and the second frame hands the results to the
        // scene.
        frames(1);
        push().waitIdle();
        frames(1);
    }
    int lines(const char* line) { return engine().log().count(line); }
    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const auto& e : engine().log().entries())
            if (e.level == LogLevel::Warning) out.push_back(e.message);
        return out;
    }
};

TEST_F(PushRegistration, StartsTheSdkInOrderWithItsSettingsAndAsks) {
    load(kHost);
    settle();
    const DesktopPush::State s = push().state();
    const std::vector<std::string> expected{
        "setLogLevel verbose none",
        std::string("startInit ") + OneSignalNotificationManager::kDefaultAppId,
        "handleNotificationOpened",
        "settings kOSSettingsAutoPrompt=false kOSSettingsInAppLaunchURL=false",
        "endInit",
        "setInFocusDisplaying notification",
        "promptForPushNotificationsWithUserResponse",
    };
    // The whole list is compared, so a step that is missing, repeated or out of order fails the
    // test.
    EXPECT_EQ(s.calls, expected);
    EXPECT_EQ(s.logLevel, PushLogLevel::Verbose);
    EXPECT_EQ(s.visualLevel, PushLogLevel::None);
    EXPECT_EQ(s.inFocus, InFocusDisplayOption::Notification);
    EXPECT_EQ(s.settings, (PushSettings{{kOSSettingsAutoPrompt, false}, {kOSSettingsInAppLaunchURL, false}}));
    EXPECT_EQ(s.pushId.size(), 36u);
    EXPECT_TRUE(s.asking);
    // The scene starts again (back from a race): the same steps again.
    load(kElsewhere);
    load(kHost);
    settle();
    // The service belongs to the engine and keeps its list across scenes, so seven steps become
    // fourteen while the push id stays the same.
    EXPECT_EQ(push().state().calls.size(), 2 * expected.size());
    EXPECT_EQ(push().state().pushId, s.pushId);
}

TEST_F(PushRegistration, TheDeploymentsApplicationIdIsTheOneRegistered) {
    deployment_.pushAppId = "11111111-2222-4333-8444-555555555555";
    // The id comes from the deployment given to a new engine; the one from SetUp was built without
    // it.
    restart();
    load(kHost);
    settle();
    EXPECT_EQ(push().state().appId, "11111111-2222-4333-8444-555555555555");
}

TEST_F(PushRegistration, TheAnswerIsLoggedAndChangesNothingElse) {
    struct Case {
        bool allow;
        const char* line;
        const char* other;
    };
    for (const Case& c : {Case{true, kTrue, kFalse}, Case{false, kFalse, kTrue}}) {
        SCOPED_TRACE(c.line);
        // An answer stored by the case before would be given at once, and the check that nobody
        // has answered yet would fail.
        std::filesystem::remove(dataDir_ / kPushPermissionFile);
        restart();
        // The later read falls back to 1, so storing 0 makes sure that a lost value cannot pass as
        // a kept one.
        prefs().setInt("IsMusicOpen", 0);
        prefs().save();
        const std::string before = slurp(dataDir_ / "prefs.json");
        load(kHost);
        settle();
        EXPECT_EQ(lines(c.line), 0);  // nobody has answered yet
        push().answerPermission(c.allow);
        settle();
        EXPECT_EQ(lines(c.line), 1);
        EXPECT_EQ(lines(c.other), 0);
        EXPECT_EQ(slurp(dataDir_ / "prefs.json"), before);
        EXPECT_EQ(prefs().getInt("IsMusicOpen", 1), 0);
        EXPECT_EQ(warnings(), std::vector<std::string>{});
    }
}

TEST_F(PushRegistration, AnOpenedNotificationChangesNothing) {
    // Not on the desktop of whoever runs the tests.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied, because the text getenv points to may not survive the unsetenv below.
    const std::string savedBus = bus ? bus : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Answered before the scene loads, so that no question is open when the notification arrives.
    push().answerPermission(true);
    load(kHost);
    settle();
    prefs().setFloat("PlayerMoney", 1300.0f);
    prefs().save();
    const std::string before = slurp(dataDir_ / "prefs.json");
    // Taken after the start-up lines, so that the loop below looks only at what the notification
    // caused.
    const std::size_t logLines = engine().log().entries().size();
    push().receive({"n-1", "Overtake", "A new location is open", {{"level", "Snow"}}});
    push().openNotification("n-1");
    settle();
    EXPECT_EQ(scene().name(), kHost);
    EXPECT_EQ(slurp(dataDir_ / "prefs.json"), before);
    EXPECT_FLOAT_EQ(prefs().getFloat("PlayerMoney", 0.0f), 1300.0f);
    // Only the push service's own lines were written.
    const auto entries = engine().log().entries();
    // rfind from position 0 matches only at the start of the message, which makes it a prefix
    // test.
    for (std::size_t i = logLines; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].message.rfind("Push: ", 0), 0u) << entries[i].message;
    EXPECT_EQ(warnings(), std::vector<std::string>{});
    if (!savedBus.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", savedBus.c_str(), 1);
}

TEST_F(PushRegistration, TheAnswerIsRememberedAcrossStarts) {
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        std::filesystem::remove(dataDir_ / kPushPermissionFile);
        restart();
        load(kHost);
        settle();
        push().answerPermission(allow);
        settle();
        // The next start of the game: the answer comes at once, nobody asked.
        restart();
        load(kHost);
        settle();
        EXPECT_FALSE(push().state().asking);
        // The scene asked again and the stored answer was given to it. The count is 1, not 2,
        // because the restarted engine has a new log.
        EXPECT_EQ(lines(allow ? kTrue : kFalse), 1);
        EXPECT_EQ(lines(allow ? kFalse : kTrue), 0);
    }
}

TEST_F(PushRegistration, ACorruptAnswerFileIsLoggedAndThePlayerIsAskedAgain) {
    { std::ofstream(dataDir_ / kPushPermissionFile) << "{\"format\":\"overtake-push-permission\",\"vers"; }
    // The file just written stops in the middle of its JSON, and a new start of the game has to
    // read it.
    restart();
    load(kHost);
    settle();
    EXPECT_TRUE(push().state().asking);
    // Neither answer is taken from a broken file: the component hears nothing until the player
    // answers.
    EXPECT_EQ(lines(kTrue) + lines(kFalse), 0);
    const auto w = warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NE(w[0].find(kPushPermissionFile), std::string::npos);
    EXPECT_NE(w[0].find("asked again"), std::string::npos);
    push().answerPermission(false);
    settle();
    EXPECT_EQ(lines(kFalse), 1);
}

TEST_F(PushRegistration, AnAnswerAfterTheSceneEndedIsDropped) {
    load(kHost);
    settle();
    ASSERT_TRUE(push().state().asking);
    // The scene that asked is replaced here, before the answer comes. The service still takes the
    // answer and closes the question, but the component that would log it is gone.
    load(kElsewhere);
    push().answerPermission(true);
    settle();
    EXPECT_FALSE(push().state().asking);
    EXPECT_EQ(lines(kTrue), 0);
    EXPECT_EQ(warnings(), std::vector<std::string>{});
}

TEST_F(PushRegistration, TheMenuRegistersAndAsksEachTimeItOpens) {
    load(kMenuScene);
    settle();
    EXPECT_EQ(push().state().calls.front(), "setLogLevel verbose none");
    EXPECT_EQ(push().state().calls.back(), "promptForPushNotificationsWithUserResponse");
    EXPECT_TRUE(push().state().asking);
    push().answerPermission(false);
    settle();
    EXPECT_EQ(lines(kFalse), 1);
    // Back from a race: asked again, answered at once by the device.
    load(kElsewhere);
    load(kMenuScene);
    settle();
    // Same engine and log as before: the first False came from the player's answer, the second
    // from the remembered one, without another call to answerPermission.
    EXPECT_EQ(lines(kFalse), 2);
    EXPECT_EQ(lines(kTrue), 0);
}

}  // namespace
}  // namespace ot
