// The race scene's rewarded video, through the real race scene and the
// desktop ad network: the bonus money, the watch-video button, failures,
// one ad per race, and events that outlive their scene.

#include "services/google_ads_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hud/ui_manager.h"
#include "platform/ads/local_ad_network.h"
#include "platform/engine/engine.h"
#include "support/game_fixture.h"
#include "support/settled.h"

namespace ot {
namespace {

constexpr const char* kLoaded = "HandleRewardedAdLoaded event received";
constexpr const char* kOpening = "HandleRewardedAdOpening event received";
constexpr const char* kClosed = "HandleRewardedAdClosed event received";
constexpr const char* kRewarded = "HandleRewardedAdRewarded event received for 1 coins";
constexpr const char* kGameOverWatch = "PopupCanvas/GameOverPopup/Card/WatchVideo";

// The SDK the manager uses, recording how it is called.
class RecordingAds : public MobileAds {
public:
    explicit RecordingAds(MobileAds& real) : real_(real) {}
    void initialize(std::function<void()> onInitialized) override {
        calls.push_back("initialize");
        real_.initialize(std::move(onInitialized));
    }
    std::unique_ptr<RewardedAd> makeRewardedAd(const std::string& adUnitId) override {
        calls.push_back("make " + adUnitId);
        auto ad = real_.makeRewardedAd(adUnitId);
        made = ad.get();
        return ad;
    }
    std::vector<std::string> calls;
    // The latest ad made, not owned: valid only while the caller of makeRewardedAd keeps the ad
    // alive, and null until one is made.
    RewardedAd* made = nullptr;

private:
    // The wrapped SDK belongs to the engine, so a recorder must not be used after that engine is
    // replaced; startRace makes a new one each time.
    MobileAds& real_;
};

class RewardedVideo : public test::GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        reachable();
    }
    // A new game on a new data folder.
    void freshGame() {
        // The engine is destroyed before its folder is removed. A plain makeEngine would keep the
        // folder, and with it the money stored by an earlier case.
        engine_.reset();
        std::filesystem::remove_all(dataDir_);
        dataDir_ = test::freshTempDir("ads");
        makeEngine();
        reachable();
    }
    void reachable(bool yes = true) {
        engine().application().overrideReachability(yes ? NetworkReachability::ReachableViaLocalAreaNetwork
                                                        : NetworkReachability::NotReachable);
    }
    LocalAdNetwork& network() { return engine().adNetwork(); }
    GoogleAdsManager& ads() { return component<GoogleAdsManager>("GoogleAdsManager"); }
    // The race scene, started, with the SDK calls recorded.
    void startRace() {
        load("GameLevel");
        // The switch to the race scene has happened by now, but its components start in the next
        // frame. The recorder has to be in place between the two, or the manager would start with
        // the SDK it already had and nothing would be recorded.
        recorder_.emplace(engine().ads());
        ads().mobileAds = &*recorder_;
        frames(1);
    }
    // Until the ad has loaded (or failed to).
    void waitForTheAd() { frames(100); }
    // A game over with 120 points on 2.5 km: the race's money is 300.
    void gameOver() { component<UIManager>("Canvas").showGameOverPopup(120, 2.5f, 0); }
    // Unlike the fixture's press, this runs no frame, so each test decides how many frames pass
    // before it looks at the result.
    void pressWatch() {
        GameObject* o = scene().findByPath(kGameOverWatch);
        ASSERT_NE(o, nullptr);
        ASSERT_TRUE(o->getComponent<Button>()->press());
    }
    std::string sceneName() { return engine().scenes().activeScene()->name(); }
    int logCount(const std::string& line) { return engine().log().count(line); }

    std::optional<RecordingAds> recorder_;
};

