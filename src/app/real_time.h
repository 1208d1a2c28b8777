#pragma once
// Waiting for the network from the command-line tools: requests take real
// time, so these run the engine's frames paced to the wall clock (one frame
// of `frame` seconds per `frame` seconds of real time) while they wait.

#include <functional>

namespace ot {

class Engine;

// Runs frames until `done()` holds or `limitSeconds` of real time have
// passed; returns done(). `done` is checked before the first frame.
bool runFramesInRealTimeUntil(Engine& engine, const std::function<bool()>& done, double limitSeconds,
                              double frame = 1.0 / 60.0);

// Runs frames until the engine's HTTP client has no request in flight (their
// handlers have run), for at most `limitSeconds` of real time; returns
// whether none is left.
bool settleRequests(Engine& engine, double limitSeconds, double frame = 1.0 / 60.0);

}  // namespace ot
