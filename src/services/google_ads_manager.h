#pragma once
// The race scene's rewarded video. When the scene starts it loads one
// rewarded ad; the watch-video button of every race-end popup shows it once
// it has loaded. Watched to the end, the ad's reward adds three times the
// race's money ("CalculatedMoney", which the popup has already credited
// once) to "PlayerMoney", saves, and returns to the menu "characterSelect".
//
// One ad per race scene: it is never loaded again after it has been shown,
// has failed or has been closed. Closing the ad early changes nothing and
// the popup stays. Failures to load or to show are only logged.
//
// Threading: the SDK raises its events on its own thread; the handlers
// queue them and they run on the main thread, in this component's next
// frame update (at any time scale: the popups stop the game clock). When
// the scene ends, events still queued and any raised later are dropped and
// touch nothing.

#include <memory>
#include <string>

#include "platform/ads/mobile_ads.h"
#include "platform/engine/component.h"

namespace ot {

class GoogleAdsManager : public Component {
public:
    // The compiled-in rewarded ad unit id of the game's ad account. A
    // deployment names its own (--ad-unit-id or OVERTAKE_AD_UNIT_ID), which
    // the engine holds (DeploymentSettings::adUnitId) and the race scene
    // reads when it starts.
    static constexpr const char* kDefaultAdUnitId = "overtake-desktop/rewarded-race-bonus";

    // The ad SDK; null: the engine's. Set before the scene starts.
    MobileAds* mobileAds = nullptr;

    // Start-up step: initializes the SDK, makes the rewarded ad for the ad
    // unit id, subscribes the six handlers and loads the ad with a default
    // request.
    void onStart() override;
    // Runs the handlers of the events the SDK raised since the last frame.
    void onUpdate() override;
    // Drops queued events and lets go of the ad.
    void onDestroy() override;

    // Bound to the watch-video buttons: shows the ad if one is loaded,
    // otherwise does nothing.
    void UserChoseToWatchAd();

    // Handlers, run on the main thread. All but the reward's only log.
    void HandleRewardedAdLoaded(RewardedAd& sender, const AdEventArgs& args);
    void HandleRewardedAdFailedToLoad(RewardedAd& sender, const AdErrorEventArgs& args);
    void HandleRewardedAdOpening(RewardedAd& sender, const AdEventArgs& args);
    void HandleRewardedAdFailedToShow(RewardedAd& sender, const AdErrorEventArgs& args);
    // Adds 3 x "CalculatedMoney" (default 0) to "PlayerMoney" (default 0),
    // saves, and switches to the menu. The reward's type and amount are
    // logged and change nothing. Only the first reward of the ad pays: a
    // reward reported again is logged and changes nothing.
    void HandleUserEarnedReward(RewardedAd& sender, const AdReward& args);
    void HandleRewardedAdClosed(RewardedAd& sender, const AdEventArgs& args);

    [[nodiscard]] bool hasAd() const { return rewardedAd != nullptr; }

    class EventQueue;

private:
    std::unique_ptr<RewardedAd> rewardedAd;
    std::shared_ptr<EventQueue> events_;
    bool rewardCredited_ = false;
};

}  // namespace ot
