/*
 * Simulates a rewarded-ad service with one worker thread and a queue of tasks ordered by due time.
 * SDK calls change an ad's slot under the Core mutex and queue a task for the outcome; the worker
 * takes due tasks one at a time and runs them unlocked, and they raise the events. A slot goes
 * from Unloaded through Loading, Loaded and Showing to Spent, or skips to Spent when its load
 * fails. On the game clock, tasks queued by the main thread wait until settle() releases them; on
 * the real clock the worker sleeps until the next due time.
 */
#include "platform/ads/local_ad_network.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include "platform/engine/application.h"
#include "platform/engine/time.h"

namespace ot {

namespace {

enum class AdState { Unloaded, Loading, Loaded, Showing, Spent };

// Shared by the RewardedAd, its queued tasks and, while it shows, Core::onScreen, so it can
// outlive the RewardedAd. The Core mutex guards state, shown and shownAt. The events pointer is
// never reassigned, which lets raise() read it unlocked.
struct AdSlot {
    int number = 0;
    std::string adUnitId;
    std::shared_ptr<RewardedAdEvents> events = std::make_shared<RewardedAdEvents>();
    AdState state = AdState::Unloaded;
    // Stays true after the showing ends, so show() can tell a shown ad from one whose load failed;
    // both are Spent.
    bool shown = false;
    double shownAt = 0.0;
};

// Default stream formatting drops trailing zeros: 1.0 becomes "1", so the note reads "earned
// reward: 1 coins".
std::string amountText(double amount) {
    std::ostringstream out;
    out << amount;
    return out.str();
}

}  // namespace

struct LocalAdNetwork::Core {
    using Task = std::function<void()>;

    Core(const Application& a, const Time& t) : application(a), time(t) {}

    const Application& application;
    const Time& time;

    mutable std::mutex mutex;
    std::condition_variable wake;      // the thread: a task or a new time
    std::condition_variable caughtUp;  // settle: the thread raised what was due
    struct Pending {
        Task task;
        // On the game clock, a task the main thread scheduled waits for the
        // next settle step, so events fall into the same frame every run.
        bool released = true;
    };
    // The counter breaks ties. If show() and closeShowing() run in the same frame at 2.0, their
    // keys might be (2.0, 7) and (2.0, 9), so "opening" is still raised before "closed".
    std::map<std::pair<double, std::uint64_t>, Pending> tasks;  // by due time, then order
    std::uint64_t nextTask = 0;
    AdClock clock = AdClock::Game;
    double gameNow = 0.0;
    // settle() raises generation; the worker copies it into seenGeneration only once nothing is
    // left to run. Seeing the new number there proves that the due tasks are done.
    std::uint64_t generation = 0;
    std::uint64_t seenGeneration = 0;
    std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
    bool stopping = false;
    LocalAdSettings settings;
    bool initialized = false;
    int adsMade = 0;
    // Weak, so that this list does not keep destroyed ads alive; anyLoaded() skips the expired
    // ones.
    std::vector<std::weak_ptr<AdSlot>> slots;
    std::shared_ptr<AdSlot> onScreen;
    std::vector<std::string> events;
    std::thread thread;
    std::thread::id worker;

