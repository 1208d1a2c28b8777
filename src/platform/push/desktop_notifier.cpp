/*
 * Sends notifications to the desktop as D-Bus method calls through libdbus and turns the service's
 * signals back into events. The first notify() opens a private connection through connect() and
 * subscribes to the service's signals; poll() does not connect by itself, so it returns nothing
 * until then. The connection, the single attempt to make it and the reason it failed are kept in
 * Impl and shared by the calls. Signals that arrive while notify() waits for its reply stay in
 * libdbus's queue until poll() takes them out.
 */
#include "platform/push/desktop_notifier.h"

#include <dbus/dbus.h>

#include <cstdlib>

namespace ot {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr int kCallTimeoutMs = 2000;

// A DBusError that frees itself.
struct Error {
    DBusError e;
    // libdbus requires an error to be initialised, and not already set, before it is passed to a
    // call.
    Error() { dbus_error_init(&e); }
    ~Error() { dbus_error_free(&e); }
    Error(const Error&) = delete;
    Error& operator=(const Error&) = delete;
    [[nodiscard]] bool set() const { return dbus_error_is_set(&e); }
    // Gives "name: message". Both pointers are null while no error is set, and building a
    // std::string from null is undefined, hence the checks; an unset error gives an empty text.
    [[nodiscard]] std::string text() const {
        return std::string(e.name ? e.name : "") + (e.message ? std::string(": ") + e.message : "");
    }
};

// Takes over one reference to a libdbus message and releases it on scope exit. Null is allowed, so
// a call's result can be wrapped first and checked afterwards. A copy would release the same
// reference twice.
struct Message {
    DBusMessage* m = nullptr;
    explicit Message(DBusMessage* message) : m(message) {}
    ~Message() {
        if (m) dbus_message_unref(m);
    }
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
};

}  // namespace

struct DesktopNotifier::Impl {
    std::string address;
    DBusConnection* connection = nullptr;
    // Set before the first attempt and not reset by close(), so a notifier whose bus is lost does
    // not connect again.
    bool tried = false;
    std::string failure;

    // A private connection has to be closed before its last reference is dropped. Clearing the
    // pointer makes a second call harmless and turns connected() false.
    void close() {
        if (!connection) return;
        dbus_connection_close(connection);
        dbus_connection_unref(connection);
        connection = nullptr;
    }
};

DesktopNotifier::DesktopNotifier(std::string busAddress) : impl_(std::make_unique<Impl>()) {
    impl_->address = std::move(busAddress);
}

// Impl holds a raw pointer and has no destructor of its own, so the connection must be closed
// here.
DesktopNotifier::~DesktopNotifier() { impl_->close(); }

bool DesktopNotifier::connected() const { return impl_->connection != nullptr; }

bool DesktopNotifier::connect(std::string& why) {
    if (impl_->connection) return true;
    if (impl_->tried) {
        why = impl_->failure;
        return false;
    }
    impl_->tried = true;
    Error err;
    DBusConnection* c = nullptr;
    if (impl_->address.empty()) {
        // Checked first because libdbus, finding no address, may try to locate or launch a bus by
        // itself.
        const char* env = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (!env || !*env) {
            impl_->failure = why = "no session bus (DBUS_SESSION_BUS_ADDRESS is not set)";
            return false;
        }
        // Private, because a shared libdbus connection must not be closed by one of its users.
        // This call also registers with the bus.
        c = dbus_bus_get_private(DBUS_BUS_SESSION, &err.e);
    } else {
        c = dbus_connection_open_private(impl_->address.c_str(), &err.e);
        // A connection opened by address is not yet known to the bus; registering gives it the
        // unique name it needs before other messages.
        if (c && !dbus_bus_register(c, &err.e)) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
            c = nullptr;
        }
    }
    if (!c) {
        impl_->failure = why = "cannot reach the session bus (" + err.text() + ")";
        return false;
    }
    // The game decides what a lost bus means, not libdbus.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    // The bus delivers broadcast signals only to connections with a matching rule. One rule on the
    // interface covers both signals that poll() handles.
    const std::string rule = std::string("type='signal',interface='") + kInterface + "'";
    // With an error argument this waits for the bus's answer, so a refusal shows up in err.
    dbus_bus_add_match(c, rule.c_str(), &err.e);
    if (err.set()) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        impl_->failure = why = "cannot listen to the notification service (" + err.text() + ")";
        return false;
    }
    impl_->connection = c;
    return true;
}

