#pragma once
// The engine context: one per game run (or per test). It owns the platform
// services the game reaches through its components, and runs the frame loop.
//
// One frame (Engine::frame), in the order the game's rules rely on:
//   1. poll input (systems)
//   2. fixed steps: game time accumulates real time x time scale; for every
//      0.02 s held: every onFixedUpdate, then the scene services' step (the
//      physics step and its trigger and collision events). Time scale 0
//      means no fixed step at all.
//   3. onStart for components that have not started, then every onUpdate
//   4. coroutines whose game-time wait is over resume
//   5. systems settle finished background work (HTTP answers; the ad
//      network, on the frame clock, raises the events due by now)
//   6. every onLateUpdate, then the scene services' late frame
//   7. render (systems; nothing headless)
//   8. destroyed objects go, one background build step runs, and a pending
//      scene switch happens: the old scene and all its components end.
//      Back presses nobody took lapse.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/audio_mixer.h"
#include "platform/engine/application.h"
#include "platform/engine/engine_system.h"
#include "platform/engine/log.h"
#include "platform/engine/random.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/service_slots.h"
#include "platform/engine/time.h"
#include "platform/input/back_presses.h"
#include "platform/input/binding_capture.h"
#include "platform/input/player_controls.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/settings_store.h"
#include "platform/resources/resources.h"

namespace ot {

class HttpClient;
class PushNotifications;
class DesktopPush;
class LocalAdNetwork;
class MobileAds;

// Settings of one deployment of the game: which leaderboard server, ad unit
// and push application it talks to. One left unset stands for the game's
// compiled-in default.
struct DeploymentSettings {
    std::optional<std::string> leaderboardUrl;  // base address, https, ending with "/"
    std::optional<std::string> adUnitId;        // the rewarded video's ad unit
    std::optional<std::string> pushAppId;       // the game's application id on the push service
};

struct EngineOptions {
    std::filesystem::path dataDir;  // empty: Application::resolveDataDir
    std::string language;           // empty: from the locale
    std::uint64_t seed = 0;
    std::filesystem::path assetsDir;  // empty: Resources::defaultAssetsDir
    bool echoLog = true;              // copy log lines to stderr
    // Extra trusted roots (PEM) for the HTTP client, beside the system's;
    // empty: the system's alone.
    std::filesystem::path httpCaFile{};
    DeploymentSettings deployment{};
    // The folders the caller made for `dataDir` before the engine (outermost
    // first): the first save flushes their entries to disk with its own.
    std::vector<std::filesystem::path> madeDataFolders{};
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    [[nodiscard]] Log& log() { return *log_; }
    // The log as a shared handle, for process-wide objects that may outlive
    // this engine (they keep a weak reference).
    [[nodiscard]] std::shared_ptr<Log> sharedLog() { return log_; }
    [[nodiscard]] Time& time() { return time_; }
    [[nodiscard]] Random& random() { return random_; }
    [[nodiscard]] Application& application() { return application_; }
    [[nodiscard]] PreferenceStore& prefs() { return prefs_; }
    // The player's settings ("settings.json" in the data folder). Their
    // volumes reach the mixer's channels every frame before the render
    // step; their language is the game's from construction on unless
    // EngineOptions::language names one for this run.
    [[nodiscard]] SettingsStore& settings() { return settings_; }
    [[nodiscard]] Resources& resources() { return resources_; }
    [[nodiscard]] AudioMixer& audio() { return audio_; }
    [[nodiscard]] SceneManager& scenes() { return scenes_; }
    // The player's held driving controls (keyboard, gamepad, touch, console
    // or autopilot write them; the player's car reads them).
    [[nodiscard]] PlayerControls& controls() { return controls_; }
    // The keys and pad controls of each driving action, the player's from
    // the settings; read by the window's input system at every event.
    [[nodiscard]] const ControlBindings& bindings() const { return settings_.get().controls; }
    // A wait for the press a binding is to take (binding_capture.h).
    [[nodiscard]] BindingCapture& bindingCapture() { return bindingCapture_; }
    // Presses of Esc / the pause binding (gamepad Start or Back by default),
    // consumed once, lapsing at the end of the frame (see back_presses.h).
    [[nodiscard]] BackPresses& backPresses() { return backPresses_; }
    // The window lost focus or was minimised, or the gamepad in use was
    // unplugged; consumed once, lapsing at the end of the frame.
    [[nodiscard]] Interruptions& interruptions() { return interruptions_; }
    // The player asked to leave the game (the menu's Quit): the loop that
    // runs the frames ends after this one.
    void requestQuit() { quitRequested_ = true; }
    [[nodiscard]] bool quitRequested() const { return quitRequested_; }
    // The engine's HTTPS client, settled in step 5. It ends with the engine
    // (after the scenes): its requests still in flight are then abandoned.
    [[nodiscard]] HttpClient& http() { return *http_; }
    // The push-notification SDK (platform/push/push_notifications.h); on
    // the desktop, the local push service (platform/push/desktop_push.h),
    // settled after the HTTP client. It ends with the engine, after the
    // scenes.
    [[nodiscard]] PushNotifications& push();
    // The same service with its desktop controls (the console, the window).
    [[nodiscard]] DesktopPush& pushService() { return *push_; }
    // The rewarded-video ad SDK (mobile_ads.h); on the desktop its backend
    // is the local ad network, settled in step 5 (local_ad_network.h).
    [[nodiscard]] MobileAds& ads();
    [[nodiscard]] LocalAdNetwork& adNetwork() { return *ads_; }
    // The deployment this engine's game talks to, fixed for its life.
    [[nodiscard]] const DeploymentSettings& deployment() const { return deployment_; }
    // The game's services of this engine (service_slots.h). They end after
    // the scenes, before the HTTP client, the ads and the push service.
    [[nodiscard]] ServiceSlots& services() { return services_; }

    // Runs one frame of `realDt` seconds.
    void frame(double realDt);
    // Runs `count` frames of `realDt` seconds each.
    void runFrames(int count, double realDt = 1.0 / 60.0);
    // Runs frames of `realDt` until `realSeconds` of real time have passed.
    void runFor(double realSeconds, double realDt = 1.0 / 60.0);

    // Systems are not owned; remove one before it dies.
    void addSystem(EngineSystem& system);
    void removeSystem(EngineSystem& system);

private:
    void applyVolumes();

    std::shared_ptr<Log> log_;
    Time time_;
    Random random_;
    Application application_;
    PreferenceStore prefs_;
    SettingsStore settings_;
    Resources resources_;
    AudioMixer audio_;
    SceneManager scenes_;
    PlayerControls controls_;
    BindingCapture bindingCapture_;
    BackPresses backPresses_;
    Interruptions interruptions_;
    bool quitRequested_ = false;
    std::vector<EngineSystem*> systems_;
    std::unique_ptr<HttpClient> http_;
    std::unique_ptr<LocalAdNetwork> ads_;
    std::unique_ptr<DesktopPush> push_;
    DeploymentSettings deployment_;
    ServiceSlots services_;
};

}  // namespace ot
