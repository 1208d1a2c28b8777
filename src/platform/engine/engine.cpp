/*
 * Builds the services of one game run, drives the active scene and the registered systems through
 * each frame, and takes both down at the end. Systems sit in one list of plain pointers, and every
 * poll, settle and render pass walks it in the order they were added. Player volumes are copied to
 * the mixer at construction and again each frame, so a changed setting needs no notification.
 */
#include "platform/engine/engine.h"

#include <algorithm>
#include <utility>

#include "platform/ads/local_ad_network.h"
#include "platform/net/http_client.h"
#include "platform/push/desktop_push.h"

namespace ot {

Engine::Engine(EngineOptions options)
    : log_(std::make_shared<Log>(options.echoLog)),
      random_(options.seed),
      application_(options.dataDir, options.language, std::move(options.madeDataFolders)),
      prefs_(application_.persistentDataPath() / "prefs.json", *log_, application_.madeFolders()),
      settings_(application_.persistentDataPath() / "settings.json", *log_),
      resources_(options.assetsDir),
      scenes_(*this),
      http_(std::make_unique<HttpClient>(HttpClientOptions{options.httpCaFile.string()})),
      ads_(std::make_unique<LocalAdNetwork>(application_, time_)),
      deployment_(std::move(options.deployment)) {
    // A language given for the run wins over the stored one, which stays.
    if (options.language.empty() && !settings_.get().language.empty())
        application_.setLanguage(settings_.get().language);
    applyVolumes();
    addSystem(*http_);
    addSystem(*ads_);
    push_ = std::make_unique<DesktopPush>(DesktopPushOptions{application_.persistentDataPath(),
                                                             application_.systemLanguage(), "Overtake", log_,
                                                             [this] { return scenes_.activeScene(); }, "",
                                                             &backPresses_});
    addSystem(*push_);
}

PushNotifications& Engine::push() { return *push_; }

Engine::~Engine() {
    // Scenes end first, while the services their components may call still exist. Each system then
    // leaves the list before it is freed, or the list would keep a dangling pointer.
    scenes_.unloadAll();
    services_.clear();
    removeSystem(*push_);
    push_.reset();
    removeSystem(*http_);
    http_.reset();
    removeSystem(*ads_);
    ads_.reset();
}

MobileAds& Engine::ads() { return *ads_; }

void Engine::frame(double realDt) {
    const int steps = time_.beginFrame(realDt);
    for (EngineSystem* s : systems_) s->pollInput();
    // Held for the whole frame: a pending switch waits for endOfFrame, so the late steps serve the
    // same scene that was updated.
    Scene* scene = scenes_.activeScene();
    if (scene) {
        scene->runStarts();
        for (int i = 0; i < steps; ++i) {
            scene->runFixedUpdates(Time::kFixedDeltaTime);
            time_.countFixedStep();
        }
        // Catches components added during the fixed steps, so that they start before their first
        // update.
        scene->runStarts();
        scene->runUpdates();
        scene->runCoroutines();
    }
    for (EngineSystem* s : systems_) s->settle();
    if (scene) scene->runLateUpdates();
    applyVolumes();
    for (EngineSystem* s : systems_) s->render();
    if (scene) scene->flushDestroyed();
    scenes_.endOfFrame();
    backPresses_.lapse();
    interruptions_.lapse();
}

void Engine::applyVolumes() {
    const auto fraction = [](int volume) {
        // Both operands become float first; integer division would give 0 for every volume below
        // the maximum.
        return static_cast<float>(volume) / static_cast<float>(PlayerSettings::kMaxVolume);
    };
    audio_.setChannelVolume(AudioChannel::Music, fraction(settings_.get().musicVolume));
    audio_.setChannelVolume(AudioChannel::Effects, fraction(settings_.get().effectsVolume));
}

void Engine::runFrames(int count, double realDt) {
    for (int i = 0; i < count; ++i) frame(realDt);
}

void Engine::runFor(double realSeconds, double realDt) {
    // Rounds to the nearest whole frame: 0.04 s at 1/60 s gives 2.4, plus 0.5 is 2.9, cut to 2
    // frames. `realDt` must not be zero.
    const auto frames = static_cast<long long>(realSeconds / realDt + 0.5);
    for (long long i = 0; i < frames; ++i) frame(realDt);
}

void Engine::addSystem(EngineSystem& system) {
    if (std::find(systems_.begin(), systems_.end(), &system) == systems_.end()) systems_.push_back(&system);
}

void Engine::removeSystem(EngineSystem& system) { std::erase(systems_, &system); }

}  // namespace ot
