/*
 * Gives a component access to its surroundings through its owner, and runs the coroutines it has
 * started. Each suspended body is kept with the time or frame at which it is due; a pass over the
 * list resumes those that are due, schedules them again and drops the finished ones. The accessors
 * need an owner, so they can't be used before the component is attached.
 */
#include "platform/engine/component.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace ot {

Transform& Component::transform() const { return owner_->transform(); }
Scene& Component::scene() const { return owner_->scene(); }
Engine& Component::engine() const { return owner_->scene().engine(); }

bool Component::isActiveAndEnabled() const {
    return enabled_ && !destroyed_ && owner_->activeInHierarchy();
}

std::string Component::typeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : mangled;
    // __cxa_demangle allocates its result with malloc, so it must be freed here; freeing null
    // after a failure does nothing.
    std::free(demangled);
    if (const auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

void Component::schedule(Running& r) {
    auto& p = r.coroutine.promise();
    r.waitsForTime = p.waitsForTime;
    r.resumeAt = engine().time().time() + p.pendingWait;
    r.resumeFrame = engine().time().frameCount() + 1;
}

void Component::startCoroutine(Coroutine c) {
    if (!c.valid()) return;
    if (c.done()) {
        // The body ran to its end (or failed) before its first wait.
        scene().invoke(*this, "coroutine", [&] { c.rethrowError(); });
        return;
    }
    auto r = std::make_unique<Running>();
    r->coroutine = std::move(c);
    schedule(*r);
    coroutines_.push_back(std::move(r));
}

void Component::stopAllCoroutines() {
    if (resuming_) {
        // Clearing the list now would destroy a body that is still running, so entries are only
        // marked, and resumeCoroutines erases them after its loop.
        for (auto& r : coroutines_) r->stopped = true;
        return;
    }
    coroutines_.clear();
}

int Component::runningCoroutines() const {
    return static_cast<int>(std::count_if(coroutines_.begin(), coroutines_.end(),
                                          [](const auto& r) { return !r->stopped && !r->coroutine.done(); }));
}

void Component::resumeCoroutines() {
    if (coroutines_.empty()) return;
    const double now = engine().time().time();
    const long long frame = engine().time().frameCount();
    resuming_ = true;
    // Index loop: a resumed body may start further coroutines.
    for (std::size_t i = 0; i < coroutines_.size(); ++i) {
        Running& r = *coroutines_[i];
        if (r.stopped || r.coroutine.done()) continue;
        // The small tolerance keeps rounding in the summed time from delaying a wait by a frame.
        const bool due = r.waitsForTime ? now + 1e-9 >= r.resumeAt : frame >= r.resumeFrame;
        if (!due) continue;
        scene().invoke(*this, "coroutine", [&r] { r.coroutine.resume(); });
        // The next wait counts from this frame, not from the old due time: due at 1.00 but resumed
        // at 1.02, a further 1 s ends at 2.02.
        if (!r.coroutine.done()) schedule(r);
    }
    resuming_ = false;
    std::erase_if(coroutines_, [](const auto& r) { return r->stopped || r->coroutine.done(); });
}

}  // namespace ot
