// The desktop push service: registration under a push id made once, the
// permission question asked once and remembered in its own file, the
// dialog drawn over the scene on screen, notifications shown or not, and
// every handler on the service's own thread.

#include "platform/push/desktop_push.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/crypto/log_tag.h"
#include "platform/engine/engine.h"
#include "platform/engine/engine_test_support.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/ui/ui_navigation.h"
#include "platform/ui/widget.h"

namespace ot {
namespace {

// Shaped as a UUID because an id of another form, such as "not-an-app-id", leaves the device
// without a push id in the registration test.
constexpr const char* kAppId = "0f3e6c1a-9b2d-4c5e-8f7a-1b2c3d4e5f60";

// A file that is missing or cannot be opened reads as an empty string, so callers cannot tell it
// from an empty file. Binary mode keeps the bytes exact for the comparisons with kept copies.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before a
// service is started over it. Former contents are replaced.
void spit(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// What a handler saw, written on the service's thread.
struct Answers {
    // Held for each write by the handlers. The tests read the vectors without it only after
    // waitIdle(), which has let the queued handlers finish; a read that may overlap a handler has
    // to take the lock.
    std::mutex mutex;
    std::vector<bool> answers;
    // Filled by both kinds of handler, one entry for each call, so one permission answer and one
    // opened notification make two entries.
    std::vector<std::thread::id> threads;
    std::vector<NotificationOpenedResult> opened;

    // The handler keeps a pointer to this object, so it must not run once the Answers is gone.
    // Where a test declares its Answers after the service, the Answers is destroyed first, which
    // is why such a test waits for idle before its scope ends.
    PermissionResponseHandler handler() {
        return [this](bool accepted) {
            std::lock_guard lock(mutex);
            answers.push_back(accepted);
            threads.push_back(std::this_thread::get_id());
        };
    }
    NotificationOpenedHandler openedHandler() {
        return [this](const NotificationOpenedResult& r) {
            std::lock_guard lock(mutex);
            opened.push_back(r);
            threads.push_back(std::this_thread::get_id());
        };
    }
};

class DesktopPushTest : public ::testing::Test {
protected:
    // A second call in the same test stands for the next start of the game: the folder and the log
    // are the same, while the service is new and knows only what the files tell it. With the bus
    // "none" an allowed notification is logged as "desktop notifications are off".
    std::unique_ptr<DesktopPush> start(std::string bus = "none") {
        return std::make_unique<DesktopPush>(
            DesktopPushOptions{dir.path(), "English", "Overtake", log, {}, bus});
    }
    // The log level is set before startInit so that the lines written during initialization are
    // there for logged() to find. Auto prompt is off, so a question appears only when a test asks
    // for it.
    void init(DesktopPush& push, Answers& seen, const std::string& appId = kAppId) {
        push.setLogLevel(PushLogLevel::Verbose, PushLogLevel::None);
        push.startInit(appId)
            .handleNotificationOpened(seen.openedHandler())
            .settings({{kOSSettingsAutoPrompt, false}})
            .endInit();
    }
    // Looks for the part anywhere in any entry since the last clear(). Tests that loop clear the
    // log first, or a line from an earlier pass would satisfy the check.
    bool logged(const std::string& part) {
        for (const auto& e : log->entries())
            if (e.message.find(part) != std::string::npos) return true;
        return false;
    }
    // The rfind from position 0 is a starts-with test: only names that begin with the file's name
    // and ".corrupt-" count, whatever follows. The list is complete before it is returned, so a
    // caller may delete the files while going through it.
    std::vector<std::filesystem::path> asideCopies(const std::string& name) {
        std::vector<std::filesystem::path> out;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename().string().rfind(name + ".corrupt-", 0) == 0) out.push_back(e.path());
        return out;
    }

    // New for each test but shared by the passes of a loop inside one, so loops remove the files
    // that an earlier pass left.
    test::TempDir dir;
    std::shared_ptr<Log> log = std::make_shared<Log>(false);
};

TEST_F(DesktopPushTest, TheAnswerIsRememberedAndALaterPromptGetsItAtOnce) {
    // Both answers are tried, since a service that forgot the file and fell back on a fixed answer
    // would still pass with one of them.
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        // Without this the second pass would find the first one's answer and the prompt would not
        // ask.
        std::filesystem::remove(dir.path() / kPushPermissionFile);
        {
            // This service is destroyed at the end of the inner block, so the one started below
            // can have the answer only from the file.
            auto push = start();
            Answers seen;
            init(*push, seen);
            push->promptForPushNotificationsWithUserResponse(seen.handler());
            push->waitIdle();
            // waitIdle() returns with the question still open: idle means that the queued work is
            // done, not that the player has answered.
            EXPECT_TRUE(push->state().asking);
            EXPECT_TRUE(seen.answers.empty());
            push->answerPermission(allow);
            push->waitIdle();
            EXPECT_FALSE(push->state().asking);
            EXPECT_EQ(seen.answers, std::vector<bool>{allow});
            // Asked again in the same run: answered without asking.
            push->promptForPushNotificationsWithUserResponse(seen.handler());
            push->waitIdle();
            EXPECT_EQ(seen.answers, (std::vector<bool>{allow, allow}));
        }
        // The next start of the game: nobody answers, the answer comes.
        auto push = start();
        Answers seen;
        init(*push, seen);
        push->promptForPushNotificationsWithUserResponse(seen.handler());
        push->waitIdle();
        EXPECT_FALSE(push->state().asking);
        EXPECT_EQ(seen.answers, std::vector<bool>{allow});
        // The state tells a remembered refusal from a question never answered, which a plain yes
        // or no could not.
        EXPECT_EQ(push->state().permission,
                  allow ? DesktopPush::Permission::Allowed : DesktopPush::Permission::Refused);
    }
}

TEST_F(DesktopPushTest, HandlersRunOnTheServicesThreadNeverInsideTheCall) {
    auto push = start();
    Answers seen;
    init(*push, seen);
    push->answerPermission(true);  // the dialog's answer, given before it is asked
    push->promptForPushNotificationsWithUserResponse(seen.handler());
    {
        // The call has returned; whether or not the handler ran yet, it did
        // not run on this thread.
        std::lock_guard lock(seen.mutex);
        // The list may still be empty here, and then the loop checks nothing. The same check after
        // waitIdle() is the one that is sure to see the handlers.
        for (auto id : seen.threads) EXPECT_NE(id, std::this_thread::get_id());
    }
    // The notification has to be received before it is opened, since openNotification finds it by
    // its id.
    push->receive({"n-1", "Hello", "A new location", {}});
    push->openNotification("n-1");
    push->waitIdle();
    ASSERT_EQ(seen.answers, std::vector<bool>{true});
    ASSERT_EQ(seen.opened.size(), 1u);
    // One answer and one opening. The count is asserted first so that the loop below cannot pass
    // over an empty list.
    ASSERT_EQ(seen.threads.size(), 2u);
    for (auto id : seen.threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST_F(DesktopPushTest, AnUnreadableAnswerFileIsLoggedKeptAsideAndThePlayerIsAskedAgain) {
    // Each entry fails for its own reason: no bytes, no JSON, an array at the top, "allowed"
    // missing or of the wrong type, a version not known, a format or version of the wrong type,
    // and a file cut short. 1e300 is a valid JSON number that no integer type can hold, so the
    // version's range has to be checked before it is converted.
    const std::vector<std::string> corrupt{
        "",
        "not json at all",
        "[true]",
        "{\"format\":\"overtake-push-permission\",\"version\":1}",
        "{\"format\":\"overtake-push-permission\",\"version\":1,\"allowed\":\"yes\"}",
        "{\"format\":\"overtake-push-permission\",\"version\":7,\"allowed\":true}",
        "{\"format\":5,\"version\":1,\"allowed\":true}",
        "{\"format\":\"overtake-push-permission\",\"version\":1e300,\"allowed\":true}",
        "{\"format\":\"overtake-push-permission\",\"version\":\"1\",\"allowed\":true}",
        "{\"format\":\"overtake-push-perm",
    };
    for (const std::string& bytes : corrupt) {
        SCOPED_TRACE(bytes);
        // Copies from the earlier passes go first, so that the count of one below speaks for this
        // pass alone.
        for (const auto& old : asideCopies(kPushPermissionFile)) std::filesystem::remove(old);
        spit(dir.path() / kPushPermissionFile, bytes);
        log->clear();
        auto push = start();
        Answers seen;
        init(*push, seen);
        push->promptForPushNotificationsWithUserResponse(seen.handler());
        push->waitIdle();
        // A file that fails any check counts as no answer at all, even when it holds
        // "allowed":true, as the entry with version 7 does.
        EXPECT_TRUE(push->state().asking);
        EXPECT_TRUE(logged(std::string("Push: ") + kPushPermissionFile));
        const auto aside = asideCopies(kPushPermissionFile);
        ASSERT_EQ(aside.size(), 1u);
        // The copy must match byte for byte: the bad file is moved or copied as it is, not written
        // out again from what was parsed.
        EXPECT_EQ(slurp(aside[0]), bytes);
        push->answerPermission(false);
        push->waitIdle();
        EXPECT_EQ(seen.answers, std::vector<bool>{false});
        // The new answer goes into a file of the original name. The search expects the JSON
        // without a space after the colon.
        EXPECT_NE(slurp(dir.path() / kPushPermissionFile).find("\"allowed\":false"), std::string::npos);
    }
}

TEST_F(DesktopPushTest, AnAnswerThatCannotBeKeptIsLoggedAndHoldsForTheRun) {
    // The data folder is a file: nothing can be written into it.
    const auto notAFolder = dir.path() / "file";
    // A path below a regular file cannot be created by any user, root included, whereas a folder
    // without write permission would not stop root.
    spit(notAFolder, "x");
    // Built by hand because start() passes the fixture's folder.
    auto push =
        std::make_unique<DesktopPush>(DesktopPushOptions{notAFolder, "English", "Overtake", log, {}, "none"});
    Answers seen;
    init(*push, seen);
    push->promptForPushNotificationsWithUserResponse(seen.handler());
    push->answerPermission(true);
    push->waitIdle();
    EXPECT_EQ(seen.answers, std::vector<bool>{true});
    EXPECT_TRUE(logged("could not remember the answer"));
    // The push id and the answer are stored separately, so each failure has its own line.
    EXPECT_TRUE(logged("could not keep the push id"));
    // The second prompt can only be answered from memory, as no file was written.
    push->promptForPushNotificationsWithUserResponse(seen.handler());
    push->waitIdle();
    EXPECT_EQ(seen.answers, (std::vector<bool>{true, true}));
    EXPECT_EQ(slurp(notAFolder), "x");
}

// The first block makes an id and the cases then run in order over the same registration file, so
// each sees what the former ones stored.
TEST_F(DesktopPushTest, TheDeviceIsRegisteredUnderAPushIdMadeOncePerApplication) {
    std::string first;
    {
        auto push = start();
        Answers seen;
        init(*push, seen);
        push->waitIdle();
        first = push->state().pushId;
        // A UUID in text form: 32 hexadecimal digits and 4 hyphens. Index 14 follows 8 digits, a
        // hyphen, 4 digits and a hyphen, and holds the version, which is 4 for a random UUID.
        EXPECT_EQ(first.size(), 36u);
        EXPECT_EQ(first[14], '4');
        EXPECT_TRUE(logged("under a new push id (tag " + crypto::logTag(first) + ")"));
    }
    struct Case {
        std::string appId;
        bool same;        // the first push id again
        bool registered;  // any push id at all
    };
    // The first application again gives the stored id, another one gets an id of its own, and an
    // empty or malformed application id gets none.
    const std::vector<Case> cases{
        {kAppId, true, true},
        {"7d1c2b3a-4e5f-4a6b-9c8d-0e1f2a3b4c5d", false, true},
        {"", false, false},
        {"not-an-app-id", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.appId);
        log->clear();
        auto push = start();
        Answers seen;
        init(*push, seen, c.appId);
        push->waitIdle();
        const std::string id = push->state().pushId;
        // An unregistered device has an empty id, which also differs from the first one, so this
        // line holds for the last two cases as well.
        EXPECT_EQ(id == first, c.same);
        EXPECT_EQ(!id.empty(), c.registered);
        if (!c.registered) {
            EXPECT_TRUE(logged("the device is not registered"));
        } else {
            EXPECT_TRUE(logged("(tag " + crypto::logTag(id) + ")"));
        }
        // A log line stands a short tag for the id, never the id itself.
        for (const auto& e : log->entries()) EXPECT_EQ(e.message.find(first), std::string::npos) << e.message;
    }
    // Both applications keep their ids.
    auto push = start();
    Answers seen;
    // The second application registered after the first. A file that kept just the latest id would
    // fail here.
    init(*push, seen);
    push->waitIdle();
    EXPECT_EQ(push->state().pushId, first);
}

TEST_F(DesktopPushTest, AnUnreadableRegistrationIsKeptAsideAndTheDeviceRegistersAnew) {
    // The header is valid, so the entries built on it can be rejected only for their "devices"
    // value: an array, a string, a number and null.
    const std::string devicesAre = "{\"format\":\"overtake-push-registration\",\"version\":1,\"devices\":";
    const std::vector<std::string> corrupt{
        "{{{",
        devicesAre + "[\"0f3e6c1a-9b2d-4c5e-8f7a-1b2c3d4e5f60\"]}",
        devicesAre + "\"0f3e6c1a-9b2d-4c5e-8f7a-1b2c3d4e5f60\"}",
        devicesAre + "7}",
        devicesAre + "null}",
    };
    for (const std::string& bytes : corrupt) {
        SCOPED_TRACE(bytes);
        for (const auto& old : asideCopies(kPushRegistrationFile)) std::filesystem::remove(old);
        spit(dir.path() / kPushRegistrationFile, bytes);
        log->clear();
        auto push = start();
        Answers seen;
        init(*push, seen);
        push->waitIdle();
        const std::string id = push->state().pushId;
        EXPECT_EQ(id.size(), 36u);
        EXPECT_TRUE(logged(std::string("Push: ") + kPushRegistrationFile));
        EXPECT_TRUE(logged("the device registers anew"));
        const auto aside = asideCopies(kPushRegistrationFile);
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(slurp(aside[0]), bytes);
        // The new id has to reach the file under its original name, or the device would get
        // another id at the next start.
        EXPECT_NE(slurp(dir.path() / kPushRegistrationFile).find(id), std::string::npos);
    }
}

// Before, a FIFO here hung the start for ever and a link to /dev/zero ended
// the game on the memory it took.
TEST_F(DesktopPushTest, PushFilesThatAreNotToBeReadAreRefusedAtOnceAndLeftAsTheyAre) {
    namespace fs = std::filesystem;
    struct Case {
        const char* label;
        // Returns void because ASSERT_EQ needs that where it is used. A failed assertion leaves
        // only this function, not the test.
        std::function<void(const fs::path&)> make;
        const char* why;
    };
    // The large file is 64 * 1024 + 1 = 65537 bytes, one more than the 64 KiB that its label
    // names. The looping link points to its own name in the same folder, so following it never
    // arrives at a file.
    const Case cases[] = {
        {"a FIFO", [](const fs::path& f) { ASSERT_EQ(::mkfifo(f.c_str(), 0600), 0); }, "a FIFO"},
        {"a link to /dev/zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); }, "character device"},
        {"a folder", [](const fs::path& f) { fs::create_directory(f); }, "a folder"},
        {"over 64 KiB", [](const fs::path& f) { spit(f, std::string(64 * 1024 + 1, ' ')); }, "larger than"},
        {"a link that loops", [](const fs::path& f) { fs::create_symlink(f.filename(), f); }, "loops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* name : {kPushRegistrationFile, kPushPermissionFile}) {
            // The earlier case may have left a folder, which remove_all also deletes. For a link
            // it removes the link itself and not what it points to.
            fs::remove_all(dir.path() / name);
            c.make(dir.path() / name);
        }
        log->clear();
        auto push = start();
        Answers seen;
        init(*push, seen);
        push->promptForPushNotificationsWithUserResponse(seen.handler());
        push->answerPermission(true);
        push->waitIdle();
        // The service still works for this run: it has a push id and delivers the answer, though
        // neither can be stored.
        EXPECT_EQ(push->state().pushId.size(), 36u);
        EXPECT_EQ(seen.answers, std::vector<bool>{true});
        for (const char* name : {kPushRegistrationFile, kPushPermissionFile}) {
            EXPECT_TRUE(logged(std::string(name) + " ")) << name;
            // Unlike a file with bad contents, these are not moved aside.
            EXPECT_TRUE(asideCopies(name).empty()) << name;
        }
        EXPECT_TRUE(logged(c.why));
        EXPECT_TRUE(logged("not read nor written over"));
        // No write is even tried, so the "could not" lines of a failed write must be missing.
        EXPECT_FALSE(logged("could not"));
        const fs::path kept = dir.path() / kPushPermissionFile;
        std::error_code ec;
        // The order matters: slurp() is reached only for a regular file, as opening the FIFO would
        // block the test. The error_code overload keeps the looping link from throwing.
        EXPECT_FALSE(fs::is_regular_file(kept, ec) && slurp(kept).find("allowed") != std::string::npos);
    }
}

TEST_F(DesktopPushTest, LinkedPushFilesAreWrittenThroughAndALinkToNothingIsLogged) {
    namespace fs = std::filesystem;
    fs::create_directory(dir.path() / "elsewhere");
    // The link targets are relative, so they resolve from the folder that holds the links.
    // "elsewhere" exists but the files in it do not, so the first start finds links that lead
    // nowhere.
    for (const char* name : {kPushRegistrationFile, kPushPermissionFile})
        fs::create_symlink(fs::path("elsewhere") / name, dir.path() / name);
    std::string id;
    {
        auto push = start();
        Answers seen;
        init(*push, seen);
        push->promptForPushNotificationsWithUserResponse(seen.handler());
        push->answerPermission(false);
        push->waitIdle();
        id = push->state().pushId;
        EXPECT_TRUE(logged("which does not exist"));
    }
    for (const char* name : {kPushRegistrationFile, kPushPermissionFile}) {
        // Writing a new file and renaming it over the path would replace the link by a regular
        // file. The link has to stay and the bytes have to land in its target.
        EXPECT_TRUE(fs::is_symlink(dir.path() / name)) << name;
        EXPECT_TRUE(fs::is_regular_file(dir.path() / "elsewhere" / name)) << name;
    }
    // Cleared so that the last check sees the second run only, when the targets exist.
    log->clear();
    auto push = start();
    Answers seen;
    init(*push, seen);
    push->promptForPushNotificationsWithUserResponse(seen.handler());
    push->waitIdle();
    EXPECT_EQ(push->state().pushId, id);
    EXPECT_EQ(seen.answers, std::vector<bool>{false});
    EXPECT_FALSE(logged("does not exist"));
}

TEST_F(DesktopPushTest, APromptBeforeInitializationIsRefusedAndLogged) {
    auto push = start();
    Answers seen;
    // An answer is already waiting, so if the prompt were accepted the handler would be called.
    // The empty list therefore shows a refusal and not an open question.
    push->answerPermission(true);
    push->promptForPushNotificationsWithUserResponse(seen.handler());
    push->waitIdle();
    EXPECT_TRUE(seen.answers.empty());
    EXPECT_TRUE(logged("asked for permission before initialization"));
}

TEST_F(DesktopPushTest, SettingsAndCallsAreKeptAsGiven) {
    auto push = start();
    Answers seen;
    push->startInit(kAppId)
        .settings({{kOSSettingsInAppLaunchURL, false}, {"kSomethingElse", true}})
        .endInit();
    push->waitIdle();
    const auto s = push->state();
    EXPECT_EQ(s.settings.at(kOSSettingsInAppLaunchURL), false);
    EXPECT_EQ(s.settings.at(kOSSettingsAutoPrompt), true);  // the default: it asks by itself
    // The unknown setting is dropped from the settings, but the record of calls below still has it
    // as it was passed.
    EXPECT_EQ(s.settings.count("kSomethingElse"), 0u);
    EXPECT_TRUE(logged("unknown setting kSomethingElse ignored"));
    // No prompt was called here; the default auto prompt opened the question after initialization.
    EXPECT_TRUE(s.asking);
    EXPECT_EQ(s.calls, (std::vector<std::string>{
                           "startInit " + std::string(kAppId),
                           "settings kOSSettingsInAppLaunchURL=false kSomethingElse=true", "endInit"}));
}

TEST_F(DesktopPushTest, ANotificationIsShownOnlyWhenAllowedAndAsTheInFocusOptionSays) {
    struct Case {
        std::optional<bool> allowed;  // none: never answered
        InFocusDisplayOption inFocus;
        const char* logs;
    };
    // Permission is checked ahead of the in-focus option: the first two cases fail on it although
    // they ask for display. With permission given, the option decides, and the last two then lack
    // a means to display: the bus is "none" and there is no window.
    const std::vector<Case> cases{
        {std::nullopt, InFocusDisplayOption::Notification, "not shown: notifications are not allowed"},
        {false, InFocusDisplayOption::Notification, "not shown: notifications are not allowed"},
        {true, InFocusDisplayOption::None, "arrived while the game is in front: not displayed"},
        {true, InFocusDisplayOption::Notification, "not shown: desktop notifications are off"},
        {true, InFocusDisplayOption::InAppAlert, "not shown: no window for an in-app alert"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DesktopPush::name(c.inFocus));
        std::filesystem::remove(dir.path() / kPushPermissionFile);
        log->clear();
        auto push = start();
        Answers seen;
        init(*push, seen);
        push->setInFocusDisplaying(c.inFocus);
        // Tests whether there is an answer, not what it is, so a refusal enters the block too.
        // Without an answer there is no prompt either, and the permission stays undecided.
        if (c.allowed) {
            push->answerPermission(*c.allowed);
            push->promptForPushNotificationsWithUserResponse({});
        }
        push->receive({"n-7", "Title", "Body", {{"level", "Snow"}}});
        push->waitIdle();
        EXPECT_TRUE(logged(std::string("Push: notification n-7 ") + c.logs));
        // None of the cases ends with a display, so the list of shown notifications stays empty in
        // each.
        EXPECT_TRUE(push->state().shown.empty());
        // Opening it still reaches the handler, with the SDK's record.
        push->openNotification("n-7", "play");
        push->openNotification("n-unknown");
        push->waitIdle();
        // Exactly one: the unknown id is logged and never reaches the handler.
        ASSERT_EQ(seen.opened.size(), 1u);
        EXPECT_EQ(seen.opened[0].notification.title, "Title");
        EXPECT_EQ(seen.opened[0].notification.additionalData.at("level"), "Snow");
        // An opening that names an action, here "play", is reported as ActionTaken along with that
        // action's id.
        EXPECT_EQ(seen.opened[0].actionType, NotificationActionType::ActionTaken);
        EXPECT_EQ(seen.opened[0].actionId, "play");
        EXPECT_TRUE(logged("no notification n-unknown to open"));
    }
}

TEST_F(DesktopPushTest, TheLogLevelDecidesWhichOfTheServicesLinesAreWritten) {
    for (const PushLogLevel level : {PushLogLevel::None, PushLogLevel::Warn, PushLogLevel::Verbose}) {
        SCOPED_TRACE(DesktopPush::name(level));
        log->clear();
        auto push = start();
        // Comes before startInit, as both lines looked for are written during initialization.
        push->setLogLevel(level, PushLogLevel::None);
        push->startInit(kAppId).settings({{"kUnknown", true}, {kOSSettingsAutoPrompt, false}}).endInit();
        push->waitIdle();
        // Relies on the levels being declared in rising order of detail. At Warn the unknown
        // setting is logged and the initialization line is not; at Verbose both are; at None
        // neither.
        EXPECT_EQ(logged("unknown setting"), level >= PushLogLevel::Warn);
        EXPECT_EQ(logged("initialized for application"), level == PushLogLevel::Verbose);
    }
}

// The dialog, drawn over the scene on screen of a real engine.
class PushDialogTest : public ::testing::Test {
protected:
    // Runs one frame after loading scene A, so a scene is on screen before the service is set up.
    // Dialogs are switched on before initialization, and auto prompt is off so that each test
    // chooses when to ask.
    void start(const std::string& language) {
        engine = std::make_unique<Engine>(EngineOptions{dir.path(), language, 1, {}, false});
        for (const char* name : {"A", "B"}) {
            engine->scenes().registerScene(name, [](SceneBuild& b) {
                b.step("canvas", [](Scene& s) { s.createObject("Canvas").addComponent<Canvas>(); });
            });
        }
        engine->scenes().loadScene("A");
        engine->frame(test::kFrame);
        push().setDialogsShown(true);
        push().startInit(kAppId).settings({{kOSSettingsAutoPrompt, false}}).endInit();
    }
    DesktopPush& push() { return engine->pushService(); }
    // The service's thread finishes first, and then the frames run on this thread let the scene
    // catch up with the new state. In the other order the frames could run before there was
    // anything to draw or remove.
    void settle() {
        push().waitIdle();
        engine->runFrames(2, test::kFrame);
    }
    // Looked up anew at each call, and null when no question is drawn. A pointer kept across a
    // scene change would belong to the old scene.
    GameObject* dialog() { return engine->scenes().activeScene()->findByPath(kPermissionDialogName); }
    std::string question() {
        GameObject* q = engine->scenes().activeScene()->findByPath(std::string(kPermissionDialogName) +
                                                                   "/Backdrop/Card/Question");
        return q ? q->getComponent<Text>()->text() : "";
    }
    // Call only while the dialog is drawn: nothing here checks the lookup for null.
    Button& button(const std::string& name) {
        return *engine->scenes()
                    .activeScene()
                    ->findByPath(std::string(kPermissionDialogName) + "/Backdrop/Card/" + name)
                    ->getComponent<Button>();
    }

    // Declared before the engine and so destroyed after it, which keeps the folder in place until
    // the engine has ended.
    test::TempDir dir;
    std::unique_ptr<Engine> engine;
};

TEST_F(PushDialogTest, TheQuestionIsThePlatformsOwnInThePlayersLanguage) {
    struct Case {
        const char* language;
        const char* question;
        const char* allow;
    };
    // The application's name stands at a different place in the sentence in each translation, so
    // the text cannot be put together from a fixed beginning and end. Japanese has no text of its
    // own and falls back to English.
    const std::vector<Case> cases{
        {"English", "Allow Overtake to send you notifications?", "Allow"},
        {"German", "Overtake erlauben, dir Benachrichtigungen zu senden?", "Zulassen"},
        {"Russian", "Разрешить приложению Overtake отправлять вам уведомления?", "Разрешить"},
        {"Turkish", "Overtake uygulamasının size bildirim göndermesine izin verilsin mi?", "İzin ver"},
        {"Japanese", "Allow Overtake to send you notifications?", "Allow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        std::filesystem::remove(dir.path() / kPushPermissionFile);
        start(c.language);
        push().promptForPushNotificationsWithUserResponse({});
        settle();
        ASSERT_NE(dialog(), nullptr);
        EXPECT_EQ(question(), c.question);
        EXPECT_EQ(button("AllowButton").gameObject().findChild("Text")->getComponent<Text>()->text(),
                  c.allow);
        // start() builds the new engine before its assignment would destroy the old one. Ending it
        // here keeps two engines from using the same folder at once.
        engine.reset();
    }
}

TEST_F(PushDialogTest, TheDialogStaysOverEverySceneUntilAnsweredAndItsButtonsAnswer) {
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        std::filesystem::remove(dir.path() / kPushPermissionFile);
        start("English");
        Answers seen;
        push().promptForPushNotificationsWithUserResponse(seen.handler());
        settle();
        ASSERT_NE(dialog(), nullptr);
        // Another scene comes on screen: the question is still there.
        engine->scenes().loadScene("B");
        // loadScene only asks for the change; the frames in settle() carry it out, as the next
        // assertion confirms.
        settle();
        ASSERT_EQ(engine->scenes().activeScene()->name(), "B");
        ASSERT_NE(dialog(), nullptr);
        EXPECT_TRUE(button(allow ? "AllowButton" : "DontAllowButton").press());
        settle();
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(seen.answers, std::vector<bool>{allow});
        // A later prompt asks nothing.
        push().promptForPushNotificationsWithUserResponse(seen.handler());
        settle();
        EXPECT_EQ(dialog(), nullptr);
        EXPECT_EQ(seen.answers, (std::vector<bool>{allow, allow}));
        // Ended while the Answers of this pass still exists, since the service may hold handlers
        // that point to it.
        engine.reset();
    }
}

TEST_F(PushDialogTest, AnInAppAlertShowsTheNotificationAndItsOpenButtonOpensIt) {
    start("English");
    Answers seen;
    // start() has initialized the service without an opened handler, so it is initialized again
    // with one.
    push()
        .startInit(kAppId)
        .handleNotificationOpened(seen.openedHandler())
        .settings({{kOSSettingsAutoPrompt, false}})
        .endInit();
    push().setInFocusDisplaying(InFocusDisplayOption::InAppAlert);
    // An alert needs permission. The answer given ahead is used up by the prompt that follows, so
    // no question covers the alert.
    push().answerPermission(true);
    push().promptForPushNotificationsWithUserResponse({});
    push().receive({"n-1", "New car", "The Rocket is in the garage", {}});
    // Both arrive before anything is drawn. They are shown one at a time in order of arrival, so
    // "New car" comes first and "Second" waits.
    push().receive({"n-2", "Second", "Another", {}});
    settle();
    Scene& scene = *engine->scenes().activeScene();
    GameObject* alert = scene.findByPath(std::string(kPushAlertName) + "/Backdrop/Card/Title");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getComponent<Text>()->text(), "New car");
    EXPECT_TRUE(scene.findByPath(std::string(kPushAlertName) + "/Backdrop/Card/OpenButton")
                    ->getComponent<Button>()
                    ->press());
    settle();
    ASSERT_EQ(seen.opened.size(), 1u);
    EXPECT_EQ(seen.opened[0].notification.notificationId, "n-1");
    // The next one follows; closing it opens nothing.
    Scene& now = *engine->scenes().activeScene();
    EXPECT_EQ(
        now.findByPath(std::string(kPushAlertName) + "/Backdrop/Card/Title")->getComponent<Text>()->text(),
        "Second");
    now.findByPath(std::string(kPushAlertName) + "/Backdrop/Card/CloseButton")
        ->getComponent<Button>()
        ->press();
    settle();
    EXPECT_EQ(engine->scenes().activeScene()->findByPath(kPushAlertName), nullptr);
    // Still one, from the first alert: the close button removed the second without calling the
    // handler.
    EXPECT_EQ(seen.opened.size(), 1u);
}

TEST_F(PushDialogTest, TheServicesOwnLinesAreAlsoAlertsFromTheVisualLevelOn) {
    for (const PushLogLevel visual : {PushLogLevel::None, PushLogLevel::Warn}) {
        SCOPED_TRACE(DesktopPush::name(visual));
        start("English");
        push().setLogLevel(PushLogLevel::Verbose, visual);
        push().startInit(kAppId).settings({{"kUnknown", true}, {kOSSettingsAutoPrompt, false}}).endInit();
        settle();
        GameObject* body =
            engine->scenes().activeScene()->findByPath(std::string(kPushAlertName) + "/Backdrop/Card/Body");
        // The alert must exist exactly when the visual level is not None. The log level is Verbose
        // in both passes, so it cannot be what decides.
        ASSERT_EQ(body != nullptr, visual != PushLogLevel::None);
        if (body) {
            // The body holds the bare line, without the "Push: " that stands before the
            // notification lines in the log.
            EXPECT_EQ(body->getComponent<Text>()->text(), "unknown setting kUnknown ignored");
        }
        engine.reset();
    }
}

TEST_F(PushDialogTest, KeysReachOnlyTheQuestionWhileItIsOpen) {
    for (const bool allow : {true, false}) {
        SCOPED_TRACE(allow);
        std::filesystem::remove(dir.path() / kPushPermissionFile);
        start("English");
        // The game's own screen takes keys, with a button of its own.
        Scene& scene = *engine->scenes().activeScene();
        GameObject& canvas = *scene.findByPath("Canvas");
        // The navigation sits on the game's own canvas, not on the dialog. The test shows that it
        // still leads into the dialog while the question is open.
        UiNavigation& nav = canvas.addComponent<UiNavigation>();
        Button& game = canvas.createChild("GameButton").addComponent<Button>();
        game.rect = {860, 500, 200, 80};
        int gamePresses = 0;
        game.addListener([&] { ++gamePresses; });
        Answers seen;
        push().promptForPushNotificationsWithUserResponse(seen.handler());
        settle();
        nav.handle(NavKey::Down);
        // One step down reaches the allow button and a second the refusing one, so the order of
        // the dialog's buttons matters here.
        if (!allow) nav.handle(NavKey::Down);
        ASSERT_NE(nav.focused(), nullptr);
        EXPECT_EQ(nav.focused()->gameObject().name, allow ? "AllowButton" : "DontAllowButton");
        nav.handle(NavKey::Press);
        settle();
        EXPECT_EQ(seen.answers, std::vector<bool>{allow});
        // The press went to the dialog alone, though the game's button belongs to the same canvas
        // as the navigation.
        EXPECT_EQ(gamePresses, 0);
        // The question gone, the keys reach the game again.
        nav.handle(NavKey::Up);
        // The focus was on a button that no longer exists, so Up has to find the game's button
        // before the press can count.
        nav.handle(NavKey::Press);
        EXPECT_EQ(gamePresses, 1);
        engine.reset();
    }
}

// Counts the back presses that reach the game.
class BackCounter : public Component {
public:
    int taken = 0;
    // Takes until nothing is left, so several presses within one frame are counted one by one.
    void onUpdate() override {
        while (engine().backPresses().take()) ++taken;
    }
};

TEST_F(PushDialogTest, BackPressesWaitForTheQuestionsButtons) {
    start("English");
    BackCounter& game = engine->scenes().activeScene()->findByPath("Canvas")->addComponent<BackCounter>();
    push().promptForPushNotificationsWithUserResponse({});
    settle();
    ASSERT_NE(dialog(), nullptr);
    engine->backPresses().press();
    settle();
    // The press neither reaches the game nor closes the question, which only its buttons can
    // answer here.
    EXPECT_EQ(game.taken, 0);
    EXPECT_NE(dialog(), nullptr);
    button("AllowButton").press();
    settle();
    ASSERT_EQ(dialog(), nullptr);
    engine->backPresses().press();
    settle();
    // Two presses were made and one counted: the one made during the question is not handed to the
    // game afterwards.
    EXPECT_EQ(game.taken, 1);
}

TEST_F(PushDialogTest, HeadlessNothingIsDrawnAndTheQuestionWaitsForTheConsole) {
    start("English");
    // Undoes what start() switched on, before the prompt, so the question is never drawn.
    push().setDialogsShown(false);
    Answers seen;
    push().promptForPushNotificationsWithUserResponse(seen.handler());
    settle();
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(push().state().asking);
    // With no button to press, this call is the way to answer, and the waiting handler gets the
    // answer as it would from the dialog.
    push().answerPermission(false);
    settle();
    EXPECT_EQ(seen.answers, std::vector<bool>{false});
}

}  // namespace
}  // namespace ot