    // Caller holds the mutex.
    [[nodiscard]] double now() const {
        if (clock == AdClock::Game) return gameNow;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();
    }
    // Caller holds the mutex. A task queued by the worker is released at once even on the game
    // clock, so a follow-up that is already due runs within the same settle step.
    void schedule(double due, Task task) {
        const bool released = clock == AdClock::Real || std::this_thread::get_id() == worker;
        tasks.emplace(std::make_pair(due, nextTask++), Pending{std::move(task), released});
        wake.notify_all();
    }
    // The first task due by now that may run, or tasks.end().
    auto runnable() {
        const double t = now();
        // Passes over unreleased tasks instead of stopping at them, so one the main thread has
        // just queued does not hold up a released task behind it.
        for (auto it = tasks.begin(); it != tasks.end() && it->first.first <= t; ++it)
            if (it->second.released) return it;
        return tasks.end();
    }
    // Raises an event of `slot` on this thread, noting it first. Caller
    // holds no lock.
    template <class Args>
    void raise(const std::shared_ptr<AdSlot>& slot, AdEvent<Args> RewardedAdEvents::*event, const Args& args,
               std::string note) {
        {
            // Held for the list only. The handlers run without it, so a handler that calls
            // something like events() does not deadlock on this non-recursive mutex.
            std::lock_guard lock(mutex);
            events.push_back(std::move(note));
        }
        ((*slot->events).*event).raise(args);
    }
    // Caller holds the mutex. The state changes here and the events follow as a task, because
    // raise() takes the mutex itself. Reward and close share one task, so no other task can raise
    // an event between them.
    void finishShowing(std::shared_ptr<AdSlot> slot, bool rewarded) {  // a copy: it may be onScreen itself
        slot->state = AdState::Spent;
        if (onScreen == slot) onScreen.reset();
        schedule(now(), [this, slot, rewarded] {
            if (rewarded) {
                const AdReward reward{kRewardType, kRewardAmount};
                raise(slot, &RewardedAdEvents::onUserEarnedReward, reward,
                      "earned reward: " + amountText(reward.amount) + " " + reward.type);
            }
            raise(slot, &RewardedAdEvents::onAdClosed, AdEventArgs{}, "closed");
        });
    }

    void run() {
        std::unique_lock lock(mutex);
        // Written under the mutex, where schedule() compares it with the calling thread.
        worker = std::this_thread::get_id();
        while (!stopping) {
            if (const auto next = runnable(); next != tasks.end()) {
                // Moved out and erased before unlocking: other threads may change the map while
                // the task runs, and the task may lock the mutex itself.
                Task task = std::move(next->second.task);
                tasks.erase(next);
                lock.unlock();
                task();
                lock.lock();
                continue;
            }
            // Reached only when nothing is runnable, including whatever the last tasks queued.
            seenGeneration = generation;
            caughtUp.notify_all();
            if (clock == AdClock::Real && !tasks.empty()) {
                // On the real clock all tasks are released, so the first one is the next to run.
                // If an earlier one is queued meanwhile, schedule() wakes this wait and the due
                // time is read again.
                const double due = tasks.begin()->first.first;
                wake.wait_until(lock,
                                realStart + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                std::chrono::duration<double>(due)));
            } else {
                wake.wait(lock);
            }
        }
    }
};

namespace {

class LocalRewardedAd final : public RewardedAd {
public:
    // The base is initialized before the members, so slot->events is read before slot is moved
    // from. The weak core turns later calls into no-ops once the network is gone.
    LocalRewardedAd(std::weak_ptr<LocalAdNetwork::Core> core, std::shared_ptr<AdSlot> slot)
        : RewardedAd(slot->events), core_(std::move(core)), slot_(std::move(slot)) {}

    void loadAd(const AdRequest& /*request*/) override {
        auto core = core_.lock();
        if (!core) return;
        const bool reachable = core->application.internetReachability() != NetworkReachability::NotReachable;
        std::lock_guard lock(core->mutex);
        LocalAdNetwork::Core& c = *core;
        const auto slot = slot_;
        auto fail = [&c, slot](double due, std::string message) {
            c.schedule(due, [&c, slot, message] {
                c.raise(slot, &RewardedAdEvents::onAdFailedToLoad, AdErrorEventArgs{message},
                        "failed to load: " + message);
            });
        };
        // A repeated request fails without touching the slot, so the first load still reaches its
        // own outcome.
        if (slot->state != AdState::Unloaded) {
            fail(c.now(), "The ad was already requested");
            return;
        }
        slot->state = AdState::Loading;
        const double due = c.now() + c.settings.loadSeconds;
        if (slot->adUnitId.empty()) {
            // Spent at once, although the failure is raised only after loadSeconds; a second
            // request in between is refused as already requested.
            slot->state = AdState::Spent;
            fail(due, "Invalid ad unit id");
            return;
        }
        // Fixed at the request: a later setFill() or a change of network does not alter this load.
        const bool fills = c.settings.fill && reachable;
        c.schedule(due, [&c, slot, fills] {
            {
                // The scope ends before raise(), which locks the same mutex.
                std::lock_guard inner(c.mutex);
                if (slot->state != AdState::Loading) return;
                slot->state = fills ? AdState::Loaded : AdState::Spent;
            }
            if (fills)
                c.raise(slot, &RewardedAdEvents::onAdLoaded, AdEventArgs{}, "loaded");
            else
                c.raise(slot, &RewardedAdEvents::onAdFailedToLoad, AdErrorEventArgs{LocalAdNetwork::kNoFill},
                        std::string("failed to load: ") + LocalAdNetwork::kNoFill);
        });
    }

