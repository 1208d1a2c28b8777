#include "services/google_ads_manager.h"

#include <charconv>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/engine/engine.h"
#include "vocabulary/scene_names.h"

namespace ot {

// Events handed over from the SDK's thread, waiting for the main thread.
// Once closed (the scene ended) it takes nothing more.
class GoogleAdsManager::EventQueue {
public:
    void push(std::function<void()> event) {
        std::lock_guard lock(mutex_);
        if (!closed_) events_.push_back(std::move(event));
    }
    std::vector<std::function<void()>> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(events_, {});
    }
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        events_.clear();
    }

private:
    std::mutex mutex_;
    std::vector<std::function<void()>> events_;
    bool closed_ = false;
};

namespace {

// The amount as the shortest decimal that reads back the same ("1", "2.5").
std::string decimal(double amount) {
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, amount);
    return ec == std::errc() ? std::string(buffer, end) : std::string("?");
}

}  // namespace

void GoogleAdsManager::onStart() {
    MobileAds& ads = mobileAds ? *mobileAds : engine().ads();
    events_ = std::make_shared<EventQueue>();
    ads.initialize({});
    rewardedAd = ads.makeRewardedAd(engine().deployment().adUnitId.value_or(kDefaultAdUnitId));
    // The handlers run on the SDK's thread: they only queue the event. The
    // queued calls run in onUpdate, while this component (and so the ad)
    // is alive.
    auto queue = events_;
    auto hand = [queue](auto handler) {
        return [queue, handler](const auto& args) { queue->push([handler, args] { handler(args); }); };
    };
    RewardedAd& ad = *rewardedAd;
    ad.onAdLoaded().subscribe(hand([this](const AdEventArgs& a) { HandleRewardedAdLoaded(*rewardedAd, a); }));
    ad.onAdFailedToLoad().subscribe(
        hand([this](const AdErrorEventArgs& a) { HandleRewardedAdFailedToLoad(*rewardedAd, a); }));
    ad.onAdOpening().subscribe(
        hand([this](const AdEventArgs& a) { HandleRewardedAdOpening(*rewardedAd, a); }));
    ad.onAdFailedToShow().subscribe(
        hand([this](const AdErrorEventArgs& a) { HandleRewardedAdFailedToShow(*rewardedAd, a); }));
    ad.onUserEarnedReward().subscribe(
        hand([this](const AdReward& a) { HandleUserEarnedReward(*rewardedAd, a); }));
    ad.onAdClosed().subscribe(hand([this](const AdEventArgs& a) { HandleRewardedAdClosed(*rewardedAd, a); }));
    ad.loadAd(AdRequest::defaultRequest());
}

void GoogleAdsManager::onUpdate() {
    if (!events_) return;
    for (auto& event : events_->take()) {
        // One failing handler does not cost the events after it.
        try {
            event();
        } catch (const std::exception& e) {
            engine().log().warning(std::string("GoogleAdsManager: ") + e.what());
        }
    }
}

void GoogleAdsManager::onDestroy() {
    if (events_) events_->close();
    // Clears the ad's handlers; an ad still on screen runs on for no one.
    rewardedAd.reset();
}

void GoogleAdsManager::UserChoseToWatchAd() {
    if (rewardedAd && rewardedAd->isLoaded()) rewardedAd->show();
}

void GoogleAdsManager::HandleRewardedAdLoaded(RewardedAd& /*sender*/, const AdEventArgs& /*args*/) {
    engine().log().info("HandleRewardedAdLoaded event received");
}

void GoogleAdsManager::HandleRewardedAdFailedToLoad(RewardedAd& /*sender*/, const AdErrorEventArgs& args) {
    engine().log().info("HandleRewardedAdFailedToLoad event received with message: " + args.message);
}

void GoogleAdsManager::HandleRewardedAdOpening(RewardedAd& /*sender*/, const AdEventArgs& /*args*/) {
    engine().log().info("HandleRewardedAdOpening event received");
}

void GoogleAdsManager::HandleRewardedAdFailedToShow(RewardedAd& /*sender*/, const AdErrorEventArgs& args) {
    engine().log().info("HandleRewardedAdFailedToShow event received with message: " + args.message);
}

void GoogleAdsManager::HandleUserEarnedReward(RewardedAd& /*sender*/, const AdReward& args) {
    PreferenceStore& prefs = engine().prefs();
    const float calculatedMoney = prefs.getFloat("CalculatedMoney", 0.0f);
    engine().log().info("HandleRewardedAdRewarded event received for " + decimal(args.amount) + " " +
                        args.type);
    // The scene's one ad pays once, however often the SDK reports its reward.
    if (rewardCredited_) return;
    rewardCredited_ = true;
    const float playerMoney = prefs.getFloat("PlayerMoney", 0.0f);
    prefs.setFloat("PlayerMoney", calculatedMoney * 3.0f + playerMoney);
    prefs.save();
    // The popup stopped the game clock; the menu runs on a going one.
    engine().time().setTimeScale(1.0f);
    engine().scenes().loadScene(kMenuScene);
}

void GoogleAdsManager::HandleRewardedAdClosed(RewardedAd& /*sender*/, const AdEventArgs& /*args*/) {
    engine().log().info("HandleRewardedAdClosed event received");
}

}  // namespace ot