std::optional<std::uint32_t> DesktopNotifier::notify(const std::string& appName, const std::string& title,
                                                     const std::string& body, std::string& why) {
    if (!connect(why)) return std::nullopt;
    Message call(dbus_message_new_method_call(kService, kPath, kInterface, "Notify"));
    if (!call.m) {
        why = "out of memory";
        return std::nullopt;
    }
    const char* app = appName.c_str();
    // Zero means that no earlier notification is replaced.
    const dbus_uint32_t replaces = 0;
    const char* icon = "";
    const char* summary = title.c_str();
    const char* text = body.c_str();
    // Minus one leaves the time on screen to the service.
    const dbus_int32_t expire = -1;
    // Actions are a flat list of pairs, a key and then its label.
    const char* actions[] = {kOpenAction, "Open"};
    DBusMessageIter args, array, dict;
    dbus_message_iter_init_append(call.m, &args);
    // The order is fixed by Notify's signature, "susssasa{sv}i". Appending takes the address of a
    // value, so even constants need a variable. After a failure the remaining steps are skipped.
    bool ok = dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &app) &&
              dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &replaces) &&
              dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &icon) &&
              dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &summary) &&
              dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &text);
    ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "s", &array);
    for (const char* a : actions) ok = ok && dbus_message_iter_append_basic(&array, DBUS_TYPE_STRING, &a);
    ok = ok && dbus_message_iter_close_container(&args, &array);
    // The hints are empty, but the signature still needs the dictionary.
    ok = ok && dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &dict) &&
         dbus_message_iter_close_container(&args, &dict);
    ok = ok && dbus_message_iter_append_basic(&args, DBUS_TYPE_INT32, &expire);
    if (!ok) {
        why = "out of memory";
        return std::nullopt;
    }
    Error err;
    Message reply(
        dbus_connection_send_with_reply_and_block(impl_->connection, call.m, kCallTimeoutMs, &err.e));
    if (!reply.m) {
        why = err.set() && std::string(err.e.name ? err.e.name : "") == DBUS_ERROR_SERVICE_UNKNOWN
                  ? "the desktop has no notification service"
                  : "the notification service did not answer (" + err.text() + ")";
        // A timeout alone keeps the connection for the next notification; only a lost bus closes
        // it.
        if (!dbus_connection_get_is_connected(impl_->connection)) impl_->close();
        return std::nullopt;
    }
    dbus_uint32_t id = 0;
    if (!dbus_message_get_args(reply.m, &err.e, DBUS_TYPE_UINT32, &id, DBUS_TYPE_INVALID)) {
        why = "the notification service gave an odd answer (" + err.text() + ")";
        return std::nullopt;
    }
    return id;
}

std::vector<DesktopNotifier::Event> DesktopNotifier::poll() {
    std::vector<Event> out;
    DBusConnection* c = impl_->connection;
    if (!c) return out;
    // A timeout of zero moves whatever is ready without waiting; false means the connection is
    // gone.
    if (!dbus_connection_read_write(c, 0)) {
        impl_->close();
        return out;
    }
    while (DBusMessage* raw = dbus_connection_pop_message(c)) {
        Message m(raw);
        Error err;
        // The action text belongs to the message, so it is copied into the event before m releases
        // it. A signal with other argument types is skipped.
        if (dbus_message_is_signal(m.m, kInterface, "ActionInvoked")) {
            dbus_uint32_t id = 0;
            const char* action = nullptr;
            if (dbus_message_get_args(m.m, &err.e, DBUS_TYPE_UINT32, &id, DBUS_TYPE_STRING, &action,
                                      DBUS_TYPE_INVALID))
                out.push_back({Event::Kind::Invoked, id, action ? action : ""});
        } else if (dbus_message_is_signal(m.m, kInterface, "NotificationClosed")) {
            // The reason is read but not passed on.
            dbus_uint32_t id = 0, reason = 0;
            if (dbus_message_get_args(m.m, &err.e, DBUS_TYPE_UINT32, &id, DBUS_TYPE_UINT32, &reason,
                                      DBUS_TYPE_INVALID))
                out.push_back({Event::Kind::Closed, id, ""});
        }
    }
    return out;
}

}  // namespace ot
