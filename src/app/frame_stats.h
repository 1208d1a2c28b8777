#pragma once
// Frame-time statistics of a benchmark run.

#include <string>
#include <vector>

namespace ot {

struct FrameStats {
    int frames = 0;
    double averageMs = 0.0;
    double medianMs = 0.0;
    // The mean of the slowest 1 % of frames (at least one frame).
    double onePercentLowMs = 0.0;
    // The frame time 99 % of frames stay within, and the frame rate that
    // holds: the rate the game sustains.
    double p99Ms = 0.0;
    double steadyFps = 0.0;

    // Statistics of `frameMs` (milliseconds per frame); all zero when empty.
    static FrameStats of(std::vector<double> frameMs);
};

}  // namespace ot
