// The desktop ad network behind the ad SDK: how loads end, what showing
// does, which shows it refuses, and that events come from its own thread.

#include "platform/ads/local_ad_network.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.h"
#include "support/game_fixture.h"
#include "support/settled.h"

namespace ot {
namespace {

using Events = std::vector<std::string>;

// Ads run on game time here, at 60 frames to the second, so frame counts decide when a load or an
// ad ends. Each new engine starts with an empty event list and nothing on screen.
class AdNetwork : public test::GameFixture {
public:
    void SetUp() override {
        GameFixture::SetUp();
        fresh();
    }
    // A new engine, its network reachable, loads taking 1 s and ads 5 s.
    void fresh(bool reachable = true, bool fill = true) {
        makeEngine();
        engine().application().overrideReachability(reachable
                                                        ? NetworkReachability::ReachableViaLocalAreaNetwork
                                                        : NetworkReachability::NotReachable);
        network().setSettings({1.0, 5.0, fill});
    }
    LocalAdNetwork& network() { return engine().adNetwork(); }
    // Needs the settings fresh() makes by default. A load of 1 s takes 60 frames, and the 61st
    // makes sure it has ended.
    std::unique_ptr<RewardedAd> loadedAd(const std::string& unit = "unit") {
        auto ad = network().makeRewardedAd(unit);
        ad->loadAd(AdRequest::defaultRequest());
        frames(61);
        EXPECT_TRUE(ad->isLoaded());
        return ad;
    }
};

TEST_F(AdNetwork, ALoadTakesAMomentThenFillsOrFails) {
    struct Case {
        const char* name;
        bool fill;
        bool reachable;
        const char* unit;
        bool loaded;
        const char* event;
    };
    // A missing network gives the same "No fill" as a load told to fail, while an empty unit id
    // has its own message even when everything else would let the load succeed.
    const Case cases[] = {
        {"fills", true, true, "unit", true, "loaded"},
        {"told to fail", false, true, "unit", false, "failed to load: No fill"},
        {"no network", true, false, "unit", false, "failed to load: No fill"},
        {"no ad unit", true, true, "", false, "failed to load: Invalid ad unit id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeEngine();
        engine().application().overrideReachability(c.reachable
                                                        ? NetworkReachability::ReachableViaLocalAreaNetwork
                                                        : NetworkReachability::NotReachable);
        network().setSettings({1.0, 5.0, c.fill});
        auto ad = network().makeRewardedAd(c.unit);
        // Atomic because the callbacks run on the network's own thread while the test reads the
        // count.
        std::atomic<int> outcomes{0};
        ad->onAdLoaded().subscribe([&](const AdEventArgs&) { ++outcomes; });
        ad->onAdFailedToLoad().subscribe([&](const AdErrorEventArgs&) { ++outcomes; });
        ad->loadAd(AdRequest::defaultRequest());
        // 55 frames are about 0.92 s, short of the 1 s load; the six further down bring the total
        // to 61.
        frames(55);
        EXPECT_EQ(outcomes, 0) << "still loading";
        EXPECT_FALSE(ad->isLoaded());
        frames(6);
        EXPECT_EQ(outcomes, 1);
        EXPECT_EQ(ad->isLoaded(), c.loaded);
        EXPECT_EQ(network().events(), Events{c.event});
        // An ad object takes one request only. The second is turned down whether the first one
        // filled or failed, so a new try needs a new ad.
        ad->loadAd(AdRequest::defaultRequest());
        frames(1);
        EXPECT_EQ(network().events().back(), "failed to load: The ad was already requested");
    }
}

TEST_F(AdNetwork, WatchedToTheEndItRewardsThenCloses) {
    auto ad = loadedAd();
    std::vector<std::string> seen;
    // The reward callback appends from the network's thread, so the list is locked there and again
    // where the test reads it.
    std::mutex m;
    ad->onUserEarnedReward().subscribe([&](const AdReward& r) {
        std::lock_guard lock(m);
        seen.push_back(r.type + " " + std::to_string(r.amount));
    });
    ad->show();
    // Showing uses up the load at once, before any frame has run.
    EXPECT_FALSE(ad->isLoaded());
    ASSERT_TRUE(network().showing());
    EXPECT_EQ(network().showing()->adUnitId, "unit");
    frames(120);
    ASSERT_TRUE(network().showing());
    // 120 frames are 2 s of the ad, and the tolerance is a little more than one frame of 1/60 s.
    EXPECT_NEAR(network().showing()->elapsed, 2.0, 0.02);
    // Together with the 120 before, this makes 301 frames, one past the 300 that a 5 s ad lasts.
    frames(181);
    EXPECT_FALSE(network().showing());
    EXPECT_EQ(network().events(), (Events{"loaded", "opening", "earned reward: 1 coins", "closed"}));
    std::lock_guard lock(m);
    // The amount is formatted by std::to_string, which prints six decimals, while the network's
    // own event text says just 1.
    EXPECT_EQ(seen, Events{"coins 1.000000"});
}

TEST_F(AdNetwork, ThePlayerCanEndTheAdOrCloseItEarly) {
    for (const bool watch : {true, false}) {
        SCOPED_TRACE(watch ? "watched" : "closed");
        fresh();
        auto ad = loadedAd();
        EXPECT_FALSE(network().watchToEnd()) << "nothing on screen yet";
        ad->show();
        frames(30);
        // Both calls take effect at once, as the next check runs without a frame between. Only
        // watching to the end earns the reward; both ways end in "closed".
        EXPECT_TRUE(watch ? network().watchToEnd() : network().closeShowing());
        EXPECT_FALSE(network().showing());
        frames(400);  // past the ad's length: nothing more comes
        const Events want = watch ? Events{"loaded", "opening", "earned reward: 1 coins", "closed"}
                                  : Events{"loaded", "opening", "closed"};
        EXPECT_EQ(network().events(), want);
    }
}

TEST_F(AdNetwork, RefusesToShowWhatItCannot) {
    using Ads = std::vector<std::unique_ptr<RewardedAd>>;
    struct Case {
        const char* name;
        // Brings one ad into the state under test and returns it. Other ads the case needs go into
        // the list, which keeps them alive until the case is over.
        std::function<std::unique_ptr<RewardedAd>(AdNetwork&, Ads&)> stage;
        const char* message;
    };
    const Case cases[] = {
        {"still loading",
         [](AdNetwork& t, Ads&) {
             auto ad = t.network().makeRewardedAd("unit");
             ad->loadAd(AdRequest::defaultRequest());
             return ad;
         },
         "The ad is not loaded"},
        {"never loaded", [](AdNetwork& t, Ads&) { return t.network().makeRewardedAd("unit"); },
         "The ad is not loaded"},
        {"shown before",
         [](AdNetwork& t, Ads&) {
             // This ad is closed again, so the screen is free and the refusal can only come from
             // its having been shown.
             auto ad = t.loadedAd();
             ad->show();
             t.network().closeShowing();
             t.frames(1);
             return ad;
         },
         "The ad has already been shown"},
        {"another on screen",
         [](AdNetwork& t, Ads& keep) {
             // Both ads are loaded before either is shown, so the returned one is ready and only
             // the busy screen stands in its way.
             auto ad = t.loadedAd();
             keep.push_back(t.loadedAd());
             keep.back()->show();
             return ad;
         },
         "Another ad is on screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        std::vector<std::unique_ptr<RewardedAd>> keep;
        auto ad = c.stage(*this, keep);
        std::atomic<int> opened{0};
        // Subscribed after the staging, so an opening that was part of the setup is not counted.
        ad->onAdOpening().subscribe([&](const AdEventArgs&) { ++opened; });
        ad->show();
        frames(1);
        EXPECT_EQ(opened, 0);
        // Only the last event is compared, because the staging leaves events of its own before it.
        EXPECT_EQ(network().events().back(), std::string("failed to show: ") + c.message);
    }
}

TEST_F(AdNetwork, RaisesEventsOnItsOwnThreadAndNotAfterTheAdIsGone) {
    for (const AdClock clock : {AdClock::Game, AdClock::Real}) {
        SCOPED_TRACE(clock == AdClock::Game ? "game clock" : "real clock");
        fresh();
        network().setClock(clock);
        // A short load keeps the pass on the real clock quick, since there the load takes actual
        // time.
        network().setSettings({0.05, 5.0, true});
        auto ad = network().makeRewardedAd("unit");
        auto gone = network().makeRewardedAd("unit");
        std::atomic<bool> onOtherThread{false};
        std::atomic<int> goneEvents{0};
        const auto main = std::this_thread::get_id();
        ad->onAdLoaded().subscribe(
            [&](const AdEventArgs&) { onOtherThread = std::this_thread::get_id() != main; });
        gone->onAdLoaded().subscribe([&](const AdEventArgs&) { ++goneEvents; });
        ad->loadAd(AdRequest::defaultRequest());
        gone->loadAd(AdRequest::defaultRequest());
        // Destroyed with its load still pending. The load still ends and is listed as an event,
        // but the subscriber must not be called.
        gone.reset();
        // Waits for both events as well as for the loaded ad; otherwise the zero count below could
        // be read before the destroyed ad's load had ended.
        ASSERT_TRUE(
            test::runFramesUntil(engine(), [&] { return ad->isLoaded() && network().events().size() == 2; }));
        EXPECT_TRUE(onOtherThread);
        EXPECT_EQ(goneEvents, 0);
        EXPECT_EQ(network().events(), (Events{"loaded", "loaded"})) << "raised, to no one for the one gone";
    }
}

}  // namespace
}  // namespace ot
