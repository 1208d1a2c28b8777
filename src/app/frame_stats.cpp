/*
 * Reduces a run's frame times to summary figures by sorting its own copy once, then reading the
 * median, the slowest frames and the 99th percentile by position.
 */
#include "app/frame_stats.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace ot {

FrameStats FrameStats::of(std::vector<double> frameMs) {
    FrameStats s;
    if (frameMs.empty()) return s;
    std::sort(frameMs.begin(), frameMs.end());
    const std::size_t n = frameMs.size();
    s.frames = static_cast<int>(n);
    s.averageMs = std::accumulate(frameMs.begin(), frameMs.end(), 0.0) / static_cast<double>(n);
    s.medianMs = n % 2 ? frameMs[n / 2] : (frameMs[n / 2 - 1] + frameMs[n / 2]) * 0.5;
    // 250 frames give 2; below 100 the division gives 0, so the minimum of one frame applies.
    const std::size_t slowest = std::max<std::size_t>(1, n / 100);
    s.onePercentLowMs =
        std::accumulate(frameMs.end() - static_cast<std::ptrdiff_t>(slowest), frameMs.end(), 0.0) /
        static_cast<double>(slowest);
    // Nearest-rank 99th percentile.
    const auto rank = static_cast<std::size_t>(std::ceil(0.99 * static_cast<double>(n)));
    // 250 frames give rank ceil(247.5) = 248, read at index 247.
    s.p99Ms = frameMs[std::clamp<std::size_t>(rank, 1, n) - 1];
    s.steadyFps = s.p99Ms > 0.0 ? 1000.0 / s.p99Ms : 0.0;
    return s;
}

}  // namespace ot
