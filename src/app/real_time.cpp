/*
 * Runs engine frames at the pace of the steady clock until a condition holds or the time is up;
 * settleRequests is that loop waiting for zero requests in flight.
 */
#include "app/real_time.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/net/http_client.h"

namespace ot {

bool runFramesInRealTimeUntil(Engine& engine, const std::function<bool()>& done, double limitSeconds,
                              double frame) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
    const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame));
    auto next = start;
    while (!done()) {
        if (Clock::now() >= end) return done();
        engine.frame(frame);
        // Frames are due at fixed times, so a 5 ms frame with a 16.7 ms step sleeps about 11.7 ms.
        // The sleep is cut at the deadline to keep within the limit.
        next += step;
        // A slow frame is not made up for: the next one starts at once.
        const auto now = Clock::now();
        if (next > now)
            std::this_thread::sleep_until(std::min(next, end));
        else
            next = now;
    }
    return true;
}

bool settleRequests(Engine& engine, double limitSeconds, double frame) {
    return runFramesInRealTimeUntil(
        engine, [&] { return engine.http().inFlight() == 0; }, limitSeconds, frame);
}

}  // namespace ot
