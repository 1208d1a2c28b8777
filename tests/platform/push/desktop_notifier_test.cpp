// Desktop notifications through a real D-Bus daemon that the test starts
// itself, with a small notification service of the test's own on it: a
// notification the push service shows reaches the desktop, a click on it
// reaches the notification-opened handler, and a desktop without the
// service, or without a bus, is logged and nothing more.

#include "platform/push/desktop_notifier.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine_test_support.h"
#include "platform/engine/log.h"
#include "platform/push/desktop_push.h"

namespace ot {
namespace {

constexpr const char* kAppId = "0f3e6c1a-9b2d-4c5e-8f7a-1b2c3d4e5f60";
// Upper bound for each condition-variable wait, so a message that never arrives ends in a failed
// assertion, not a hung test.
constexpr auto kPatience = std::chrono::seconds(10);

// A session bus of the test's own: dbus-daemon on a socket in /tmp.
class SessionBus {
public:
    SessionBus() {
        // With --fork the launched process exits once the daemon is in the background, so pclose
        // returns while the bus keeps running. The output is read in a fixed order: address on the
        // first line, pid on the second. If the daemon cannot start there are no lines, the
        // members keep their defaults and running() is false.
        FILE* p = ::popen("dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null", "r");
        if (!p) return;
        char line[512];
        if (std::fgets(line, sizeof line, p)) address_ = trimmed(line);
        if (std::fgets(line, sizeof line, p)) pid_ = std::atoi(line);
        ::pclose(p);
    }
    ~SessionBus() {
        // The guard matters because kill gives 0 and -1 special meanings: they signal the caller's
        // process group or every process it may signal, not one daemon.
        if (pid_ > 0) ::kill(pid_, SIGTERM);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    [[nodiscard]] bool running() const { return pid_ > 0 && !address_.empty(); }
    [[nodiscard]] const std::string& address() const { return address_; }

private:
    // fgets keeps the line ending, which would otherwise become part of the address handed to
    // D-Bus.
    static std::string trimmed(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        return s;
    }
    std::string address_;
    pid_t pid_ = -1;
};

// The desktop's notification service as far as the game uses it: Notify
// answers with a new id; the test clicks a notification by raising
// ActionInvoked.
class NotificationService {
public:
    struct Shown {
        std::uint32_t id;
        std::string app, title, body;
        std::vector<std::string> actions;
    };

    explicit NotificationService(const std::string& address) {
        DBusError err;
        dbus_error_init(&err);
        // A private connection is not shared with other users of the same address in this process,
        // so the service and the code under test are separate bus clients. It also has to be
        // closed explicitly before the last unref.
        connection_ = dbus_connection_open_private(address.c_str(), &err);
        // Registration must come before the name request, as the bus accepts no other traffic
        // first. DO_NOT_QUEUE makes the request fail at once if the name is taken, so owned_ means
        // this object receives the Notify calls.
        if (connection_ && dbus_bus_register(connection_, &err) &&
            dbus_bus_request_name(connection_, "org.freedesktop.Notifications", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                                  &err) == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER)
            owned_ = true;
        dbus_error_free(&err);
        if (owned_) thread_ = std::thread([this] { loop(); });
    }
    ~NotificationService() {
        // The order is fixed: loop() uses the connection until it sees stop_, so the thread is
        // joined before the connection is closed. Without a started thread, joinable() is false
        // and only the connection is released.
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (connection_) {
            dbus_connection_close(connection_);
            dbus_connection_unref(connection_);
        }
    }
    NotificationService(const NotificationService&) = delete;
    NotificationService& operator=(const NotificationService&) = delete;

