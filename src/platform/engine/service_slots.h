#pragma once
// The game's services that live as long as one engine (the leaderboard
// client, the player's identity, the texts), held by type without the engine
// knowing what they are. The game puts each in on first use and reaches it
// through its own class (LeaderboardService::getInstance(engine)), so two
// engines never share one and a test's engine has its own.
//
// A service ends with its engine, after the scenes and before the platform
// systems it may use (HTTP, ads, push); services end in the reverse order
// of their arrival.

#include <memory>
#include <stdexcept>
#include <typeindex>
#include <utility>
#include <vector>

namespace ot {

class ServiceSlots {
public:
    ServiceSlots() = default;
    ServiceSlots(const ServiceSlots&) = delete;
    ServiceSlots& operator=(const ServiceSlots&) = delete;
    ~ServiceSlots() { clear(); }

    // The service of type T, or null when none has been put in.
    template <class T>
    [[nodiscard]] T* find() const {
        for (const Slot& s : slots_)
            if (s.type == typeid(T)) return static_cast<T*>(s.object.get());
        return nullptr;
    }

    // Puts `service` in as the service of type T; throws when there is one
    // already.
    template <class T>
    T& put(std::unique_ptr<T> service) {
        if (find<T>()) throw std::logic_error("an engine holds one service of each type");
        T& held = *service;
        slots_.push_back(
            Slot{typeid(T), Owned(service.release(), [](void* p) { delete static_cast<T*>(p); })});
        return held;
    }

    // The service of type T, put in from `make()` (a std::unique_ptr<T>)
    // when there is none yet.
    template <class T, class Make>
    T& findOrPut(Make make) {
        if (T* held = find<T>()) return *held;
        return put<T>(make());
    }

    // Ends every service, the last put in first.
    void clear() {
        while (!slots_.empty()) slots_.pop_back();
    }

private:
    using Owned = std::unique_ptr<void, void (*)(void*)>;
    struct Slot {
        std::type_index type;
        Owned object;
    };
    std::vector<Slot> slots_;
};

}  // namespace ot