    [[nodiscard]] bool isLoaded() const override {
        auto core = core_.lock();
        if (!core) return false;
        std::lock_guard lock(core->mutex);
        return slot_->state == AdState::Loaded;
    }

    void show() override {
        auto core = core_.lock();
        if (!core) return;
        std::lock_guard lock(core->mutex);
        LocalAdNetwork::Core& c = *core;
        const auto slot = slot_;
        std::string refusal;
        // Tested before the state, since a shown ad is no longer Loaded and would otherwise be
        // refused as not loaded.
        if (slot->shown)
            refusal = "The ad has already been shown";
        else if (slot->state != AdState::Loaded)
            refusal = "The ad is not loaded";
        else if (c.onScreen)
            refusal = "Another ad is on screen";
        if (!refusal.empty()) {
            c.schedule(c.now(), [&c, slot, refusal] {
                c.raise(slot, &RewardedAdEvents::onAdFailedToShow, AdErrorEventArgs{refusal},
                        "failed to show: " + refusal);
            });
            return;
        }
        slot->shown = true;
        slot->state = AdState::Showing;
        slot->shownAt = c.now();
        c.onScreen = slot;
        c.schedule(c.now(),
                   [&c, slot] { c.raise(slot, &RewardedAdEvents::onAdOpening, AdEventArgs{}, "opening"); });
        c.schedule(c.now() + c.settings.showSeconds, [&c, slot] {
            std::lock_guard inner(c.mutex);
            // If the ad was closed or watched to its end early, it is already Spent and this task
            // does nothing.
            if (slot->state == AdState::Showing) c.finishShowing(slot, true);
        });
    }

private:
    std::weak_ptr<LocalAdNetwork::Core> core_;
    std::shared_ptr<AdSlot> slot_;
};

}  // namespace

LocalAdNetwork::LocalAdNetwork(const Application& application, const Time& time)
    : core_(std::make_shared<Core>(application, time)) {
    // Started after Core is fully built. The thread holds a plain pointer, which stays valid
    // because the destructor joins before core_ is released.
    core_->thread = std::thread([core = core_.get()] { core->run(); });
}

LocalAdNetwork::~LocalAdNetwork() {
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
        core_->wake.notify_all();
        core_->caughtUp.notify_all();
    }
    // Joined with the mutex released, since the worker needs it to see stopping. A task already
    // running finishes first.
    core_->thread.join();
}

void LocalAdNetwork::initialize(std::function<void()> onInitialized) {
    std::lock_guard lock(core_->mutex);
    Core& c = *core_;
    // initialized() stays false until this task runs, so on the game clock that is the next settle
    // step at the earliest.
    c.schedule(c.now(), [&c, onInitialized = std::move(onInitialized)] {
        {
            std::lock_guard inner(c.mutex);
            c.initialized = true;
            c.events.emplace_back("initialized");
        }
        if (onInitialized) onInitialized();
    });
}

