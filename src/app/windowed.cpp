#include "app/windowed.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <ostream>
#include <thread>
#include <vector>

#include "app/ad_screen.h"
#include "app/autoplay.h"
#include "app/console.h"
#include "app/frame_pacer.h"
#include "app/frame_stats.h"
#include "app/options.h"
#include "app/race_report.h"
#include "platform/ads/local_ad_network.h"
#include "platform/audio/audio_system.h"
#include "platform/engine/engine.h"
#include "platform/input/input_system.h"
#include "platform/push/desktop_push.h"
#include "platform/render/render_scale.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/ui_renderer.h"
#include "platform/render/window.h"
#include "race/autopilot.h"
#include "race/game_manager.h"
#include "race/level_loader.h"
#include "race/level_manager.h"
#include "race/traffic_generator.h"
#include "vocabulary/locations.h"
#include "vocabulary/modes.h"
#include "vocabulary/scene_names.h"

namespace ot {

namespace {

// Set as the program is loaded, before main runs.
const auto kProcessStart = std::chrono::steady_clock::now();

using Clock = std::chrono::steady_clock;

// Frames of the tools (screenshots, benchmark) are this long in game time,
// so what they show and measure does not depend on how fast they run.
constexpr double kToolFrame = 1.0 / 60.0;
// A stall longer than this (a breakpoint, a dragged window) is not
// simulated in one go.
constexpr double kLongestFrame = 0.1;
constexpr int kDefaultScreenshotFrames = 300;
constexpr double kDefaultBenchmarkSeconds = 60.0;
// The busiest career level's traffic, in an endless race.
constexpr int kBenchmarkTraffic = 16;
// Behind a menu left alone, the 3D scene is drawn this many times a second
// (its turntable turns a fraction of a degree a frame); a frame whose
// interface changes, or that answers input, is drawn at once.
constexpr int kMenuBackgroundRate = 30;

WindowConfig windowConfig(Engine& engine, const Options& o) {
    // The settings file's window, or, before there was one, what the
    // preference store remembered.
    WindowConfig c = engine.settings().loadedFromFile() ? Window::recalled(engine.settings().get(), WindowConfig{})
                                                        : Window::recalled(engine.prefs(), WindowConfig{});
    const bool tool = !o.screenshot.empty() || o.benchmark;
    if (tool) c = WindowConfig{};  // the tools draw at a known size
    if (o.width > 0) c.width = o.width;
    if (o.height > 0) c.height = o.height;
    if (o.fullscreen) c.fullscreen = true;
    if (o.windowed) c.fullscreen = false;
    c.vsync = o.vsync && engine.settings().get().vsync && !tool;
    c.gl = o.gl;
    c.hidden = tool;
    c.followsSettings = !tool;
    c.needsScreen = !tool;
    if (tool) c.fullscreen = false;
    return c;
}

// The 3D scene's render scale frame by frame: a fixed percentage, or the
// automatic choice fed with each frame's work.
class RenderScaleChoice {
public:
    // `setting`: PlayerSettings::kRenderScaleAuto or a percentage. Returns
    // the percentage for the next frame.
    int next(int setting, double workSeconds, double budgetSeconds) {
        if (setting != PlayerSettings::kRenderScaleAuto) {
            percent_ = std::clamp(setting, PlayerSettings::kMinRenderScale, PlayerSettings::kMaxRenderScale);
            auto_.reset();
            return percent_;
        }
        // Auto starts from the scale the frames were drawn at.
        if (!auto_) auto_ = std::make_unique<AutoRenderScale>(percent_);
        percent_ = auto_->addFrame(workSeconds, budgetSeconds);
        return percent_;
    }
    [[nodiscard]] int percent() const { return percent_; }
    [[nodiscard]] const AutoRenderScale* automatic() const { return auto_.get(); }

private:
    int percent_ = PlayerSettings::kMaxRenderScale;
    std::unique_ptr<AutoRenderScale> auto_;
};

// Everything that turns the engine into a game on screen.
class Presentation {
public:
    Presentation(Engine& engine, Window& window, bool sound)
        : engine_(engine), window_(window), scene_(engine), ui_(window), ads_(window), input_(engine) {
        window_.addLayer(scene_);
        window_.addLayer(ui_);
        window_.addLayer(ads_);
        // An ad on screen takes every event; then the widgets see pointer
        // and text events first: a click on a button or a letter typed into
        // a field does not drive the car.
        window_.addEventHandler(ads_);
        window_.addEventHandler(ui_);
        window_.addEventHandler(input_);
        engine_.addSystem(window_);
        if (sound) {
            audio_ = std::make_unique<AudioSystem>(engine_);
            engine_.addSystem(*audio_);
        }
        // The push service asks its permission question on screen, and
        // takes the back presses the window polls while it does.
        engine_.removeSystem(engine_.pushService());
        engine_.addSystem(engine_.pushService());
        engine_.pushService().setDialogsShown(true);
    }
    ~Presentation() {
        engine_.pushService().setDialogsShown(false);
        audio_.reset();
        engine_.removeSystem(window_);
        window_.removeEventHandler(input_);
        window_.removeEventHandler(ui_);
        window_.removeEventHandler(ads_);
        window_.removeLayer(ads_);
        window_.removeLayer(ui_);
        window_.removeLayer(scene_);
    }
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;

    // Called every frame: the autopilot takes the wheel of every new race.
    void setAutopilot(bool on, bool ram = false) {
        autopilot_ = on;
        ram_ = ram;
        input_.setDrivingEnabled(!on);
    }
    // A script holds the controls: the keyboard and pads do not drive.
    void handToScript() {
        autopilot_ = false;
        input_.setDrivingEnabled(false);
    }
    // The scene's render scale from the next frame on, in percent.
    void setRenderScale(int percent) { scene_.setRenderScale(static_cast<float>(percent) / 100.0f); }

    void beforeFrame() {
        if (!autopilot_) return;
        if (auto* pilot = raceComponent<Autopilot>(engine_)) {
            pilot->on = true;
            pilot->style = ram_ ? Autopilot::Style::Ram : Autopilot::Style::Race;
        }
    }

private:
    Engine& engine_;
    Window& window_;
    SceneRenderer scene_;
    UiRenderer ui_;
    AdScreen ads_;
    InputSystem input_;
    std::unique_ptr<AudioSystem> audio_;
    bool autopilot_ = false;
    bool ram_ = false;
};

void startRace(Engine& engine, const AutoplayMode* mode) {
    if (mode) chooseRace(engine.prefs(), *mode);
    engine.scenes().loadScene(kLoadingScene);
}

bool raceOver(Engine& engine) {
    auto* flow = raceComponent<GameManager>(engine);
    return flow && flow->result.outcome != RaceResult::Outcome::Running;
}

int play(Engine& engine, Window& window, Presentation& presentation, const Options& options,
         const AutoplayMode* mode) {
    presentation.setAutopilot(options.autopilot, options.ram);
    // The player's ads run by the wall clock, as a phone's do; the tools'
    // frames keep the network on the frame clock.
    engine.adNetwork().setClock(AdClock::Real);
    // The game opens on the menu; --mode goes straight into that race.
    if (mode)
        startRace(engine, mode);
    else
        engine.scenes().loadScene(kMenuScene);
    auto last = Clock::now();
    bool menuShown = false;
    FramePacer pacer;
    RenderScaleChoice scale;
    // A frame that would show nothing new is not drawn: the display keeps
    // the one before.
    window.setKeepingUnchangedFrames(true);
    while (!window.quitRequested() && !engine.quitRequested()) {
        const auto frameStart = Clock::now();
        double dt = std::chrono::duration<double>(frameStart - last).count();
        last = frameStart;
        if (dt > kLongestFrame) dt = kLongestFrame;
        presentation.beforeFrame();
        // A scene switch lands at the end of a frame: the frame after it is
        // the first one drawn of the new scene.
        const Scene* drawn = engine.scenes().activeScene();
        const bool menuDrawn = drawn && drawn->name() == kMenuScene;
        window.setBackgroundRate(menuDrawn ? kMenuBackgroundRate : 0);
        engine.frame(dt);
        // --fps holds for the run; else the player's frame cap, as set now.
        const int cap = options.fpsCap > 0 ? options.fpsCap : engine.settings().get().frameCap;
        // The frame's work: with vsync, the present's wait for the display
        // is not.
        double work = std::chrono::duration<double>(Clock::now() - frameStart).count();
        if (window.vsyncAsked()) work -= window.lastPresentSeconds();
        const int setting = options.renderScale >= 0 ? options.renderScale : engine.settings().get().renderScale;
        // Only drawn frames tell what drawing costs.
        if (window.lastFrameDrawn())
            presentation.setRenderScale(
                scale.next(setting, work, AutoRenderScale::budgetFor(window.refreshRate(), cap)));
        if (menuDrawn && !menuShown && window.lastFrameDrawn()) {
            menuShown = true;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - kProcessStart);
            engine.log().info("First menu frame drawn " + std::to_string(ms.count()) + " ms after start");
        }
        if (window.minimized()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            continue;
        }
        const auto end = Clock::now();
        std::this_thread::sleep_until(pacer.next(
            {end, end - frameStart, window.refreshRate(), cap, window.vsyncAsked(), window.lastFrameDrawn()}));
    }
    window.rememberIn(engine.settings());
    engine.settings().save();
    engine.prefs().save();
    return 0;
}

int screenshot(Engine& engine, Window& window, Presentation& presentation, const Options& options,
               const AutoplayMode* mode, std::ostream& out, std::ostream& err) {
    // A picture is the same on every machine: auto draws it at full size.
    presentation.setRenderScale(options.renderScale > 0 ? options.renderScale : PlayerSettings::kMaxRenderScale);
    int frames = 0;
    if (!options.script.empty()) {
        // The script stages the picture; the frame after its last line is
        // the one kept.
        presentation.handToScript();
        if (runScriptFile(engine, options.script, out, err) != 0) return 1;
        window.setCapturing(true);
        engine.frame(kToolFrame);
    } else {
        presentation.setAutopilot(options.autopilot, options.ram);
        startRace(engine, mode);
        frames = options.frames > 0 ? options.frames : kDefaultScreenshotFrames;
        for (int i = 0; i < frames; ++i) {
            window.setCapturing(i == frames - 1);
            presentation.beforeFrame();
            engine.frame(kToolFrame);
        }
    }
    if (!window.saveScreenshot(options.screenshot)) {
        err << "overtake: could not write the screenshot to " << options.screenshot << "\n";
        return 1;
    }
    out << "screenshot: " << options.screenshot << " (" << window.drawableWidth() << "x" << window.drawableHeight()
        << (frames > 0 ? ", frame " + std::to_string(frames) : std::string(", after the script")) << ")\n";
    return 0;
}

int benchmark(Engine& engine, Window& window, Presentation& presentation, const Options& options,
              const AutoplayMode* mode, std::ostream& out, std::ostream& err) {
    AutoplayMode endless{pref::kModeInfinite, static_cast<int>(Location::Spring), "endless:spring"};
    if (mode) {
        if (mode->levelMode != pref::kModeInfinite) {
            err << "overtake: --benchmark drives an endless race; give --mode endless:LOCATION\n";
            return 2;
        }
        endless = *mode;
    }
    const double seconds = options.raceSeconds > 0.0 ? options.raceSeconds : kDefaultBenchmarkSeconds;
    presentation.setAutopilot(true);
    window.setFinishing(true);
    // The tools draw at full size unless --render-scale says otherwise.
    const int setting = options.renderScale >= 0 ? options.renderScale : PlayerSettings::kMaxRenderScale;
    RenderScaleChoice scale;
    presentation.setRenderScale(scale.next(setting, 0.0, kToolFrame));
    startRace(engine, &endless);
    for (int i = 0; i < 600 && !(engine.scenes().activeScene() && engine.scenes().activeScene()->name() == kRaceScene);
         ++i)
        engine.frame(kToolFrame);
    if (!engine.scenes().activeScene() || engine.scenes().activeScene()->name() != kRaceScene) {
        err << "overtake: the race scene did not load; the log says why\n";
        return 1;
    }
    // The scene has switched but not started: the level is not built yet.
    if (auto* loader = raceComponent<LevelLoader>(engine)) loader->trafficOverride = kBenchmarkTraffic;
    std::vector<int> scales;
    std::vector<double> frameMs, logicMs, renderMs;
    const double raceStart = engine.time().time();
    // The first frames compile shaders and fill caches.
    constexpr int kWarmUp = 30;
    int frame = 0;
    std::size_t trafficCars = 0;
    while (engine.time().time() - raceStart < seconds + 3.0 && !raceOver(engine) && !window.quitRequested()) {
        presentation.beforeFrame();
        const auto t0 = Clock::now();
        engine.frame(kToolFrame);
        const double total = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const int drawnAt = scale.percent();
        presentation.setRenderScale(scale.next(setting, total / 1000.0, AutoRenderScale::budgetFor(0, 0)));
        if (++frame <= kWarmUp) continue;
        scales.push_back(drawnAt);
        const double render = window.lastRenderSeconds() * 1000.0;
        frameMs.push_back(total);
        renderMs.push_back(render);
        logicMs.push_back(total - render);
        if (auto* traffic = raceComponent<TrafficGenerator>(engine))
            trafficCars = std::max(trafficCars, traffic->carsInScene.size());
    }
    const FrameStats all = FrameStats::of(frameMs);
    const FrameStats logic = FrameStats::of(logicMs);
    const FrameStats draw = FrameStats::of(renderMs);
    char line[256];
    std::snprintf(line, sizeof line, "benchmark: %s, %dx%d, %zu traffic cars, %d frames, %.1f s of racing%s\n",
                  endless.label.c_str(), window.drawableWidth(), window.drawableHeight(), trafficCars, all.frames,
                  engine.time().time() - raceStart, raceOver(engine) ? " (the race ended)" : "");
    out << line << "renderer: " << window.glDescription() << "\n";
    std::snprintf(line, sizeof line, "frame time: average %.2f ms, median %.2f ms, 1 %% low %.2f ms\n", all.averageMs,
                  all.medianMs, all.onePercentLowMs);
    out << line;
    std::snprintf(line, sizeof line, "median %.1f ms\n", all.medianMs);
    out << line;
    std::snprintf(line, sizeof line, "steady FPS %.0f (99 %% of frames within %.2f ms)\n", all.steadyFps, all.p99Ms);
    out << line;
    std::snprintf(line, sizeof line, "game logic: average %.2f ms, median %.2f ms, 1 %% low %.2f ms per frame\n",
                  logic.averageMs, logic.medianMs, logic.onePercentLowMs);
    out << line;
    std::snprintf(line, sizeof line, "drawing: average %.2f ms, median %.2f ms, 1 %% low %.2f ms per frame\n",
                  draw.averageMs, draw.medianMs, draw.onePercentLowMs);
    out << line;
    if (const AutoRenderScale* automatic = scale.automatic(); automatic && !scales.empty()) {
        std::vector<int> sorted = scales;
        std::sort(sorted.begin(), sorted.end());
        std::snprintf(line, sizeof line,
                      "render scale: auto, %d %% to %d %% (median %d %%, last %d %%), lowered %d times, raised %d "
                      "times, back to full size %d times as smaller was no faster\n",
                      sorted.front(), sorted.back(), sorted[sorted.size() / 2], scales.back(), automatic->lowered(),
                      automatic->raised(), automatic->didNotPay());
    } else {
        std::snprintf(line, sizeof line, "render scale: %d %%\n", scale.percent());
    }
    out << line << std::flush;
    return all.frames > 0 ? 0 : 1;
}

}  // namespace

int runWindowed(Engine& engine, const Options& options, const AutoplayMode* mode, std::ostream& out,
                std::ostream& err) {
    std::string error;
    auto window = Window::open(engine, windowConfig(engine, options), error);
    if (!window) {
        engine.log().info("The game window could not open: " + error);
        err << "overtake: " << error << "\n";
        return 1;
    }
    // Screenshots are silent; everything else plays its sound.
    Presentation presentation(engine, *window, options.screenshot.empty());
    // The tools draw the game, not the device's own question; a staging
    // script puts it on screen with `push dialogs on`.
    if (!options.screenshot.empty() || options.benchmark) engine.pushService().setDialogsShown(false);
    if (!options.screenshot.empty()) return screenshot(engine, *window, presentation, options, mode, out, err);
    if (options.benchmark) return benchmark(engine, *window, presentation, options, mode, out, err);
    return play(engine, *window, presentation, options, mode);
}

}  // namespace ot