    [[nodiscard]] bool ready() const { return owned_; }
    // Waits (bounded) until `count` notifications were shown.
    std::vector<Shown> waitForShown(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kPatience, [&] { return shown_.size() >= count; });
        return shown_;
    }
    // Only queues the click; loop() sends it, which keeps message traffic on the service thread.
    void click(std::uint32_t id, const std::string& action) {
        std::lock_guard lock(mutex_);
        clicks_.push_back({id, action});
    }

private:
    void loop() {
        while (!stop_) {
            // Waits at most 10 ms for traffic, so a queued click or a stop request is noticed soon
            // even on a silent bus.
            dbus_connection_read_write(connection_, 10);
            // One read can bring in several messages, so the queue is drained. Each popped message
            // belongs to this loop and needs its unref; anything other than Notify is dropped
            // without an answer.
            while (DBusMessage* m = dbus_connection_pop_message(connection_)) {
                if (dbus_message_is_method_call(m, "org.freedesktop.Notifications", "Notify"))
                    answerNotify(m);
                dbus_message_unref(m);
            }
            // The clicks are swapped out under the lock and sent after it is released, so click()
            // never waits for D-Bus work.
            std::vector<std::pair<std::uint32_t, std::string>> clicks;
            {
                std::lock_guard lock(mutex_);
                clicks.swap(clicks_);
            }
            for (const auto& [id, action] : clicks) {
                DBusMessage* s = dbus_message_new_signal("/org/freedesktop/Notifications",
                                                         "org.freedesktop.Notifications", "ActionInvoked");
                const dbus_uint32_t sid = id;
                const char* a = action.c_str();
                dbus_message_append_args(s, DBUS_TYPE_UINT32, &sid, DBUS_TYPE_STRING, &a, DBUS_TYPE_INVALID);
                dbus_connection_send(connection_, s, nullptr);
                dbus_message_unref(s);
            }
            dbus_connection_flush(connection_);
        }
    }
    // Walks the Notify arguments by position: application name, replaced id, icon, title, body,
    // then the array of actions. The strings read point into the message, so they are copied into
    // Shown before loop() releases it.
    void answerNotify(DBusMessage* m) {
        Shown shown;
        DBusMessageIter it;
        dbus_message_iter_init(m, &it);
        const char* s = nullptr;
        dbus_message_iter_get_basic(&it, &s);
        shown.app = s;
        dbus_message_iter_next(&it);  // replaces_id
        dbus_message_iter_next(&it);  // icon
        dbus_message_iter_next(&it);
        dbus_message_iter_get_basic(&it, &s);
        shown.title = s;
        dbus_message_iter_next(&it);
        dbus_message_iter_get_basic(&it, &s);
        shown.body = s;
        dbus_message_iter_next(&it);
        DBusMessageIter actions;
        dbus_message_iter_recurse(&it, &actions);
        // An empty array yields DBUS_TYPE_INVALID straight away, which leaves actions empty.
        while (dbus_message_iter_get_arg_type(&actions) == DBUS_TYPE_STRING) {
            dbus_message_iter_get_basic(&actions, &s);
            shown.actions.push_back(s);
            dbus_message_iter_next(&actions);
        }
        {
            std::lock_guard lock(mutex_);
            shown.id = ++lastId_;
            shown_.push_back(shown);
        }
        // Waiters are woken before the reply is sent, so waitForShown can return while the caller
        // of Notify is still waiting for its id.
        changed_.notify_all();
        DBusMessage* reply = dbus_message_new_method_return(m);
        const dbus_uint32_t id = shown.id;
        dbus_message_append_args(reply, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID);
        dbus_connection_send(connection_, reply, nullptr);
        dbus_message_unref(reply);
    }

