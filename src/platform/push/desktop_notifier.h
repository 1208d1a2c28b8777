#pragma once
// The desktop's notification service (org.freedesktop.Notifications on the
// D-Bus session bus), as the push service's thread uses it: show a
// notification with an "open" action, and hear when the player clicked one
// or it went away. Not thread-safe: one thread makes every call.
//
// Nothing here fails loudly: a missing bus or service comes back as false
// with a reason fit for a log line, and every later call is a quiet no-op
// until a new notifier is made.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ot {

class DesktopNotifier {
public:
    // `busAddress` empty: the session bus of the environment.
    explicit DesktopNotifier(std::string busAddress);
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Shows a notification; its id on the service, or nullopt with `why`.
    // Waits at most two seconds for the service's answer.
    std::optional<std::uint32_t> notify(const std::string& appName, const std::string& title,
                                        const std::string& body, std::string& why);

    struct Event {
        enum class Kind { Invoked, Closed } kind = Kind::Invoked;
        std::uint32_t id = 0;
        std::string action;  // Invoked: the action's key ("default" for a click on the notification)
    };
    // What the service said since the last call; never blocks.
    std::vector<Event> poll();
    // True while connected to a bus.
    [[nodiscard]] bool connected() const;

    static constexpr const char* kOpenAction = "default";

private:
    bool connect(std::string& why);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot
