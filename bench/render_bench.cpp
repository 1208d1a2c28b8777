// A race frame in the game window at 1280x720: the game's logic, the scene
// renderer's own work, and the whole frame with the GL driver's drawing
// (Mesa llvmpipe here), each as the median over many frames; and what the
// process's memory does while frames go out as fast as the tools send them.
// Run it pinned to two cores, as a small machine has them:
//   SDL_VIDEODRIVER=offscreen taskset -c 0,1 build-bench/bench/overtake-bench --benchmark_filter=Render

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/window.h"
#include "scenes/scenes.h"

namespace ot::bench {
namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double msSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// A field of /proc/self/status in megabytes (0 where there is none).
double statusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string name;
    double kilobytes = 0.0;
    while (status >> name) {
        if (name == field + ":" && status >> kilobytes) return kilobytes / 1024.0;
        status.ignore(1 << 10, '\n');
    }
    return 0.0;
}

// The last career level: "Level2" (Ocean) with 16 traffic cars, rolling,
// in a hidden 1280x720 window without vsync (as the tools draw).
class RaceInWindow {
public:
    explicit RaceInWindow(benchmark::State& state) {
        const auto dir = std::filesystem::temp_directory_path() / "overtake-render-bench";
        std::filesystem::remove_all(dir);
        engine_ = std::make_unique<Engine>(EngineOptions{dir, "English", 7, {}, false});
        registerScenes(engine_->scenes());
        WindowConfig config;
        config.hidden = true;
        config.vsync = false;
        std::string error;
        window_ = Window::open(*engine_, config, error);
        if (!window_) {
            state.SkipWithError(error.c_str());
            return;
        }
        renderer_ = std::make_unique<SceneRenderer>(*engine_);
        window_->addLayer(*renderer_);
        engine_->prefs().setString("levelMode", "Career");
        engine_->prefs().setInt("currentLevel", 19);
        engine_->scenes().loadScene("GameLevel");
        engine_->frame(0.02);
        engine_->runFrames(50 * 6, 0.02);  // countdown over, traffic rolling
        for (int i = 0; i < 30; ++i) frame();
    }
    ~RaceInWindow() {
        if (window_ && renderer_) window_->removeLayer(*renderer_);
    }
    RaceInWindow(const RaceInWindow&) = delete;
    RaceInWindow& operator=(const RaceInWindow&) = delete;

    [[nodiscard]] bool open() const { return window_ != nullptr; }
    // The window is driven by hand (not as an engine system) to time its
    // part of the frame apart from the game's.
    void logic() { engine_->frame(1.0 / 60.0); }
    void draw() { window_->render(); }
    void frame() {
        logic();
        draw();
    }
    [[nodiscard]] const SceneRenderStats& stats() const { return renderer_->stats(); }

private:
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<SceneRenderer> renderer_;
};

void BM_RenderRaceFrame1280x720(benchmark::State& state) {
    RaceInWindow race(state);
    if (!race.open()) return;
    std::vector<double> frame, logic, render, prepare;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        race.logic();
        const double logicMs = msSince(t0);
        const auto t1 = Clock::now();
        race.draw();
        glFinish();
        const double renderMs = msSince(t1);
        const double frameMs = msSince(t0);
        frame.push_back(frameMs);
        logic.push_back(logicMs);
        render.push_back(renderMs);
        prepare.push_back(race.stats().prepareMicroseconds / 1000.0);
        state.SetIterationTime(frameMs / 1000.0);
    }
    const SceneRenderStats& s = race.stats();
    state.counters["frame_ms_median"] = median(frame);
    state.counters["logic_ms_median"] = median(logic);
    state.counters["render_ms_median"] = median(render);
    state.counters["renderer_cpu_ms_median"] = median(prepare);
    state.counters["fps_median"] = 1000.0 / std::max(median(frame), 1e-6);
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["instances"] = s.instancesDrawn;
    state.counters["cars_drawn"] = s.carsDrawn;
}
BENCHMARK(BM_RenderRaceFrame1280x720)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

// Frames sent as fast as the game makes them, with no wait of the
// benchmark's own: the window alone keeps the driver from queueing them.
// rss_growth_mb is what 600 frames add to the process and peak_rss_mb its
// high-water mark (about 2 MB and 135 MB with llvmpipe on 15 threads;
// frames piling up in the driver showed 50 MB and 230 MB).
void BM_RenderRaceFramesUnwaited1280x720(benchmark::State& state) {
    RaceInWindow race(state);
    if (!race.open()) return;
    const double before = statusMegabytes("VmRSS");
    for (auto _ : state) race.frame();
    glFinish();
    state.counters["rss_growth_mb"] = statusMegabytes("VmRSS") - before;
    state.counters["rss_mb"] = statusMegabytes("VmRSS");
    state.counters["peak_rss_mb"] = statusMegabytes("VmHWM");
}
BENCHMARK(BM_RenderRaceFramesUnwaited1280x720)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
}  // namespace ot::bench
