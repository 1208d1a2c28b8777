// A race frame in the game window at 1280x720: the game's logic, the scene
// renderer's own work, and the whole frame with the GL driver's drawing
// (Mesa llvmpipe here), each as the median over many frames. Run it pinned
// to two cores, as a small machine has them:
//   SDL_VIDEODRIVER=offscreen taskset -c 0,1 build-bench/bench/overtake-bench --benchmark_filter=Render

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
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

// The last career level: "Level2" (Ocean) with 16 traffic cars.
void BM_RenderRaceFrame1280x720(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "overtake-render-bench";
    std::filesystem::remove_all(dir);
    Engine engine(EngineOptions{dir, "English", 7, {}, false});
    registerScenes(engine.scenes());
    WindowConfig config;
    config.hidden = true;
    config.vsync = false;
    std::string error;
    auto window = Window::open(engine, config, error);
    if (!window) {
        state.SkipWithError(error.c_str());
        return;
    }
    SceneRenderer renderer(engine);
    window->addLayer(renderer);
    engine.prefs().setString("levelMode", "Career");
    engine.prefs().setInt("currentLevel", 19);
    engine.scenes().loadScene("GameLevel");
    engine.frame(0.02);
    engine.runFrames(50 * 6, 0.02);  // countdown over, traffic rolling
    // The window is driven by hand (not as an engine system) to time its
    // part of the frame apart from the game's.
    for (int i = 0; i < 30; ++i) {
        engine.frame(1.0 / 60.0);
        window->render();
    }
    std::vector<double> frame, logic, render, prepare;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        engine.frame(1.0 / 60.0);
        const double logicMs = msSince(t0);
        const auto t1 = Clock::now();
        window->render();
        glFinish();
        const double renderMs = msSince(t1);
        const double frameMs = msSince(t0);
        frame.push_back(frameMs);
        logic.push_back(logicMs);
        render.push_back(renderMs);
        prepare.push_back(renderer.stats().prepareMicroseconds / 1000.0);
        state.SetIterationTime(frameMs / 1000.0);
    }
    const SceneRenderStats& s = renderer.stats();
    state.counters["frame_ms_median"] = median(frame);
    state.counters["logic_ms_median"] = median(logic);
    state.counters["render_ms_median"] = median(render);
    state.counters["renderer_cpu_ms_median"] = median(prepare);
    state.counters["fps_median"] = 1000.0 / std::max(median(frame), 1e-6);
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["instances"] = s.instancesDrawn;
    state.counters["cars_drawn"] = s.carsDrawn;
    window->removeLayer(renderer);
}
BENCHMARK(BM_RenderRaceFrame1280x720)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
}  // namespace ot::bench