TEST_F(RewardedVideo, StartsTheSdkAndLoadsOneAdForTheDeployedAdUnit) {
    deployment_.adUnitId = "unit-of-this-deployment";
    // The deployment is handed to the engine when it is built, so the one made in SetUp does not
    // know this ad unit. A new engine also needs its reachability set again.
    makeEngine();
    reachable();
    startRace();
    EXPECT_EQ(recorder_->calls, (std::vector<std::string>{"initialize", "make unit-of-this-deployment"}));
    ASSERT_NE(recorder_->made, nullptr);
    // One handler per event: none would lose the event, and two would handle it twice.
    EXPECT_EQ(recorder_->made->onAdLoaded().handlerCount(), 1u);
    EXPECT_EQ(recorder_->made->onAdFailedToLoad().handlerCount(), 1u);
    EXPECT_EQ(recorder_->made->onAdOpening().handlerCount(), 1u);
    EXPECT_EQ(recorder_->made->onAdFailedToShow().handlerCount(), 1u);
    EXPECT_EQ(recorder_->made->onUserEarnedReward().handlerCount(), 1u);
    EXPECT_EQ(recorder_->made->onAdClosed().handlerCount(), 1u);
    waitForTheAd();
    EXPECT_EQ(network().events(), (std::vector<std::string>{"initialized", "loaded"}));
    EXPECT_EQ(logCount(kLoaded), 1);
}

// The game over pays the race money first, 1000 + 300 = 1300. The ad then adds 3 * 300 = 900,
// which gives 2200. Without stored race money there is nothing to triple, so 50 stays 50.
TEST_F(RewardedVideo, TheRewardAddsThreeTimesTheRaceMoneyAndOpensTheMenu) {
    struct Case {
        const char* name;
        bool popup;  // a game over paying 300 first; otherwise no "CalculatedMoney" at all
        float moneyBefore;
        bool playedThrough;  // the ad runs its length; otherwise the console's `ad watch`
        float moneyAfter;
    };
    const Case cases[] = {
        {"300 earned, 1300 held", true, 1000.0f, true, 2200.0f},
        {"300 earned, watched at once", true, 1000.0f, false, 2200.0f},
        {"no race money stored", false, 50.0f, false, 50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The last case needs a folder with no "CalculatedMoney" left over from the cases before
        // it, so a restart on the same folder would not do.
        freshGame();
        prefs().setFloat("PlayerMoney", c.moneyBefore);
        startRace();
        waitForTheAd();
        if (c.popup) gameOver();
        EXPECT_EQ(prefs().getFloat("PlayerMoney"), c.popup ? c.moneyBefore + 300.0f : c.moneyBefore);
        if (c.popup)
            pressWatch();
        else
            ads().UserChoseToWatchAd();
        ASSERT_TRUE(network().showing());
        if (c.playedThrough)
            frames(5 * 60);
        else
            network().watchToEnd();
        // The events are handled in a frame and the scene changes only at the end of one, so the
        // menu is not there straight after the ad ends.
        frames(2);
        EXPECT_EQ(prefs().getFloat("PlayerMoney"), c.moneyAfter);
        EXPECT_EQ(sceneName(), "characterSelect");
        EXPECT_EQ(logCount(kRewarded), 1);
        makeEngine();  // stored, not only held
        EXPECT_EQ(prefs().getFloat("PlayerMoney"), c.moneyAfter);
    }
}

TEST_F(RewardedVideo, TheWatchButtonDoesNothingUntilTheAdHasLoaded) {
    startRace();
    gameOver();
    pressWatch();
    frames(2);
    EXPECT_FALSE(network().showing());
    EXPECT_EQ(logCount(kOpening), 0);
    // The ad loads although the game-over popup is open and has stopped the game's time.
    waitForTheAd();
    EXPECT_EQ(logCount(kLoaded), 1);
    pressWatch();
    frames(2);
    ASSERT_TRUE(network().showing());
    EXPECT_EQ(network().showing()->adUnitId, GoogleAdsManager::kDefaultAdUnitId);
    // One opening in all: the early press was dropped, not kept until the ad had loaded.
    EXPECT_EQ(logCount(kOpening), 1);
}

TEST_F(RewardedVideo, EveryRaceEndPopupsWatchButtonShowsTheAd) {
    struct Case {
        const char* popup;
        void (*open)(UIManager&);
    };
    const Case cases[] = {
        {"GameOverPopup", [](UIManager& ui) { ui.showGameOverPopup(120, 2.5f, 0); }},
        {"LevelPassedPopup", [](UIManager& ui) { ui.showLevelPassedPopup(100, 4.65f, 0, 30); }},
        {"FinalLevelPassedPopup", [](UIManager& ui) { ui.showFinalLevelPassedPopup(100, 4.65f, 0, 30); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.popup);
        // An ad can be shown once per race, so each popup gets a new engine and a new ad.
        makeEngine();
        reachable();
        startRace();
        waitForTheAd();
        c.open(component<UIManager>("Canvas"));
        GameObject* button = scene().findByPath(std::string("PopupCanvas/") + c.popup + "/Card/WatchVideo");
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->getComponent<Button>()->press());
        EXPECT_TRUE(network().showing());
    }
}

TEST_F(RewardedVideo, OnTheWallClockTheEventsStillReachTheGameInItsFrames) {
    network().setClock(AdClock::Real);
    network().setSettings({0.05, 0.2, true});
    prefs().setFloat("PlayerMoney", 1000.0f);
    startRace();
    // A frame count says nothing about the real time passed, so the test runs frames until the
    // awaited result appears.
    ASSERT_TRUE(test::runFramesUntil(engine(), [&] { return logCount(kLoaded) == 1; }));
    gameOver();
    pressWatch();
    ASSERT_TRUE(test::runFramesUntil(engine(), [&] { return sceneName() == "characterSelect"; }));
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 2200.0f);
    EXPECT_EQ(logCount(kOpening), 1);
    EXPECT_EQ(logCount(kRewarded), 1);
}

