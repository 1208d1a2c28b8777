#pragma once
// Coroutines for sequences that wait in game time, owned by a component.
//
//   Coroutine countDown() {
//       show("3");
//       co_await WaitForSeconds{1.0};   // one second of game time
//       show("2");
//   }
//   startCoroutine(countDown());
//
// The body runs at once up to its first wait, inside the call that starts
// it. The engine resumes it in the frame in which the wait is over (step 4
// of the frame); game time does not advance while the time scale is 0, so
// neither does the wait. A coroutine ends with its body, when its component
// stops it, or when the component's scene ends.

#include <coroutine>
#include <exception>
#include <utility>

namespace ot {

// Wait for this many seconds of game time (scaled by the time scale).
struct WaitForSeconds {
    double seconds = 0.0;
};

// Wait until the next frame.
struct NextFrame {};

class Coroutine {
public:
    struct promise_type {
        double pendingWait = 0.0;   // seconds asked for by the last co_await
        bool waitsForTime = false;  // false: resume next frame
        std::exception_ptr error;

        Coroutine get_return_object() {
            return Coroutine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }

        std::suspend_always await_transform(WaitForSeconds w) noexcept {
            pendingWait = w.seconds;
            waitsForTime = true;
            return {};
        }
        std::suspend_always await_transform(NextFrame) noexcept {
            pendingWait = 0.0;
            waitsForTime = false;
            return {};
        }
    };

    Coroutine() = default;
    Coroutine(Coroutine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Coroutine& operator=(Coroutine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Coroutine(const Coroutine&) = delete;
    Coroutine& operator=(const Coroutine&) = delete;
    ~Coroutine() { reset(); }

    [[nodiscard]] bool valid() const { return static_cast<bool>(handle_); }
    [[nodiscard]] bool done() const { return !handle_ || handle_.done(); }
    [[nodiscard]] promise_type& promise() const { return handle_.promise(); }

    // Runs the body to its next wait. Rethrows an error thrown by the body;
    // the coroutine is done afterwards.
    void resume();
    // Rethrows and clears an error the body threw, if any.
    void rethrowError();

private:
    explicit Coroutine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<promise_type> handle_;
};

}  // namespace ot
