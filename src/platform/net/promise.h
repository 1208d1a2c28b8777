#pragma once
// A one-shot result that arrives later: resolved with a value (or with
// nothing, for Promise<void>) or rejected with an error, or rejected with no
// error at all (the caller then knows only that it did not succeed).
//
// Settling is the producer's job (`resolve`, `reject`); it happens exactly
// once, later calls are ignored. Handlers are attached with `then`; a
// handler attached after settling runs at once, inside `then`. Handlers run
// on the thread that settles or attaches, which for every promise the game
// sees is the engine's main thread (the HTTP client settles them in the
// frame's settle step). A promise that is dropped unsettled (the producer
// went away, for example at quit) never calls its handlers.
//
// Copies share one state: the producer keeps one copy, the caller another.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ot {

// Why a request failed: the client's message and, for an HTTP error
// answer, its status (0 when there was no answer at all).
struct NetError {
    std::string message;
    long status = 0;
};

namespace detail {

template <class T>
struct PromiseState {
    enum class Phase { Pending, Resolved, Rejected } phase = Phase::Pending;
    std::optional<T> value;
    std::optional<NetError> error;
    std::vector<std::pair<std::function<void(const T&)>, std::function<void(const std::optional<NetError>&)>>>
        handlers;
};

}  // namespace detail

template <class T>
class Promise {
public:
    using Success = std::function<void(const T&)>;
    using Failure = std::function<void(const std::optional<NetError>&)>;

    Promise() : state_(std::make_shared<detail::PromiseState<T>>()) {}

    // Attaches handlers; either may be empty. Returns *this for chaining.
    Promise& then(Success onSuccess, Failure onFailure = {}) {
        auto& s = *state_;
        using Phase = typename detail::PromiseState<T>::Phase;
        if (s.phase == Phase::Pending) {
            s.handlers.emplace_back(std::move(onSuccess), std::move(onFailure));
        } else if (s.phase == Phase::Resolved) {
            if (onSuccess) onSuccess(*s.value);
        } else if (onFailure) {
            onFailure(s.error);
        }
        return *this;
    }
    // Attaches only a failure handler.
    Promise& fail(Failure onFailure) { return then({}, std::move(onFailure)); }

    void resolve(T value) {
        auto& s = *state_;
        if (s.phase != detail::PromiseState<T>::Phase::Pending) return;
        s.phase = detail::PromiseState<T>::Phase::Resolved;
        s.value = std::move(value);
        auto handlers = std::move(s.handlers);
        s.handlers.clear();
        for (auto& h : handlers)
            if (h.first) h.first(*s.value);
    }
    // `error` empty: rejected without an error.
    void reject(std::optional<NetError> error) {
        auto& s = *state_;
        if (s.phase != detail::PromiseState<T>::Phase::Pending) return;
        s.phase = detail::PromiseState<T>::Phase::Rejected;
        s.error = std::move(error);
        auto handlers = std::move(s.handlers);
        s.handlers.clear();
        for (auto& h : handlers)
            if (h.second) h.second(s.error);
    }

    [[nodiscard]] bool pending() const { return state_->phase == detail::PromiseState<T>::Phase::Pending; }
    [[nodiscard]] bool resolved() const { return state_->phase == detail::PromiseState<T>::Phase::Resolved; }
    [[nodiscard]] bool rejected() const { return state_->phase == detail::PromiseState<T>::Phase::Rejected; }

private:
    std::shared_ptr<detail::PromiseState<T>> state_;
};

// A promise without a value.
struct Done {};
using VoidPromise = Promise<Done>;

}  // namespace ot
