#pragma once
// Waiting for promises the way the game does: the engine's frames run in
// real time (requests take real time) until the promises settle, and each
// handler notes how, where and when it ran.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/engine/engine.h"
#include "platform/net/promise.h"

namespace ot::test {

// Runs frames, sleeping a little between them, until `done()` or `limit`.
// Returns done().
inline bool runFramesUntil(Engine& engine, const std::function<bool()>& done,
                           std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) {
        engine.frame(1.0 / 60.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

// Marks the part of the frame from its input poll to the HTTP settle step:
// added after the engine's HTTP client, its settle runs just after the
// client's, so a handler that sees `inSettleWindow` ran inside the frame,
// before this frame's other systems settled.
struct SettleProbe : EngineSystem {
    bool inSettleWindow = false;
    void pollInput() override { inSettleWindow = true; }
    void settle() override { inSettleWindow = false; }
};

// How one promise settled.
template <class T>
struct Settled {
    int resolvedCalls = 0;
    int rejectedCalls = 0;
    std::optional<T> value;
    std::optional<NetError> error;
    bool onMainThread = true;
    bool inSettleStep = true;

    [[nodiscard]] int calls() const { return resolvedCalls + rejectedCalls; }
};

// Attaches handlers to `promise` that fill the returned record (shared with
// the handlers, so it outlives either side); `probe`, when given, checks
// that they run in the settle step.
template <class T>
std::shared_ptr<Settled<T>> watch(Promise<T>& promise, const SettleProbe* probe = nullptr) {
    auto out = std::make_shared<Settled<T>>();
    const auto main = std::this_thread::get_id();
    auto note = [main, probe](Settled<T>& s) {
        s.onMainThread = s.onMainThread && std::this_thread::get_id() == main;
        if (probe) s.inSettleStep = s.inSettleStep && probe->inSettleWindow;
    };
    promise.then(
        [out, note](const T& v) {
            note(*out);
            ++out->resolvedCalls;
            out->value = v;
        },
        [out, note](const std::optional<NetError>& e) {
            note(*out);
            ++out->rejectedCalls;
            out->error = e;
        });
    return out;
}

}  // namespace ot::test
