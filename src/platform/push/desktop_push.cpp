/*
 * Runs a push service inside the desktop game: it registers the device, asks for permission, and
 * shows and opens notifications. Public calls record or queue work, and one service thread, run(),
 * takes the tasks in the order posted and calls the game's handlers. The files and the desktop
 * notifier are used on that thread. The game's side calls pollInput() and settle(), which build
 * and remove the dialogs to match state_ and alerts_. What both sides share is guarded by mutex_;
 * logging and handlers run with it released, since they may take it again.
 */
#include "platform/push/desktop_push.h"

#include <cctype>
#include <chrono>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/crypto/log_tag.h"
#include "platform/crypto/secure_random.h"
#include "platform/engine/game_object.h"
#include "platform/engine/log.h"
#include "platform/engine/scene.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/safe_read.h"
#include "platform/input/back_presses.h"
#include "platform/push/desktop_notifier.h"
#include "platform/push/permission_dialog.h"

namespace ot {

namespace {

using nlohmann::json;

// Written into the files and compared by readJson. Changing a format or kVersion makes existing
// files count as corrupt: they are moved aside, the device gets a new push id and the player is
// asked again.
constexpr const char* kRegistrationFormat = "overtake-push-registration";
constexpr const char* kPermissionFormat = "overtake-push-permission";
constexpr int kVersion = 1;
// The notifications kept for opening later.
constexpr std::size_t kKeptNotifications = 64;
// How often the service thread listens to the notification service.
constexpr auto kListenEvery = std::chrono::milliseconds(50);

// The largest push file read; ours hold a few ids.
constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Refused: not to be read, nor written over (not a regular file, too
// large, not readable); `why` says why.
enum class Read { Missing, Ok, Corrupt, Refused };

// Reads a small JSON file of ours; `why` says what is wrong with a corrupt
// or refused one, or names the link to nothing of a missing one.
Read readJson(const std::filesystem::path& file, const char* format, json& out, std::string& why) {
    const FileRead read = readFileSafely(file, kMaxFileBytes);
    why = read.problem;
    switch (read.outcome) {
        case ReadOutcome::Missing:
            return Read::Missing;
        case ReadOutcome::Refused:
            return Read::Refused;
        // A failed read counts as corrupt, so the callers move the file aside and start anew; a
        // refused file they leave in place.
        case ReadOutcome::Failed:
            return Read::Corrupt;
        case ReadOutcome::Read:
            break;
    }
    // Filled before the checks below, so `out` can hold some other document when Corrupt is
    // returned. Callers may rely on it only after Ok.
    out = json::parse(read.bytes, nullptr, false);
    if (out.is_discarded() || !out.is_object()) {
        why = "is not a JSON object";
        return Read::Corrupt;
    }
    // Read without conversions: a "format" of another type or a "version"
    // too large for an int is just another file.
    const auto f = out.find("format");
    const auto v = out.find("version");
    if (f == out.end() || !f->is_string() || f->get<std::string>() != format || v == out.end() ||
        !v->is_number() || v->get<double>() != kVersion) {
        why = "is not a file of this version";
        return Read::Corrupt;
    }
    return Read::Ok;
}


// The journals keep the latest entries: a long session opens the menu
// many times.
constexpr std::size_t kJournalLength = 256;
// Drops from the front, the oldest entries: 257 lose one, 300 lose 44.
void keepLatest(std::vector<std::string>& journal) {
    if (journal.size() > kJournalLength)
        journal.erase(journal.begin(), journal.begin() + static_cast<long>(journal.size() - kJournalLength));
}

// Null when there is no callback, no scene or a scene that is not running; the callers then leave
// the dialogs alone until a later call.
Scene* runningScene(const std::function<Scene*()>& activeScene) {
    Scene* s = activeScene ? activeScene() : nullptr;
    return s && s->isRunning() ? s : nullptr;
}

// Finds inactive objects too, which keepDialog relies on. With two roots of one name the first is
// returned.
GameObject* rootNamed(Scene& scene, const char* name) {
    for (const auto& r : scene.roots())
        if (r->name == name) return r.get();
    return nullptr;
}

}  // namespace

const char* DesktopPush::name(PushLogLevel level) {
    switch (level) {
        case PushLogLevel::None:
            return "none";
        case PushLogLevel::Fatal:
            return "fatal";
        case PushLogLevel::Error:
            return "error";
        case PushLogLevel::Warn:
            return "warn";
        case PushLogLevel::Info:
            return "info";
        case PushLogLevel::Debug:
            return "debug";
        case PushLogLevel::Verbose:
            return "verbose";
    }
    // Reached by a value that is none of the enumerators, which a cast can produce.
    return "?";
}

const char* DesktopPush::name(InFocusDisplayOption option) {
    switch (option) {
        case InFocusDisplayOption::None:
            return "none";
        case InFocusDisplayOption::InAppAlert:
            return "inAppAlert";
        case InFocusDisplayOption::Notification:
            return "notification";
    }
    return "?";
}

const char* DesktopPush::name(Permission permission) {
    switch (permission) {
        case Permission::Unknown:
            return "unknown";
        case Permission::Allowed:
            return "allowed";
        case Permission::Refused:
            return "refused";
    }
    return "?";
}

DesktopPush::DesktopPush(DesktopPushOptions options) : options_(std::move(options)) {
    if (!options_.log) throw std::invalid_argument("the push service needs a log");
    // Set before the thread starts, so no lock is needed. Both entries stay on unless initialize()
    // is given other values. The thread comes last because run() uses the members at once.
    state_.settings = {{kOSSettingsAutoPrompt, true}, {kOSSettingsInAppLaunchURL, true}};
    thread_ = std::thread([this] { run(); });
}

DesktopPush::~DesktopPush() {
    {
        // Tasks still queued are dropped without running; one already running is finished, as
        // join() waits for it. Setting stopping_ under the mutex keeps run() from missing it
        // between its check and its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        tasks_.clear();
    }
    wake_.notify_all();
    idle_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void DesktopPush::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        // Once stopping, the queue has been cleared and no thread will take from it again.
        if (stopping_) return;
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void DesktopPush::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (!tasks_.empty()) {
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // Covers the time when the task has left the queue but is not finished; without it
            // waitIdle would return too early.
            busy_ = true;
            lock.unlock();
            task();
            lock.lock();
            busy_ = false;
            // Back to the top, so the queue is emptied before the desktop is listened to.
            continue;
        }
        idle_.notify_all();
        const bool listening = notifier_ && notifier_->connected();
        if (listening) {
            wake_.wait_for(lock, kListenEvery);
        } else {
            // Without a connection there is nothing to poll, so the thread sleeps until post() or
            // the destructor wakes it. The mutex has been held since the queue was found empty, so
            // a task cannot slip in unnoticed.
            wake_.wait(lock);
        }
        if (!listening || stopping_) continue;
        // What the desktop said counts as work: waitIdle waits for it too.
        busy_ = true;
        lock.unlock();
        for (const DesktopNotifier::Event& e : notifier_->poll()) {
            std::string id;
            {
                std::lock_guard guard(mutex_);
                // Each desktop id is used up by its first event: when a click is followed by a
                // Closed for the same notification, the second finds no entry and is skipped.
                const auto it = desktopIds_.find(e.id);
                if (it == desktopIds_.end()) continue;  // another program's notification
                id = it->second;
                // Clicked or gone, the desktop is done with it.
                desktopIds_.erase(it);
            }
            if (e.kind != DesktopNotifier::Event::Kind::Invoked) continue;
            // A click on the notification itself is passed on as an empty action, which opened()
            // reports as Opened and not as ActionTaken.
            opened(id, e.action == DesktopNotifier::kOpenAction ? "" : e.action);
        }
        lock.lock();
        busy_ = false;
    }
}

void DesktopPush::waitIdle() {
    std::unique_lock lock(mutex_);
    // Not to be called from a task or a handler: busy_ stays true until that task returns, so the
    // wait would hold up the very thread it waits for.
    idle_.wait(lock, [this] { return stopping_ || (tasks_.empty() && !busy_); });
}

void DesktopPush::log(PushLogLevel level, const std::string& message) {
    // Levels compare by severity, the gravest lowest. With logLevel_ at Warn, an Info message
    // stops here and reaches neither the log nor the alerts.
    if (level == PushLogLevel::None || level > logLevel_.load()) return;
    const std::string line = "Push: " + message;
    if (level <= PushLogLevel::Warn) {
        options_.log->warning(line);
    } else {
        options_.log->info(line);
    }
    const PushLogLevel visual = visualLevel_.load();
    // The visual level can only narrow what passed the log level above: Verbose here with a log
    // level of Warn still shows nothing beyond Warn. The alert gets an empty id because there is
    // no notification behind it. The mutex is taken here, so callers must not hold it.
    if (visual != PushLogLevel::None && level <= visual && dialogsShown_) {
        std::lock_guard lock(mutex_);
        alerts_.push_back({"", options_.appName, message});
    }
}

void DesktopPush::record(std::string call) {
    std::lock_guard lock(mutex_);
    state_.calls.push_back(std::move(call));
    keepLatest(state_.calls);
}

DesktopPush::State DesktopPush::state() const {
    std::lock_guard lock(mutex_);
    State s = state_;
    // The levels are kept outside state_ so that log() can read them without the mutex; the copy
    // is completed here.
    s.logLevel = logLevel_.load();
    s.visualLevel = visualLevel_.load();
    return s;
}

void DesktopPush::setLogLevel(PushLogLevel logLevel, PushLogLevel visualLevel) {
    record(std::string("setLogLevel ") + name(logLevel) + " " + name(visualLevel));
    logLevel_ = logLevel;
    visualLevel_ = visualLevel;
}

void DesktopPush::setInFocusDisplaying(InFocusDisplayOption option) {
    record(std::string("setInFocusDisplaying ") + name(option));
    // Taken after record(), which locks and releases the same mutex itself.
    std::lock_guard lock(mutex_);
    state_.inFocus = option;
}

void DesktopPush::initialize(PushInitialization init) {
    bool autoPrompt = false;
    std::vector<std::string> unknown;
    {
        std::lock_guard lock(mutex_);
        for (std::string& step : init.steps) state_.calls.push_back(std::move(step));
        keepLatest(state_.calls);
        for (const auto& [entry, value] : init.settings) {
            if (entry == kOSSettingsAutoPrompt || entry == kOSSettingsInAppLaunchURL) {
                state_.settings[entry] = value;
            } else {
                // Collected now and reported after the block, because log() may need the mutex.
                unknown.push_back(entry);
            }
        }
        state_.initialized = true;
        state_.appId = init.appId;
        openedHandler_ = std::move(init.notificationOpened);
        // Read after the merge, so a value from init wins over the constructor's true.
        autoPrompt = state_.settings[kOSSettingsAutoPrompt];
    }
    for (const std::string& entry : unknown) log(PushLogLevel::Warn, "unknown setting " + entry + " ignored");
    log(PushLogLevel::Verbose,
        "initialized for application " + init.appId + (autoPrompt ? ", asking at once" : ""));
    // Tasks run in order, so the device is registered before the player is asked. Both run on the
    // service thread, and this call returns without waiting for them.
    post([this, appId = init.appId] { registerDevice(appId); });
    if (autoPrompt) post([this] { askOrAnswer({}); });
}

void DesktopPush::registerDevice(const std::string& appId) {
    if (!crypto::isUuid(appId)) {
        log(PushLogLevel::Error, "\"" + appId + "\" is no application id: the device is not registered");
        return;
    }
    const auto file = options_.dataDir / kPushRegistrationFile;
    json doc;
    std::string why;
    Read read = readJson(file, kRegistrationFormat, doc, why);
    // A file without the table is fine, and one is added below. A table of another type would make
    // the library throw when an id is stored in it, so such a file counts as corrupt.
    if (read == Read::Ok && doc.contains("devices") && !doc["devices"].is_object()) {
        why = "holds no table of devices";
        read = Read::Corrupt;
    }
    if (read == Read::Corrupt) {
        log(PushLogLevel::Warn, std::string(kPushRegistrationFile) + " " + why + ": " + keepAside(file) +
                                    "; the device registers anew");
    }
    if (read == Read::Refused)
        log(PushLogLevel::Warn, std::string(kPushRegistrationFile) + " " + why +
                                    ": not read nor written over; the device registers for this run only");
    if (read == Read::Missing && !why.empty())
        log(PushLogLevel::Warn, std::string(kPushRegistrationFile) + " " + why + "; the device registers anew");
    // Replaces whatever readJson left in `doc` from a file it rejected. After Ok the whole
    // document is kept, so the push ids of other applications survive the rewrite.
    if (read != Read::Ok) doc = {{"format", kRegistrationFormat}, {"version", kVersion}};
    if (!doc.contains("devices")) doc["devices"] = json::object();
    json& devices = doc["devices"];
    std::string pushId;
    // Each application id keeps its own push id from run to run. A stored value that is no UUID is
    // replaced by a new one.
    if (devices.contains(appId) && devices[appId].is_string() &&
        crypto::isUuid(devices[appId].get<std::string>())) {
        pushId = devices[appId].get<std::string>();
        log(PushLogLevel::Verbose, "device registered for application " + appId + " under its push id (tag " +
                                       crypto::logTag(pushId) + ")");
    } else {
        pushId = crypto::uuidV4();
        devices[appId] = pushId;
        // A refused file must stay as it is, so the write is skipped and counted as done, which
        // also avoids a second warning.
        const FileReplaceResult written = read == Read::Refused
                                              ? FileReplaceResult{true, {}}
                                              : replaceFileAtomically(file, doc.dump(2) + "\n");
        if (!written) {
            log(PushLogLevel::Warn,
                "could not keep the push id (" + written.error + "); it holds for this run only");
        }
        log(PushLogLevel::Info, "device registered for application " + appId + " under a new push id (tag " +
                                    crypto::logTag(pushId) + ")");
    }
    std::lock_guard lock(mutex_);
    state_.pushId = pushId;
}

void DesktopPush::loadPermission() {
    {
        std::lock_guard lock(mutex_);
        if (permissionLoaded_) return;
        // Marked before reading, so the file is read once, whatever comes of it. Later calls from
        // askOrAnswer then cannot put the file's answer over one given during this run.
        permissionLoaded_ = true;
    }
    const auto file = options_.dataDir / kPushPermissionFile;
    json doc;
    std::string why;
    Read read = readJson(file, kPermissionFormat, doc, why);
    if (read == Read::Ok && !(doc.contains("allowed") && doc["allowed"].is_boolean())) {
        why = "holds no answer";
        read = Read::Corrupt;
    }
    if (read == Read::Corrupt) {
        log(PushLogLevel::Warn, std::string(kPushPermissionFile) + " " + why + ": " + keepAside(file) +
                                    "; the player is asked again");
        // The permission stays Unknown, which is what makes askOrAnswer ask.
        return;
    }
    if (read == Read::Refused) {
        log(PushLogLevel::Warn, std::string(kPushPermissionFile) + " " + why +
                                    ": not read nor written over; the player is asked again, for this run only");
        std::lock_guard lock(mutex_);
        // Tells settleAnswer to keep the answer in memory and not to write the file.
        permissionFileRefused_ = true;
        return;
    }
    if (read == Read::Missing && !why.empty())
        log(PushLogLevel::Warn, std::string(kPushPermissionFile) + " " + why + "; the player is asked again");
    if (read == Read::Missing) return;
    std::lock_guard lock(mutex_);
    state_.permission = doc["allowed"].get<bool>() ? Permission::Allowed : Permission::Refused;
}

void DesktopPush::promptForPushNotificationsWithUserResponse(PermissionResponseHandler handler) {
    record("promptForPushNotificationsWithUserResponse");
    bool initialized = false;
    {
        std::lock_guard lock(mutex_);
        initialized = state_.initialized;
    }
    // The handler is dropped without being called in this case.
    if (!initialized) {
        log(PushLogLevel::Error, "asked for permission before initialization: not asked");
        return;
    }
    post([this, handler = std::move(handler)] { askOrAnswer(handler); });
}

void DesktopPush::askOrAnswer(PermissionResponseHandler handler) {
    loadPermission();
    std::unique_lock lock(mutex_);
    if (state_.permission != Permission::Unknown) {
        const bool allowed = state_.permission == Permission::Allowed;
        lock.unlock();
        log(PushLogLevel::Verbose,
            std::string("permission was answered before: ") + (allowed ? "allowed" : "refused"));
        if (handler) handler(allowed);
        return;
    }
    // Questions that arrive while one is open wait for the same answer: two calls give two
    // handlers but one dialog. The automatic prompt queues an empty handler, which settleAnswer
    // skips.
    waitingForAnswer_.push_back(std::move(handler));
    const bool first = !state_.asking;
    state_.asking = true;
    const std::optional<bool> preset = presetAnswer_;
    lock.unlock();
    if (first) log(PushLogLevel::Info, "asking the player for permission to show notifications");
    // With an answer given beforehand the question is settled in this same task, with no need for
    // the dialog.
    if (preset) settleAnswer(*preset);
}

void DesktopPush::answerPermission(bool allow) {
    {
        std::lock_guard lock(mutex_);
        // Kept for questions still to come. The posted settleAnswer deals with one already open
        // and does nothing when there is none.
        presetAnswer_ = allow;
    }
    post([this, allow] { settleAnswer(allow); });
}

void DesktopPush::settleAnswer(bool allow) {
    std::vector<PermissionResponseHandler> handlers;
    bool keep = true;
    {
        std::lock_guard lock(mutex_);
        // The first answer wins. If the dialog and answerPermission both post one, the second
        // finds nothing being asked and changes neither the permission nor the file.
        if (!state_.asking) return;
        keep = !permissionFileRefused_;
        state_.asking = false;
        state_.permission = allow ? Permission::Allowed : Permission::Refused;
        // Taken out under the lock and called after it is released, so a handler may ask again; it
        // then finds the permission already answered.
        handlers.swap(waitingForAnswer_);
    }
    log(PushLogLevel::Info, std::string("the player ") + (allow ? "allowed" : "refused") + " notifications");
    const json doc = {{"format", kPermissionFormat}, {"version", kVersion}, {"allowed", allow}};
    // A refused file was reported when it was read.
    const FileReplaceResult written = keep ? replaceFileAtomically(options_.dataDir / kPushPermissionFile,
                                                                   doc.dump() + "\n")
                                           : FileReplaceResult{true, {}};
    if (!written) {
        log(PushLogLevel::Warn,
            "could not remember the answer (" + written.error + "); it holds for this run only");
    }
    for (const PermissionResponseHandler& h : handlers)
        if (h) h(allow);
}

void DesktopPush::receive(PushNotification notification) {
    // Given before the task is posted, so the stored copy, the journals and a later click share
    // one id.
    if (notification.notificationId.empty()) notification.notificationId = crypto::uuidV4();
    post([this, n = std::move(notification)] {
        {
            std::lock_guard lock(mutex_);
            received_.push_back(n);
            // The 65th notification pushes out the oldest, which can no longer be opened. Storing
            // comes before show(), since a click is looked up in this list, and it happens even
            // when show() then displays nothing.
            if (received_.size() > kKeptNotifications) received_.erase(received_.begin());
            state_.received.clear();
            for (const PushNotification& r : received_) state_.received.push_back(r.notificationId);
        }
        show(n);
    });
}

void DesktopPush::show(const PushNotification& n) {
    Permission permission;
    InFocusDisplayOption inFocus;
    {
        std::lock_guard lock(mutex_);
        permission = state_.permission;
        inFocus = state_.inFocus;
    }
    const std::string what = "notification " + n.notificationId;
    // Unknown counts as not allowed too, so nothing is displayed while the question is still open.
    if (permission != Permission::Allowed) {
        log(PushLogLevel::Info, what + " not shown: notifications are not allowed");
        return;
    }
    switch (inFocus) {
        case InFocusDisplayOption::None:
            log(PushLogLevel::Verbose, what + " arrived while the game is in front: not displayed");
            return;
        case InFocusDisplayOption::InAppAlert:
            if (!dialogsShown_) {
                log(PushLogLevel::Info, what + " not shown: no window for an in-app alert");
                return;
            }
            {
                std::lock_guard lock(mutex_);
                // Queued here and built later by keepAlert on the game's side. The journal counts
                // it as shown from this moment.
                alerts_.push_back({n.notificationId, n.title, n.body});
                state_.shown.push_back(n.notificationId);
                keepLatest(state_.shown);
            }
            log(PushLogLevel::Verbose, what + " shown as an in-app alert");
            return;
        case InFocusDisplayOption::Notification:
            break;
    }
    if (options_.notificationBus == "none") {
        log(PushLogLevel::Info, what + " not shown: desktop notifications are off");
        return;
    }
    // Made on first use. show() and run() both work on the service thread, so no lock is needed,
    // and run() begins to poll once the notifier is connected.
    if (!notifier_) notifier_ = std::make_unique<DesktopNotifier>(options_.notificationBus);
    std::string why;
    const auto desktopId = notifier_->notify(options_.appName, n.title, n.body, why);
    if (!desktopId) {
        log(PushLogLevel::Info, what + " not shown: " + why);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Entered after the notification is already on the desktop, yet a quick click is not lost:
        // run() polls on this same thread, once this task is over.
        desktopIds_[*desktopId] = n.notificationId;
        state_.shown.push_back(n.notificationId);
        keepLatest(state_.shown);
    }
    log(PushLogLevel::Verbose, what + " shown as a desktop notification");
}

void DesktopPush::openNotification(const std::string& notificationId, const std::string& actionId) {
    post([this, notificationId, actionId] { opened(notificationId, actionId); });
}

void DesktopPush::opened(const std::string& notificationId, const std::string& actionId) {
    NotificationOpenedResult result;
    NotificationOpenedHandler handler;
    bool found = false;
    {
        std::lock_guard lock(mutex_);
        for (const PushNotification& n : received_) {
            // The loop runs to the end, so if two kept notifications share an id, the newest one
            // is opened.
            if (n.notificationId != notificationId) continue;
            result.notification = n;
            found = true;
        }
        // Copied so that it can be called without the lock; a handler may then call back into the
        // service.
        handler = openedHandler_;
    }
    if (!found) {
        log(PushLogLevel::Warn, "no notification " + notificationId + " to open");
        return;
    }
    result.actionType =
        actionId.empty() ? NotificationActionType::Opened : NotificationActionType::ActionTaken;
    result.actionId = actionId;
    log(PushLogLevel::Info, "notification " + notificationId + " opened" +
                                (actionId.empty() ? std::string() : " with action " + actionId));
    if (handler) handler(result);
}

void DesktopPush::pollInput() {
    if (!dialogsShown_ || !options_.backPresses) return;
    Scene* scene = runningScene(options_.activeScene);
    if (!scene) return;
    const auto onScreen = [&](const char* name) {
        GameObject* o = rootNamed(*scene, name);
        return o && o->activeSelf();
    };
    // A permission dialog hidden by its answer no longer counts, so back presses reach the game
    // again even before the object is destroyed.
    if (!onScreen(kPermissionDialogName) && !onScreen(kPushAlertName)) return;
    // Drains the waiting presses so that the game beneath the dialog does not act on them. This
    // has to run before the game takes its own.
    while (options_.backPresses->take()) {
    }
}

void DesktopPush::settle() {
    if (!dialogsShown_) return;
    Scene* scene = runningScene(options_.activeScene);
    if (!scene) return;
    // Both calls compare what should be on screen with what is, so they can be repeated freely.
    // The question and the alerts live in this object and not in the scene: after a scene change
    // the next call builds them again.
    keepDialog(*scene);
    keepAlert(*scene);
}

void DesktopPush::keepDialog(Scene& scene) {
    bool asking = false;
    {
        std::lock_guard lock(mutex_);
        asking = state_.asking;
    }
    GameObject* dialog = rootNamed(scene, kPermissionDialogName);
    if (!asking) {
        if (dialog) scene.destroy(*dialog);
        return;
    }
    // A dialog hidden after its answer still counts as present, so no second one is built while
    // settleAnswer waits its turn on the service thread. Once that has cleared state_.asking, the
    // branch above destroys it.
    if (dialog) return;
    buildPermissionDialog(scene, kPermissionDialogName,
                          permissionDialogTexts(options_.language, options_.appName),
                          [this, &scene](bool allow) {
                              // Gone at once; the answer reaches the game from the service's thread.
                              if (GameObject* d = rootNamed(scene, kPermissionDialogName))
                                  d->setActive(false);
                              post([this, allow] { settleAnswer(allow); });
                          });
}

void DesktopPush::keepAlert(Scene& scene) {
    Alert front;
    {
        std::lock_guard lock(mutex_);
        if (alerts_.empty()) return;
        front = alerts_.front();
    }
    // One alert at a time: the front stays in the queue while it is on screen, and the next is
    // built by a later call after it is closed.
    if (rootNamed(scene, kPushAlertName)) return;
    buildPushAlert(scene, kPushAlertName, permissionDialogTexts(options_.language, options_.appName),
                   front.title, front.body, [this, &scene, id = front.notificationId](bool open) {
                       if (GameObject* a = rootNamed(scene, kPushAlertName)) scene.destroy(*a);
                       {
                           // New alerts join at the back and are removed nowhere else, so the
                           // front is still the one just closed.
                           std::lock_guard lock(mutex_);
                           if (!alerts_.empty()) alerts_.pop_front();
                       }
                       // Alerts that come from log() have no id, so choosing to open one merely
                       // closes it.
                       if (open && !id.empty()) openNotification(id);
                   });
}

}  // namespace ot
