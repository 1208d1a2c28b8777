#pragma once
// The desktop's ad network: a local service that behaves as a real ad
// network does, behind the same SDK interface (mobile_ads.h).
//
// - Loading takes a moment (LocalAdSettings::loadSeconds), then the ad
//   fills ("loaded") or does not ("failed to load" with "No fill"): it does
//   not when the service is told to fail (setFill(false), the console's
//   `ad fail`) or when the device has no network at the moment of the load
//   request. An ad made for an empty ad unit id fails with "Invalid ad unit
//   id"; loading an ad a second time fails with "The ad was already
//   requested".
// - Showing puts the ad on screen ("opening") for showSeconds: a rewarded
//   promotion of the game that the ad screen (app/ad_screen.h) draws over
//   everything. Watched to its end, it raises "earned reward" (type "coins",
//   amount 1) and then "closed"; closed early (the close control, Esc, the
//   console's `ad close`) it raises "closed" alone. Showing an ad that is
//   not loaded, one already shown, or while another ad is on screen raises
//   "failed to show" with a message saying which.
// - Events are raised on the service's own thread.
//
// The service's clock: AdClock::Game (the default) is the engine's frame
// clock, unscaled (a popup that stops the game clock does not stop an ad):
// it advances in the frame's settle step, which waits until the service's
// thread has raised every event due by then. Headless runs and tests are
// therefore deterministic: 1/60 s a frame, whatever the machine. With
// AdClock::Real (the game window) the thread keeps time by the wall clock
// and raises events whenever they fall due.
//
// Everything but the events runs on the main thread: the SDK calls, the
// settings, and the player's side (showing(), watchToEnd(), closeShowing()).
// State changes made by a call (an ad goes on or off screen) are visible
// at once; the events that report them follow on the service's thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ads/mobile_ads.h"
#include "platform/engine/engine_system.h"

namespace ot {

class Application;
class Time;

enum class AdClock { Game, Real };

struct LocalAdSettings {
    double loadSeconds = 1.5;  // from a load request to its outcome
    double showSeconds = 5.0;  // how long the promotion runs
    bool fill = true;          // false: every load ends with "No fill"
};

// The ad on screen, for the ad screen and the console.
struct ShownAd {
    std::string adUnitId;
    int number = 0;        // 1 for the run's first ad made, and so on
    double elapsed = 0.0;  // seconds on screen, by the service's clock
    double length = 0.0;   // seconds it runs
};

class LocalAdNetwork final : public MobileAds, public EngineSystem {
public:
    static constexpr const char* kRewardType = "coins";
    static constexpr double kRewardAmount = 1.0;
    static constexpr const char* kNoFill = "No fill";

    // `application` tells whether the network is reachable; `time` is the
    // frame clock of AdClock::Game. Both outlive the service. Starts the
    // service's thread.
    LocalAdNetwork(const Application& application, const Time& time);
    // Stops the thread; events not yet raised are dropped.
    ~LocalAdNetwork() override;
    LocalAdNetwork(const LocalAdNetwork&) = delete;
    LocalAdNetwork& operator=(const LocalAdNetwork&) = delete;

    void initialize(std::function<void()> onInitialized) override;
    [[nodiscard]] std::unique_ptr<RewardedAd> makeRewardedAd(const std::string& adUnitId) override;

    // Before the first SDK call only.
    void setClock(AdClock clock);
    [[nodiscard]] AdClock clock() const;
    void setSettings(const LocalAdSettings& settings);
    [[nodiscard]] LocalAdSettings settings() const;
    // How loads requested from now on end (default: they fill).
    void setFill(bool fill);

    [[nodiscard]] bool initialized() const;
    // True when some ad of this service is loaded and not yet shown.
    [[nodiscard]] bool anyLoaded() const;
    // The ad on screen, if any.
    [[nodiscard]] std::optional<ShownAd> showing() const;
    // The ad on screen plays to its end now (reward, then closed). False
    // when no ad is on screen.
    bool watchToEnd();
    // The player closes the ad on screen early (closed, no reward). False
    // when no ad is on screen.
    bool closeShowing();
    // Every event raised so far, oldest first: "initialized", "loaded",
    // "failed to load: MESSAGE", "opening", "failed to show: MESSAGE",
    // "earned reward: AMOUNT TYPE", "closed".
    [[nodiscard]] std::vector<std::string> events() const;

    // AdClock::Game: advances the service's clock to the frame clock and
    // waits for the events due by then.
    void settle() override;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

}  // namespace ot