    DBusConnection* connection_ = nullptr;
    bool owned_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    // Guards shown_, clicks_ and lastId_, which the test thread and the service thread reach
    // between them.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Shown> shown_;
    std::vector<std::pair<std::uint32_t, std::string>> clicks_;
    // Incremented before use, so the first notification gets id 101.
    std::uint32_t lastId_ = 100;
};

class DesktopNotifications : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so the tests can rely on a usable
        // bus address.
        if (!bus.running()) GTEST_SKIP() << "dbus-daemon could not be started (package dbus-daemon)";
    }
    // Builds a push service on the given bus address and takes it through setup, in-focus display
    // and permission, ready for receive(). The opened handler captures the fixture, so the
    // returned object must not outlive it; the tests hold it in a local.
    std::unique_ptr<DesktopPush> start(const std::string& address) {
        auto push = std::make_unique<DesktopPush>(
            DesktopPushOptions{dir.path(), "English", "Overtake", log, {}, address});
        push->setLogLevel(PushLogLevel::Verbose, PushLogLevel::None);
        push->startInit(kAppId)
            .handleNotificationOpened([this](const NotificationOpenedResult& r) {
                std::lock_guard lock(mutex);
                opened.push_back(r);
                openedChanged.notify_all();
            })
            .settings({{kOSSettingsAutoPrompt, false}})
            .endInit();
        push->setInFocusDisplaying(InFocusDisplayOption::Notification);
        push->answerPermission(true);
        push->promptForPushNotificationsWithUserResponse({});
        return push;
    }
    bool logged(const std::string& part) {
        for (const auto& e : log->entries())
            if (e.message.find(part) != std::string::npos) return true;
        return false;
    }

    // Declared first and so destroyed last: the daemon outlives the other fixture members as well
    // as the locals of the test body.
    SessionBus bus;
    test::TempDir dir;
    std::shared_ptr<Log> log = std::make_shared<Log>(false);
    std::mutex mutex;
    std::condition_variable openedChanged;
    std::vector<NotificationOpenedResult> opened;
};

TEST_F(DesktopNotifications, AShownNotificationReachesTheDesktopAndAClickOpensIt) {
    NotificationService service(bus.address());
    ASSERT_TRUE(service.ready());
    auto push = start(bus.address());
    push->receive({"n-1", "Snow is open", "Race the new location", {}});
    const auto shown = service.waitForShown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].app, "Overtake");
    EXPECT_EQ(shown[0].title, "Snow is open");
    EXPECT_EQ(shown[0].body, "Race the new location");
    // Actions form a flat list of key and label pairs, so one button makes two strings.
    EXPECT_EQ(shown[0].actions, (std::vector<std::string>{DesktopNotifier::kOpenAction, "Open"}));
    // The service records a notification before replying, so the push service may not have
    // finished with it yet; its state is read only once it is idle.
    push->waitIdle();
    EXPECT_EQ(push->state().shown, std::vector<std::string>{"n-1"});

    // With the first id at 101 this click carries 1101, which the service never handed out. Clicks
    // are sent in queue order, so it goes out ahead of the genuine one.
    service.click(shown[0].id + 1000, "default");  // not ours: nothing
    service.click(shown[0].id, "default");
    // Declared after push, so the lock is released before push is destroyed, also when an
    // assertion returns early.
    std::unique_lock lock(mutex);
    openedChanged.wait_for(lock, kPatience, [&] { return !opened.empty(); });
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].notification.notificationId, "n-1");
    EXPECT_EQ(opened[0].actionType, NotificationActionType::Opened);
}

TEST_F(DesktopNotifications, WithoutAServiceOrABusTheNotificationIsOnlyLogged) {
    struct Case {
        std::string address;
        const char* logs;
    };
    // The first case has a live bus on which no NotificationService was created, so nobody owns
    // the name; the second names a socket that does not exist.
    const std::vector<Case> cases{
        {bus.address(), "not shown: the desktop has no notification service"},
        {"unix:path=/nonexistent/overtake-bus", "not shown: cannot reach the session bus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        // Both cases share the fixture's log, so entries of the first must not count for the
        // second.
        log->clear();
        auto push = start(c.address);
        push->receive({"n-2", "Title", "Body", {}});
        push->waitIdle();
        EXPECT_TRUE(logged(std::string("Push: notification n-2 ") + c.logs));
        EXPECT_TRUE(push->state().shown.empty());
        // A desktop that cannot show notifications is an ordinary condition, so no entry may be
        // above or below Info.
        for (const auto& e : log->entries()) EXPECT_EQ(e.level, LogLevel::Info) << e.message;
    }
}

}  // namespace
}  // namespace ot