// The handler is called directly, with no ad loaded or shown. Each reward gives 1300 + 3 * 300 =
// 2200, whatever its amount, even zero or negative.
TEST_F(RewardedVideo, TheRewardsAmountAndTypeChangeNothing) {
    const AdReward rewards[] = {{"coins", 1.0}, {"coins", 0.0}, {"gems", 250.5}, {"", -4.0}};
    for (const AdReward& reward : rewards) {
        SCOPED_TRACE(reward.type + " " + std::to_string(reward.amount));
        makeEngine();
        startRace();
        // Both values are set again in each round, since the folder is kept and the round before
        // left 2200 in it.
        prefs().setFloat("CalculatedMoney", 300.0f);
        prefs().setFloat("PlayerMoney", 1300.0f);
        ads().HandleUserEarnedReward(*recorder_->made, reward);
        frames(1);
        EXPECT_EQ(prefs().getFloat("PlayerMoney"), 2200.0f);
        EXPECT_EQ(sceneName(), "characterSelect");
    }
    // Each engine has its own log, so this looks at the last round only, the reward of -4.
    EXPECT_TRUE(engine().log().contains("HandleRewardedAdRewarded event received for -4 "));
}

TEST_F(RewardedVideo, AnAdPaysOnceHoweverOftenTheSdkReportsItsReward) {
    prefs().setFloat("PlayerMoney", 1000.0f);
    startRace();
    waitForTheAd();
    gameOver();
    pressWatch();
    frames(1);
    // All three reach the game in one frame, before the menu takes over.
    for (int i = 0; i < 3; ++i) recorder_->made->onUserEarnedReward().raise({"coins", 1.0});
    frames(2);
    // All three reports are logged but only one pays; paying each of them would give 1300 + 3 *
    // 900 = 4000.
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 2200.0f);
    EXPECT_EQ(logCount(kRewarded), 3);
    EXPECT_EQ(sceneName(), "characterSelect");
}

