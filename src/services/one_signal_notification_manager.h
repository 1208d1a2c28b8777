#pragma once
// Push-notification registration of the menu scene. Each time its scene
// starts, it sets the push SDK's log levels (device log verbose, on-screen
// alerts none), initializes the SDK with the game's application id and
// HandleNotificationOpened as the notification-opened handler, passes the
// settings "kOSSettingsAutoPrompt" false and "kOSSettingsInAppLaunchURL"
// false, has notifications that arrive while the game is in front shown as
// system notifications, and asks the player for permission. The answer is
// only logged: "OneSignal_promptForPushNotificationsResponse: True" or
// "... False". The game stores nothing of it and sends no notifications.
//
// Threading: the SDK runs its handlers on its own thread; they queue the
// event and it is handled on the main thread, in this component's next
// frame update. When the scene ends, events still queued and any that
// arrive later are dropped and touch nothing.

#include <memory>
#include <string>

#include "platform/engine/component.h"
#include "platform/push/push_notifications.h"

namespace ot {

class OneSignalNotificationManager : public Component {
public:
    // The compiled-in application id of the game on the push service. A
    // deployment names its own (--push-app-id or OVERTAKE_PUSH_APP_ID),
    // which the engine holds (DeploymentSettings::pushAppId) and the scene
    // reads when it starts.
    static constexpr const char* kDefaultAppId = "5e1f0b9a-3c2d-4e7f-8a6b-0d9c2e4f1a37";

    // The push SDK; null: the engine's. Set before the scene starts.
    PushNotifications* pushSdk = nullptr;

    // The start-up step, in order: log levels, initialization with the
    // notification-opened handler and the settings, in-focus display,
    // permission prompt.
    void onStart() override;
    // Handles the SDK's events that arrived since the last frame.
    void onUpdate() override;
    // Drops queued events; later ones are dropped as they arrive.
    void onDestroy() override;

    // The player opened a notification: the game does nothing with it.
    static void HandleNotificationOpened(const NotificationOpenedResult& result);
    // The player answered the permission question: logged, nothing else.
    void OneSignal_promptForPushNotificationsResponse(bool accepted);

    class EventQueue;

private:
    std::shared_ptr<EventQueue> events_;
};

}  // namespace ot
