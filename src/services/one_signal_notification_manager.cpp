/*
 * Sets up the push-notification SDK when the scene starts and carries its callbacks over to the
 * main thread. The callbacks push closures into a mutex-guarded queue, onUpdate takes and runs
 * them, and onDestroy closes the queue.
 */
#include "services/one_signal_notification_manager.h"

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"

namespace ot {

// Events handed over by the SDK's thread, taken on the main thread. Once
// closed (the scene ended) it keeps nothing.
class OneSignalNotificationManager::EventQueue {
public:
    void push(std::function<void()> event) {
        // Testing the flag and appending under one lock means no event can slip in after close()
        // has emptied the list.
        std::lock_guard lock(mutex_);
        if (open_) events_.push_back(std::move(event));
    }
    std::vector<std::function<void()>> take() {
        // The lock covers only the swap. Events run after it is released, so one that pushes
        // another does not deadlock; the new one waits for the next take().
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    void close() {
        std::lock_guard lock(mutex_);
        open_ = false;
        events_.clear();
    }

private:
    std::mutex mutex_;
    bool open_ = true;
    std::vector<std::function<void()>> events_;
};

void OneSignalNotificationManager::onStart() {
    PushNotifications& push = pushSdk ? *pushSdk : engine().push();
    events_ = std::make_shared<EventQueue>();
    // The handlers hold the queue, never this component: an event after
    // the scene ended finds the queue closed.
    std::weak_ptr<EventQueue> queue = events_;

    push.setLogLevel(PushLogLevel::Verbose, PushLogLevel::None);
    push.startInit(engine().deployment().pushAppId.value_or(kDefaultAppId))
        .handleNotificationOpened([queue](const NotificationOpenedResult& result) {
            // The result is copied into the closure because it is read later, in onUpdate, when
            // the SDK's reference may be gone.
            if (auto q = queue.lock()) q->push([result] { HandleNotificationOpened(result); });
        })
        .settings({{kOSSettingsAutoPrompt, false}, {kOSSettingsInAppLaunchURL, false}})
        .endInit();
    push.setInFocusDisplaying(InFocusDisplayOption::Notification);
    // Here `this` is merely copied on the SDK's thread; it is used once onUpdate runs the event.
    push.promptForPushNotificationsWithUserResponse([queue, this](bool accepted) {
        if (auto q = queue.lock())
            q->push([this, accepted] { OneSignal_promptForPushNotificationsResponse(accepted); });
    });
}

void OneSignalNotificationManager::onUpdate() {
    if (!events_) return;
    for (const auto& event : events_->take()) event();
}

void OneSignalNotificationManager::onDestroy() {
    // Closing comes before the reset: a callback that has already locked the weak pointer keeps
    // the queue alive, and its push must then do nothing.
    if (events_) events_->close();
    events_.reset();
}

void OneSignalNotificationManager::HandleNotificationOpened(const NotificationOpenedResult& /*result*/) {}

void OneSignalNotificationManager::OneSignal_promptForPushNotificationsResponse(bool accepted) {
    engine().log().info(std::string("OneSignal_promptForPushNotificationsResponse: ") +
                        (accepted ? "True" : "False"));
}

}  // namespace ot
