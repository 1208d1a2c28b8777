#pragma once
// The push-notification SDK as the game uses it, in the order it uses it:
//
//   PushNotifications& push = engine.push();
//   push.setLogLevel(PushLogLevel::Verbose, PushLogLevel::None);     // 1.
//   push.startInit(appId)                                             // 2.
//       .handleNotificationOpened(onOpened)
//       .settings({{kOSSettingsAutoPrompt, false}, {kOSSettingsInAppLaunchURL, false}})  // 3.
//       .endInit();
//   push.setInFocusDisplaying(InFocusDisplayOption::Notification);     // 4.
//   push.promptForPushNotificationsWithUserResponse(onAnswer);        // 5.
//
// Threading, as with a phone's push SDK: every call is made on the main
// thread and returns at once. The handlers (a notification opened, the
// player's answer to the permission question) run later on the SDK's own
// thread, never on the caller's and never inside the call that registered
// them. A handler must only hand its event over (queue it for the main
// thread); it must not touch the game.
//
// Initialization may run again (a scene that carries the game's push
// component starts again): the device keeps its registration, and the
// latest notification-opened handler replaces the earlier one.
//
// The SDK writes its own diagnostic lines to the engine's log, prefixed
// "Push: ", for every level up to the log level set (verbose and debug and
// info as information lines, warn and error and fatal as warnings).
// Until setLogLevel it logs warnings and worse.

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ot {

// From least to most detailed.
enum class PushLogLevel { None, Fatal, Error, Warn, Info, Debug, Verbose };

// How a notification that arrives while the game is in front is shown.
enum class InFocusDisplayOption {
    None,          // not shown at all
    InAppAlert,    // an alert inside the game's window
    Notification,  // an ordinary system notification
};

// Entries of the settings table passed during initialization.
// Whether the SDK asks for permission by itself at the end of
// initialization (true) or only when told to (false). Default true.
inline constexpr const char* kOSSettingsAutoPrompt = "kOSSettingsAutoPrompt";
// Whether links in notifications open inside the app (true) or in the
// system's browser (false). Default true.
inline constexpr const char* kOSSettingsInAppLaunchURL = "kOSSettingsInAppLaunchURL";

using PushSettings = std::map<std::string, bool>;

// A notification as the device received it.
struct PushNotification {
    std::string notificationId;  // unique per notification
    std::string title;
    std::string body;
    std::map<std::string, std::string> additionalData;
};

enum class NotificationActionType {
    Opened,       // the notification itself was tapped
    ActionTaken,  // one of its buttons was pressed (actionId)
};

// The SDK's record of an opened notification.
struct NotificationOpenedResult {
    PushNotification notification;
    NotificationActionType actionType = NotificationActionType::Opened;
    std::string actionId;
};

using NotificationOpenedHandler = std::function<void(const NotificationOpenedResult&)>;
// `accepted` is true when the player allowed notifications.
using PermissionResponseHandler = std::function<void(bool accepted)>;

class PushNotifications;

// What initialization carries, gathered between startInit and endInit.
struct PushInitialization {
    std::string appId;
    NotificationOpenedHandler notificationOpened;  // may be empty
    PushSettings settings;
    // The builder's calls in the order made ("startInit <id>",
    // "handleNotificationOpened", "settings <name>=<value> ...", "endInit"),
    // for the SDK's diagnostics.
    std::vector<std::string> steps;
};

// The builder startInit returns; endInit hands the gathered values to the
// SDK. A builder that is dropped without endInit initializes nothing.
class PushInitBuilder {
public:
    PushInitBuilder(PushNotifications& sdk, std::string appId) : sdk_(sdk) {
        init_.appId = std::move(appId);
        init_.steps.push_back("startInit " + init_.appId);
    }

    PushInitBuilder& handleNotificationOpened(NotificationOpenedHandler handler) {
        init_.notificationOpened = std::move(handler);
        init_.steps.push_back("handleNotificationOpened");
        return *this;
    }
    // Entries given again replace the earlier ones; names the SDK does not
    // know are logged and ignored.
    PushInitBuilder& settings(const PushSettings& entries) {
        std::string step = "settings";
        for (const auto& [name, value] : entries) {
            init_.settings[name] = value;
            step += " " + name + (value ? "=true" : "=false");
        }
        init_.steps.push_back(step);
        return *this;
    }
    void endInit();

private:
    PushNotifications& sdk_;
    PushInitialization init_;
};

class PushNotifications {
public:
    virtual ~PushNotifications() = default;

    // `logLevel`: what goes to the device log; `visualLevel`: what is also
    // shown to the player as an on-screen alert (None: nothing).
    virtual void setLogLevel(PushLogLevel logLevel, PushLogLevel visualLevel) = 0;

    // Begins initialization for the application `appId` (the service's id
    // of the game, a deployment setting).
    [[nodiscard]] PushInitBuilder startInit(std::string appId) {
        return PushInitBuilder(*this, std::move(appId));
    }

    virtual void setInFocusDisplaying(InFocusDisplayOption option) = 0;

    // Asks the player whether the game may show notifications, as the
    // device's system does: once answered, the answer is remembered by the
    // device and later prompts get it at once without asking. `handler`
    // runs once with the answer. Asking before initialization is refused
    // (logged as an error; the handler never runs).
    virtual void promptForPushNotificationsWithUserResponse(PermissionResponseHandler handler) = 0;

protected:
    friend class PushInitBuilder;
    // endInit: registers the device with the service under this
    // application.
    virtual void initialize(PushInitialization init) = 0;
};

inline void PushInitBuilder::endInit() {
    init_.steps.push_back("endInit");
    sdk_.initialize(std::move(init_));
}

}  // namespace ot