std::unique_ptr<RewardedAd> LocalAdNetwork::makeRewardedAd(const std::string& adUnitId) {
    auto slot = std::make_shared<AdSlot>();
    slot->adUnitId = adUnitId;
    {
        std::lock_guard lock(core_->mutex);
        slot->number = ++core_->adsMade;
        // Drops entries of destroyed ads so the list does not grow over a run. Numbers come from
        // adsMade, not the list size, so they are not reused.
        std::erase_if(core_->slots, [](const std::weak_ptr<AdSlot>& s) { return s.expired(); });
        core_->slots.push_back(slot);
    }
    return std::make_unique<LocalRewardedAd>(core_, std::move(slot));
}

void LocalAdNetwork::setClock(AdClock clock) {
    std::lock_guard lock(core_->mutex);
    core_->clock = clock;
    // settle() does nothing on the real clock, so tasks still waiting for release would never run.
    if (clock == AdClock::Real)
        for (auto& [key, pending] : core_->tasks) pending.released = true;
    core_->wake.notify_all();
}

AdClock LocalAdNetwork::clock() const {
    std::lock_guard lock(core_->mutex);
    return core_->clock;
}

void LocalAdNetwork::setSettings(const LocalAdSettings& settings) {
    std::lock_guard lock(core_->mutex);
    core_->settings = settings;
}

LocalAdSettings LocalAdNetwork::settings() const {
    std::lock_guard lock(core_->mutex);
    return core_->settings;
}

void LocalAdNetwork::setFill(bool fill) {
    std::lock_guard lock(core_->mutex);
    core_->settings.fill = fill;
}

bool LocalAdNetwork::initialized() const {
    std::lock_guard lock(core_->mutex);
    return core_->initialized;
}

bool LocalAdNetwork::anyLoaded() const {
    std::lock_guard lock(core_->mutex);
    for (const auto& weak : core_->slots)
        if (const auto slot = weak.lock(); slot && slot->state == AdState::Loaded) return true;
    return false;
}

std::optional<ShownAd> LocalAdNetwork::showing() const {
    std::lock_guard lock(core_->mutex);
    const auto& slot = core_->onScreen;
    if (!slot) return std::nullopt;
    const double length = core_->settings.showSeconds;
    double elapsed = core_->now() - slot->shownAt;
    // The clock can pass the end before the worker has taken the ad off screen.
    if (elapsed > length) elapsed = length;
    return ShownAd{slot->adUnitId, slot->number, elapsed, length};
}

bool LocalAdNetwork::watchToEnd() {
    std::lock_guard lock(core_->mutex);
    if (!core_->onScreen) return false;
    core_->finishShowing(core_->onScreen, true);
    return true;
}

bool LocalAdNetwork::closeShowing() {
    std::lock_guard lock(core_->mutex);
    if (!core_->onScreen) return false;
    core_->finishShowing(core_->onScreen, false);
    return true;
}

std::vector<std::string> LocalAdNetwork::events() const {
    std::lock_guard lock(core_->mutex);
    return core_->events;
}

void LocalAdNetwork::settle() {
    std::unique_lock lock(core_->mutex);
    Core& c = *core_;
    if (c.clock != AdClock::Game) return;
    c.gameNow = c.time.realtimeSinceStartup();
    // Nothing due means no handshake with the worker. With loadSeconds 1.5, a load requested at
    // 2.0 is due at 3.5, and frames before that return here if nothing else is queued.
    if (c.tasks.empty() || c.tasks.begin()->first.first > c.gameNow) return;
    // Later tasks are released too, but runnable() still holds them back until gameNow reaches
    // their due time.
    for (auto& [key, pending] : c.tasks) pending.released = true;
    const std::uint64_t target = ++c.generation;
    c.wake.notify_all();
    // Waiting gives up the mutex so the worker can run. Handlers run during this wait, so one that
    // waited for the main thread would hang both.
    c.caughtUp.wait(lock, [&c, target] { return c.seenGeneration >= target || c.stopping; });
}

}  // namespace ot
