#pragma once
// The rewarded-video ad SDK as the game uses it, in the order it uses it:
//
//   MobileAds& ads = engine.ads();
//   ads.initialize({});                                   // 1. once per run
//   std::unique_ptr<RewardedAd> ad = ads.makeRewardedAd(adUnitId);  // 2.
//   ad->onAdLoaded.subscribe(...); ...                    // 3. six events
//   ad->loadAd(AdRequest::defaultRequest());              // 4.
//   if (ad->isLoaded()) ad->show();                       // later
//
// Threading, as with a phone's ad SDK: every call is made on the main
// thread and returns at once; the outcome arrives later as an event, and
// events are raised on the ad network's own thread, never on the caller's.
// A handler must only hand the event over (queue it for the main thread);
// it must not touch the game. While a handler of an event runs, that event
// cannot be subscribed to or cleared, so a handler must not do either.
//
// Lifetime: destroying a RewardedAd clears its handlers first; once the
// destructor has returned, none of them runs again. An ad on screen when its
// RewardedAd goes stays on screen until it ends or is closed (it belongs to
// the ad network), and its events reach no one.
//
// One ad, one showing: an ad loads once, and once shown (or once it failed
// to load) it is spent; showing it again fails to show.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ot {

// What an ad request carries. The game sends the default: no keywords, no
// extras.
struct AdRequest {
    std::vector<std::string> keywords;
    std::map<std::string, std::string> extras;

    [[nodiscard]] static AdRequest defaultRequest() { return {}; }
};

// Arguments of the events that carry nothing but their sender.
struct AdEventArgs {};

// Arguments of "failed to load" and "failed to show".
struct AdErrorEventArgs {
    std::string message;
};

// The reward the player earned by watching an ad to its end.
struct AdReward {
    std::string type;
    double amount = 0.0;
};

// One event of an ad: handlers subscribed on the main thread, raised on the
// ad network's thread.
template <class Args>
class AdEvent {
public:
    using Handler = std::function<void(const Args&)>;

    void subscribe(Handler handler) {
        std::lock_guard lock(mutex_);
        handlers_.push_back(std::move(handler));
    }
    // Waits for a handler that is running to return.
    void clear() {
        std::lock_guard lock(mutex_);
        handlers_.clear();
    }
    // The ad network's side: runs every handler, in the order subscribed.
    void raise(const Args& args) const {
        std::lock_guard lock(mutex_);
        for (const Handler& h : handlers_) h(args);
    }
    [[nodiscard]] std::size_t handlerCount() const {
        std::lock_guard lock(mutex_);
        return handlers_.size();
    }

private:
    mutable std::mutex mutex_;
    std::vector<Handler> handlers_;
};

// The six events of a rewarded ad.
struct RewardedAdEvents {
    AdEvent<AdEventArgs> onAdLoaded;
    AdEvent<AdErrorEventArgs> onAdFailedToLoad;
    AdEvent<AdEventArgs> onAdOpening;
    AdEvent<AdErrorEventArgs> onAdFailedToShow;
    AdEvent<AdReward> onUserEarnedReward;
    AdEvent<AdEventArgs> onAdClosed;

    void clearAll() {
        onAdLoaded.clear();
        onAdFailedToLoad.clear();
        onAdOpening.clear();
        onAdFailedToShow.clear();
        onUserEarnedReward.clear();
        onAdClosed.clear();
    }
};

// A rewarded video ad for one ad unit.
class RewardedAd {
public:
    explicit RewardedAd(std::shared_ptr<RewardedAdEvents> events) : events_(std::move(events)) {}
    virtual ~RewardedAd() { events_->clearAll(); }
    RewardedAd(const RewardedAd&) = delete;
    RewardedAd& operator=(const RewardedAd&) = delete;

    AdEvent<AdEventArgs>& onAdLoaded() { return events_->onAdLoaded; }
    AdEvent<AdErrorEventArgs>& onAdFailedToLoad() { return events_->onAdFailedToLoad; }
    AdEvent<AdEventArgs>& onAdOpening() { return events_->onAdOpening; }
    AdEvent<AdErrorEventArgs>& onAdFailedToShow() { return events_->onAdFailedToShow; }
    AdEvent<AdReward>& onUserEarnedReward() { return events_->onUserEarnedReward; }
    AdEvent<AdEventArgs>& onAdClosed() { return events_->onAdClosed; }

    // Asks the network for an ad; "loaded" or "failed to load" follows.
    virtual void loadAd(const AdRequest& request) = 0;
    // True from the "loaded" event until the ad is shown.
    [[nodiscard]] virtual bool isLoaded() const = 0;
    // Puts the ad on screen: "opening", then "earned reward" if it is
    // watched to its end, then "closed"; "failed to show" instead when it is
    // not loaded, already shown, or another ad is on screen.
    virtual void show() = 0;

protected:
    std::shared_ptr<RewardedAdEvents> events_;
};

// The ad SDK of one game run.
class MobileAds {
public:
    virtual ~MobileAds() = default;
    // Starts the SDK; `onInitialized` (may be empty) runs on the network's
    // thread when it is ready. Ads may be made and loaded before that.
    virtual void initialize(std::function<void()> onInitialized) = 0;
    // A new, unloaded rewarded ad for `adUnitId`.
    [[nodiscard]] virtual std::unique_ptr<RewardedAd> makeRewardedAd(const std::string& adUnitId) = 0;
};

}  // namespace ot
