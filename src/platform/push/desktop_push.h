#pragma once
// The push SDK's desktop backend: a local push service that behaves as the
// phone's does.
//
// Registration. endInit registers the device under a push id, a version-4
// UUID made the first time and kept in "push_registration.json" in the data
// folder (one id per application id; another application id gets its own).
// An unreadable registration file (its devices no table of ids among them)
// is logged, kept aside as "push_registration.json.corrupt-<ms>", and the
// device registers anew. A file that is no regular file (a FIFO, a device,
// a folder), is over 64 KiB or may not be read is refused at once, logged
// and left as it is, never written over: the id or the answer then holds
// for that run only. A link is read and written through; a link to nothing
// is logged and reads as no file.
//
// Permission. The question is the device's, not the game's: it is asked in
// a small dialog of the platform's own, drawn over whatever scene is on
// screen (a root object kPermissionDialogName, rebuilt in a new scene until
// answered), worded in the player's language by the platform's own table.
// The answer is remembered in "push_permission.json" in the data folder
// (replaced atomically; the game's preferences are not used), and a later
// prompt, in this run or a later one, gets it at once without asking. An
// unreadable answer file is logged, kept aside as
// "push_permission.json.corrupt-<ms>", and the question is asked again.
// Headless (dialogs off, the default) nothing is drawn: the question waits
// for answerPermission (the console's `push answer yes|no`).
//
// Notifications. One that reaches the device (receive) while notifications
// are allowed is shown as the in-focus option says: as a desktop
// notification through the desktop's notification service
// (org.freedesktop.Notifications on the session bus; a desktop without one
// is logged, not an error), as an alert inside the game's window, or not at
// all. Opening it (clicking the desktop notification, the alert's button,
// or openNotification) hands the SDK's record to the notification-opened
// handler.
//
// Threads. Files are read and written, the notification service is spoken
// to and every handler runs on the service's own thread. settle (the
// engine's settle step, main thread) keeps the dialog and the alert on
// screen; it and every SDK call must be made on the main thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine_system.h"
#include "platform/input/back_presses.h"
#include "platform/push/push_notifications.h"

namespace ot {

class DesktopNotifier;
class Log;
class Scene;

struct DesktopPushOptions {
    std::filesystem::path dataDir;        // where the registration and the answer are kept
    std::string language = "English";     // the dialog's language (English name)
    std::string appName = "Overtake";     // the name the dialog asks for
    std::shared_ptr<Log> log;             // the device log; required
    std::function<Scene*()> activeScene;  // the scene on screen (dialogs only); may be empty
    // D-Bus address of the desktop's session bus; empty: the session bus of
    // the environment (DBUS_SESSION_BUS_ADDRESS); "none": no desktop
    // notifications at all.
    std::string notificationBus;
    // The device's back presses: while a dialog is on screen they are its,
    // not the game's. May be null.
    BackPresses* backPresses = nullptr;
};

inline constexpr const char* kPermissionDialogName = "PushPermissionDialog";
inline constexpr const char* kPushAlertName = "PushAlert";
inline constexpr const char* kPushRegistrationFile = "push_registration.json";
inline constexpr const char* kPushPermissionFile = "push_permission.json";

class DesktopPush final : public PushNotifications, public EngineSystem {
public:
    explicit DesktopPush(DesktopPushOptions options);
    // Stops the service's thread; work and handlers not yet run are
    // dropped, the question is left unanswered (and not remembered).
    ~DesktopPush() override;
    DesktopPush(const DesktopPush&) = delete;
    DesktopPush& operator=(const DesktopPush&) = delete;

    void setLogLevel(PushLogLevel logLevel, PushLogLevel visualLevel) override;
    void setInFocusDisplaying(InFocusDisplayOption option) override;
    void promptForPushNotificationsWithUserResponse(PermissionResponseHandler handler) override;

    // Main thread, once per frame: puts the permission dialog and the alert
    // on the active scene or takes them away.
    void settle() override;
    // Main thread, after the window polled its input: while a dialog is on
    // screen, back presses (Esc, a pad's Back) do not reach the game under
    // it; like a phone's system dialog, it waits for one of its buttons.
    // The engine system must then come after the window's.
    void pollInput() override;

    // Draws the permission dialog and in-app alerts (a window is open).
    void setDialogsShown(bool shown) { dialogsShown_ = shown; }

    // The answer the permission dialog will get: the question open now is
    // answered with it, and so is every question asked later in this run.
    void answerPermission(bool allow);
    // A notification reaches the device (any thread).
    void receive(PushNotification notification);
    // The player opens the notification `notificationId` (any thread);
    // unknown ids are logged and ignored.
    void openNotification(const std::string& notificationId, const std::string& actionId = "");

    // Waits until the service's thread has done everything asked of it so
    // far, handlers included (tests and the console).
    void waitIdle();

    enum class Permission { Unknown, Allowed, Refused };
    struct State {
        bool initialized = false;
        std::string appId;
        std::string pushId;  // empty until registered
        Permission permission = Permission::Unknown;
        bool asking = false;  // the question is open
        PushLogLevel logLevel = PushLogLevel::Warn;
        PushLogLevel visualLevel = PushLogLevel::None;
        InFocusDisplayOption inFocus = InFocusDisplayOption::InAppAlert;
        PushSettings settings;              // as in effect: defaults and what was passed
        std::vector<std::string> calls;     // the latest 256 SDK calls made, oldest first
        std::vector<std::string> shown;     // ids of the latest 256 notifications shown, oldest first
        std::vector<std::string> received;  // ids of the latest 64 notifications received, oldest first
    };
    [[nodiscard]] State state() const;

    [[nodiscard]] static const char* name(PushLogLevel level);
    [[nodiscard]] static const char* name(InFocusDisplayOption option);
    [[nodiscard]] static const char* name(Permission permission);

protected:
    void initialize(PushInitialization init) override;

private:
    void post(std::function<void()> task);
    void run();
    void log(PushLogLevel level, const std::string& message);
    void record(std::string call);
    // Service thread.
    void registerDevice(const std::string& appId);
    void askOrAnswer(PermissionResponseHandler handler);
    void settleAnswer(bool allow);
    void loadPermission();
    void show(const PushNotification& n);
    void opened(const std::string& notificationId, const std::string& actionId);
    // Main thread.
    void keepDialog(Scene& scene);
    void keepAlert(Scene& scene);

    struct Alert {
        std::string notificationId;  // empty: one of the SDK's own messages
        std::string title;
        std::string body;
    };

    DesktopPushOptions options_;
    std::atomic<bool> dialogsShown_{false};
    std::atomic<PushLogLevel> logLevel_{PushLogLevel::Warn};
    std::atomic<PushLogLevel> visualLevel_{PushLogLevel::None};

    mutable std::mutex mutex_;  // guards everything below up to the thread
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    State state_;
    NotificationOpenedHandler openedHandler_;
    std::vector<PermissionResponseHandler> waitingForAnswer_;
    std::optional<bool> presetAnswer_;
    bool permissionLoaded_ = false;
    // push_permission.json was refused (not a regular file, too large, not
    // readable): the answer is not written over it.
    bool permissionFileRefused_ = false;
    std::vector<PushNotification> received_;
    std::deque<Alert> alerts_;                         // the in-app alerts to show, first on screen
    std::map<std::uint32_t, std::string> desktopIds_;  // desktop notification -> notification id

    std::unique_ptr<DesktopNotifier> notifier_;  // service thread only
    std::thread thread_;
};

}  // namespace ot