TEST_F(RewardedVideo, ClosedEarlyChangesNothingAndThePopupStays) {
    prefs().setFloat("PlayerMoney", 1000.0f);
    startRace();
    waitForTheAd();
    gameOver();
    pressWatch();
    frames(60);
    ASSERT_TRUE(network().closeShowing());
    // Six seconds is longer than the five in which the ad runs to its end elsewhere, so a reward
    // still on its way would have arrived.
    frames(6 * 60);
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1300.0f);
    EXPECT_EQ(sceneName(), "GameLevel");
    EXPECT_TRUE(active("GameOverPopup"));
    EXPECT_EQ(engine().time().timeScale(), 0.0f);
    EXPECT_EQ(logCount(kClosed), 1);
    EXPECT_FALSE(logHasLineContaining("HandleRewardedAdRewarded"));
    pressWatch();  // one ad per race: it is spent
    frames(2);
    EXPECT_FALSE(network().showing());
    EXPECT_EQ(logCount(kOpening), 1);
}

TEST_F(RewardedVideo, AFailedLoadOnlyLogs) {
    struct Case {
        const char* name;
        bool fill;
        bool reachable;
        const char* unit;
        const char* line;
    };
    const Case cases[] = {
        {"no fill", false, true, GoogleAdsManager::kDefaultAdUnitId,
         "HandleRewardedAdFailedToLoad event received with message: No fill"},
        {"no network", true, false, GoogleAdsManager::kDefaultAdUnitId,
         "HandleRewardedAdFailedToLoad event received with message: No fill"},
        {"no ad unit", true, true, "",
         "HandleRewardedAdFailedToLoad event received with message: Invalid ad unit id"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ad unit has to be set before the engine is built; reachability and fill are set on
        // the new engine, before the race starts and asks for its ad.
        deployment_.adUnitId = c.unit;
        makeEngine();
        reachable(c.reachable);
        network().setFill(c.fill);
        prefs().setFloat("PlayerMoney", 1000.0f);
        startRace();
        waitForTheAd();
        EXPECT_EQ(logCount(c.line), 1);
        gameOver();
        pressWatch();
        frames(6 * 60);
        EXPECT_FALSE(network().showing());
        EXPECT_EQ(logCount(kOpening), 0);
        EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1300.0f);
        EXPECT_EQ(sceneName(), "GameLevel");
        EXPECT_TRUE(active("GameOverPopup"));
    }
}

TEST_F(RewardedVideo, ASecondShowInTheSameRaceFailsToShowAndOnlyLogs) {
    prefs().setFloat("PlayerMoney", 1000.0f);
    startRace();
    waitForTheAd();
    gameOver();
    pressWatch();
    frames(1);
    network().closeShowing();
    frames(1);
    // Goes to the ad itself instead of the button, so the refusal comes from the ad network and
    // reaches the manager as an event.
    recorder_->made->show();
    frames(2);
    EXPECT_EQ(
        logCount("HandleRewardedAdFailedToShow event received with message: The ad has already been shown"),
        1);
    EXPECT_FALSE(network().showing());
    EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1300.0f);
    EXPECT_TRUE(active("GameOverPopup"));
}

TEST_F(RewardedVideo, AnEventAfterItsSceneEndedIsDropped) {
    // The reward is raised in the frame whose end leaves the race, or once
    // the race scene is gone.
    for (const bool sameFrame : {true, false}) {
        SCOPED_TRACE(sameFrame ? "raised as the scene ends" : "raised after the scene ended");
        makeEngine();
        reachable();
        prefs().setFloat("PlayerMoney", 1000.0f);
        startRace();
        waitForTheAd();
        gameOver();
        pressWatch();
        frames(2);
        engine().scenes().loadScene("LoadingScene");
        // loadScene only asks for the switch, which happens at the end of the next frame. Without
        // that frame the reward is raised while the race scene is still active; with it, the scene
        // is already gone.
        if (!sameFrame) frames(1);
        ASSERT_TRUE(network().watchToEnd());
        frames(10);
        // The network did play the ad to its end, so the missing log lines below mean that the
        // events were dropped on the way to the game, not that none were raised.
        EXPECT_EQ(network().events().back(), "closed");
        EXPECT_EQ(prefs().getFloat("PlayerMoney"), 1300.0f);
        EXPECT_EQ(logCount(kRewarded), 0);
        EXPECT_EQ(logCount(kClosed), 0);
        EXPECT_NE(sceneName(), "characterSelect");
    }
}

}  // namespace
}  // namespace ot
